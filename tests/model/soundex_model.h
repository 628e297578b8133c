// Test model: a slow, literal Soundex coder and search, for differential tests.
#ifndef DUZOZI16_TESTS_MODEL_SOUNDEX_MODEL_H
#define DUZOZI16_TESTS_MODEL_SOUNDEX_MODEL_H

#include <string>

// The Soundex code of a pattern, without the trailing separator.
std::string modelSoundexCode(const std::string &pattern);

struct ModelSoundexMatch {
    int result;  // 1 found, 0 not
    long start;  // tag 0 offsets into the text, -1 when not found
    long end;
};

// Tries every start position that may begin a match (the first character, a
// non-letter, or a letter after a non-letter), each with a fresh coder, and
// returns the first that reproduces the whole code. The code is not empty.
ModelSoundexMatch modelSoundexSearch(const std::string &code, const std::string &text);

#endif  // DUZOZI16_TESTS_MODEL_SOUNDEX_MODEL_H
