// editMarkLines with 512-bit vectors (AVX-512 F, BW and VBMI): the block is
// cut into 128 parts, and one column of differences per part, a byte each,
// steps through 64 parts at once (for patterns of 9 to 16 bytes a 16-bit
// word each, the 64 parts in two vectors). This file alone is compiled for
// those instructions; lines.cpp calls it only where cpuByteShuffles() says the
// processor has them.
//
// Each part starts as a line does and reads on past its end into the next
// part by as many bytes as a match can span, so every match ends inside
// some part that read all of it; a part that starts inside a line only sees
// the stretches of that line from its start on, which are stretches of the
// line, so what it finds is a match of the line. The parts read 16 bytes at
// a time each, turned into 16 vectors of one byte per part.
#include <immintrin.h>

// GCC 12 reports the undefined operand its own headers' AVX-512 shuffles
// start from as used uninitialized, wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cstring>

#include "edit/chars.h"

namespace {

const size_t SET = 64;     // parts stepped at once
const size_t PARTS = 128;  // two sets, stepped in turn
const size_t STEPS = 16;   // bytes of each part read and turned at a time

// The 16 bytes at each of 64 `parts` (from `at`) as 16 vectors: byte
// p of out[t] is byte t of part p.
inline void turn(const unsigned char *const *parts, size_t at, __m512i (&out)[STEPS]) {
    // Vector g holds parts 4g to 4g + 3; the shuffle makes its dword t the
    // four parts' byte t.
    const __m512i gather = _mm512_set_epi8(
        63, 47, 31, 15, 62, 46, 30, 14, 61, 45, 29, 13, 60, 44, 28, 12, 59, 43, 27, 11, 58, 42, 26,
        10, 57, 41, 25, 9, 56, 40, 24, 8, 55, 39, 23, 7, 54, 38, 22, 6, 53, 37, 21, 5, 52, 36, 20,
        4, 51, 35, 19, 3, 50, 34, 18, 2, 49, 33, 17, 1, 48, 32, 16, 0);
    __m512i rows[STEPS];
    for (size_t g = 0; g < STEPS; ++g) {
        const unsigned char *const *four = parts + 4 * g;
        __m512i v = _mm512_zextsi128_si512(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(four[0] + at)));
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(four[1] + at)),
                               1);
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(four[2] + at)),
                               2);
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(four[3] + at)),
                               3);
        rows[g] = _mm512_permutexvar_epi8(gather, v);
    }
    // A 16 x 16 turn of dwords: row g's dword t to out[t]'s dword g.
    __m512i pairs[STEPS], quads[STEPS];
    for (size_t q = 0; q < 4; ++q) {
        const __m512i *r = rows + 4 * q;
        const __m512i lo01 = _mm512_unpacklo_epi32(r[0], r[1]),
                      hi01 = _mm512_unpackhi_epi32(r[0], r[1]);
        const __m512i lo23 = _mm512_unpacklo_epi32(r[2], r[3]),
                      hi23 = _mm512_unpackhi_epi32(r[2], r[3]);
        // pairs[4q + j]: in each 128-bit lane l, rows 4q to 4q + 3 of column 4l + j.
        pairs[4 * q + 0] = _mm512_unpacklo_epi64(lo01, lo23);
        pairs[4 * q + 1] = _mm512_unpackhi_epi64(lo01, lo23);
        pairs[4 * q + 2] = _mm512_unpacklo_epi64(hi01, hi23);
        pairs[4 * q + 3] = _mm512_unpackhi_epi64(hi01, hi23);
    }
    for (size_t j = 0; j < 4; ++j) {
        const __m512i a = _mm512_shuffle_i32x4(pairs[j], pairs[4 + j], 0x44);
        const __m512i b = _mm512_shuffle_i32x4(pairs[j], pairs[4 + j], 0xEE);
        const __m512i c = _mm512_shuffle_i32x4(pairs[8 + j], pairs[12 + j], 0x44);
        const __m512i d = _mm512_shuffle_i32x4(pairs[8 + j], pairs[12 + j], 0xEE);
        quads[0 + j] = _mm512_shuffle_i32x4(a, c, 0x88);
        quads[4 + j] = _mm512_shuffle_i32x4(a, c, 0xDD);
        quads[8 + j] = _mm512_shuffle_i32x4(b, d, 0x88);
        quads[12 + j] = _mm512_shuffle_i32x4(b, d, 0xDD);
    }
    for (size_t t = 0; t < STEPS; ++t) out[t] = quads[t];
}

