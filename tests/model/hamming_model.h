// Test model: a naive Hamming-window counter for the approximate engine.
#ifndef DUZOZI16_TESTS_MODEL_HAMMING_MODEL_H
#define DUZOZI16_TESTS_MODEL_HAMMING_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

// What COMPILEAGREP should return for this pattern and error count: 0, or
// 4 (too long, or too many errors for the length), or 6 (empty).
int16_t hammingCompileCode(const std::string &pattern, int errors);

// Start offsets of every match of `pattern` in `text`, in text order: with
// errors <= 0 every overlapping occurrence, compared upper-cased when not
// case-sensitive; otherwise every window of the pattern's length with at most
// `errors` positions that disagree, where a text character agrees with a
// pattern character it equals or, not case-sensitive, with either of its
// case forms.
std::vector<long> hammingMatches(const std::string &pattern, int errors, bool caseSensitive,
                                 const std::string &text);

#endif  // DUZOZI16_TESTS_MODEL_HAMMING_MODEL_H
