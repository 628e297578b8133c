// The linear-time decision of a regular-expression program: a lazily built
// deterministic automaton over the program's positions.
//
// Without back-references a program is a sequence of elements, each taking
// one character, a closure over one, an anchor, a word boundary or a tag.
// The backtracker tries every way through it, so its answer is whether some
// attempted start has a way through to RX_END. The automaton follows all
// ways at once: a state is the set of positions that the text read so far
// has reached, with what the last character was (the text's start, a word
// character, a line end), which the anchors and word boundaries ask for. The
// tags only record where the text is and drop out.
//
// At each boundary between two characters the positions reached pass on,
// without a character, over closures and over the anchors and boundaries
// that hold between the last character and the next; a new attempt enters
// at position 0 where RGREP would start one: before every character of the
// text (before the end only when the text is empty), or, for a program
// that begins with the line anchor, at the text start and after each run of
// line ends. A match is there as soon as the end position is reached. Each
// state's transitions are built when a text first needs them, so a text costs
// one table step per byte once its states are known, and never more than a
// pass over the program's positions per byte.
#include "rgrep/automaton.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>

#include "rgrep/program.h"

namespace {

// The serial of the last automaton built. Only a build writes it.
std::atomic<uint64_t> lastSerial{0};

// Transitions that are not states.
enum : uint32_t {
    NEXT_FAILED = 0xFFFFFFFCu,   // the scratch could not get memory for a state
    NEXT_DEAD = 0xFFFFFFFDu,     // no match can follow
    NEXT_MATCH = 0xFFFFFFFEu,    // a match ends before the byte
    NEXT_UNKNOWN = 0xFFFFFFFFu,  // not built yet
};

// The last character read, as the anchors and word boundaries see it.
const uint64_t CONTEXT_TEXT_START = 0;
const uint64_t CONTEXT_CHARACTER = 1;  // any character; the two bits below as it is
const uint64_t CONTEXT_WORD = 2;
const uint64_t CONTEXT_LINE_END = 4;

inline bool testBit(const uint64_t *set, int i) { return (set[i >> 6] >> (i & 63)) & 1; }
inline void setBit(uint64_t *set, int i) { set[i >> 6] |= uint64_t{1} << (i & 63); }

const uint64_t *mask(const RegexAutomaton &a, int kind) {
    return a.masks.data() + static_cast<size_t>(kind) * static_cast<size_t>(a.words);
}

// ---- building -----------------------------------------------------------------------

// One position: its element without the tags.
struct Position {
    ElementKind kind;
    CharElement one;  // the character test of a single-character element or a closure's body
};

// Reads the positions of the program; false for a program with a
// back-reference on the way to its end.
bool readPositions(const SearchInfo *record, std::vector<Position> &positions, bool &accepts) {
    const unsigned char *const end = programAreaEnd(record);
    for (ProgramElement e = firstElement(record);; e = nextElement(e, end)) {
        switch (e.kind) {
        case ELEMENT_END: accepts = true; return true;
        case ELEMENT_INVALID: accepts = false; return true;  // every way through fails here
        case ELEMENT_BACK_REFERENCE: return false;
        case ELEMENT_TAG_OPEN:
        case ELEMENT_TAG_CLOSE: break;
        default: positions.push_back({e.kind, e.one}); break;
        }
    }
}

bool build(const SearchInfo *record, uint32_t lineEnds, const unsigned char *wordFlags,
           RegexAutomaton &a) {
    a = RegexAutomaton();
    if (record->error || record->program[0] == RX_END) return false;  // RGREP refuses these
    std::vector<Position> positions;
    if (!readPositions(record, positions, a.accepts)) return false;
    const bool caseSensitive = record->caseSensitive != 0;
    a.anchored = firstElement(record).kind == ELEMENT_LINE_START;
    a.lineEnds = (lineEnds & (OPT_LINE_LF | OPT_LINE_CR)) != 0;
    a.positions = static_cast<int>(positions.size());
    a.words = a.positions / 64 + 1;
    const size_t words = static_cast<size_t>(a.words);

    a.masks.assign(AUTOMATON_MASK_COUNT * words, 0);
    auto add = [&](int kind, int i) {
        setBit(a.masks.data() + static_cast<size_t>(kind) * words, i);
    };
    for (int i = 0; i < a.positions; ++i) {
        switch (positions[static_cast<size_t>(i)].kind) {
        case ELEMENT_CHAR:
        case ELEMENT_ANY:
        case ELEMENT_SET:
        case ELEMENT_NOT_SET: add(AUTOMATON_MASK_ADVANCE, i); break;
        case ELEMENT_STAR:
            add(AUTOMATON_MASK_STAY, i);
            add(AUTOMATON_MASK_SKIP, i);
            break;
        case ELEMENT_OPTIONAL:
            add(AUTOMATON_MASK_ADVANCE, i);
            add(AUTOMATON_MASK_SKIP, i);
            break;
        case ELEMENT_LINE_START: add(AUTOMATON_MASK_LINE_START, i); break;
        case ELEMENT_LINE_END: add(AUTOMATON_MASK_LINE_END, i); break;
        case ELEMENT_WORD_START: add(AUTOMATON_MASK_WORD_START, i); break;
        case ELEMENT_WORD_END: add(AUTOMATON_MASK_WORD_END, i); break;
        default: break;
        }
    }

    // Bytes fall into one class when every element takes either all or none
    // of them and they agree on being word characters and line ends. NUL
    // ends the text and is a class of its own.
    auto isWord = [&](unsigned c) {
        return wordFlags ? wordFlags[c] != 0
                         : classHolds(defaultWordChars, static_cast<unsigned char>(c));
    };
    auto isLineEnd = [&](unsigned c) {
        return (c == '\n' && (lineEnds & OPT_LINE_LF)) || (c == '\r' && (lineEnds & OPT_LINE_CR));
    };
    std::map<std::vector<uint64_t>, int> classByKey;
    std::vector<uint64_t> key(words + 1);
    a.moves.assign(words, 0);  // class 0: NUL, which no element takes
    a.classFlags.push_back(AUTOMATON_CLASS_TEXT_END);
    a.classOf[0] = 0;
    for (unsigned c = 1; c < 256; ++c) {
        std::fill(key.begin(), key.end(), 0);
        for (int i = 0; i < a.positions; ++i) {
            const Position &p = positions[static_cast<size_t>(i)];
            if (isCharKind(p.one.kind) &&
                charTakes(p.one, static_cast<unsigned char>(c), caseSensitive))
                setBit(key.data(), i);
        }
        key[words] =
            (isWord(c) ? AUTOMATON_CLASS_WORD : 0) | (isLineEnd(c) ? AUTOMATON_CLASS_LINE_END : 0);
        auto found = classByKey.find(key);
        if (found == classByKey.end()) {
            found = classByKey.emplace(key, static_cast<int>(a.classFlags.size())).first;
            a.moves.insert(a.moves.end(), key.begin(), key.begin() + static_cast<long>(words));
            a.classFlags.push_back(static_cast<unsigned char>(key[words]));
        }
        a.classOf[c] = static_cast<unsigned char>(found->second);
    }
    a.classes = static_cast<int>(a.classFlags.size());
    return true;
}

// ---- the states of a scratch -----------------------------------------------------------------

size_t stride(const RegexAutomaton &a) { return static_cast<size_t>(a.classes) + 1; }
size_t keyWords(const RegexAutomaton &a) { return static_cast<size_t>(a.words) + 1; }

uint64_t hashKey(const uint64_t *key, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < n; ++i) {
        h ^= key[i];
        h *= 0xFF51AFD7ED558CCDu;
        h ^= h >> 29;
    }
    return h;
}

