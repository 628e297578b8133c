// The second test of the map's marks for the pieces of an approximate
// pattern: the pattern's bytes counted around the piece found.
#include <algorithm>
#include <cstring>

#include "prefilter/filter.h"
#include "prefilter/windows.h"

bool pieceChecking = true;

void layPieceCheck(PieceCheck &check) {
    // Byte r of the region, which starts `shift` bytes before the pattern's
    // place, may be pattern byte i where r - 2 * shift <= i <= r.
    const size_t region = check.length + 2 * check.shift;
    check.masks.assign(region, 0);
    for (size_t r = 0; r < region; ++r)
        for (size_t i = r >= 2 * check.shift ? r - 2 * check.shift : 0; i <= r && i < check.length;
             ++i)
            check.masks[r] |= uint64_t{1} << i;
}

void layPieceLanes(LineFilter &filter) {
    PieceLanes &lanes = filter.pieceLanes;
    lanes = PieceLanes();
    size_t bits = 0, after = 0;
    for (const PieceCheck &check : filter.pieceChecks) {
        if (!check.used) return;
        bits += check.length;
        lanes.before = std::max(lanes.before, check.offset + check.shift);
        after = std::max(after, check.length - check.offset + check.shift);
    }
    if (bits > 64 || filter.pieceChecks.empty()) return;
    lanes.bytes.assign(256, 0);
    lanes.masks.assign(lanes.before + after, 0);
    size_t base = 0;
    for (const PieceCheck &check : filter.pieceChecks) {
        for (size_t c = 0; c < 256; ++c) lanes.bytes[c] |= check.bytes[c] << base;
        // Byte r of the piece's own region is byte r - offset - shift from the mark.
        const size_t first = lanes.before - check.offset - check.shift;
        for (size_t r = 0; r < check.masks.size(); ++r)
            lanes.masks[first + r] |= check.masks[r] << base;
        lanes.laneMasks.push_back(
            (check.length == 64 ? ~uint64_t{0} : (uint64_t{1} << check.length) - 1) << base);
        lanes.misses.push_back(check.length - check.need);
        base += check.length;
    }
    lanes.used = true;
}

namespace {

size_t bitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<size_t>((x * 0x0101010101010101u) >> 56);
}

// At most `most` bits of x are set: for few, cleared one by one.
inline bool fewMissed(uint64_t x, size_t most) {
    if (most > 3) return bitCount(x) <= most;
    for (size_t i = 0; i < most; ++i) x &= x - 1;
    return x == 0;
}

bool windowHoldsAt(const FilterWindow &window, const unsigned char *at) {
    for (size_t j = 0; j < window.sets.size(); ++j)
        if (!setHolds(window.sets[j], at[j])) return false;
    return true;
}

// Enough of the pattern's bytes lie near their places, the piece found at
// byte i of the block [from, from + length).
bool piecePasses(const PieceCheck &check, const unsigned char *from, size_t length, size_t i) {
    const size_t lead = check.offset + check.shift;
    size_t r = 0, j = i - lead;
    if (i < lead) {
        r = lead - i;
        j = 0;
    }
    const size_t region = check.masks.size();
    const size_t end = std::min(region, r + (length - j));
    const uint64_t *bytes = check.bytes.data();
    const uint64_t *masks = check.masks.data();
    uint64_t seen = 0;
    for (const unsigned char *at = from + j; r < end; ++r, ++at) seen |= bytes[*at] & masks[r];
    return bitCount(seen) >= check.need;
}

// Some window's lane passes at the mark i: the bytes of the region that lie
// in the block count.
bool lanesPass(const PieceLanes &lanes, const unsigned char *from, size_t length, size_t i) {
    const size_t region = lanes.masks.size();
    const uint64_t *bytes = lanes.bytes.data();
    const uint64_t *masks = lanes.masks.data();
    uint64_t seen = 0;
    if (i >= lanes.before && length - (i - lanes.before) >= region) {
        const unsigned char *at = from + (i - lanes.before);
        for (size_t r = 0; r < region; ++r) seen |= bytes[at[r]] & masks[r];
    } else {
        for (size_t r = 0; r < region; ++r) {
            if (i + r < lanes.before || i + r - lanes.before >= length) continue;
            seen |= bytes[from[i + r - lanes.before]] & masks[r];
        }
    }
    for (size_t w = 0; w < lanes.misses.size(); ++w)
        if (fewMissed(~seen & lanes.laneMasks[w], lanes.misses[w])) return true;
    return false;
}

