// A guard that holds the processor's instruction-set level, as the library's
// vector paths see it, at or below a given one while it lives, so that a test
// runs each path and a failed assertion leaves the level as it was.
#ifndef DUZOZI16_TESTS_LEVEL_LIMIT_H
#define DUZOZI16_TESTS_LEVEL_LIMIT_H

#include "platform/cpu.h"

class LevelLimit {
public:
    explicit LevelLimit(CpuLevel most) : previous_(platform_test::limitCpuLevel(most)) {}
    ~LevelLimit() { platform_test::limitCpuLevel(previous_); }
    LevelLimit(const LevelLimit &) = delete;
    LevelLimit &operator=(const LevelLimit &) = delete;

private:
    CpuLevel previous_;
};

// Holds the filter's 512-bit scan off (or lets it be taken where the
// processor has it) while it lives.
class WideLimit {
public:
    explicit WideLimit(bool allow) : previous_(platform_test::allowWideVectors(allow)) {}
    ~WideLimit() { platform_test::allowWideVectors(previous_); }
    WideLimit(const WideLimit &) = delete;
    WideLimit &operator=(const WideLimit &) = delete;

private:
    bool previous_;
};

#endif  // DUZOZI16_TESTS_LEVEL_LIMIT_H
