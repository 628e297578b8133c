// editFind and editFindAll: the match reported (see edit.h), from the scan's
// first end within k. The distances are computed again over every word from
// m + k characters before that end: no stretch within k that ends there or
// later starts earlier, so from that end on every distance within k is
// exact. They are followed to the first local minimum; then the pattern is
// read backwards from the end, anchored there, for the start.
#include "edit/chars.h"

namespace {

constexpr int WORDS = EDIT_PATTERN_LIMIT / 64 + 1;

// A column of the distance table over every word of the pattern.
struct Column {
    uint64_t pv[WORDS];
    uint64_t mv[WORDS];
    int blocks;
    int bit;    // the row followed: bit `bit` of the last word
    int score;  // its distance

    Column(int words, int row, int start) : blocks(words), bit(row), score(start) {
        for (int b = 0; b < blocks; ++b) {
            pv[b] = ~uint64_t{0};
            mv[b] = 0;
        }
    }

    // The row's distance less that of the row before it: -1, 0 or +1.
    int rise() const {
        return static_cast<int>((pv[blocks - 1] >> bit) & 1) -
               static_cast<int>((mv[blocks - 1] >> bit) & 1);
    }

    // One text character of masks `eq`; hin is the change along the row
    // before the first (0 where a stretch may start anywhere, 1 where it is
    // anchored at the first column).
    void step(const uint64_t *eq, int hin) {
        uint64_t ph = 0, mh = 0;
        int carry = hin;
        for (int b = 0; b < blocks; ++b) carry = editStep(pv[b], mv[b], eq[b], carry, ph, mh);
        score += static_cast<int>((ph >> bit) & 1) - static_cast<int>((mh >> bit) & 1);
    }
};

template <class Chars>
bool findWith(const EditPattern &p, const unsigned char *text, size_t length, size_t from,
              EditMatch &match) {
    const size_t first = editScan(p, reinterpret_cast<const char *>(text), length, from);
    if (first == EDIT_NONE) return false;
    const int blocks = p.blocks;
    const int m = p.length;
    const bool utf8 = (p.flags & EDIT_UTF8) != 0;

    // ---- the end ------------------------------------------------------------------
    const size_t reach = static_cast<size_t>(m) + static_cast<size_t>(p.errors);
    size_t at = from;
    if (utf8) {
        at = first;
        for (size_t n = 0; n < reach && at > from; ++n) at = editCharBefore(text, from, at);
    } else if (first - from > reach) {
        at = first - reach;
    }
    // The pad rows before the pattern's first add p.pad to the last row.
    Column column(blocks, 63, 64 * blocks);
    int before = 0;            // the distance at the previous end
    int beforeRise = 0;        // and its last row's rise
    bool lastMatches = false;  // whether the character read last matches the pattern's last
    auto advance = [&]() {
        before = column.score - p.pad;
        beforeRise = column.rise();
        const uint64_t *eq =
            p.masks.data() + static_cast<size_t>(Chars::next(p, text, length, at)) * blocks;
        lastMatches = (eq[blocks - 1] >> 63) != 0;
        column.step(eq, 0);
    };
    // Whether an alignment of d edits ends with the pattern's last character
    // on the text's: the rest of the pattern is within d one end earlier.
    auto endsOnLast = [&](int d) { return at > from && lastMatches && before - beforeRise == d; };
    while (at < first) advance();
    int least = column.score - p.pad;
    size_t plateau = first;
    size_t end = endsOnLast(least) ? first : EDIT_NONE;
    while (at < length) {
        advance();
        const int d = column.score - p.pad;
        if (d > least) break;
        if (d < least) {
            least = d;
            plateau = at;
            end = EDIT_NONE;
        }
        if (end == EDIT_NONE && endsOnLast(least)) end = at;
    }
    if (end == EDIT_NONE) end = plateau;

    // ---- the start ------------------------------------------------------------------
    // Distances of the pattern read backwards against the text read
    // backwards from the end: after [s, end), that stretch's distance.
    const int top = (m - 1) % 64;
    Column back(blocks, top, m);
    size_t s = end;
    size_t rightmost = least == m ? end : EDIT_NONE;
    size_t onFirst = EDIT_NONE;
    const size_t span = static_cast<size_t>(m) + static_cast<size_t>(least);
    for (size_t n = 0; n < span && s > from && onFirst == EDIT_NONE; ++n) {
        const int after = back.score;
        const int afterRise = back.rise();
        const size_t c = utf8 ? editCharBefore(text, from, s) : s - 1;
        size_t past = c;
        const uint64_t *eq =
            p.reverse.data() + static_cast<size_t>(Chars::next(p, text, length, past)) * blocks;
        back.step(eq, 1);
        s = c;
        if (back.score != least) continue;
        if (rightmost == EDIT_NONE) rightmost = s;
        // The pattern's first character on the text's, the rest of the
        // pattern within `least` of the rest of the stretch.
        if (((eq[blocks - 1] >> top) & 1) && after - afterRise == least) onFirst = s;
    }
    match.start = onFirst != EDIT_NONE ? onFirst : rightmost;
    match.end = end;
    match.errors = least;
    return true;
}

}  // namespace

bool editFind(const EditPattern &p, const char *text, size_t length, size_t from,
              EditMatch &match) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    if (p.flags & EDIT_UTF8) return findWith<EditUtf8>(p, t, length, from, match);
    return findWith<EditBytes>(p, t, length, from, match);
}

void editFindAll(const EditPattern &p, const char *text, size_t length,
                 std::vector<EditMatch> &out) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    size_t from = 0;
    EditMatch match;
    while (editFind(p, text, length, from, match)) {
        if (match.end > match.start) {
            out.push_back(match);
            from = match.end;
            continue;
        }
        if (match.end >= length) break;
        from = match.end;
        if (p.flags & EDIT_UTF8)
            editDecode(t, length, from);
        else
            ++from;
    }
}