// The hash starts small, as most texts need few states, and doubles
// whenever it is half full.
const size_t FIRST_SLOTS = 64;

uint32_t *freeSlot(AutomatonScratch &s, const uint64_t *key, size_t n) {
    const size_t slotMask = s.slots.size() - 1;
    size_t slot = static_cast<size_t>(hashKey(key, n)) & slotMask;
    while (s.slots[slot] != NEXT_UNKNOWN) slot = (slot + 1) & slotMask;
    return &s.slots[slot];
}

void growSlots(const RegexAutomaton &a, AutomatonScratch &s) {
    const size_t n = keyWords(a);
    s.slots.assign(2 * s.slots.size(), NEXT_UNKNOWN);
    for (uint32_t state = 0; state < s.states; ++state)
        *freeSlot(s, s.keys.data() + state * n, n) = state;
}

// Forgets every state; the first one built again is the start.
void clearStates(AutomatonScratch &s) {
    s.states = 0;
    s.next.clear();
    s.keys.clear();
    std::fill(s.slots.begin(), s.slots.end(), NEXT_UNKNOWN);
}

// Leaves the scratch serving no automaton, its memory given back.
void detach(AutomatonScratch &s) {
    s.owner = 0;
    s.states = 0;
    s.next = {};
    s.keys = {};
    s.slots = {};
    s.work = {};
}

