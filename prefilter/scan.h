// The candidate filter's vector scan, written once for every vector width:
// scan_sse2.cpp builds it for SSE2 and scan_avx2.cpp, compiled for AVX2,
// for the wider vectors. Everything here has internal linkage and calls
// nothing from another header, not even the standard library's inline
// functions, which the linker could otherwise take from a file built for a
// larger instruction set for the whole program: each file keeps the copy
// built for its own.
#ifndef DUZOZI16_PREFILTER_SCAN_H
#define DUZOZI16_PREFILTER_SCAN_H

#include <cstddef>
#include <cstdint>

#include "prefilter/filter.h"

// Where a map of a block goes, bit i of each word array for the start or
// byte at + i: the counted starts and the line feeds, whole words of them;
// and whether a NUL was seen.
struct MapBits {
    uint64_t *starts;
    uint64_t *lineFeeds;
    bool *nuls;
};

// The builds of the scan for SSE2 (scan_sse2.cpp) and AVX2
// (scan_avx2.cpp), where the target has them: the first candidate from
// `at`, or null with `at` on the first start left untested; the map of the
// starts from `at`, returning how many it covers.
const unsigned char *scanSse2(const ScanView &filter, const unsigned char *&at,
                              const unsigned char *stop);
size_t mapSse2(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
               const MapBits &bits);
const unsigned char *scanAvx2(const ScanView &filter, const unsigned char *&at,
                              const unsigned char *stop);
size_t mapAvx2(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
               const MapBits &bits);

// The probe scan with 512-bit vectors (scan_avx512.cpp), on x86-64 where
// the processor has them: as scanAvx2, but null with `at` unmoved for a
// filter it is not built for (a count, or more than six probes).
const unsigned char *scanAvx512(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop);
// The map of the probes' hits with their extras, as mapAvx2 maps them; 0
// for a filter it is not built for.
size_t mapAvx512(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                 const MapBits &bits);

// candidateAt with vectors where a window has keys (ScanWindow::keys).
bool candidateSse2(const ScanView &filter, const unsigned char *at, const unsigned char *stop);
bool candidateAvx2(const ScanView &filter, const unsigned char *at, const unsigned char *stop);

// The line check's searches with SSE2, 16 starts at a time while whole
// vectors fit before `to` (or past `last`): the first start from `from`
// whose byte the probe byte takes (whose bytes at keyAt and pairAt both
// probe bytes take), or null with `from` on the first start left untested.
const unsigned char *probeByteSse2(const ProbeByte &probe, const unsigned char *&from,
                                   const unsigned char *to);
const unsigned char *probePairSse2(const ProbeByte &key, size_t keyAt, const ProbeByte &pair,
                                   size_t pairAt, const unsigned char *&from,
                                   const unsigned char *last);
// The line feeds in the whole vectors from `at` before `stop`, `at` moved past them.
size_t lineFeedsSse2(const unsigned char *&at, const unsigned char *stop);

