// What the processor offers the vector paths, asked in one place: the
// engine's chunk lanes and the tool's candidate filter both pick their
// instruction set from cpuLevel().
#ifndef DUZOZI16_PLATFORM_CPU_H
#define DUZOZI16_PLATFORM_CPU_H

// Instruction sets a vector path is built for; each level includes the ones below.
enum CpuLevel : int {
    CPU_PLAIN = 0,  // none assumed: plain code
    CPU_SSE2 = 1,   // 128-bit integer vectors: on every x86-64, asked for on 32-bit x86
    CPU_AVX2 = 2,   // 256-bit integer vectors
};
constexpr int CPU_LEVELS = CPU_AVX2 + 1;

// The highest level this processor (and its system) runs, found at the
// first call and kept; lowered by the test seam below. Cheap enough to call
// once per search, not per character.
CpuLevel cpuLevel();

// Whether the candidate filter may scan with 512-bit vectors of bytes and
// mask registers (AVX-512 F and BW, with the system saving their state):
// only at CPU_AVX2, so a test that holds the level lower holds this too.
bool cpuWideVectors();

// Whether 512-bit vectors may also shuffle bytes across the whole vector
// (AVX-512 VBMI), as the edit engine's line marks do: only where
// cpuWideVectors() holds, and held off with it.
bool cpuByteShuffles();

// ---- test seam (hidden; reachable only from the static core) ------------------------

namespace platform_test {

// Holds cpuLevel() at or below `most`, so that a test can take a lower
// path than the processor's; CPU_AVX2 lifts the limit. Returns the previous one.
CpuLevel limitCpuLevel(CpuLevel most);

// Lets cpuWideVectors() answer as the processor does (true) or holds it
// false, so that a test can take the 256-bit path. Returns the previous setting.
bool allowWideVectors(bool allow);

}  // namespace platform_test

#endif  // DUZOZI16_PLATFORM_CPU_H
