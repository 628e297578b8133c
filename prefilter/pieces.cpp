// The second test of the map's marks for the pieces of an approximate
// pattern: the pattern's bytes counted around the piece found.
#include <algorithm>

#include "prefilter/filter.h"
#include "prefilter/windows.h"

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

namespace {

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
    return static_cast<size_t>(__builtin_popcountll(seen)) >= check.need;
}

}  // namespace

void checkMarks(const LineFilter &filter, CandidateMap &map) {
    const unsigned char *from = map.from;
    const size_t length = static_cast<size_t>(map.stop - from);
    const size_t covered = map.covered;
    uint64_t *bits = map.bits.data();
    for (size_t w = 0; w * 64 < covered; ++w) {
        for (uint64_t word = bits[w]; word; word &= word - 1) {
            const size_t i = w * 64 + static_cast<size_t>(__builtin_ctzll(word));
            if (i >= covered) break;
            bool kept = false;
            for (size_t p = 0; p < filter.windows.size() && !kept; ++p) {
                const PieceCheck &check = filter.pieceChecks[p];
                const FilterWindow &window = filter.windows[p];
                if (!check.used) {
                    kept = true;
                } else if (window.sets.size() <= length - i && windowHoldsAt(window, from + i)) {
                    kept = piecePasses(check, from, length, i);
                }
            }
            if (!kept) bits[w] &= ~(uint64_t{1} << (i % 64));
        }
    }
}
