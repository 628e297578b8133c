// editMarkLines: the lines of a block that hold a match, found by several
// scans of the distances' differences at once. One scan's step is a chain of
// about eleven operations through its own previous step, which bounds a
// character's time however wide the processor; EDIT_LINE_STREAMS scans of
// parts of the block, stepped in turn, fill the processor with independent
// chains. Each scan starts again at every line feed, as a search of each
// line from its start would, and passes over the rest of a line once it has
// found a match there.
#include <algorithm>
#include <cstring>

#include "edit/chars.h"
#include "platform/cpu.h"

namespace {

// One scan: where it reads, up to where, and its column of differences.
struct Stream {
    size_t at;
    size_t end;
    uint64_t pv;
    uint64_t mv;
    int score;
};

struct Marks {
    const unsigned char *text;
    uint64_t *marks;
    uint64_t *lineFeeds;
};

inline void setBit(uint64_t *bits, size_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }

inline void restart(Stream &s, int length) {
    s.pv = ~uint64_t{0};
    s.mv = 0;
    s.score = length;
}

// A match ends just before s.at: its line is marked on a byte of the match
// that is not a NUL where it has one (a stretch within k < m edits holds a
// character of the pattern), and the scan goes on at the next line.
inline void matched(Stream &s, const Marks &out, int length) {
    // A pattern of NULs matches NULs alone: the mark stays in the line.
    size_t mark = s.at - 1;
    while (mark > 0 && out.text[mark] == '\0' && out.text[mark - 1] != '\n') --mark;
    setBit(out.marks, mark);
    const void *lineFeed = std::memchr(out.text + s.at, '\n', s.end - s.at);
    if (!lineFeed) {
        s.at = s.end;
        return;
    }
    const size_t i = static_cast<size_t>(static_cast<const unsigned char *>(lineFeed) - out.text);
    setBit(out.lineFeeds, i);
    s.at = i + 1;
    restart(s, length);
}

// What every step reads: the pattern's masks and k, held apart from the
// pattern so that they stay in registers.
struct Reading {
    const EditPattern &p;
    const uint64_t *masks;
    size_t length;  // of the block
    int errors;
};

// One character of one scan; true when it found a match and went on to
// the next line.
template <class Chars>
inline bool step(const Reading &r, Stream &s, const Marks &out) {
    if (out.text[s.at] == '\n') {
        setBit(out.lineFeeds, s.at++);
        restart(s, r.p.length);
        return false;
    }
    const uint64_t eq = r.masks[Chars::next(r.p, out.text, r.length, s.at)];
    const uint64_t xv = eq | s.mv;
    const uint64_t xh = (((eq & s.pv) + s.pv) ^ s.pv) | eq;
    const uint64_t ph = s.mv | ~(xh | s.pv);
    const uint64_t mh = s.pv & xh;
    s.score += static_cast<int>(ph >> 63) - static_cast<int>(mh >> 63);
    const uint64_t phUp = ph << 1;
    s.pv = (mh << 1) | ~(xv | phUp);
    s.mv = phUp & xv;
    if (s.score > r.errors) return false;
    matched(s, out, r.p.length);
    return true;
}

// The streams stepped in turn, as many steps as the shortest has characters
// left for (a character takes at most four bytes) or until one passes to a
// later line, then each to its end. The four are locals, so that each
// one's chain runs in registers.
template <class Chars>
void markWith(const Reading &r, Stream (&streams)[4], const Marks &out) {
    static_assert(EDIT_LINE_STREAMS == 4, "markWith steps four streams");
    Stream a = streams[0], b = streams[1], c = streams[2], d = streams[3];
    for (;;) {
        const size_t room =
            std::min(std::min(a.end - a.at, b.end - b.at), std::min(c.end - c.at, d.end - d.at));
        if (room < 8) break;
        for (size_t n = room / 4; n > 0; --n) {
            const bool movedA = step<Chars>(r, a, out), movedB = step<Chars>(r, b, out);
            const bool movedC = step<Chars>(r, c, out), movedD = step<Chars>(r, d, out);
            if (movedA || movedB || movedC || movedD) break;
        }
    }
    for (Stream *s : {&a, &b, &c, &d})
        while (s->at < s->end) step<Chars>(r, *s, out);
}

}  // namespace

bool editRegionsTake(const EditPattern &p) {
#if defined(DZ_EDIT_LANES)
    return editLanesTake(p) && !(p.flags & EDIT_UTF8) && cpuByteShuffles();
#else
    (void)p;
    return false;
#endif
}

#if !defined(DZ_EDIT_LANES)
uint64_t editRegionsHold(const EditPattern &, const unsigned char *const *, const unsigned char *,
                         size_t count, size_t) {
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}
#endif

bool editMarksLines(const EditPattern &p) { return p.blocks == 1 && p.errors < p.length; }

bool editMarkLines(const EditPattern &p, const unsigned char *text, size_t length, uint64_t *marks,
                   uint64_t *lineFeeds) {
#if defined(DZ_EDIT_LANES)
    if (editLanesTake(p) && cpuByteShuffles())
        return editMarkLanes(p, text, length, marks, lineFeeds);
#endif
    return editMarkLinesPlain(p, text, length, marks, lineFeeds);
}

bool editMarkLinesPlain(const EditPattern &p, const unsigned char *text, size_t length,
                        uint64_t *marks, uint64_t *lineFeeds) {
    const size_t words = (length + 63) / 64;
    std::memset(marks, 0, words * sizeof(uint64_t));
    std::memset(lineFeeds, 0, words * sizeof(uint64_t));
    // Parts of about equal length, each from a line's start.
    Stream s[EDIT_LINE_STREAMS];
    size_t from = 0;
    for (int i = 0; i < EDIT_LINE_STREAMS; ++i) {
        size_t end = length * static_cast<size_t>(i + 1) / EDIT_LINE_STREAMS;
        if (end < from) end = from;
        if (i + 1 < EDIT_LINE_STREAMS && end < length) {
            const void *lineFeed = std::memchr(text + end, '\n', length - end);
            end = lineFeed
                      ? static_cast<size_t>(static_cast<const unsigned char *>(lineFeed) - text) + 1
                      : length;
        } else {
            end = length;
        }
        s[i] = Stream{from, end, 0, 0, 0};
        restart(s[i], p.length);
        from = end;
    }
    const Marks out{text, marks, lineFeeds};
    // The decoding of a step reads only within the block: a part's end is a
    // line's, and no character's bytes hold a line feed.
    const Reading r{p, p.masks.data(), length, p.errors};
    if (p.flags & EDIT_UTF8)
        markWith<EditUtf8>(r, s, out);
    else
        markWith<EditBytes>(r, s, out);
    return std::memchr(text, '\0', length) != nullptr;
}
