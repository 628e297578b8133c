// The candidate filter's probe scan with 512-bit vectors and mask registers
// (AVX-512 F and BW): this file alone is compiled for them, and filter.cpp
// calls it only where cpuWideVectors() says the processor has them. A
// compare writes a mask, and a compare under the mask of the probe's first
// byte tests its second at no extra cost, so a probe is two instructions for
// 64 starts. The starts it leaves (too near the block's end, or a filter it
// was not built for) go to the 256-bit scan.
#include <immintrin.h>

#include "prefilter/scan.h"

namespace {

const size_t WIDE = 64;

// A probe byte's lanes (fold, three lows, three spans), each broadcast to 64 bytes.
struct WideByte {
    __m512i fold, lows[3], spans[3];
};

WideByte wideByte(const unsigned char *lanes) {
    WideByte b;
    // Every byte of a lane is the same.
    auto lane = [lanes](size_t l) {
        return _mm512_set1_epi8(static_cast<char>(lanes[l * FILTER_LANE_BYTES]));
    };
    b.fold = lane(0);
    for (size_t i = 0; i < 3; ++i) {
        b.lows[i] = lane(1 + i);
        b.spans[i] = lane(4 + i);
    }
    return b;
}

// The starts among `within` whose byte in v the probe byte takes; COUNT,
// FOLD and RANGED as for probeByteTakes.
template <int COUNT, bool FOLD, bool RANGED>
inline __mmask64 wideTakes(__mmask64 within, __m512i v, const WideByte &b) {
    if (FOLD) v = _mm512_or_si512(v, b.fold);
    __mmask64 taken = 0;
    for (int c = 0; c < COUNT; ++c) {
        if (RANGED) {
            const __m512i above = _mm512_sub_epi8(v, b.lows[c]);  // v - low, as an unsigned byte
            taken |= _mm512_mask_cmple_epu8_mask(within, above, b.spans[c]);
        } else {
            taken |= _mm512_mask_cmpeq_epi8_mask(within, v, b.lows[c]);
        }
    }
    return taken;
}

inline __m512i wideLoad(const unsigned char *at) {
    return _mm512_loadu_si512(reinterpret_cast<const void *>(at));
}

// windowHolds for a window with keys, in one vector: the 64 bytes at `at`
// must lie before the block's end.
inline bool wideWindowHolds(const ScanWindow &window, const unsigned char *at) {
    const __m512i bytes = wideLoad(at);
    __mmask64 held = _mm512_cmpeq_epi8_mask(bytes, wideLoad(window.keys));
    for (size_t r = 1; r < window.keyRows; ++r)
        held |= _mm512_cmpeq_epi8_mask(bytes, wideLoad(window.keys + r * WINDOW_KEY_BYTES));
    const __mmask64 breaks = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n')) |
                             _mm512_testn_epi8_mask(bytes, bytes);
    const uint64_t used = window.length >= 64 ? ~uint64_t{0} : (uint64_t{1} << window.length) - 1;
    // No set holds a break: one in the window is a mismatch that fails it.
    if (breaks & used) return false;
    const uint64_t missed = ~held & used & ~window.anyByte;
    return static_cast<int>(_mm_popcnt_u64(missed)) <= window.budget;
}

inline bool wideCandidateAt(const ScanView &filter, const unsigned char *at,
                            const unsigned char *stop) {
    const size_t room = static_cast<size_t>(stop - at);
    for (size_t w = 0; w < filter.windowCount; ++w) {
        const ScanWindow &window = filter.windows[w];
        if (window.length > room) continue;
        if (window.keys && window.budget > 0 && room >= WIDE) {  // as candidateAtVector
            if (wideWindowHolds(window, at)) return true;
        } else if (windowHolds(window, at)) {
            return true;
        }
    }
    return false;
}

// PROBES probes with EXTRAS extras each, as the map holds them.
template <int PROBES, int EXTRAS>
struct WideProbes {
    static const int SIDES = 2 + EXTRAS;
    WideByte bytes[PROBES][SIDES];
    size_t offsets[PROBES][SIDES];
};

template <int PROBES, int EXTRAS>
void layWide(const ScanView &filter, WideProbes<PROBES, EXTRAS> &wide) {
    for (size_t i = 0; i < PROBES; ++i) {
        for (size_t side = 0; side < 2; ++side)
            wide.bytes[i][side] =
                wideByte(filter.lanes + (2 * i + side) * PROBE_BYTE_LANES * FILTER_LANE_BYTES);
        wide.offsets[i][0] = filter.probes[i].first;
        wide.offsets[i][1] = filter.probes[i].second;
        for (size_t e = 0; e < EXTRAS; ++e) {
            const size_t slot = i * PROBE_EXTRA_LIMIT + e;
            wide.bytes[i][2 + e] =
                wideByte(filter.extraLanes + slot * PROBE_BYTE_LANES * FILTER_LANE_BYTES);
            wide.offsets[i][2 + e] = filter.extraOffsets[slot];
        }
    }
}

// The map of [at, stop), as mapProbesOf maps it: bit i of each word for the
// start from + i where a probe holds with its extras, the line feeds, and
// whether a NUL was seen.
template <int PROBES, int EXTRAS, int COUNT, bool FOLD, bool RANGED>
size_t wideMap(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
               const MapBits &bits) {
    WideProbes<PROBES, EXTRAS> wide;
    layWide(filter, wide);
    const __m512i lineFeed = _mm512_set1_epi8('\n');
    __mmask64 nuls = 0;
    size_t word = 0;
    for (const unsigned char *from = at; from + filter.extraReach + WIDE <= stop;
         from += WIDE, ++word) {
        __mmask64 any = 0;
        for (size_t i = 0; i < PROBES; ++i) {
            __mmask64 held = wideTakes<COUNT, FOLD, RANGED>(
                ~__mmask64{0}, wideLoad(from + wide.offsets[i][0]), wide.bytes[i][0]);
            for (size_t side = 1; side < WideProbes<PROBES, EXTRAS>::SIDES; ++side)
                held = wideTakes<COUNT, FOLD, RANGED>(held, wideLoad(from + wide.offsets[i][side]),
                                                      wide.bytes[i][side]);
            any |= held;
        }
        const __m512i bytes = wideLoad(from);
        bits.starts[word] = any;
        bits.lineFeeds[word] = _mm512_cmpeq_epi8_mask(bytes, lineFeed);
        nuls |= _mm512_testn_epi8_mask(bytes, bytes);
    }
    *bits.nuls = nuls != 0;
    return word * WIDE;
}

template <int EXTRAS, int COUNT, bool FOLD, bool RANGED>
size_t wideMapExtras(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                     const MapBits &bits) {
    switch (filter.probeCount) {
    case 1: return wideMap<1, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 2: return wideMap<2, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 3: return wideMap<3, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 4: return wideMap<4, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 5: return wideMap<5, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 6: return wideMap<6, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    default: return 0;
    }
}

template <int COUNT, bool FOLD, bool RANGED>
size_t wideMapCounted(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                      const MapBits &bits) {
    switch (filter.extraMost) {
    case 0: return wideMapExtras<0, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 1: return wideMapExtras<1, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    default: return wideMapExtras<2, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    }
}

template <bool FOLD, bool RANGED>
size_t wideMapFolded(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                     const MapBits &bits) {
    switch (filter.wideWidest) {
    case 1: return wideMapCounted<1, FOLD, RANGED>(filter, at, stop, bits);
    case 2: return wideMapCounted<2, FOLD, RANGED>(filter, at, stop, bits);
    default: return wideMapCounted<3, FOLD, RANGED>(filter, at, stop, bits);
    }
}

// PROBES probes with EXTRAS extra positions each, every position's
// compare under the mask of the ones before it.
template <int PROBES, int EXTRAS, int COUNT, bool FOLD, bool RANGED>
const unsigned char *wideProbes(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    const int SIDES = 2 + EXTRAS;
    WideByte bytes[PROBES][SIDES];
    size_t offsets[PROBES][SIDES];
    for (size_t i = 0; i < PROBES; ++i) {
        for (size_t side = 0; side < 2; ++side)
            bytes[i][side] =
                wideByte(filter.lanes + (2 * i + side) * PROBE_BYTE_LANES * FILTER_LANE_BYTES);
        offsets[i][0] = filter.probes[i].first;
        offsets[i][1] = filter.probes[i].second;
        for (size_t e = 0; e < EXTRAS; ++e) {
            const size_t slot = i * PROBE_EXTRA_LIMIT + e;
            bytes[i][2 + e] =
                wideByte(filter.extraLanes + slot * PROBE_BYTE_LANES * FILTER_LANE_BYTES);
            offsets[i][2 + e] = filter.extraOffsets[slot];
        }
    }
    const unsigned char *from = at;
    for (; from + filter.extraReach + WIDE <= stop; from += WIDE) {
        __mmask64 any = 0;
        for (size_t i = 0; i < PROBES; ++i) {
            __mmask64 held = wideTakes<COUNT, FOLD, RANGED>(
                ~__mmask64{0}, wideLoad(from + offsets[i][0]), bytes[i][0]);
            for (size_t side = 1; side < SIDES; ++side)
                held = wideTakes<COUNT, FOLD, RANGED>(held, wideLoad(from + offsets[i][side]),
                                                      bytes[i][side]);
            any |= held;
        }
        for (uint64_t hits = any; hits; hits &= hits - 1) {
            const unsigned char *start = from + __builtin_ctzll(hits);
            if (wideCandidateAt(filter, start, stop)) {
                at = from;
                return start;
            }
        }
    }
    at = from;
    return nullptr;
}

template <int EXTRAS, int COUNT, bool FOLD, bool RANGED>
const unsigned char *wideExtras(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    switch (filter.probeCount) {
    case 1: return wideProbes<1, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop);
    case 2: return wideProbes<2, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop);
    case 3: return wideProbes<3, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop);
    case 4: return wideProbes<4, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop);
    case 5: return wideProbes<5, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop);
    case 6: return wideProbes<6, EXTRAS, COUNT, FOLD, RANGED>(filter, at, stop);
    default: return nullptr;
    }
}

