// Whether a text holds a match of a program that repeats one tag: a closure
// in a tag, a run of single characters, and the tag again by its
// back-reference, perhaps between word boundaries (\<\([a-z]*\) \1\> finds
// a doubled word). Decided in one pass, by the place of the run between the
// two copies, as RGREP would answer under the word characters it was built
// for; where the match is and what the tags hold is left to the matcher.
//
// Nothing changes after the build: any number of threads may use one at once.
#ifndef DUZOZI16_RGREP_REPEAT_H
#define DUZOZI16_RGREP_REPEAT_H

#include <cstddef>
#include <vector>

#include "duzozi16.h"

// What each byte is to the program, as bits of RegexRepeat::kinds.
enum : unsigned char {
    REPEAT_BODY = 1,   // the closure in the tag takes it
    REPEAT_FIRST = 2,  // the run between the copies may begin with it
    REPEAT_WORD = 4,   // a word character
};

struct RegexRepeat {
    bool wordStart = false;  // \< before the tag
    bool wordEnd = false;    // \> after the back-reference
    bool leading = false;    // the tag holds one character of the body before its closure (X X*)
    bool wordBody = false;   // every byte the body takes is a word character
    bool filled = false;     // every match has a byte in the tag
    int firstByte = -1;      // the one byte the run can begin with, or -1
    size_t length = 0;       // the elements of the run
    int bodyRanges = 0;      // the bytes the body takes as 1 to 3 ranges, or 0 for more
    unsigned char bodyLows[3] = {};
    unsigned char bodySpans[3] = {};
    unsigned char kinds[256] = {};
    std::vector<unsigned char> run;  // per element of the run, 256 flags: the bytes it takes
};

// Reads a compiled record's program as such a repeat, for the word characters
// `wordFlags` (256 flags; null for the default set). False, leaving the
// search to the automaton or RGREP, for every other program and for a
// record that RGREP refuses.
bool buildRepeat(const SearchInfo *record, const unsigned char *wordFlags, RegexRepeat &repeat);
// Completes a decision whose run tables (`runLength` of them), `leading` and
// `wordStart` are set (by buildRepeat, or by another reader of the same
// form), from which bytes the body takes and which are word characters (256
// flags each): the bytes' kinds, the first byte, the body's byte ranges for
// the vector scan and whether the tag always holds a byte.
void completeRepeat(RegexRepeat &repeat, size_t runLength, const unsigned char *bodyTakes,
                    const unsigned char *wordBytes);

// Whether the text of `length` bytes holds a match, as RGREP would answer for
// it: the text ends at its length or at its first NUL, whichever comes first.
int repeatMatches(const RegexRepeat &repeat, const char *text, size_t length);

#endif  // DUZOZI16_RGREP_REPEAT_H
