// Whether a text holds a match of a regular-expression program without
// back-references, decided in time linear in the text: a deterministic
// automaton over the program's positions, each state built the first time a
// text reaches it. The answer is RGREP's, yes or no, under the line ends and
// word characters the automaton was built for; where the match is and what
// the tags hold is left to the matcher.
//
// The automaton is never changed after it is built, so any number of threads
// may use one at once, each with a scratch of its own: the states built so
// far live in the scratch, not in the automaton.
#ifndef DUZOZI16_RGREP_AUTOMATON_H
#define DUZOZI16_RGREP_AUTOMATON_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "duzozi16.h"

// What a class of bytes is besides what the elements take.
enum : unsigned char {
    AUTOMATON_CLASS_WORD = 1,      // a word character
    AUTOMATON_CLASS_LINE_END = 2,  // a line end of the convention
    AUTOMATON_CLASS_TEXT_END = 4,  // NUL: the text ends there
};

// The sets of positions by what their element does: take a character and
// move on (a single-character element, the body of RX_OPTIONAL), take one
// and stay (the body of RX_STAR), pass on without a character (either
// closure), and pass on where an anchor or a word boundary holds.
enum {
    AUTOMATON_MASK_ADVANCE,
    AUTOMATON_MASK_STAY,
    AUTOMATON_MASK_SKIP,
    AUTOMATON_MASK_LINE_START,
    AUTOMATON_MASK_LINE_END,
    AUTOMATON_MASK_WORD_START,
    AUTOMATON_MASK_WORD_END,
    AUTOMATON_MASK_COUNT,
};

struct RegexAutomaton {
    uint64_t serial = 0;    // one number for each automaton built, which its scratches note
    bool anchored = false;  // the program begins with the line anchor: starts only at line starts
    bool lineEnds = false;  // a line-end convention is set
    bool accepts = false;   // the program ends with RX_END, not with an element the matcher refuses
    int positions =
        0;  // the elements that take part (all but the tags); position `positions` is the end
    int words = 0;    // 64-bit words of a set of positions, the end included
    int classes = 0;  // classes of bytes that every element and test treats alike
    unsigned char classOf[256] = {};
    std::vector<unsigned char> classFlags;  // per class: AUTOMATON_CLASS_... bits
    std::vector<uint64_t> moves;  // per class: the positions whose element takes its bytes
    std::vector<uint64_t> masks;  // the positions of each kind, AUTOMATON_MASK_COUNT sets
};

enum : size_t { AUTOMATON_CACHE_BYTES = size_t{4} << 20 };

// The states a search has built, per caller. A scratch serves the automaton
// it was last used with and starts afresh when given another; it holds about
// `cacheBytes` of states at most and starts afresh when they are full.
struct AutomatonScratch {
    size_t cacheBytes = AUTOMATON_CACHE_BYTES;
    uint64_t owner = 0;           // the serial of the automaton served, 0 for none
    std::vector<uint32_t> next;   // per state, one entry per class and one for the text's end
    std::vector<uint64_t> keys;   // per state: its context word, then its set of positions
    std::vector<uint32_t> slots;  // open-addressed hash of the states, by key
    std::vector<uint64_t> work;   // the sets of one transition being built
    uint32_t states = 0;
    uint32_t stateLimit = 0;  // the states that fit in cacheBytes
};

// Builds the automaton of a compiled record's program, for the line-end bits
// `lineEnds` (OPT_LINE_LF, OPT_LINE_CR) and the word characters `wordFlags`
// (256 flags, non-zero for a word character; null for the default set).
// False, leaving the search to RGREP, for a program with a back-reference,
// for one that RGREP refuses (no program, or the record's error set) and
// when memory runs out.
bool buildAutomaton(const SearchInfo *record, uint32_t lineEnds, const unsigned char *wordFlags,
                    RegexAutomaton &automaton);

// Whether the text of `length` bytes holds a match, as RGREP would answer
// for it: the text ends at its length or at its first NUL byte, whichever
// comes first. 1 for a match, 0 for none, -1 when the scratch could not get
// its memory.
int automatonMatches(const RegexAutomaton &automaton, AutomatonScratch &scratch, const char *text,
                     size_t length);

#endif  // DUZOZI16_RGREP_AUTOMATON_H
