// The candidate filter's code for SSE2: the scan and the map for 128-bit
// vectors, and the line check's searches for probe bytes. Every x86-64
// processor has SSE2; a 32-bit x86 build compiles this file alone for it,
// and filter.cpp calls it only where the processor has it.
#include <emmintrin.h>

#include "prefilter/scan.h"

namespace {

struct Sse2 {
    using Vector = __m128i;
    static const size_t WIDTH = 16;
    static Vector load(const unsigned char *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    }
    static Vector zero() { return _mm_setzero_si128(); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector subtract(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
    static Vector minimum(Vector a, Vector b) { return _mm_min_epu8(a, b); }
    static Vector greater(Vector a, Vector b) { return _mm_cmpgt_epi8(a, b); }
    static Vector broadcast(char c) { return _mm_set1_epi8(c); }
    static uint32_t bits(Vector v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};

// A probe byte in broadcast vectors, for the line check's searches.
struct ProbeVectors {
    __m128i fold, lows[3], spans[3];
    int count;
};

ProbeVectors probeVectors(const ProbeByte &probe) {
    ProbeVectors v;
    v.fold = _mm_set1_epi8(static_cast<char>(probe.fold));
    for (int i = 0; i < 3; ++i) {
        int from = i < probe.count ? i : 0;
        v.lows[i] = _mm_set1_epi8(static_cast<char>(probe.lows[from]));
        v.spans[i] = _mm_set1_epi8(static_cast<char>(probe.spans[from]));
    }
    v.count = probe.count;
    return v;
}

// Which of the 16 bytes at `at` the probe byte takes, one bit each.
unsigned probeTakes(const ProbeVectors &v, const unsigned char *at) {
    __m128i bytes = _mm_or_si128(Sse2::load(at), v.fold);
    __m128i taken = _mm_setzero_si128();
    for (int i = 0; i < v.count; ++i) {
        __m128i above = _mm_sub_epi8(bytes, v.lows[i]);  // byte - low, as an unsigned byte
        taken = _mm_or_si128(taken, _mm_cmpeq_epi8(_mm_min_epu8(above, v.spans[i]), above));
    }
    return Sse2::bits(taken);
}

}  // namespace

const unsigned char *scanSse2(const ScanView &filter, const unsigned char *&at,
                              const unsigned char *stop) {
    return scanVector<Sse2>(filter, at, stop);
}

bool candidateSse2(const ScanView &filter, const unsigned char *at, const unsigned char *stop) {
    return candidateAtVector<Sse2>(filter, at, stop);
}

size_t mapSse2(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
               const MapBits &bits) {
    return mapVector<Sse2>(filter, at, stop, bits);
}

const unsigned char *probeByteSse2(const ProbeByte &probe, const unsigned char *&from,
                                   const unsigned char *to) {
    const ProbeVectors v = probeVectors(probe);
    for (; to - from >= 16; from += 16)
        if (unsigned bits = probeTakes(v, from)) return from + __builtin_ctz(bits);
    return nullptr;
}

const unsigned char *probePairSse2(const ProbeByte &key, size_t keyAt, const ProbeByte &pair,
                                   size_t pairAt, const unsigned char *&from,
                                   const unsigned char *last) {
    const ProbeVectors keyVectors = probeVectors(key);
    const ProbeVectors pairVectors = probeVectors(pair);
    for (; last - from >= 16; from += 16) {
        unsigned bits =
            probeTakes(keyVectors, from + keyAt) & probeTakes(pairVectors, from + pairAt);
        if (bits) return from + __builtin_ctz(bits);
    }
    return nullptr;
}

size_t lineFeedsSse2(const unsigned char *&at, const unsigned char *stop) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    size_t count = 0;
    for (; stop - at >= 16; at += 16)
        count += static_cast<size_t>(
            __builtin_popcount(Sse2::bits(Sse2::equal(Sse2::load(at), lineFeed))));
    return count;
}
