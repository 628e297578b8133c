// The candidate filter's vector scan, written once for every vector width:
// filter.cpp builds it for SSE2 and filter_avx2.cpp, compiled for AVX2, for
// the wider vectors. Everything here has internal linkage and calls nothing
// from another header, not even the standard library's inline functions,
// which the linker could otherwise take from the AVX2 file for the whole
// program: each file keeps the copy built for its own instruction set.
#ifndef DUZOZI_CLI_FILTER_SCAN_H
#define DUZOZI_CLI_FILTER_SCAN_H

#include <cstddef>
#include <cstdint>

#include "filter.h"

// The AVX2 build of the scan (filter_avx2.cpp), when there is one.
const unsigned char *scanAvx2(const ScanView &filter, const unsigned char *&at, const unsigned char *stop);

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
__attribute__((noinline)) bool candidateAt(const ScanView &filter, const unsigned char *at, const unsigned char *stop) {
    for (size_t w = 0; w < filter.windowCount; ++w) {
        const ScanWindow &window = filter.windows[w];
        if (window.length <= static_cast<size_t>(stop - at) && windowHolds(window, at)) return true;
    }
    return false;
}

// The scan tests V::WIDTH window starts at a time while every probe byte of
// them lies in the block. It returns the first candidate, or null with `at`
// on the first start left untested. COUNT is the most bytes any probe byte
// tests (the others repeat their first), FOLD whether any forces a bit; with
// PROBES the number of probes their broadcast bytes stay in registers, while
// PROBES 0 reads them from the filter's lanes, for any number of probes.
template <typename V, int PROBES, int COUNT, bool FOLD>
const unsigned char *scanProbes(const ScanView &filter, const unsigned char *&at, const unsigned char *stop) {
    using Vector = typename V::Vector;
    const size_t probes = PROBES ? PROBES : filter.probeCount;
    const size_t kept = PROBES ? PROBES : 1;
    Vector keptFold[kept][2], keptByte[kept][2][COUNT];
    size_t keptOffset[kept][2];
    for (size_t i = 0; i < kept; ++i) {
        const unsigned char *lane = filter.lanes + i * 8 * FILTER_LANE_BYTES;
        for (int side = 0; side < 2; ++side) {
            keptFold[i][side] = V::load(lane + 4 * side * FILTER_LANE_BYTES);
            for (int c = 0; c < COUNT; ++c) keptByte[i][side][c] = V::load(lane + (4 * side + 1 + c) * FILTER_LANE_BYTES);
        }
        keptOffset[i][0] = filter.probes[i].first;
        keptOffset[i][1] = filter.probes[i].second;
    }
    while (at + filter.reach + V::WIDTH <= stop) {
        Vector any = V::zero();
        for (size_t i = 0; i < probes; ++i) {
            Vector side[2];
            for (int s = 0; s < 2; ++s) {
                Vector v, m;
                if (PROBES) {
                    v = V::load(at + keptOffset[i][s]);
                    if (FOLD) v = V::either(v, keptFold[i][s]);
                    m = V::equal(v, keptByte[i][s][0]);
                    for (int c = 1; c < COUNT; ++c) m = V::either(m, V::equal(v, keptByte[i][s][c]));
                } else {
                    const unsigned char *lane = filter.lanes + (i * 8 + 4 * s) * FILTER_LANE_BYTES;
                    v = V::load(at + (s ? filter.probes[i].second : filter.probes[i].first));
                    if (FOLD) v = V::either(v, V::load(lane));
                    m = V::equal(v, V::load(lane + FILTER_LANE_BYTES));
                    for (int c = 1; c < COUNT; ++c)
                        m = V::either(m, V::equal(v, V::load(lane + (1 + c) * FILTER_LANE_BYTES)));
                }
                side[s] = m;
            }
            any = V::either(any, V::both(side[0], side[1]));
        }
        uint32_t hits = V::bits(any);
        while (hits) {
            const unsigned char *start = at + __builtin_ctz(hits);
            if (candidateAt(filter, start, stop)) return start;
            hits &= hits - 1;
        }
        at += V::WIDTH;
    }
    return nullptr;
}

template <typename V, int COUNT, bool FOLD>
const unsigned char *scanCounted(const ScanView &filter, const unsigned char *&at, const unsigned char *stop) {
    switch (filter.probeCount) {
    case 1: return scanProbes<V, 1, COUNT, FOLD>(filter, at, stop);
    case 2: return scanProbes<V, 2, COUNT, FOLD>(filter, at, stop);
    case 3: return scanProbes<V, 3, COUNT, FOLD>(filter, at, stop);
    case 4: return scanProbes<V, 4, COUNT, FOLD>(filter, at, stop);
    default: return scanProbes<V, 0, COUNT, FOLD>(filter, at, stop);
    }
}

template <typename V>
const unsigned char *scanVector(const ScanView &filter, const unsigned char *&at, const unsigned char *stop) {
    if (filter.folded) {
        switch (filter.widest) {
        case 1: return scanCounted<V, 1, true>(filter, at, stop);
        case 2: return scanCounted<V, 2, true>(filter, at, stop);
        default: return scanCounted<V, 3, true>(filter, at, stop);
        }
    }
    switch (filter.widest) {
    case 1: return scanCounted<V, 1, false>(filter, at, stop);
    case 2: return scanCounted<V, 2, false>(filter, at, stop);
    default: return scanCounted<V, 3, false>(filter, at, stop);
    }
}

}  // namespace

#endif  // DUZOZI_CLI_FILTER_SCAN_H
