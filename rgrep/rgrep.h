// The regular-expression engine's internal interface: the recursive matcher,
// the text start of the current search and the word-character table.
#ifndef DUZOZI16_RGREP_H
#define DUZOZI16_RGREP_H

#include <array>
#include <cstdint>
#include <vector>

#include "duzozi16.h"
#include "rgrep/program.h"

enum : int {
    RX_PATTERN_LIMIT = SEARCHINFO_PATTERN_BYTES - 1,  // longest pattern, in characters
};

// The start of the text of the calling thread's current RGREP call; the
// line-start and word-boundary tests look at it. Valid only during one search.
extern thread_local const char *searchTextStart __attribute__((tls_model("initial-exec")));

// 1 for every word character, indexed by character code; the default set
// (defaultWordChars) from the start.
extern std::array<unsigned char, 256> wordChars;
// The default set as a table like wordChars.
extern const std::array<unsigned char, 256> defaultWordTable;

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
// Whether that is one window that is the whole program (a text holds it,
// edge rules included, exactly where the program matches); `anchored` says
// whether it has a line anchor.
bool regexWindowWhole(const SearchInfo *record, bool *anchored);

#endif  // DUZOZI16_RGREP_H
