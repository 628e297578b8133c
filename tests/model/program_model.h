// A test model of RGREP that runs the compiled byte code on its plain road:
// every start is attempted and every closure gives back one character at a
// time, each try a full nested run of the rest. The engine's shortcuts must
// leave the same result, tags and record bytes.
#ifndef DUZOZI16_TESTS_MODEL_PROGRAM_MODEL_H
#define DUZOZI16_TESTS_MODEL_PROGRAM_MODEL_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "duzozi16.h"

namespace program_model {

using Bytes = std::vector<unsigned char>;

Bytes operator+(Bytes a, const Bytes &b);

// Program elements, for programs written by hand.
Bytes chr(unsigned char c);
Bytes any();
Bytes cls(const std::string &members, unsigned char op = RX_SET);
Bytes closure(const Bytes &body, unsigned char op = RX_STAR);
Bytes tag(unsigned char op, unsigned char n);
Bytes one(unsigned char op);
extern const Bytes END;

// Seeded random inputs for the differential tests of the matcher and of
// what stands in for it.
// A text of up to 20 characters of a small alphabet, often in runs.
std::string randomText(std::mt19937 &random);
// A pattern that often begins with a run or with tags, then pieces that
// reach every element; at most four closures.
std::string randomPattern(std::mt19937 &random);
// A program written element by element, not by the compiler: elements in
// any order, tag numbers out of range, back-references anywhere (or, without
// `backReferences`, only ones with a tag number out of range), bad bodies
// and unknown opcodes now and then.
Bytes randomProgram(std::mt19937 &random, bool backReferences = true);

// Searches the NUL-terminated text with the record's program as RGREP does,
// with the line-end bits of `options` and the 256 word flags given in place
// of the library-wide ones, and writes the same fields of the record.
int16_t search(const char *text, SearchInfo *record, uint32_t options,
               const unsigned char *wordFlags);

}  // namespace program_model

#endif  // DUZOZI16_TESTS_MODEL_PROGRAM_MODEL_H
