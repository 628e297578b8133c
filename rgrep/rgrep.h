// The regular-expression engine's internal interface: the recursive matcher,
// the text start of the current search and the word-character table.
#ifndef DUZOZI16_RGREP_H
#define DUZOZI16_RGREP_H

#include <array>
#include <cstdint>

#include "duzozi16.h"
#include "rgrep/program.h"

enum : int {
    RX_PATTERN_LIMIT = SEARCHINFO_PATTERN_BYTES - 1,  // longest pattern, in characters
};

// The start of the text of the current RGREP call; the line-start and
// word-boundary tests look at it. Valid only during one search.
extern const char *searchTextStart;

// 1 for every word character, indexed by character code; the default set
// (defaultWordChars) from the start.
extern std::array<unsigned char, 256> wordChars;

// Runs the program from `program` (a position inside record->program) against
// the text from `text`, recording tags in record. Returns one past the end of
// the match, or null when the program cannot match there. `searchTextStart`
// must be the start of the text that `text` points into.
const char *matchProgram(const char *text, const unsigned char *program, int16_t caseSensitive,
                         SearchInfo *record);

#endif  // DUZOZI16_RGREP_H