// Takes the scratch over for automaton a, with no state yet. The states'
// space grows as they are built. False when memory runs out.
bool attach(const RegexAutomaton &a, AutomatonScratch &s) {
    s.owner = 0;
    const size_t perState =
        stride(a) * sizeof(uint32_t) + keyWords(a) * sizeof(uint64_t) + 2 * sizeof(uint32_t);
    try {
        s.slots.assign(FIRST_SLOTS, NEXT_UNKNOWN);
        s.work.assign(3 * keyWords(a), 0);
    } catch (const std::bad_alloc &) {
        detach(s);
        return false;
    }
    s.stateLimit = static_cast<uint32_t>(std::max<size_t>(2, s.cacheBytes / perState));
    clearStates(s);
    s.owner = a.serial;
    return true;
}

// The row of the state with this key (context word, then positions), made
// when it is new. NEXT_UNKNOWN when the space is full.
uint32_t findState(const RegexAutomaton &a, AutomatonScratch &s, const uint64_t *key) {
    const size_t n = keyWords(a);
    const size_t slotMask = s.slots.size() - 1;
    for (size_t slot = static_cast<size_t>(hashKey(key, n)) & slotMask;;
         slot = (slot + 1) & slotMask) {
        const uint32_t state = s.slots[slot];
        if (state == NEXT_UNKNOWN) {
            if (s.states == s.stateLimit) return NEXT_UNKNOWN;
            s.slots[slot] = s.states;
            s.keys.insert(s.keys.end(), key, key + n);
            s.next.resize(s.next.size() + stride(a), NEXT_UNKNOWN);
            const uint32_t made = s.states++;
            if (2 * s.states > s.slots.size()) growSlots(a, s);
            return static_cast<uint32_t>(made * stride(a));
        }
        if (std::memcmp(s.keys.data() + state * n, key, n * sizeof(uint64_t)) == 0)
            return static_cast<uint32_t>(state * stride(a));
    }
}

// The start of every text: no position reached, the text's start before it.
uint32_t startState(const RegexAutomaton &a, AutomatonScratch &s) {
    uint64_t *key = s.work.data();
    std::fill(key, key + keyWords(a), 0);
    key[0] = CONTEXT_TEXT_START;
    return findState(a, s, key);
}