inline void setBit(uint64_t *bits, size_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }

// One column of differences per part, a byte or a 16-bit word each.
struct Column {
    __m512i pv, mv, score;
};

struct Constants {
    __m512i ones, one, lineFeed, length, errors;
};

// Byte b of each of 64 bytes from a table of 256 bytes in four vectors;
// `high` holds the bytes from 128 up, which with HIGH false read 0.
template <bool HIGH>
inline __m512i lookUp(const __m512i (&table)[4], __m512i bytes, __mmask64 high) {
    if (!HIGH) return _mm512_maskz_permutex2var_epi8(~high, table[0], bytes, table[1]);
    const __m512i low = _mm512_permutex2var_epi8(table[0], bytes, table[1]);
    const __m512i up = _mm512_permutex2var_epi8(table[2], bytes, table[3]);
    return _mm512_mask_blend_epi8(high, low, up);
}

// Patterns of at most 8 bytes: a byte a part, 64 parts a vector.
struct ByteLanes {
    // The pattern's masks of the 256 bytes, one byte each, its last
    // character the top bit (the rows below the first match nothing, as in
    // the word).
    struct Masks {
        __m512i quarter[4];
    };
    using State = Column;

    static Masks masks(const EditPattern &p) {
        Masks m;
        for (size_t q = 0; q < 4; ++q)
            m.quarter[q] = _mm512_loadu_si512(p.laneMasks.data() + 64 * q);
        return m;
    }

    static Constants constants(const EditPattern &p) {
        Constants k;
        k.ones = _mm512_set1_epi8(-1);
        k.one = _mm512_set1_epi8(1);
        k.lineFeed = _mm512_set1_epi8('\n');
        k.length = _mm512_set1_epi8(static_cast<char>(p.length));
        k.errors = _mm512_set1_epi8(static_cast<char>(p.errors));
        return k;
    }

    static void startAt(State &s, const Constants &k) {
        s = Column{k.ones, _mm512_setzero_si512(), k.length};
    }

    // One step of the 64 columns on a byte of each part: the parts whose
    // stretch ending on it is within k.
    template <bool HIGH>
    static uint64_t step(State &c, __m512i bytes, const Masks &masks, const Constants &k) {
        const __m512i eq = lookUp<HIGH>(masks.quarter, bytes, _mm512_movepi8_mask(bytes));
        const __mmask64 restart = _mm512_cmpeq_epi8_mask(bytes, k.lineFeed);
        const __m512i xv = _mm512_or_si512(eq, c.mv);
        const __m512i sum = _mm512_add_epi8(_mm512_and_si512(eq, c.pv), c.pv);
        const __m512i xh = _mm512_ternarylogic_epi32(sum, c.pv, eq, 0xBE);   // (sum ^ pv) | eq
        const __m512i ph = _mm512_ternarylogic_epi32(c.mv, xh, c.pv, 0xF1);  // mv | ~(xh | pv)
        const __m512i mh = _mm512_and_si512(c.pv, xh);
        __m512i score = _mm512_mask_add_epi8(c.score, _mm512_movepi8_mask(ph), c.score, k.one);
        score = _mm512_mask_sub_epi8(score, _mm512_movepi8_mask(mh), score, k.one);
        const __m512i phUp = _mm512_add_epi8(ph, ph);
        const __m512i mhUp = _mm512_add_epi8(mh, mh);
        // A line feed starts the column again.
        c.pv = _mm512_mask_mov_epi8(_mm512_ternarylogic_epi32(mhUp, xv, phUp, 0xF1), restart,
                                    k.ones);  // mhUp | ~(xv | phUp)
        c.mv = _mm512_maskz_mov_epi8(~restart, _mm512_and_si512(phUp, xv));
        c.score = _mm512_mask_mov_epi8(score, restart, k.length);
        return _mm512_cmple_epu8_mask(c.score, k.errors);
    }
};

