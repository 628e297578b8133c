// Shared helpers of the modern interface's tests: a pattern and its scratch
// released at the end of a scope, random texts, and a scan callback that
// collects what it is handed.
#ifndef DUZOZI16_TESTS_MODERN_SUPPORT_H
#define DUZOZI16_TESTS_MODERN_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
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

// The lines one pattern selects in 16 random buffers, scanned one after
// another (`alone`), and scanned three times over by 16 threads at once,
// each with a scratch of its own and the scan flags `flags` (`together`).
struct SharedScans {
    std::vector<uint64_t> alone;
    std::vector<uint64_t> together;
};

inline SharedScans scanFromThreads(const dz_pattern *pattern, unsigned flags, unsigned seed) {
    constexpr int THREADS = 16;
    std::vector<std::string> buffers;
    std::mt19937 random(seed);
    for (int t = 0; t < THREADS; ++t) buffers.push_back(randomText(random, 20000, "abcAB t\n"));
    SharedScans counts{std::vector<uint64_t>(THREADS, ~uint64_t{0}),
                       std::vector<uint64_t>(THREADS, ~uint64_t{1})};
    for (int t = 0; t < THREADS; ++t)
        dz_scan(pattern, nullptr, buffers[t].data(), buffers[t].size(), 0, nullptr, nullptr,
                &counts.alone[t], nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            dz_scratch *scratch = nullptr;
            if (dz_scratch_new(pattern, &scratch, nullptr) != DZ_OK) return;
            for (int pass = 0; pass < 3; ++pass)
                dz_scan(pattern, scratch, buffers[t].data(), buffers[t].size(), flags, nullptr,
                        nullptr, &counts.together[t], nullptr);
            dz_scratch_free(scratch);
        });
    }
    for (std::thread &thread : threads) thread.join();
    return counts;
}

#endif  // DUZOZI16_TESTS_MODERN_SUPPORT_H
