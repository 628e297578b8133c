// editScan: the first end of a stretch within k of the pattern.
//
// Two ways over one word. Rows of bits (one word per error count d, a bit
// per pattern row, clear where that prefix of the pattern is within d of a
// stretch ending here) cost about six operations a character per row, with
// each row's own chain three operations long. The distances' differences
// (Myers' bit vectors) cost a fixed twenty or so whatever k, but in one
// chain of eleven, which bounds a character's time. On English text rows
// run at about 3.2 times the differences' speed for k = 1, 1.6 for k = 2,
// 1.4 for k = 3 and 1.1 for k = 4 (bench/edit_bench, editLinesScan): rows
// up to EDIT_ROWS_LIMIT errors, the differences beyond.
//
// Longer patterns take several words of differences, but only the first
// words down to the last that holds a distance within k (Ukkonen's cut-off
// over blocks): on ordinary text and a small k, one or two.
#include "edit/chars.h"

namespace {

// Byte mode and UTF-8 share every scan; the classes are read through Chars.

// Rows D to K of the next character from row D - 1's new value and its
// value before the character, `before`: a match, a substitution, a
// character of the pattern left out, a character of the text put in. Written
// out row by row so that the rows stay in registers.
template <int K, int D = 1>
inline void stepRows(uint64_t (&r)[K + 1], uint64_t b, uint64_t before) {
    if constexpr (D <= K) {
        const uint64_t own = r[D];
        r[D] = ((own << 1) | b) & ((before & r[D - 1]) << 1) & before;
        stepRows<K, D + 1>(r, b, own);
    }
}

template <class Chars, int K>
size_t scanRows(const EditPattern &p, const unsigned char *text, size_t length, size_t at) {
    const uint64_t *rows = p.rows.data();
    uint64_t r[K + 1];
    for (int d = 0; d <= K; ++d) r[d] = ~uint64_t{0} << (p.pad + d);
    while (at < length) {
        const uint64_t b = rows[Chars::next(p, text, length, at)];
        const uint64_t before = r[0];
        r[0] = (r[0] << 1) | b;
        stepRows<K>(r, b, before);
        if (static_cast<int64_t>(r[K]) >= 0) return at;
    }
    return EDIT_NONE;
}

template <class Chars>
size_t scanWord(const EditPattern &p, const unsigned char *text, size_t length, size_t at) {
    const uint64_t *masks = p.masks.data();
    const int k = p.errors;
    uint64_t pv = ~uint64_t{0}, mv = 0;
    int score = p.length;
    while (at < length) {
        const uint64_t eq = masks[Chars::next(p, text, length, at)];
        const uint64_t xv = eq | mv;
        const uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
        const uint64_t ph = mv | ~(xh | pv);
        const uint64_t mh = pv & xh;
        score += static_cast<int>(ph >> 63) - static_cast<int>(mh >> 63);
        const uint64_t phUp = ph << 1;
        pv = (mh << 1) | ~(xv | phUp);
        mv = phUp & xv;
        if (score <= k) return at;
    }
    return EDIT_NONE;
}

// The rows below the pattern's first are pad rows that match nothing, so
// the distances of the table's last row are those of the pattern plus pad,
// and a word whose every row exceeds k + pad is left out.
template <class Chars>
size_t scanBlocks(const EditPattern &p, const unsigned char *text, size_t length, size_t at) {
    const int blocks = p.blocks;
    const int limit = p.errors + p.pad;
    const uint64_t *masks = p.masks.data();
    uint64_t pv[EDIT_PATTERN_LIMIT / 64 + 1], mv[EDIT_PATTERN_LIMIT / 64 + 1];
    int score[EDIT_PATTERN_LIMIT / 64 + 1];
    // Row r starts at distance r: the words whose first row is within.
    int last = limit >= 1 ? (limit - 1) / 64 : 0;
    if (last > blocks - 1) last = blocks - 1;
    for (int b = 0; b <= last; ++b) {
        pv[b] = ~uint64_t{0};
        mv[b] = 0;
        score[b] = 64 * (b + 1);
    }
    uint64_t ph, mh;
    while (at < length) {
        const uint64_t *eq = masks + static_cast<size_t>(Chars::next(p, text, length, at)) * blocks;
        int carry = 0;
        for (int b = 0; b <= last; ++b) {
            carry = editStep(pv[b], mv[b], eq[b], carry, ph, mh);
            score[b] += carry;
        }
        // The next word's first row can come within only from the last
        // row's distance of the previous column, through a match or a fall.
        if (last < blocks - 1 && score[last] - carry <= limit &&
            ((eq[last + 1] & 1) || carry < 0)) {
            ++last;
            pv[last] = ~uint64_t{0};
            mv[last] = 0;
            const int below = editStep(pv[last], mv[last], eq[last], carry, ph, mh);
            score[last] = score[last - 1] - carry + 64 + below;
        } else {
            while (last > 0 && score[last] >= limit + 64) --last;
        }
        if (last == blocks - 1 && score[last] <= limit) return at;
    }
    return EDIT_NONE;
}

template <class Chars>
size_t scanWith(const EditPattern &p, const unsigned char *text, size_t length, size_t from) {
    switch (p.scan) {
    case EDIT_SCAN_ROWS:
        switch (p.errors) {
        case 0: return scanRows<Chars, 0>(p, text, length, from);
        case 1: return scanRows<Chars, 1>(p, text, length, from);
        case 2: return scanRows<Chars, 2>(p, text, length, from);
        case 3: return scanRows<Chars, 3>(p, text, length, from);
        default: return scanRows<Chars, 4>(p, text, length, from);
        }
    case EDIT_SCAN_WORD: return scanWord<Chars>(p, text, length, from);
    case EDIT_SCAN_BLOCKS: return scanBlocks<Chars>(p, text, length, from);
    case EDIT_SCAN_EMPTY: break;
    }
    return from;
}

}  // namespace

static_assert(EDIT_ROWS_LIMIT == 4, "scanWith has a row scan for each k up to the limit");

EditWide editWideClass(const EditPattern &p, const unsigned char *text, size_t length, size_t at) {
    const uint32_t key = editDecode(text, length, at);
    if (key < 0x800) return {p.nearClasses[key - 0x80], at};
    const auto &far = p.farClasses;
    size_t lo = 0, hi = far.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (far[mid].first < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return {lo < far.size() && far[lo].first == key ? far[lo].second : EDIT_CLASS_OTHER, at};
}

size_t editScan(const EditPattern &p, const char *text, size_t length, size_t from) {
    if (from > length) return EDIT_NONE;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    if (p.flags & EDIT_UTF8) return scanWith<EditUtf8>(p, t, length, from);
    return scanWith<EditBytes>(p, t, length, from);
}
