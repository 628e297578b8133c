// The candidate filter on windows of its own, without an engine: on seeded
// random windows and blocks, a line that holds a placement of a window
// within its budget (edge rules and line checks aside) is never passed over,
// at every processor level, with the block mapped or not.
#include <gtest/gtest.h>

#include <algorithm>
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

// The paths of the scan: 512-bit where the processor has it, 256-bit,
// 128-bit and plain.
struct ScanPath {
    CpuLevel level;
    bool wide;
    const char *name;
};
const ScanPath SCAN_PATHS[] = {{CPU_AVX2, true, "512-bit"},
                               {CPU_AVX2, false, "AVX2"},
                               {CPU_SSE2, false, "SSE2"},
                               {CPU_PLAIN, false, "plain"}};

// A window of the forms the vector check of a whole window reads: sets of
// one to three bytes (a letter in both cases among them), every byte but
// the breaks, none; as long as 70, past the longest it checks at once.
FilterWindow keyedWindow(std::mt19937 &random) {
    static const size_t LENGTHS[] = {2, 5, 8, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 70};
    FilterWindow w;
    const size_t length = LENGTHS[random() % (sizeof LENGTHS / sizeof LENGTHS[0])];
    const bool crowded = random() % 4 == 0;  // some sets of more bytes than the keys hold
    for (size_t j = 0; j < length; ++j) {
        ByteSet set = emptySet();
        const unsigned kind = random() % 16;
        if (kind == 0) {
            for (int c = 0; c < 256; ++c) addByte(set, static_cast<unsigned char>(c));
        } else if (kind != 1) {
            const int members = 1 + static_cast<int>(random() % (kind == 2 && crowded ? 5 : 3));
            for (int m = 0; m < members; ++m)
                addByte(set,
                        static_cast<unsigned char>(ALPHABET[random() % (sizeof ALPHABET - 1)]));
        }
        dropLineBreaks(set);
        w.sets.push_back(set);
    }
    // Few errors, as most searches ask, or many.
    w.budget = static_cast<int>(random() % 2 ? random() % 4 : random() % (length / 3 + 2));
    return w;
}

// The first start in [from, stop) where some window holds within its
// budget, without a break, before stop; stop when none does.
size_t firstHolding(const std::vector<FilterWindow> &windows, const std::string &block,
                    size_t from) {
    for (size_t at = from; at < block.size(); ++at) {
        for (const FilterWindow &w : windows) {
            if (at + w.sets.size() > block.size()) continue;
            int misses = 0;
            bool broken = false;
            for (size_t j = 0; j < w.sets.size() && !broken; ++j) {
                const unsigned char c = static_cast<unsigned char>(block[at + j]);
                broken = c == '\n' || c == '\0';
                misses += !setHolds(w.sets[j], c);
            }
            if (!broken && misses <= w.budget) return at;
        }
    }
    return block.size();
}

// Every path finds exactly the starts the plain definition finds, from every
// line start: the vector checks of whole windows, near the block's end too,
// stand for the check position by position.
TEST(PrefilterTest, EveryPathFindsTheFirstWindowThatHolds) {
    std::mt19937 random(2121);
    int active = 0;
    for (int round = 0; round < 300; ++round) {
        FilterRequest request;
        request.wordChars = defaultWordTable.data();
        std::vector<FilterWindow> windows;
        const size_t patterns = 1 + random() % 3;
        // Every fourth round the pieces of an edit-distance pattern: short
        // windows without errors whose stretches decide, which the map may
        // mark as candidates outright.
        const bool pieces = round % 4 == 3;
        request.stretchesDecide = pieces;
        for (size_t p = 0; p < patterns; ++p) {
            FilterPattern pattern;
            pattern.whole = true;
            FilterWindow w = round % 2 ? keyedWindow(random) : randomWindow(random);
            if (pieces) {
                w.sets.resize(std::min<size_t>(w.sets.size(), 2 + random() % 3));
                w.budget = 0;
            }
            pattern.windows.push_back(w);
            windows.push_back(w);
            request.patterns.push_back(pattern);
        }
        // Text that often holds a window: copies of a window's bytes with
        // up to one change more than its budget.
        std::string block;
        const size_t size = random() % 900;
        while (block.size() < size) {
            if (random() % 3 == 0) {
                const FilterWindow &w = windows[random() % windows.size()];
                std::vector<bool> changed(w.sets.size(), false);
                for (unsigned n = random() % (static_cast<unsigned>(w.budget) + 2); n > 0; --n)
                    changed[random() % changed.size()] = true;
                for (size_t j = 0; j < w.sets.size(); ++j) {
                    unsigned char held[4];
                    int n = 0;
                    for (int c = 1; c < 256 && n < 4; ++c)
                        if (setHolds(w.sets[j], static_cast<unsigned char>(c)) &&
                            (n == 0 || random() % 2))
                            held[n++] = static_cast<unsigned char>(c);
                    block += n && !changed[j] ? static_cast<char>(held[random() % n])
                                              : ALPHABET[random() % (sizeof ALPHABET - 1)];
                }
            } else {
                block += random() % 97 == 0 ? '\0' : ALPHABET[random() % (sizeof ALPHABET - 1)];
            }
        }
        for (const ScanPath &path : SCAN_PATHS) {
            LineFilter filter;
            {
                const LevelLimit limit(path.level);
                const WideLimit wide(path.wide);
                buildFilter(filter, request);
            }
            if (!filter.active) continue;
            ++active;
            std::unique_ptr<char[]> bytes(new char[block.size() + 1]);
            std::memcpy(bytes.get(), block.data(), block.size());
            const char *const stop = bytes.get() + block.size();
            for (bool mapped : {false, true}) {
                FilterScan scan(filter);
                if (mapped) mapBlock(scan, bytes.get(), stop);
                for (size_t from = 0; from < block.size();) {
                    const char *found = nextCandidate(scan, bytes.get() + from, stop);
                    ASSERT_EQ(static_cast<size_t>(found - bytes.get()),
                              firstHolding(windows, block, from))
                        << "from " << from << " on the " << path.name << " path"
                        << (mapped ? ", mapped" : "");
                    const void *lineFeed =
                        std::memchr(bytes.get() + from, '\n', block.size() - from);
                    if (!lineFeed) break;
                    from =
                        static_cast<size_t>(static_cast<const char *>(lineFeed) - bytes.get()) + 1;
                }
            }
        }
    }
    EXPECT_GT(active, 300);
}

}  // namespace
