// The candidate filter's scan for AVX2: this file alone is compiled for it,
// and filter.cpp calls it only where the processor has it.
#include <immintrin.h>

#include "prefilter/scan.h"

namespace {

// The operations that scanVector, candidateAtVector and mapVector are instantiated with; Sse2 has
// the same members, so one that those templates newly call must be added to both.
struct Avx2 {
    using Vector = __m256i;
    static const size_t WIDTH = 32;
    // Unaligned load: `at` may have any alignment, but all 32 bytes from it must be readable.
    static Vector load(const unsigned char *at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    }
    static Vector zero() { return _mm256_setzero_si256(); }
    static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
    static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    // Wraps modulo 256: 'a' - 'b' gives 255, above any span but 255.
    static Vector subtract(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
    // Unsigned, so equal(minimum(x, y), x) tests x <= y, for which AVX2 has no unsigned byte
    // compare.
    static Vector minimum(Vector a, Vector b) { return _mm256_min_epu8(a, b); }
    // Signed: 0x80 counts as -128, below 0.
    static Vector greater(Vector a, Vector b) { return _mm256_cmpgt_epi8(a, b); }
    static Vector broadcast(char c) { return _mm256_set1_epi8(c); }
    // Bit i is the top bit of byte i; with all 32 set the intrinsic returns -1, and the cast keeps
    // a later widening from extending the sign.
    static uint32_t bits(Vector v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};

}  // namespace

const unsigned char *scanAvx2(const ScanView &filter, const unsigned char *&at,
                              const unsigned char *stop) {
    return scanVector<Avx2>(filter, at, stop);
}

bool candidateAvx2(const ScanView &filter, const unsigned char *at, const unsigned char *stop) {
    return candidateAtVector<Avx2>(filter, at, stop);
}

size_t mapAvx2(const ScanView &filter, const unsigned char *at, const unsigned char *stop,
               const MapBits &bits) {
    return mapVector<Avx2>(filter, at, stop, bits);
}
