// The windows every match of a pattern contains, as an engine reads them
// from its compiled record for the candidate filter (prefilter/filter.h):
// a byte set per position, a budget of positions that may hold other
// bytes, and edge rules for the characters around.
#ifndef DUZOZI16_PREFILTER_WINDOWS_H
#define DUZOZI16_PREFILTER_WINDOWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of byte values, one bit each.
struct ByteSet {
    uint64_t bits[4];
};

inline bool setHolds(const ByteSet &set, unsigned char c) {
    return (set.bits[c >> 6] >> (c & 63)) & 1;
}

// What a window of a regular expression asks of the character just before
// it (`before`) or just after it (`after`), from its anchors and word
// boundaries. Rules of one edge all apply.
enum : uint8_t {
    EDGE_LINE_START = 1,  // before: none (the line starts), or a CR under a convention with CR
    EDGE_LINE_END = 2,    // after: none (the line ends), or a CR under a convention with CR
    EDGE_WORD = 4,        // a word character
    EDGE_NOT_WORD = 8,    // none, or a character that is not a word character
};

// One position of a probe as the vector scan tests it: the byte, OR-ed with
// `fold`, lies in one of `count` ranges, from lows[i] to lows[i] + spans[i].
struct ProbeByte {
    unsigned char fold;
    unsigned char count;  // 0 to 3; 0 takes nothing
    unsigned char lows[3];
    unsigned char spans[3];
};

// How the line check finds the next start of a line where a window may lie,
// from the window's key position (FilterWindow::key).
enum WindowFind : uint8_t {
    FIND_BY_SET,    // the key position's set, tested start by start
    FIND_BY_BYTE,   // memchr for keyByte, the key position's one byte
    FIND_BY_PROBE,  // a vector search for keyProbe, the key position's set as a probe byte
    FIND_BY_PAIR,   // a vector search for keyProbe at the key position and pairProbe at pairAt
};

// A stretch of a line that every match contains: one byte set per position,
// of which at most `budget` positions may hold a byte outside their set.
// No set holds the line feed or NUL: a line never holds its line feed, and
// the filter treats a NUL as a byte outside every set.
struct FilterWindow {
    std::vector<ByteSet> sets;
    int budget = 0;
    uint8_t before = 0;  // EDGE_... rules, checked by the line check only
    uint8_t after = 0;
    // For the line check: the position tested first, and how.
    size_t key = 0;
    WindowFind find = FIND_BY_SET;
    unsigned char keyByte = 0;  // FIND_BY_BYTE
    ProbeByte keyProbe{};       // FIND_BY_PROBE and FIND_BY_PAIR
    size_t pairAt = 0;          // FIND_BY_PAIR: the second position, tested with the key
    ProbeByte pairProbe{};
    // Where a match that holds the window lies, for a filter whose stretches
    // decide (LineFilter::stretchesDecide): a window at start s bounds it to
    // `lead` bytes before s and `stretch` - `lead` from s on; in characters
    // where the filter counts characters of UTF-8 text. 0: unbounded.
    size_t lead = 0;
    size_t stretch = 0;
};

inline void addByte(ByteSet &set, unsigned char c) { set.bits[c >> 6] |= uint64_t{1} << (c & 63); }

inline ByteSet emptySet() { return ByteSet{{0, 0, 0, 0}}; }

// A line never holds its line feed, and a NUL matches no position.
inline void dropLineBreaks(ByteSet &set) { set.bits[0] &= ~((uint64_t{1} << '\n') | uint64_t{1}); }

// What the filter is built from: per pattern, the windows every match of it
// holds, in the order a match holds them.
struct FilterPattern {
    std::vector<FilterWindow> windows;
    // The one window is the pattern itself: a stretch that holds it within
    // its budget is a match, whatever surrounds it.
    bool whole = false;
};

#endif  // DUZOZI16_PREFILTER_WINDOWS_H
