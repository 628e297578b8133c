// A test model of the edit-distance engine: the textbook table of the
// distance between the pattern and every stretch of the text, and the
// reported match read off it by the rule in edit/edit.h. Characters and case
// forms are its own: its own UTF-8 reading, and case from the C library's
// UTF-8 locale (Windows-1252 bytes through the Unicode characters they
// stand for).
#ifndef DUZOZI16_TESTS_MODEL_EDIT_MODEL_H
#define DUZOZI16_TESTS_MODEL_EDIT_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace edit_model {

struct Options {
    bool ignoreCase = false;
    bool utf8 = false;
};

struct Match {
    size_t start = 0;  // byte offsets
    size_t end = 0;
    int errors = 0;
    bool operator==(const Match &o) const {
        return start == o.start && end == o.end && errors == o.errors;
    }
};

// The match reported for a search of text[from..] (from on a character's
// first byte), or false.
bool find(const std::string &pattern, int errors, Options options, const std::string &text,
          size_t from, Match &match);

// The first end e >= from with a stretch [s, e), s >= from, within `errors`
// of the pattern, by the table of the least distance of each pattern prefix
// to a stretch ending at each end (column by column); SIZE_MAX for none.
size_t firstEnd(const std::string &pattern, int errors, Options options, const std::string &text,
                size_t from);

// The listing: non-empty matches, each search from the previous end (one
// character further after an empty match).
std::vector<Match> findAll(const std::string &pattern, int errors, Options options,
                           const std::string &text);

// The distance between two strings of characters under the options.
int distance(const std::string &pattern, const std::string &stretch, Options options);

// The keys of the characters of s: bytes, or with utf8 the code points of
// well-formed sequences and 0x110000 + b for each malformed byte b.
std::vector<uint32_t> characterKeys(const std::string &s, bool utf8);

// Whether a case-blind pattern character `p` matches text character `t`
// (code points; the C library's simple case mappings).
bool unicodeCaseMatch(uint32_t p, uint32_t t);

// The C library's simple lower and upper case mappings, for checking the
// engine's own.
uint32_t unicodeLower(uint32_t c);
uint32_t unicodeUpper(uint32_t c);

}  // namespace edit_model

#endif  // DUZOZI16_TESTS_MODEL_EDIT_MODEL_H