// The mark i of the block [from, from + length) passes the check of some
// window that holds there.
bool markPasses(const LineFilter &filter, const unsigned char *from, size_t length, size_t i) {
    if (filter.pieceLanes.used) return lanesPass(filter.pieceLanes, from, length, i);
    for (size_t p = 0; p < filter.windows.size(); ++p) {
        const PieceCheck &check = filter.pieceChecks[p];
        const FilterWindow &window = filter.windows[p];
        if (!check.used) return true;
        if (window.sets.size() <= length - i && windowHoldsAt(window, from + i) &&
            piecePasses(check, from, length, i))
            return true;
    }
    return false;
}

// Clears the marks among `count` at `marks` whose line holds no match in
// their region; `copy`, where given, holds the one mark's region, cut by
// the block's end.
void testRegions(const LineFilter &filter, CandidateMap &map, const size_t *marks, size_t count,
                 const unsigned char *copy = nullptr) {
    const unsigned char *starts[64] = {};
    unsigned char at[64] = {};
    for (size_t j = 0; j < count; ++j) {
        const size_t i = marks[j];
        // A region cut by the block's start starts there: the block starts a line.
        const size_t start = i > filter.regionBefore ? i - filter.regionBefore : 0;
        starts[j] = copy ? copy : map.from + start;
        at[j] = static_cast<unsigned char>(i - start);
    }
    const uint64_t missed =
        ~filter.regionCheck(filter.regionState.get(), starts, at, count, filter.regionSteps);
    uint64_t *bits = map.bits.data();
    for (size_t j = 0; j < count; ++j)
        bits[marks[j] / 64] &= ~((missed >> j & 1) << (marks[j] % 64));
}

// checkMarks by the engine's test of the bytes around each mark, 64 marks
// at a time. The marks are few and scattered: the words that hold them are
// found 64 at a time without a branch per word. The last marks of the
// block, whose regions the end cuts, are tested on their own.
void checkRegions(const LineFilter &filter, CandidateMap &map) {
    const size_t length = static_cast<size_t>(map.stop - map.from);
    const size_t covered = map.covered;
    uint64_t *bits = map.bits.data();
    // The marks whose region's reading lies in the block.
    const size_t last = length >= REGION_READ ? length - REGION_READ + filter.regionBefore + 1 : 0;
    const size_t listed = std::min(covered, last);
    size_t marks[64 + 64 + 4];
    size_t count = 0;
    const size_t words = (listed + 63) / 64;
    for (size_t group = 0; group < words; group += 64) {
        // The group's words that hold marks, one bit each, without a branch.
        const size_t end = std::min(words, group + 64);
        uint64_t held = 0;
        for (size_t w = group; w < end; ++w) held |= uint64_t{bits[w] != 0} << (w - group);
        for (; held; held &= held - 1) {
            const size_t w = group + static_cast<size_t>(__builtin_ctzll(held));
            uint64_t word = bits[w];
            if (w * 64 + 64 > listed) word &= (uint64_t{1} << (listed - w * 64)) - 1;
            // A word's first four marks without a branch (a word past them
            // lists its first bit again, uncounted), the rest one by one.
            size_t *out = marks + count;
            for (size_t j = 0; j < 4; ++j) {
                out[j] = w * 64 + static_cast<size_t>(__builtin_ctzll(word | uint64_t{word == 0}));
                count += word != 0;
                word &= word - 1;
            }
            for (; word; word &= word - 1)
                marks[count++] = w * 64 + static_cast<size_t>(__builtin_ctzll(word));
            if (count >= 64) {
                testRegions(filter, map, marks, 64);
                count -= 64;
                std::copy(marks + 64, marks + 64 + count, marks);
            }
        }
    }
    if (count) testRegions(filter, map, marks, count);
    // The rest, one by one from a copy whose bytes past the block are line
    // feeds: the block ends a line.
    unsigned char copy[REGION_READ];
    for (size_t i = listed; i < covered; ++i) {
        if (!(bits[i / 64] >> (i % 64) & 1)) continue;
        const size_t start = i > filter.regionBefore ? i - filter.regionBefore : 0;
        std::memset(copy, '\n', REGION_READ);
        std::memcpy(copy, map.from + start, std::min(REGION_READ, length - start));
        testRegions(filter, map, &i, 1, copy);
    }
}

}  // namespace

void checkMarks(const LineFilter &filter, CandidateMap &map) {
    if (filter.regionCheck) {
        checkRegions(filter, map);
        return;
    }
    const unsigned char *from = map.from;
    const size_t length = static_cast<size_t>(map.stop - from);
    const size_t covered = map.covered;
    uint64_t *bits = map.bits.data();
    for (size_t w = 0; w * 64 < covered; ++w) {
        uint64_t kept = bits[w];
        for (uint64_t word = bits[w]; word; word &= word - 1) {
            const size_t i = w * 64 + static_cast<size_t>(__builtin_ctzll(word));
            if (i >= covered) break;
            if (!markPasses(filter, from, length, i)) kept &= ~(uint64_t{1} << (i % 64));
        }
        bits[w] = kept;
    }
}