// Patterns of 9 to 16 bytes: a 16-bit word a part, 32 parts a vector, the
// 64 parts of a turned vector in two: parts 0 to 31 and 32 to 63.
struct WordLanes {
    // The top 16 bits of the pattern's masks of the 256 bytes as two byte
    // tables (the low and the high byte of each), and the shuffles that
    // join a byte of each into the words of parts 0 to 31 and 32 to 63.
    struct Masks {
        __m512i low[4], high[4];
        __m512i joinFirst, joinSecond;
    };
    using State = Column[2];

    static Masks masks(const EditPattern &p) {
        Masks m;
        for (size_t q = 0; q < 4; ++q) {
            m.low[q] = _mm512_loadu_si512(p.laneMasks.data() + 64 * q);
            m.high[q] = _mm512_loadu_si512(p.laneMasks.data() + 256 + 64 * q);
        }
        // Byte 2w of a join is byte w (+ 32) of the low bytes, byte 2w + 1
        // that of the high bytes (index bit 6 picks the second table).
        alignas(64) unsigned char first[64], second[64];
        for (unsigned w = 0; w < 32; ++w) {
            first[2 * w] = static_cast<unsigned char>(w);
            first[2 * w + 1] = static_cast<unsigned char>(64 + w);
            second[2 * w] = static_cast<unsigned char>(32 + w);
            second[2 * w + 1] = static_cast<unsigned char>(64 + 32 + w);
        }
        m.joinFirst = _mm512_load_si512(first);
        m.joinSecond = _mm512_load_si512(second);
        return m;
    }

    static Constants constants(const EditPattern &p) {
        Constants k;
        k.ones = _mm512_set1_epi16(-1);
        k.one = _mm512_set1_epi16(1);
        k.lineFeed = _mm512_set1_epi8('\n');
        k.length = _mm512_set1_epi16(static_cast<short>(p.length));
        k.errors = _mm512_set1_epi16(static_cast<short>(p.errors));
        return k;
    }

    static void startAt(State &s, const Constants &k) {
        s[0] = Column{k.ones, _mm512_setzero_si512(), k.length};
        s[1] = s[0];
    }

    // One step of 32 columns on their parts' masks `eq`.
    static __mmask32 stepWords(Column &c, __m512i eq, __mmask32 restart, const Constants &k) {
        const __m512i xv = _mm512_or_si512(eq, c.mv);
        const __m512i sum = _mm512_add_epi16(_mm512_and_si512(eq, c.pv), c.pv);
        const __m512i xh = _mm512_ternarylogic_epi32(sum, c.pv, eq, 0xBE);   // (sum ^ pv) | eq
        const __m512i ph = _mm512_ternarylogic_epi32(c.mv, xh, c.pv, 0xF1);  // mv | ~(xh | pv)
        const __m512i mh = _mm512_and_si512(c.pv, xh);
        __m512i score = _mm512_mask_add_epi16(c.score, _mm512_movepi16_mask(ph), c.score, k.one);
        score = _mm512_mask_sub_epi16(score, _mm512_movepi16_mask(mh), score, k.one);
        const __m512i phUp = _mm512_add_epi16(ph, ph);
        const __m512i mhUp = _mm512_add_epi16(mh, mh);
        // A line feed starts the column again.
        c.pv = _mm512_mask_mov_epi16(_mm512_ternarylogic_epi32(mhUp, xv, phUp, 0xF1), restart,
                                     k.ones);  // mhUp | ~(xv | phUp)
        c.mv = _mm512_maskz_mov_epi16(~restart, _mm512_and_si512(phUp, xv));
        c.score = _mm512_mask_mov_epi16(score, restart, k.length);
        return _mm512_cmple_epu16_mask(c.score, k.errors);
    }