template <int COUNT, bool FOLD, bool RANGED>
const unsigned char *wideCounted(const ScanView &filter, const unsigned char *&at,
                                 const unsigned char *stop) {
    switch (filter.extraMost) {
    case 0: return wideExtras<0, COUNT, FOLD, RANGED>(filter, at, stop);
    case 1: return wideExtras<1, COUNT, FOLD, RANGED>(filter, at, stop);
    default: return wideExtras<2, COUNT, FOLD, RANGED>(filter, at, stop);
    }
}

template <bool FOLD, bool RANGED>
const unsigned char *wideFolded(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    switch (filter.wideWidest) {
    case 1: return wideCounted<1, FOLD, RANGED>(filter, at, stop);
    case 2: return wideCounted<2, FOLD, RANGED>(filter, at, stop);
    default: return wideCounted<3, FOLD, RANGED>(filter, at, stop);
    }
}

}  // namespace

const unsigned char *scanAvx512(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    if (filter.countPositions != 0) return nullptr;  // the count: the 256-bit scan
    if (filter.wideRanged)
        return filter.wideFolded ? wideFolded<true, true>(filter, at, stop)
                                 : wideFolded<false, true>(filter, at, stop);
    return filter.wideFolded ? wideFolded<true, false>(filter, at, stop)
                             : wideFolded<false, false>(filter, at, stop);
}

size_t mapAvx512(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                 const MapBits &bits) {
    if (filter.countPositions != 0) return 0;  // the count: the 256-bit map
    if (filter.wideRanged)
        return filter.wideFolded ? wideMapFolded<true, true>(filter, at, stop, bits)
                                 : wideMapFolded<false, true>(filter, at, stop, bits);
    return filter.wideFolded ? wideMapFolded<true, false>(filter, at, stop, bits)
                             : wideMapFolded<false, false>(filter, at, stop, bits);
}
