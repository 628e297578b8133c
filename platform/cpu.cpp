// The processor's instruction sets, as the vector paths need to know them.
#include "platform/cpu.h"

#include <atomic>

namespace {

CpuLevel processorLevel() {
#if defined(__x86_64__) || defined(__i386__)
    // The run-time library fills its table at start-up; asking it to here as
    // well makes a call from another start-up routine safe. Its AVX2 answer
    // includes whether the system saves the 256-bit registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return CPU_AVX2;
    if (__builtin_cpu_supports("sse2")) return CPU_SSE2;
#endif
    return CPU_PLAIN;
}

bool processorWide() {
#if defined(__x86_64__)
    // Like the AVX2 answer, these include whether the system saves the
    // 512-bit and mask registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

bool processorShuffles() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

// Written only by tests, read by every search.
std::atomic<CpuLevel> levelLimit{CPU_AVX2};
std::atomic<bool> wideAllowed{true};

}  // namespace

CpuLevel cpuLevel() {
    static const CpuLevel processor = processorLevel();
    const CpuLevel limit = levelLimit.load(std::memory_order_relaxed);
    return processor < limit ? processor : limit;
}

bool cpuWideVectors() {
    static const bool processor = processorWide();
    return processor && cpuLevel() >= CPU_AVX2 && wideAllowed.load(std::memory_order_relaxed);
}

bool cpuByteShuffles() {
    static const bool processor = processorShuffles();
    return processor && cpuWideVectors();
}

namespace platform_test {

CpuLevel limitCpuLevel(CpuLevel most) {
    return levelLimit.exchange(most, std::memory_order_relaxed);
}

bool allowWideVectors(bool allow) { return wideAllowed.exchange(allow, std::memory_order_relaxed); }

}  // namespace platform_test