namespace {

// The window holds the bytes at `at` with no more mismatching positions than
// its budget, and neither a line feed nor a NUL.
inline bool windowHolds(const ScanWindow &window, const unsigned char *at) {
    int left = window.budget;
    for (size_t j = 0; j < window.length; ++j) {
        unsigned char c = at[j];
        if ((window.sets[j].bits[c >> 6] >> (c & 63)) & 1) continue;
        if (c == '\n' || c == '\0' || --left < 0) return false;
    }
    return true;
}

// Some window of the filter starts at `at`, ends before `stop` and holds.
inline bool candidateAt(const ScanView &filter, const unsigned char *at,
                        const unsigned char *stop) {
    for (size_t w = 0; w < filter.windowCount; ++w) {
        const ScanWindow &window = filter.windows[w];
        if (window.length <= static_cast<size_t>(stop - at) && windowHolds(window, at)) return true;
    }
    return false;
}

// windowHolds for a window with keys (ScanWindow::keys), every position at
// once: reads the whole vectors that cover the window from `at`.
template <typename V>
inline bool windowKeysHold(const ScanWindow &window, const unsigned char *at) {
    using Vector = typename V::Vector;
    const Vector lineFeed = V::broadcast('\n'), nul = V::zero();
    const uint64_t lanes = (uint64_t{2} << (V::WIDTH - 1)) - 1;
    uint64_t missed = 0, breaks = 0;
    for (size_t c = 0; c * V::WIDTH < window.length; ++c) {
        const Vector bytes = V::load(at + c * V::WIDTH);
        const unsigned char *keys = window.keys + c * V::WIDTH;
        Vector held = V::equal(bytes, V::load(keys));
        for (size_t r = 1; r < window.keyRows; ++r)
            held = V::either(held, V::equal(bytes, V::load(keys + r * WINDOW_KEY_BYTES)));
        missed |= (~uint64_t{V::bits(held)} & lanes) << (c * V::WIDTH);
        breaks |= uint64_t{V::bits(V::either(V::equal(bytes, lineFeed), V::equal(bytes, nul)))}
                  << (c * V::WIDTH);
    }
    const uint64_t used = window.length >= 64 ? ~uint64_t{0} : (uint64_t{1} << window.length) - 1;
    // No set holds a break: one in the window is a mismatch that fails it.
    if (breaks & used) return false;
    missed &= used & ~window.anyByte;
    for (int i = 0; i < window.budget && missed; ++i) missed &= missed - 1;
    return missed == 0;
}

// candidateAt with vectors, for the windows with keys whose vectors lie
// before `stop`.
template <typename V>
inline bool candidateAtVector(const ScanView &filter, const unsigned char *at,
                              const unsigned char *stop) {
    const size_t room = static_cast<size_t>(stop - at);
    for (size_t w = 0; w < filter.windowCount; ++w) {
        const ScanWindow &window = filter.windows[w];
        if (window.length > room) continue;
        // Without errors a window is turned down at its first mismatch:
        // byte by byte is quicker.
        if (window.keys && window.budget > 0 &&
            (window.length + V::WIDTH - 1) / V::WIDTH * V::WIDTH <= room) {
            if (windowKeysHold<V>(window, at)) return true;
        } else if (windowHolds(window, at)) {
            return true;
        }
    }
    return false;
}

// The first of the starts marked in hits (bit i for at + i) whose whole
// window holds, or null.
template <typename V>
inline const unsigned char *firstCandidate(const ScanView &filter, const unsigned char *at,
                                           uint32_t hits, const unsigned char *stop) {
    for (; hits; hits &= hits - 1) {
        const unsigned char *start = at + __builtin_ctz(hits);
        if (candidateAtVector<V>(filter, start, stop)) return start;
    }
    return nullptr;
}

// Whether each byte of v is one a probe byte takes, with its broadcast lanes
// at `lane` (PROBE_BYTE_LANES of them: fold, lows, spans). COUNT is the most
// ranges any probe byte has (the others repeat their first), FOLD whether any
// forces a bit, RANGED whether any range holds more than one byte; without,
// a range is tested as its one byte.
template <typename V, int COUNT, bool FOLD, bool RANGED>
inline typename V::Vector probeByteTakes(typename V::Vector v, const typename V::Vector *lane) {
    using Vector = typename V::Vector;
    if (FOLD) v = V::either(v, lane[0]);
    Vector taken = V::zero();
    for (int c = 0; c < COUNT; ++c) {
        Vector in;
        if (RANGED) {
            Vector above = V::subtract(v, lane[1 + c]);  // v - low, as an unsigned byte
            in = V::equal(V::minimum(above, lane[4 + c]), above);
        } else {
            in = V::equal(v, lane[1 + c]);
        }
        taken = c == 0 ? in : V::either(taken, in);
    }
    return taken;
}

// The starts of the V::WIDTH at `at` whose count reaches countNeed: each
// tested position adds one to the starts whose byte there its set holds.
template <typename V, int COUNT, bool FOLD, bool RANGED>
inline uint32_t countedStarts(const ScanView &filter, const unsigned char *at) {
    using Vector = typename V::Vector;
    Vector count = V::zero();
    for (size_t p = 0; p < filter.countPositions; ++p) {
        Vector lanes[PROBE_BYTE_LANES];
        for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
            lanes[l] = V::load(filter.countLanes + (p * PROBE_BYTE_LANES + l) * FILTER_LANE_BYTES);
        // a taken byte is all ones: minus one, so one more
        count = V::subtract(count, probeByteTakes<V, COUNT, FOLD, RANGED>(
                                       V::load(at + filter.countOffsets[p]), lanes));
    }
    return V::bits(V::greater(count, V::broadcast(static_cast<char>(filter.countNeed - 1))));
}

// The scan tests V::WIDTH window starts at a time while every probe byte of
// them lies in the block. It returns the first candidate, or null with `at`
// on the first start left untested. With PROBES the number of probes, their
// lanes stay in registers; PROBES 0 reads them from the filter's lanes, for
// any number of probes.
template <typename V, int PROBES, int COUNT, bool FOLD, bool RANGED>
const unsigned char *scanProbes(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    using Vector = typename V::Vector;
    const size_t probes = PROBES ? PROBES : filter.probeCount;
    const size_t kept = PROBES ? PROBES : 1;
    Vector keptLanes[kept][2][PROBE_BYTE_LANES];
    size_t keptOffset[kept][2];
    for (size_t i = 0; i < kept; ++i) {
        for (int side = 0; side < 2; ++side)
            for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
                keptLanes[i][side][l] = V::load(
                    filter.lanes + ((2 * i + side) * PROBE_BYTE_LANES + l) * FILTER_LANE_BYTES);
        keptOffset[i][0] = filter.probes[i].first;
        keptOffset[i][1] = filter.probes[i].second;
    }
    if (PROBES) {
        // Two vectors a step, one branch for both: most steps hold no hit.
        const unsigned char *from = at;
        for (; from + filter.reach + 2 * V::WIDTH <= stop; from += 2 * V::WIDTH) {
            Vector any[2] = {V::zero(), V::zero()};
            for (size_t h = 0; h < 2; ++h) {
                for (size_t i = 0; i < kept; ++i) {
                    const Vector a = probeByteTakes<V, COUNT, FOLD, RANGED>(
                        V::load(from + h * V::WIDTH + keptOffset[i][0]), keptLanes[i][0]);
                    const Vector b = probeByteTakes<V, COUNT, FOLD, RANGED>(
                        V::load(from + h * V::WIDTH + keptOffset[i][1]), keptLanes[i][1]);
                    any[h] = V::either(any[h], V::both(a, b));
                }
            }
            if (!V::bits(V::either(any[0], any[1]))) continue;
            for (size_t h = 0; h < 2; ++h) {
                const unsigned char *part = from + h * V::WIDTH;
                if (const unsigned char *start =
                        firstCandidate<V>(filter, part, V::bits(any[h]), stop)) {
                    at = part;
                    return start;
                }
            }
        }
        at = from;
    }
    while (at + filter.reach + V::WIDTH <= stop) {
        Vector any = V::zero();
        for (size_t i = 0; i < probes; ++i) {
            Vector side[2];
            for (int s = 0; s < 2; ++s) {
                if (PROBES) {
                    side[s] = probeByteTakes<V, COUNT, FOLD, RANGED>(V::load(at + keptOffset[i][s]),
                                                                     keptLanes[i][s]);
                } else {
                    Vector lanes[PROBE_BYTE_LANES];
                    for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
                        lanes[l] = V::load(filter.lanes + ((2 * i + s) * PROBE_BYTE_LANES + l) *
                                                              FILTER_LANE_BYTES);
                    size_t offset = s ? filter.probes[i].second : filter.probes[i].first;
                    side[s] = probeByteTakes<V, COUNT, FOLD, RANGED>(V::load(at + offset), lanes);
                }
            }
            any = V::either(any, V::both(side[0], side[1]));
        }
        if (const unsigned char *start = firstCandidate<V>(filter, at, V::bits(any), stop))
            return start;
        at += V::WIDTH;
    }
    return nullptr;
}

// Many probes: each distinct position is tested once, and the probes then
// combine the results, which saves the most when probes share positions.
template <typename V, int COUNT, bool FOLD, bool RANGED>
const unsigned char *scanPositions(const ScanView &filter, const unsigned char *&at,
                                   const unsigned char *stop) {
    using Vector = typename V::Vector;
    Vector match[SCAN_POSITION_LIMIT];
    const size_t positions = filter.positionCount;
    while (at + filter.reach + V::WIDTH <= stop) {
        for (size_t p = 0; p < positions; ++p) {
            Vector lanes[PROBE_BYTE_LANES];
            for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
                lanes[l] =
                    V::load(filter.positionLanes + (p * PROBE_BYTE_LANES + l) * FILTER_LANE_BYTES);
            match[p] = probeByteTakes<V, COUNT, FOLD, RANGED>(
                V::load(at + filter.positionOffsets[p]), lanes);
        }
        Vector any = V::zero();
        for (size_t i = 0; i < filter.probeCount; ++i)
            any = V::either(any,
                            V::both(match[filter.pairs[i].first], match[filter.pairs[i].second]));
        if (const unsigned char *start = firstCandidate<V>(filter, at, V::bits(any), stop))
            return start;
        at += V::WIDTH;
    }
    return nullptr;
}

// The scan by count alone, for short windows whose probes would hit often.
template <typename V, int COUNT, bool FOLD, bool RANGED>
const unsigned char *scanCounts(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    while (at + filter.countReach + V::WIDTH <= stop) {
        if (const unsigned char *start = firstCandidate<V>(
                filter, at, countedStarts<V, COUNT, FOLD, RANGED>(filter, at), stop))
            return start;
        at += V::WIDTH;
    }
    return nullptr;
}

// POSITIONS tested positions of the counting scan, their lanes and offsets
// loaded once and held in registers for a whole scan rather than read again
// for every vector.
template <typename V, size_t POSITIONS>
struct HeldCounts {
    static_assert(POSITIONS >= 2 && POSITIONS <= HELD_COUNT_LIMIT, "the positions a scan holds");
    typename V::Vector lanes[POSITIONS][PROBE_BYTE_LANES];
    size_t offsets[POSITIONS];
    typename V::Vector below;  // countNeed - 1 in every byte
};

template <typename V, size_t POSITIONS>
inline HeldCounts<V, POSITIONS> heldCounts(const ScanView &filter) {
    HeldCounts<V, POSITIONS> held;
    for (size_t p = 0; p < POSITIONS; ++p) {
        for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
            held.lanes[p][l] =
                V::load(filter.countLanes + (p * PROBE_BYTE_LANES + l) * FILTER_LANE_BYTES);
        held.offsets[p] = filter.countOffsets[p];
    }
    held.below = V::broadcast(static_cast<char>(filter.countNeed - 1));
    return held;
}

// countedStarts with the positions held.
template <typename V, size_t POSITIONS, int COUNT, bool FOLD, bool RANGED>
inline uint32_t heldStarts(const HeldCounts<V, POSITIONS> &held, const unsigned char *at) {
    typename V::Vector count = V::zero();
    for (size_t p = 0; p < POSITIONS; ++p)
        count = V::subtract(count, probeByteTakes<V, COUNT, FOLD, RANGED>(
                                       V::load(at + held.offsets[p]), held.lanes[p]));
    return V::bits(V::greater(count, held.below));
}

template <typename V, size_t POSITIONS, int COUNT, bool FOLD, bool RANGED>
const unsigned char *scanCountsOf(const ScanView &filter, const unsigned char *&at,
                                  const unsigned char *stop) {
    const HeldCounts<V, POSITIONS> held = heldCounts<V, POSITIONS>(filter);
    while (at + filter.countReach + V::WIDTH <= stop) {
        const uint32_t starts = heldStarts<V, POSITIONS, COUNT, FOLD, RANGED>(held, at);
        if (const unsigned char *start = firstCandidate<V>(filter, at, starts, stop)) return start;
        at += V::WIDTH;
    }
    return nullptr;
}

// The counting scan over all of [at, stop) at once: the starts at + i whose
// count reaches countNeed, with the line feeds of the same bytes and
// whether any of them is a NUL, 64 starts to a word for as many words as
// the block's bytes fill, whose starts it returns. Where candidates are dense, one pass without an exit
// per candidate costs less than a scan begun again after each.
template <typename V, size_t POSITIONS, int COUNT, bool FOLD, bool RANGED>
size_t mapCountsOf(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                   const MapBits &bits) {
    static_assert(64 % V::WIDTH == 0, "vectors fill a word");
    const HeldCounts<V, POSITIONS> held = heldCounts<V, POSITIONS>(filter);
    const typename V::Vector lineFeed = V::broadcast('\n'), nul = V::zero();
    typename V::Vector nuls = V::zero();  // NULs are rare: only whether there are any
    size_t word = 0;
    for (const unsigned char *from = at; from + filter.countReach + 64 <= stop;
         from += 64, ++word) {
        uint64_t starts = 0, feeds = 0;
        for (size_t v = 0; v < 64 / V::WIDTH; ++v) {
            const unsigned char *part = from + v * V::WIDTH;
            const typename V::Vector bytes = V::load(part);
            starts |=
                static_cast<uint64_t>(heldStarts<V, POSITIONS, COUNT, FOLD, RANGED>(held, part))
                << (v * V::WIDTH);
            feeds |= static_cast<uint64_t>(V::bits(V::equal(bytes, lineFeed))) << (v * V::WIDTH);
            nuls = V::either(nuls, V::equal(bytes, nul));
        }
        bits.starts[word] = starts;
        bits.lineFeeds[word] = feeds;
    }
    *bits.nuls = V::bits(nuls) != 0;
    return word * 64;
}

// The probes' hits over all of [at, stop) at once, as mapCountsOf maps the
// count: bit i for the start at + i where some probe holds (the windows are
// checked later, start by start). With PROBES the number of probes, their
// lanes stay in registers; PROBES 0 tests each distinct position once.
template <typename V, int PROBES, int COUNT, bool FOLD, bool RANGED>
size_t mapProbesOf(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                   const MapBits &bits) {
    using Vector = typename V::Vector;
    static_assert(64 % V::WIDTH == 0, "vectors fill a word");
    const size_t kept = PROBES ? PROBES : 1;
    Vector keptLanes[kept][2][PROBE_BYTE_LANES];
    size_t keptOffset[kept][2];
    for (size_t i = 0; i < kept && PROBES; ++i) {
        for (int side = 0; side < 2; ++side)
            for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
                keptLanes[i][side][l] = V::load(
                    filter.lanes + ((2 * i + side) * PROBE_BYTE_LANES + l) * FILTER_LANE_BYTES);
        keptOffset[i][0] = filter.probes[i].first;
        keptOffset[i][1] = filter.probes[i].second;
    }
    const Vector lineFeed = V::broadcast('\n'), nul = V::zero();
    Vector nuls = V::zero();
    Vector match[SCAN_POSITION_LIMIT];
    size_t word = 0;
    for (const unsigned char *from = at; from + filter.reach + 64 <= stop; from += 64, ++word) {
        uint64_t starts = 0, feeds = 0;
        for (size_t v = 0; v < 64 / V::WIDTH; ++v) {
            const unsigned char *part = from + v * V::WIDTH;
            const Vector bytes = V::load(part);
            Vector any = V::zero();
            if (PROBES) {
                for (size_t i = 0; i < kept; ++i) {
                    const Vector a = probeByteTakes<V, COUNT, FOLD, RANGED>(
                        V::load(part + keptOffset[i][0]), keptLanes[i][0]);
                    const Vector b = probeByteTakes<V, COUNT, FOLD, RANGED>(
                        V::load(part + keptOffset[i][1]), keptLanes[i][1]);
                    any = V::either(any, V::both(a, b));
                }
            } else {
                for (size_t p = 0; p < filter.positionCount; ++p) {
                    Vector lanes[PROBE_BYTE_LANES];
                    for (size_t l = 0; l < PROBE_BYTE_LANES; ++l)
                        lanes[l] = V::load(filter.positionLanes +
                                           (p * PROBE_BYTE_LANES + l) * FILTER_LANE_BYTES);
                    match[p] = probeByteTakes<V, COUNT, FOLD, RANGED>(
                        V::load(part + filter.positionOffsets[p]), lanes);
                }
                for (size_t i = 0; i < filter.probeCount; ++i)
                    any = V::either(
                        any, V::both(match[filter.pairs[i].first], match[filter.pairs[i].second]));
            }
            starts |= static_cast<uint64_t>(V::bits(any)) << (v * V::WIDTH);
            feeds |= static_cast<uint64_t>(V::bits(V::equal(bytes, lineFeed))) << (v * V::WIDTH);
            nuls = V::either(nuls, V::equal(bytes, nul));
        }
        bits.starts[word] = starts;
        bits.lineFeeds[word] = feeds;
    }
    *bits.nuls = V::bits(nuls) != 0;
    return word * 64;
}

template <typename V, int COUNT, bool FOLD, bool RANGED>
size_t mapProbed(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                 const MapBits &bits) {
    switch (filter.probeCount) {
    case 1: return mapProbesOf<V, 1, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 2: return mapProbesOf<V, 2, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 3: return mapProbesOf<V, 3, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 4: return mapProbesOf<V, 4, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 5: return mapProbesOf<V, 5, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 6: return mapProbesOf<V, 6, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    default:
        return filter.positionCount > 0
                   ? mapProbesOf<V, 0, COUNT, FOLD, RANGED>(filter, at, stop, bits)
                   : 0;
    }
}

template <typename V, int COUNT, bool FOLD, bool RANGED>
size_t mapCounted(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                  const MapBits &bits) {
    switch (filter.countPositions) {
    case 0: return mapProbed<V, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 2: return mapCountsOf<V, 2, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 3: return mapCountsOf<V, 3, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 4: return mapCountsOf<V, 4, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 5: return mapCountsOf<V, 5, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 6: return mapCountsOf<V, 6, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 7: return mapCountsOf<V, 7, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    case 8: return mapCountsOf<V, 8, COUNT, FOLD, RANGED>(filter, at, stop, bits);
    default: return 0;
    }
}

template <typename V, bool FOLD, bool RANGED>
size_t mapFolded(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                 const MapBits &bits) {
    switch (filter.widest) {
    case 1: return mapCounted<V, 1, FOLD, RANGED>(filter, at, stop, bits);
    case 2: return mapCounted<V, 2, FOLD, RANGED>(filter, at, stop, bits);
    default: return mapCounted<V, 3, FOLD, RANGED>(filter, at, stop, bits);
    }
}

template <typename V>
size_t mapVector(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
                 const MapBits &bits) {
    if (filter.ranged)
        return filter.folded ? mapFolded<V, true, true>(filter, at, stop, bits)
                             : mapFolded<V, false, true>(filter, at, stop, bits);
    return filter.folded ? mapFolded<V, true, false>(filter, at, stop, bits)
                         : mapFolded<V, false, false>(filter, at, stop, bits);
}

template <typename V, int COUNT, bool FOLD, bool RANGED>
const unsigned char *scanCounted(const ScanView &filter, const unsigned char *&at,
                                 const unsigned char *stop) {
    switch (filter.countPositions) {
    case 0: break;
    case 2: return scanCountsOf<V, 2, COUNT, FOLD, RANGED>(filter, at, stop);
    case 3: return scanCountsOf<V, 3, COUNT, FOLD, RANGED>(filter, at, stop);
    case 4: return scanCountsOf<V, 4, COUNT, FOLD, RANGED>(filter, at, stop);
    case 5: return scanCountsOf<V, 5, COUNT, FOLD, RANGED>(filter, at, stop);
    case 6: return scanCountsOf<V, 6, COUNT, FOLD, RANGED>(filter, at, stop);
    case 7: return scanCountsOf<V, 7, COUNT, FOLD, RANGED>(filter, at, stop);
    case 8: return scanCountsOf<V, 8, COUNT, FOLD, RANGED>(filter, at, stop);
    default: return scanCounts<V, COUNT, FOLD, RANGED>(filter, at, stop);
    }
    switch (filter.probeCount) {
    case 1: return scanProbes<V, 1, COUNT, FOLD, RANGED>(filter, at, stop);
    case 2: return scanProbes<V, 2, COUNT, FOLD, RANGED>(filter, at, stop);
    case 3: return scanProbes<V, 3, COUNT, FOLD, RANGED>(filter, at, stop);
    case 4: return scanProbes<V, 4, COUNT, FOLD, RANGED>(filter, at, stop);
    default:
        if (filter.positionCount > 0)
            return scanPositions<V, COUNT, FOLD, RANGED>(filter, at, stop);
        return scanProbes<V, 0, COUNT, FOLD, RANGED>(filter, at, stop);
    }
}

template <typename V, bool FOLD, bool RANGED>
const unsigned char *scanFolded(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    switch (filter.widest) {
    case 1: return scanCounted<V, 1, FOLD, RANGED>(filter, at, stop);
    case 2: return scanCounted<V, 2, FOLD, RANGED>(filter, at, stop);
    default: return scanCounted<V, 3, FOLD, RANGED>(filter, at, stop);
    }
}

template <typename V>
const unsigned char *scanVector(const ScanView &filter, const unsigned char *&at,
                                const unsigned char *stop) {
    if (filter.ranged) {
        return filter.folded ? scanFolded<V, true, true>(filter, at, stop)
                             : scanFolded<V, false, true>(filter, at, stop);
    }
    return filter.folded ? scanFolded<V, true, false>(filter, at, stop)
                         : scanFolded<V, false, false>(filter, at, stop);
}

}  // namespace

#endif  // DUZOZI16_PREFILTER_SCAN_H
