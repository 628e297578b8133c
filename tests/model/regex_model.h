// A test model of the regular-expression engine: reads the pattern text
// itself into a list of items and matches by plain backtracking over them.
#ifndef DUZOZI16_TESTS_MODEL_REGEX_MODEL_H
#define DUZOZI16_TESTS_MODEL_REGEX_MODEL_H

#include <cstdint>
#include <string>

namespace regex_model {

struct Outcome {
    int code = 0;       // compile result: 0, or the error code the engine must give
    int found = 0;      // search result when code is 0: 1 match, 0 none
    long tagStart[10];  // offsets into the text, -1 for null
    long tagEnd[10];
};

// Compiles pattern, then searches text (cut at its first zero byte) as RGREP
// does, with the line-end bits of `options` and the 256 word flags given.
Outcome search(const std::string &pattern, bool caseSensitive, const std::string &text,
               uint32_t options, const unsigned char *wordFlags);

// Only the compile result of pattern.
int compileCode(const std::string &pattern);

}  // namespace regex_model

#endif  // DUZOZI16_TESTS_MODEL_REGEX_MODEL_H
