// The candidate filter on windows of its own, without an engine: on seeded
// random windows and blocks, a line that holds a placement of a window
// within its budget (edge rules and line checks aside) is never passed over,
// at every processor level, with the block mapped or not.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "level_limit.h"
#include "platform/cpu.h"
#include "prefilter/filter.h"
#include "rgrep/rgrep.h"

namespace {

const char ALPHABET[] = "abcdeABC \n\n.\xe9";

// Whether some placement of the window inside [line, end) holds within its budget.
bool lineHolds(const FilterWindow &w, const std::string &line) {
    if (line.size() < w.sets.size()) return false;
    for (size_t at = 0; at + w.sets.size() <= line.size(); ++at) {
        int misses = 0;
        bool broken = false;
        for (size_t j = 0; j < w.sets.size() && !broken; ++j) {
            const unsigned char c = static_cast<unsigned char>(line[at + j]);
            if (c == '\0')
                broken = true;  // a window never spans a NUL
            else if (!setHolds(w.sets[j], c))
                ++misses;
        }
        if (!broken && misses <= w.budget) return true;
    }
    return false;
}

FilterWindow randomWindow(std::mt19937 &random) {
    FilterWindow w;
    const size_t length = 2 + random() % 9;
    for (size_t j = 0; j < length; ++j) {
        ByteSet set = emptySet();
        const int members = 1 + static_cast<int>(random() % 3);
        for (int m = 0; m < members; ++m)
            addByte(set, static_cast<unsigned char>(ALPHABET[random() % (sizeof ALPHABET - 1)]));
        dropLineBreaks(set);
        w.sets.push_back(set);
    }
    w.budget = static_cast<int>(random() % (length / 2 + 1));
    return w;
}

TEST(PrefilterTest, NeverPassesOverALineThatHoldsAWindow) {
    std::mt19937 random(1616);
    const CpuLevel levels[] = {CPU_AVX2, CPU_SSE2, CPU_PLAIN};
    int active = 0;
    for (int round = 0; round < 400; ++round) {
        FilterRequest request;
        request.wordChars = defaultWordTable.data();
        const size_t patterns = 1 + random() % 2;
        for (size_t p = 0; p < patterns; ++p) {
            FilterPattern pattern;
            pattern.whole = true;
            pattern.windows.push_back(randomWindow(random));
            request.patterns.push_back(pattern);
        }
        std::string block;
        const size_t size = random() % 600;
        for (size_t i = 0; i < size; ++i)
            block += random() % 97 == 0 ? '\0' : ALPHABET[random() % (sizeof ALPHABET - 1)];
        for (CpuLevel level : levels) {
            LineFilter filter;
            {
                const LevelLimit limit(level);  // a filter takes the level when it is made
                buildFilter(filter, request);
            }
            if (!filter.active) continue;
            ++active;
            // Exactly the block's bytes, so that a read past its end is seen.
            std::unique_ptr<char[]> bytes(new char[block.size() + 1]);
            std::memcpy(bytes.get(), block.data(), block.size());
            const char *const stop = bytes.get() + block.size();
            for (bool mapped : {false, true}) {
                FilterScan scan(filter);
                if (mapped) mapBlock(scan, bytes.get(), stop);
                const char *line = bytes.get();
                while (line < stop) {
                    const char *candidate = nextCandidateLine(scan, line, stop);
                    ASSERT_GE(candidate, line);
                    // Every line passed over holds no window of any pattern.
                    for (const char *at = line; at < candidate;) {
                        const char *end = static_cast<const char *>(
                            std::memchr(at, '\n', static_cast<size_t>(candidate - at)));
                        const std::string text(at, end ? end : candidate);
                        for (const FilterPattern &p : request.patterns)
                            ASSERT_FALSE(lineHolds(p.windows[0], text))
                                << "passed over \"" << text << "\" at level " << level
                                << (mapped ? ", mapped" : "");
                        at = end ? end + 1 : candidate;
                    }
                    if (candidate == stop) break;
                    const char *lineFeed = findLineFeed(scan, candidate, stop);
                    if (!lineFeed) break;
                    line = lineFeed + 1;
                }
            }
        }
    }
    EXPECT_GT(active, 100);  // the rounds exercise the filter, not only its refusal
}

}  // namespace
