// Shared helpers of the modern interface's tests: a pattern and its scratch
// released at the end of a scope, random texts, and a scan callback that
// collects what it is handed.
#ifndef DUZOZI16_TESTS_MODERN_SUPPORT_H
#define DUZOZI16_TESTS_MODERN_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "duzozi.h"

struct PatternGuard {
    dz_pattern *pattern = nullptr;
    dz_scratch *scratch = nullptr;
    ~PatternGuard() {
        dz_scratch_free(scratch);
        dz_free(pattern);
    }
};

inline std::string randomText(std::mt19937 &random, size_t length, const std::string &alphabet) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

// The lines a scan reports, with their numbers, offsets and matches; the
// scan is ended after `stopAfter` lines.
struct Seen {
    std::vector<uint64_t> numbers;
    std::vector<uint64_t> offsets;
    std::vector<std::string> lines;
    std::vector<std::vector<dz_span>> spans;
    size_t stopAfter = SIZE_MAX;
};

inline int collect(void *context, const dz_line *line) {
    Seen &seen = *static_cast<Seen *>(context);
    seen.numbers.push_back(line->number);
    seen.offsets.push_back(line->offset);
    seen.lines.emplace_back(line->text, line->length);
    seen.spans.emplace_back(line->matches, line->matches + line->match_count);
    return seen.lines.size() >= seen.stopAfter ? 1 : 0;
}

#endif  // DUZOZI16_TESTS_MODERN_SUPPORT_H