    // One step of the 64 columns on a byte of each part: bit i set where
    // part i's stretch ending on it is within k.
    template <bool HIGH>
    static uint64_t step(State &s, __m512i bytes, const Masks &masks, const Constants &k) {
        const __mmask64 high = _mm512_movepi8_mask(bytes);
        const __m512i low = lookUp<HIGH>(masks.low, bytes, high);
        const __m512i up = lookUp<HIGH>(masks.high, bytes, high);
        const __mmask64 restart = _mm512_cmpeq_epi8_mask(bytes, k.lineFeed);
        const __m512i first = _mm512_permutex2var_epi8(low, masks.joinFirst, up);
        const __m512i second = _mm512_permutex2var_epi8(low, masks.joinSecond, up);
        const uint64_t near = stepWords(s[0], first, static_cast<__mmask32>(restart), k);
        const uint64_t far = stepWords(s[1], second, static_cast<__mmask32>(restart >> 32), k);
        return near | far << 32;
    }
};

// Steps the parts [0, reach) from their starts `part` bytes apart, two
// sets of 64 in turn so that their chains overlap; marks the ends within k
// (on a byte of the match that is no NUL).
template <class Lanes, bool HIGH>
void markParts(const EditPattern &p, const unsigned char *text, size_t part, size_t reach,
               uint64_t *marks) {
    const typename Lanes::Masks masks = Lanes::masks(p);
    const unsigned char *parts[PARTS];
    for (size_t i = 0; i < PARTS; ++i) parts[i] = text + i * part;
    const Constants k = Lanes::constants(p);
    typename Lanes::State a, b;
    Lanes::startAt(a, k);
    Lanes::startAt(b, k);
    for (size_t at = 0; at < reach; at += STEPS) {
        __m512i first[STEPS], second[STEPS];
        turn(parts, at, first);
        turn(parts + SET, at, second);
        uint64_t within[2][STEPS];
        uint64_t any = 0;
        for (size_t t = 0; t < STEPS; ++t) {
            within[0][t] = Lanes::template step<HIGH>(a, first[t], masks, k);
            within[1][t] = Lanes::template step<HIGH>(b, second[t], masks, k);
            any |= within[0][t] | within[1][t];
        }
        if (!any) continue;
        for (size_t set = 0; set < 2; ++set)
            for (size_t t = 0; t < STEPS; ++t)
                for (uint64_t hit = within[set][t]; hit; hit &= hit - 1) {
                    const size_t i = set * SET + static_cast<size_t>(__builtin_ctzll(hit));
                    size_t end = i * part + at + t;
                    while (end > 0 && text[end] == '\0' && text[end - 1] != '\n') --end;
                    setBit(marks, end);
                }
    }
}

// The stretches from `parts`, `steps` bytes each: bit i set where the line
// of byte marks[i] of stretch i holds a match there. Ends before the mark
// count while no line feed follows them before it; ends from the mark on
// while none came between.
template <class Lanes, bool HIGH>
uint64_t regionsHold(const EditPattern &p, const unsigned char *const *parts,
                     const unsigned char *marks, size_t steps) {
    const typename Lanes::Masks masks = Lanes::masks(p);
    const Constants k = Lanes::constants(p);
    typename Lanes::State c;
    Lanes::startAt(c, k);
    const __m512i mark = _mm512_loadu_si512(marks);
    uint64_t before = 0, after = 0, line = ~uint64_t{0};
    for (size_t at = 0; at < steps; at += STEPS) {
        __m512i bytes[STEPS];
        turn(parts, at, bytes);
        const size_t end = std::min(STEPS, steps - at);
        for (size_t t = 0; t < end; ++t) {
            const uint64_t restart = _mm512_cmpeq_epi8_mask(bytes[t], k.lineFeed);
            const uint64_t within = Lanes::template step<HIGH>(c, bytes[t], masks, k);
            const uint64_t ahead =
                _mm512_cmpgt_epu8_mask(mark, _mm512_set1_epi8(static_cast<char>(at + t)));
            before = (ahead & ((before & ~restart) | within)) | (~ahead & before);
            line &= ahead | ~restart;
            after |= ~ahead & line & within;
        }
    }
    return before | after;
}

