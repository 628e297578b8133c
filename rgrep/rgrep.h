// The regular-expression engine's internal interface: the recursive matcher,
// the text start of the current search and the word-character table.
#ifndef DUZOZI16_RGREP_H
#define DUZOZI16_RGREP_H

#include <array>
#include <cstdint>
#include <vector>

#include "duzozi16.h"

enum : int {
    RX_PATTERN_LIMIT = SEARCHINFO_PATTERN_BYTES - 1,  // longest pattern, in characters
    RX_CLASS_BYTES = 32,                              // a class bitmap: one bit per character
    RX_MAX_TAGS = 9,                                  // tags 1..9; tag 0 is the whole match
    RX_CHAR_SIZE = 2,                                 // element sizes, opcode included
    RX_ANY_SIZE = 1,
    RX_SET_SIZE = 1 + RX_CLASS_BYTES,
};

// The start of the text of the current RGREP call; the line-start and
// word-boundary tests look at it. Valid only during one search.
extern const char *searchTextStart;

// 1 for every word character, indexed by character code; the default set
// (letters, digits, underscore) from the start.
extern std::array<unsigned char, 256> wordChars;
// The default set as a table like wordChars.
extern const std::array<unsigned char, 256> defaultWordTable;
// The default word characters as a class bitmap.
extern const unsigned char defaultWordChars[RX_CLASS_BYTES];

// When set, RGREP and matchProgram take the plain road: every attempt and
// every nested call that the shortcuts leave out is made. The results are the
// same either way; tests compare the two.
extern bool rgrepPlainSearch;

// Runs the program from `program` (a position inside record->program) against
// the text from `text`, recording tags in record. Returns one past the end of
// the match, or null when the program cannot match there. `searchTextStart`
// must be the start of the text that `text` points into.
const char *matchProgram(const char *text, const unsigned char *program, int16_t caseSensitive,
                         SearchInfo *record);

// Sets, one bit per byte, the bytes other than NUL that the program treats
// exactly as a NUL of the text. True when the program has a back-reference:
// a byte put in place of a NUL must then also be absent from the text.
bool regexStandIns(const SearchInfo *record, uint64_t (&bytes)[4]);

// A program that opens with the line anchor or a word start, perhaps behind
// tag openings, depends on the character before the position it is tried
// at; a search begun inside a text cannot see it.
enum RegexLeftContext { REGEX_LEFT_ANY, REGEX_LEFT_LINE_START, REGEX_LEFT_WORD_START };
RegexLeftContext regexLeftContext(const SearchInfo *record);

// The windows every match of a program holds, in program order, for the
// candidate filter: the runs of single-character elements at its top
// level. False for a program it cannot read.
struct FilterWindow;
bool regexWindows(const SearchInfo *record, std::vector<FilterWindow> &windows);

#endif  // DUZOZI16_RGREP_H
