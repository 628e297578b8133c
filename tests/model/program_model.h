// A test model of RGREP that runs the compiled byte code on its plain road:
// every start is attempted and every closure gives back one character at a
// time, each try a full nested run of the rest. The engine's shortcuts must
// leave the same result, tags and record bytes.
#ifndef DUZOZI16_TESTS_MODEL_PROGRAM_MODEL_H
#define DUZOZI16_TESTS_MODEL_PROGRAM_MODEL_H

#include <cstdint>

#include "duzozi16.h"

namespace program_model {

// Searches the NUL-terminated text with the record's program as RGREP does,
// with the line-end bits of `options` and the 256 word flags given in place
// of the library-wide ones, and writes the same fields of the record.
int16_t search(const char *text, SearchInfo *record, uint32_t options, const unsigned char *wordFlags);

}  // namespace program_model

#endif  // DUZOZI16_TESTS_MODEL_PROGRAM_MODEL_H