template <class Lanes>
void markAll(const EditPattern &p, const unsigned char *text, size_t part, size_t reach,
             uint64_t *marks) {
    if (p.laneHigh)
        markParts<Lanes, true>(p, text, part, reach, marks);
    else
        markParts<Lanes, false>(p, text, part, reach, marks);
}

}  // namespace

uint64_t editRegionsHold(const EditPattern &p, const unsigned char *const *starts,
                         const unsigned char *marks, size_t count, size_t steps) {
    const unsigned char *parts[SET];
    unsigned char at[SET];
    for (size_t i = 0; i < SET; ++i) {
        parts[i] = starts[i < count ? i : 0];
        at[i] = marks[i < count ? i : 0];
    }
    const bool words = p.laneMasks.size() > 256;
    uint64_t held;
    if (words)
        held = p.laneHigh ? regionsHold<WordLanes, true>(p, parts, at, steps)
                          : regionsHold<WordLanes, false>(p, parts, at, steps);
    else
        held = p.laneHigh ? regionsHold<ByteLanes, true>(p, parts, at, steps)
                          : regionsHold<ByteLanes, false>(p, parts, at, steps);
    return count >= SET ? held : held & ((uint64_t{1} << count) - 1);
}

bool editLanesTake(const EditPattern &p) { return !p.laneMasks.empty() && p.errors < p.length; }

bool editMarkLanes(const EditPattern &p, const unsigned char *text, size_t length, uint64_t *marks,
                   uint64_t *lineFeeds) {
    // Each part reads on past its own `part` bytes for the longest match,
    // m + k bytes, to a multiple of the bytes turned at a time; the last
    // part's reading ends within the block. Parts a multiple of 16 bytes
    // long: at a block of 256 KiB, parts cut to the byte lie 2047 bytes
    // apart, and their loads fall on two sets of the first-level cache.
    const size_t span = static_cast<size_t>(p.length + p.errors);
    const size_t part = length > span + STEPS ? (length - span - STEPS) / PARTS / STEPS * STEPS : 0;
    if (part < STEPS) return editMarkLinesPlain(p, text, length, marks, lineFeeds);
    const size_t reach = (part + span + STEPS - 1) / STEPS * STEPS;
    // The rest, from the parts' last byte of their own on (a multiple of
    // 64), read from there as if a line started there: the last part's
    // reading on covers the ends it leaves.
    const size_t rest = PARTS * part;
    const bool restNul =
        editMarkLinesPlain(p, text + rest, length - rest, marks + rest / 64, lineFeeds + rest / 64);
    std::memset(marks, 0, rest / 8);
    const __m512i lineFeed = _mm512_set1_epi8('\n');
    __mmask64 nuls = 0;
    // In UTF-8 text the bytes read the lines of ASCII alone: a line that
    // holds another byte is marked on it, for the engine to read.
    const bool utf8 = (p.flags & EDIT_UTF8) != 0;
    for (size_t i = 0; i < rest; i += 64) {
        const __m512i v = _mm512_loadu_si512(reinterpret_cast<const void *>(text + i));
        lineFeeds[i / 64] = _mm512_cmpeq_epi8_mask(v, lineFeed);
        nuls |= _mm512_testn_epi8_mask(v, v);
        if (utf8) marks[i / 64] = _mm512_movepi8_mask(v);
    }
    for (size_t i = rest; utf8 && i < length; ++i)
        if (text[i] >= 0x80) setBit(marks, i);
    if (p.laneMasks.size() > 256)
        markAll<WordLanes>(p, text, part, reach, marks);
    else
        markAll<ByteLanes>(p, text, part, reach, marks);
    return restNul || nuls != 0;
}