// Builds the transition of the state at `row` on the bytes of `column` (the
// column after the classes: the text's end).
uint32_t transition(const RegexAutomaton &a, AutomatonScratch &s, uint32_t row, size_t column) {
    const size_t n = keyWords(a), words = static_cast<size_t>(a.words);
    uint64_t *const next = s.work.data();  // the key of the next state
    uint64_t *const reached = next + n;    // the positions reached at this boundary
    uint64_t *const passes = reached + n;  // the positions that pass on here without a character
    const uint64_t *key = s.keys.data() + row / stride(a) * n;
    const uint64_t context = key[0];
    std::copy(key + 1, key + n, reached);

    const bool atEnd = column == static_cast<size_t>(a.classes) ||
                       (a.classFlags[column] & AUTOMATON_CLASS_TEXT_END);
    const unsigned flags = atEnd ? 0 : a.classFlags[column];
    const bool textStart = context == CONTEXT_TEXT_START;
    const bool afterWord = context & CONTEXT_WORD, afterLineEnd = context & CONTEXT_LINE_END;
    const bool nextWord = flags & AUTOMATON_CLASS_WORD,
               nextLineEnd = flags & AUTOMATON_CLASS_LINE_END;
    // A new attempt starts here where RGREP would start one.
    const bool start = a.anchored
                           ? textStart || (a.lineEnds && afterLineEnd && !atEnd && !nextLineEnd)
                           : textStart || !atEnd;
    if (start) setBit(reached, 0);
    const bool lineStart = textStart || afterLineEnd;
    const bool lineEnd = atEnd || nextLineEnd;
    const bool wordStart = (textStart || !afterWord) && nextWord;
    const bool wordEnd = !textStart && afterWord && !nextWord;
    for (size_t w = 0; w < words; ++w) {
        passes[w] = mask(a, AUTOMATON_MASK_SKIP)[w] |
                    (lineStart ? mask(a, AUTOMATON_MASK_LINE_START)[w] : 0) |
                    (lineEnd ? mask(a, AUTOMATON_MASK_LINE_END)[w] : 0) |
                    (wordStart ? mask(a, AUTOMATON_MASK_WORD_START)[w] : 0) |
                    (wordEnd ? mask(a, AUTOMATON_MASK_WORD_END)[w] : 0);
    }
    // Passing on only goes forward, so one pass in order reaches them all.
    for (int i = 0; i < a.positions; ++i)
        if (testBit(reached, i) && testBit(passes, i)) setBit(reached, i + 1);

    uint32_t result;
    if (a.accepts && testBit(reached, a.positions)) {
        result = NEXT_MATCH;
    } else if (atEnd) {
        result = NEXT_DEAD;
    } else {
        // The character: a single-character element that takes it moves on,
        // a star's body that takes it stays.
        const uint64_t *advance = mask(a, AUTOMATON_MASK_ADVANCE),
                       *stay = mask(a, AUTOMATON_MASK_STAY);
        const uint64_t *takes = a.moves.data() + column * words;
        uint64_t carry = 0, any = 0;
        for (size_t w = 0; w < words; ++w) {
            const uint64_t moved = reached[w] & advance[w] & takes[w];
            next[w + 1] = (moved << 1) | carry | (reached[w] & stay[w] & takes[w]);
            carry = moved >> 63;
            any |= next[w + 1];
        }
        next[0] = CONTEXT_CHARACTER | (nextWord ? CONTEXT_WORD : 0) |
                  (nextLineEnd ? CONTEXT_LINE_END : 0);
        if (!any && a.anchored && !a.lineEnds) {
            result = NEXT_DEAD;  // no attempt is left and none will start
        } else {
            result = findState(a, s, next);
            if (result == NEXT_UNKNOWN) {
                // Full: start afresh with the start state and this one. The
                // row asked about is gone, so nothing is noted in it.
                std::copy(next, next + n, reached);
                clearStates(s);
                startState(a, s);
                return findState(a, s, reached);
            }
        }
    }
    s.next[row + column] = result;
    return result;
}

// The transition, or NEXT_FAILED when memory ran out (the scratch is then
// given up, to start afresh on its next use).
__attribute__((noinline)) uint32_t buildTransition(const RegexAutomaton &a, AutomatonScratch &s,
                                                   uint32_t row, size_t column) {
    try {
        return transition(a, s, row, column);
    } catch (const std::bad_alloc &) {
        detach(s);
        return NEXT_FAILED;
    }
}

uint32_t buildStart(const RegexAutomaton &a, AutomatonScratch &s) {
    try {
        return startState(a, s);
    } catch (const std::bad_alloc &) {
        detach(s);
        return NEXT_FAILED;
    }
}

}  // namespace

bool buildAutomaton(const SearchInfo *record, uint32_t lineEnds, const unsigned char *wordFlags,
                    RegexAutomaton &automaton) {
    try {
        if (!build(record, lineEnds, wordFlags, automaton)) return false;
        automaton.serial = ++lastSerial;
        return true;
    } catch (const std::bad_alloc &) {
        automaton = RegexAutomaton();
        return false;
    }
}

int automatonMatches(const RegexAutomaton &automaton, AutomatonScratch &scratch, const char *text,
                     size_t length) {
    if (!automaton.serial) return -1;  // not built
    if (scratch.owner != automaton.serial && !attach(automaton, scratch)) return -1;
    const RegexAutomaton &a = automaton;
    uint32_t state = scratch.states ? 0 : buildStart(a, scratch);
    if (state == NEXT_FAILED) return -1;
    const uint32_t *table = scratch.next.data();
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const stop = at + length;
    for (; at < stop; ++at) {
        const size_t column = a.classOf[*at];
        uint32_t next = table[state + column];
        if (next >= NEXT_FAILED) {
            if (next == NEXT_UNKNOWN) {
                next = buildTransition(a, scratch, state, column);
                table = scratch.next.data();  // the table may have moved as it grew
            }
            if (next == NEXT_MATCH) return 1;
            if (next == NEXT_DEAD) return 0;
            if (next == NEXT_FAILED) return -1;
        }
        state = next;
    }
    uint32_t last = table[state + static_cast<size_t>(a.classes)];
    if (last == NEXT_UNKNOWN)
        last = buildTransition(a, scratch, state, static_cast<size_t>(a.classes));
    return last == NEXT_FAILED ? -1 : last == NEXT_MATCH;
}
