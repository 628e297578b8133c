// Character-wise k mismatches: a stretch of the text matches when it is
// exactly as many characters long as the pattern and differs from it in at
// most k of them (substitutions only). Characters are bytes, or with
// HAMMING_UTF8 the characters of UTF-8 text as the edit-distance engine
// reads them (editDecode: a malformed byte is a character of its own), so
// that `naïve` is one mismatch from `naive` and no match cuts a character.
//
// Case rules as the edit-distance engine's: with HAMMING_IGNORE_CASE a
// pattern character also matches its lower and upper case forms, those of
// Windows-1252 for bytes, Unicode's simple case mappings for UTF-8.
//
// A compiled pattern never changes: any number of threads may search with it.
#ifndef DUZOZI16_EDIT_HAMMING_H
#define DUZOZI16_EDIT_HAMMING_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr unsigned HAMMING_IGNORE_CASE = 0x1;
constexpr unsigned HAMMING_UTF8 = 0x2;

// The longest pattern, in bytes, and the compile results.
constexpr size_t HAMMING_PATTERN_LIMIT = 511;
constexpr int HAMMING_OK = 0;
constexpr int HAMMING_E_TOO_LONG = 4;
constexpr int HAMMING_E_EMPTY = 6;

struct HammingPattern {
    int errors = 0;  // k
    unsigned flags = 0;
    // Per pattern character, the three keys it matches (itself and its case
    // forms, repeated where it has fewer).
    std::vector<uint32_t> keys;
    size_t length() const { return keys.size() / 3; }
};

// A text read as characters: their keys (bytes, or editDecode's keys) and
// the byte offset of each, with the text's length after the last.
struct HammingText {
    std::vector<uint32_t> keys;
    std::vector<size_t> offsets;  // keys.size() + 1 entries
};

struct HammingMatch {
    size_t start = 0;  // byte offsets
    size_t end = 0;
    int errors = 0;
};

// Compiles `length` bytes of `pattern` for at most `errors` mismatches.
// HAMMING_OK, HAMMING_E_TOO_LONG or HAMMING_E_EMPTY; may throw std::bad_alloc.
int hammingCompile(const char *pattern, size_t length, int errors, unsigned flags,
                   HammingPattern &out);

// Reads [0, length) of `text` as characters (bytes, or UTF-8 with `utf8`) into `out`.
void hammingRead(const char *text, size_t length, bool utf8, HammingText &out);

// The mismatches between the pattern and the characters from index `at` of
// `text` (at least the pattern's length of them remain), counted up to
// `limit` + 1: a result above `limit` means "more than limit".
int hammingAt(const HammingPattern &p, const HammingText &text, size_t at, int limit);

// The first stretch starting at character index `from` or later within k
// mismatches, or false.
bool hammingFind(const HammingPattern &p, const HammingText &text, size_t from,
                 HammingMatch &match);

#endif  // DUZOZI16_EDIT_HAMMING_H
