// The one-pass decision of a standard pattern that repeats one group:
// [\<] \( X* \) R \1 [\>], with X one single-character element (perhaps
// once before its closure, X X* or X\+) and R a run of them, as in the
// doubled word \<\([a-z]*\) \1\>. The decision is the library's own
// (rgrep/repeat.h) over tables read from PCRE2 itself, so that a line is
// selected exactly when the backtracking engine would select it; where
// the match is, and what the group holds, stays PCRE2's.
#ifndef DUZOZI_CLI_DIALECT_DOUBLED_H
#define DUZOZI_CLI_DIALECT_DOUBLED_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "dialect/translate.h"
#include "rgrep/repeat.h"

// Reads the parsed pattern as such a repeat. The bytes each element takes,
// and the word characters, are PCRE2's answers under `pcreFlags` (the flags
// the whole pattern is compiled with). False for every other pattern. With
// -i the tables take either case, and PCRE2 compares a caseless
// back-reference without case: the decision is then asked of the line with
// its ASCII letters in lower case (doubledLower), which it holds alone.
bool buildDoubled(const Translation &translation, const TranslateOptions &options,
                  uint32_t pcreFlags, RegexRepeat &repeat);

// Whether the decision holds for this line: no NUL byte in it (the decision
// ends a text there) and, in UTF-8 text, ASCII alone (the tables are bytes).
bool doubledReads(const char *line, size_t length, bool utf8);

// The line with its ASCII letters in lower case, in `out`.
void doubledLower(const char *line, size_t length, std::string &out);

#endif  // DUZOZI_CLI_DIALECT_DOUBLED_H
