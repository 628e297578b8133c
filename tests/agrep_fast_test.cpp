// The fast approximate searches against the step-by-step one, bit for bit:
// the steps over chunk lanes on every instruction set, several characters at
// a time against one at a time, every word count and
// the common widths, both modes and both cases, texts shorter and longer
// than the pattern; the copies of the masks the searches read; records whose
// lists a host changed; counts past ten and past 32767.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "bitlist/bitlist.h"
#include "model/hamming_model.h"
#include "platform/cpu.h"
#include "support.h"

namespace {

// Runs a test body on each instruction set's steps: AVX2 and SSE2 where the
// processor has them (a level it lacks runs the highest it has), and the
// plain baseline.
class InstructionSets : public ApproximateTest, public testing::WithParamInterface<CpuLevel> {
protected:
    void SetUp() override {
        ApproximateTest::SetUp();
        previous_ = platform_test::limitCpuLevel(GetParam());
    }
    void TearDown() override {
        platform_test::limitCpuLevel(previous_);
        ApproximateTest::TearDown();
    }

private:
    CpuLevel previous_ = CPU_AVX2;
};

INSTANTIATE_TEST_SUITE_P(Paths, InstructionSets, testing::Values(CPU_AVX2, CPU_SSE2, CPU_PLAIN),
                         [](const testing::TestParamInfo<CpuLevel> &info) {
                             return info.param == CPU_AVX2   ? "Avx2"
                                    : info.param == CPU_SSE2 ? "Sse2"
                                                             : "Plain";
                         });

unsigned char randomByte(std::mt19937 &random) {
    // Mostly a small alphabet, so that windows come close to matching; at
    // times any byte, those of 128 and up included.
    static const char letters[] = "abcdeABCDE \xe9\xc9";
    if (random() % 12 == 0) return static_cast<unsigned char>(1 + random() % 255);
    return static_cast<unsigned char>(letters[random() % (sizeof letters - 1)]);
}

// A text of about `length` characters: random bytes with whole and partial
// copies of the pattern, some with mismatches, so that fields overflow and
// come back.
std::string textFor(const std::string &pattern, long length, std::mt19937 &random) {
    return randomText(pattern, length, random, TextMix{6, true, 5, 40}, randomByte);
}

struct Shape {
    int length, errors;
    bool caseSensitive;
};

std::string describe(const Shape &shape, const std::string &pattern, const std::string &text) {
    return "pattern " + printable(pattern) + " errors " + std::to_string(shape.errors) +
           (shape.caseSensitive ? "" : " any case") + " text " + printable(text);
}

// Every word count from 1 to 16 in both modes and widths 1 to 4 and more,
// on texts from empty to many pattern lengths long.
TEST_P(InstructionSets, FastPathsEqualStepwiseForEveryWordCount) {
    int seenWords[2][17] = {};
    int seenWidths[8] = {};
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        std::mt19937 random(seed);
        const bool counting = random() % 3 != 0;
        const int words = 1 + static_cast<int>(random() % 16);
        Shape shape{};
        shape.caseSensitive = random() % 2 == 0;
        if (counting) {
            shape.errors = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 15 : 3));
        } else {
            shape.errors = 1 + static_cast<int>(random() % 300);
        }
        // A length whose lists take about `words` words.
        const int width =
            counting ? CeilLog2(shape.errors + 1) + 1 : 2 + static_cast<int>(random() % 3);
        shape.length = std::max(1, (32 * words - static_cast<int>(random() % 32)) / width);
        if (counting) {
            if (2 * shape.errors > shape.length) shape.errors = shape.length / 2;
            if (shape.errors < 1) continue;
        } else {
            // Inverted: errors past half the length; some with none to find.
            const int agreements =
                (1 << (width - 2)) + static_cast<int>(random() % (1 << (width - 2)));
            shape.errors = shape.length - agreements;
            if (random() % 5 == 0) shape.errors = shape.length + static_cast<int>(random() % 3);
            if (2 * shape.errors <= shape.length) continue;
        }
        std::string pattern;
        for (int i = 0; i < shape.length; ++i) pattern += static_cast<char>(randomByte(random));
        if (COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(shape.errors), shape.caseSensitive,
                         record) != 0)
            continue;
        // Shorter than the pattern, about as long, a few lengths (where the
        // counting search leaves the chunk lanes), and long.
        static const double kScales[] = {0.3, 1.0, 3.0, 4.5, 12.0};
        const double scale = kScales[random() % 5];
        const long textLength = static_cast<long>(scale * shape.length) +
                                static_cast<long>(random() % 40) -
                                (random() % 4 == 0 ? static_cast<long>(scale * shape.length) : 0);
        const std::string text = textFor(pattern, std::max(0L, textLength), random);
        ++seenWords[record->mode == MODE_COUNTING][record->state.words];
        ++seenWidths[std::min<int>(record->width, 7)];
        ASSERT_EQ(fusedAgainstStepwise(record, text, seed), "")
            << "seed " << seed << ": " << describe(shape, pattern, text);
    }
    for (int words = 1; words <= 16; ++words) {
        EXPECT_GT(seenWords[1][words], 0) << "counting, " << words << " words";
        EXPECT_GT(seenWords[0][words], 0) << "inverted, " << words << " words";
    }
    for (int width = 1; width <= 5; ++width) EXPECT_GT(seenWidths[width], 0) << "width " << width;
}

// What one run of the chunk steps leaves: where it stopped, the lanes, the
// count and the tags.
struct ChunkRun {
    long stopped;
    std::vector<uint64_t> lanes;
    long count;
    std::vector<const char *> tags;
    bool operator==(const ChunkRun &o) const {
        return stopped == o.stopped && lanes == o.lanes && count == o.count && tags == o.tags;
    }
};

// The chunk steps over a whole run at once (which goes several characters
// at a time before the first test), or one call per character (which
// cannot), from the record's first lists in chunk lanes.
ChunkRun runChunks(const FastTables &tables, SearchInfo *record, const unsigned char *text,
                   long steps, long testFrom, bool oneByOne) {
    ChunkSteps run = *tables.chunkSteps;
    run.counting = record->mode == MODE_COUNTING;
    run.record = record;
    run.length = static_cast<long>(std::strlen(record->pattern));
    std::vector<uint64_t> lanes(AGREP_CHUNK_LANES, 0);
    if (run.counting)
        std::memcpy(lanes.data(), tables.chunkStart, AGREP_CHUNK_LANES * sizeof(uint64_t));
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = nullptr;
    long count = 0;
    const unsigned char *c = text;
    if (oneByOne) {
        for (long n = 0; n < steps; ++n) {
            const long test = n + 1 >= testFrom ? 1 : LONG_MAX;
            const unsigned char *next = stepChunks(run, c, 1, test, lanes.data(), &count);
            if (next == c) break;
            c = next;
        }
    } else {
        c = stepChunks(run, text, steps, testFrom, lanes.data(), &count);
    }
    return ChunkRun{static_cast<long>(c - text), lanes, count, tagPairs(record)};
}

// The chunk steps taken several characters at a time before the first test
// against the same steps one character at a time: every lane count and
// width a compile gives, runs that end (at the terminator or the step limit) at every place
// in a group, and tests that start at every place.
TEST_P(InstructionSets, GroupedChunkStepsEqualSingleSteps) {
    int seenWidths[8] = {};
    int seenLanes[AGREP_CHUNK_LANES + 1] = {};
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        std::mt19937 random(seed);
        const bool counting = random() % 2 == 0;
        const int words = 3 + static_cast<int>(random() % 14);
        const int width = 1 + static_cast<int>(random() % 7);
        const int length = std::max(2, (32 * words - static_cast<int>(random() % 32)) / width);
        int errors;
        if (counting) {
            // A count of width - 1 bits holds k (2^(width - 2) <= k < 2^(width - 1)).
            if (width < 2) continue;
            errors = (1 << (width - 2)) + static_cast<int>(random() % (1 << (width - 2)));
            if (2 * errors > length) continue;
        } else {
            // Inverted mode counts agreements: fewer than 2^(width - 1) of them.
            const int agreements =
                width == 1 ? 0
                           : (1 << (width - 2)) + static_cast<int>(random() % (1 << (width - 2)));
            errors = length - agreements;
            if (2 * errors <= length) continue;
        }
        std::string pattern;
        for (int i = 0; i < length; ++i) pattern += static_cast<char>(randomByte(random));
        if (COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(errors), random() % 2 == 0,
                         record) != 0)
            continue;
        const FastTables &tables = fastTables(record);
        ASSERT_TRUE(tables.regular) << "seed " << seed;
        const std::string text =
            textFor(pattern, static_cast<long>(random() % (3 * length + 12)), random);
        // in a block of its exact size: a read past the terminator is caught
        // under the address sanitizer
        const ExactText exact(text);
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(exact.data);
        const long tests[] = {1, 2, 3, 4,      5,        6,
                              7, 8, 9, length, LONG_MAX, 1 + static_cast<long>(random() % 80)};
        const long testFrom = tests[random() % (sizeof tests / sizeof tests[0])];
        const long steps = random() % 3 == 0 ? static_cast<long>(random() % 40) : LONG_MAX;
        ++seenWidths[record->width];
        ++seenLanes[tables.chunkSteps->lanes];
        const ChunkRun grouped = runChunks(tables, record, bytes, steps, testFrom, false);
        const ChunkRun single = runChunks(tables, record, bytes, steps, testFrom, true);
        ASSERT_TRUE(grouped == single)
            << "seed " << seed << ": stopped " << grouped.stopped << " vs " << single.stopped
            << ", count " << grouped.count << " vs " << single.count
            << (grouped.lanes == single.lanes ? "" : ", lanes")
            << (grouped.tags == single.tags ? "" : ", tags") << "; steps " << steps << " test from "
            << testFrom << " pattern " << printable(pattern) << " errors " << errors << " text "
            << printable(text);
    }
    // A compile gives at most nine lanes (fields of 3 or 5 bits and more).
    for (int width = 1; width <= 7; ++width) EXPECT_GT(seenWidths[width], 0) << "width " << width;
    for (int lanes = 2; lanes <= 9; ++lanes) EXPECT_GT(seenLanes[lanes], 0) << lanes << " lanes";
}

// The levels above reach builds of their own where the target has them:
// AVX2's steps for more than four lanes on x86, and on 32-bit x86 an SSE2
// build beside the plain baseline. Equal results alone would not show a
// level that took another level's steps.
TEST_F(ApproximateTest, EachLevelTakesItsOwnChunkSteps) {
    std::string pattern;
    while (pattern.size() < 150) pattern += "abcde";
    ASSERT_EQ(compile(pattern, 2), 0);
    const FastTables &tables = fastTables(record);
    ASSERT_TRUE(tables.regular);
    const ChunkSteps &steps = *tables.chunkSteps;
    ASSERT_GT(steps.lanes, 4);
    for (int counting = 0; counting < 2; ++counting) {
        for (int level = 0; level < CPU_LEVELS; ++level)
            EXPECT_NE(steps.steppers[level][counting], nullptr);
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_NE(steps.steppers[CPU_AVX2][counting], steps.steppers[CPU_SSE2][counting]);
#endif
#if defined(__i386__) && !defined(__SSE2__)
        EXPECT_NE(steps.steppers[CPU_SSE2][counting], steps.steppers[CPU_PLAIN][counting]);
#endif
    }
#if defined(__x86_64__)
    EXPECT_GE(cpuLevel(), CPU_SSE2) << "every x86-64 processor has SSE2";
#endif
}

// Lines of a text searched one by one, as the file scanner does, with
// records of every word count in turn: more records than the library
// remembers, each line against the model.
TEST_P(InstructionSets, LinesSearchedInTurnByManyRecords) {
    std::mt19937 random(77);
    std::vector<ApproximatePattern> patterns;
    for (int words = 1; words <= 16; ++words) {
        const int errors = 1 + static_cast<int>(random() % 3);
        const int width = CeilLog2(errors + 1) + 1;
        const int length = std::max(2 * errors, (32 * words - 1) / width);
        const bool caseSensitive = random() % 2 == 0;
        std::string pattern;
        for (int i = 0; i < length; ++i) pattern += static_cast<char>(randomByte(random));
        patterns.push_back({pattern, errors, caseSensitive});
    }
    EXPECT_EQ(searchedInTurn(patterns, 300,
                             [&](int) {
                                 const size_t r = random() % patterns.size();
                                 return std::make_pair(
                                     r, textFor(patterns[r].text, static_cast<long>(random() % 600),
                                                random));
                             }),
              "");
}

// More matches than the count holds: every window of a long text matches a
// pattern of sixteen words with as many errors as characters.
TEST_P(InstructionSets, CountsPastTenAndPast32767) {
    const std::string pattern(255, 'q');
    ASSERT_EQ(compile(pattern, 255), 0);
    ASSERT_EQ(record->state.words, 8);  // inverted, no agreement needed: width 1
    for (long length : {300L, 40000L}) {
        std::string text(static_cast<size_t>(length), 'x');
        ASSERT_EQ(fusedAgainstStepwise(record, text, 3), "") << "length " << length;
        const long windows = length - 254;
        EXPECT_EQ(AGREP(text.c_str(), record), windows > 32767 ? 32767 : windows);
        EXPECT_EQ(tagOffset(record->tagStart[9], text.c_str()), 9);
    }
    // The same count from a counting record of sixteen words.
    std::string letters(170, 'a');
    ASSERT_EQ(compile(letters, 3), 0);
    ASSERT_EQ(record->state.words, 16);
    const std::string text(40000, 'a');
    ASSERT_EQ(fusedAgainstStepwise(record, text, 4), "");
    EXPECT_EQ(AGREP(text.c_str(), record), 32767);
}

// The copies of the masks the fast searches read are those of the lists the
// record holds when it is first searched after a compile.
TEST_F(ApproximateTest, MaskCopiesFollowEveryCompile) {
    const std::string text = std::string(50, 'z') + "abcdefghij" + std::string(50, 'z');
    for (int round = 0; round < 3; ++round) {
        std::string pattern;
        for (int j = 0; j < 100; ++j) pattern += static_cast<char>(round == 1 ? 'z' : 'a' + j % 10);
        ASSERT_EQ(compile(pattern, 2), 0);
        const std::vector<long> expected = hammingMatches(pattern, 2, true, text);
        EXPECT_EQ(AGREP(text.c_str(), record), static_cast<long>(expected.size()))
            << "round " << round;
        ASSERT_EQ(fusedAgainstStepwise(record, text, 5), "") << "round " << round;
    }
}

// A host that reallocates one of a record's lists behind the engine's back:
// a working list of another length is seen and the record refused; a mask
// of another length is never read past its block (the searches read their
// own copies), and the record searches as it did.
TEST_F(ApproximateTest, ListsReallocatedBehindTheEngine) {
    const std::string pattern(100, 'a');
    const std::string text = std::string(300, 'b') + pattern;
    ASSERT_EQ(compile(pattern, 1), 0);
    ASSERT_EQ(AGREP(text.c_str(), record), 2);

    ASSERT_EQ(BitListAlloc(&record->charMask[static_cast<int>('b')], 1), 1);
    EXPECT_EQ(AGREP(text.c_str(), record), 2);

    ASSERT_EQ(BitListAlloc(&record->state, 40), 1);
    EXPECT_EQ(AGREP(text.c_str(), record), -1);
}

// A host that writes another width or bit count into a compiled record:
// its lists no longer have that form, so it takes the general paths, which
// search as the step-by-step search does.
TEST_F(ApproximateTest, WidthWrittenBehindTheEngine) {
    std::mt19937 random(9);
    std::string pattern;
    for (int j = 0; j < 120; ++j) pattern += static_cast<char>('a' + random() % 3);
    ASSERT_EQ(compile(pattern, 1), 0);
    const std::string text = textFor(pattern, 900, random);
    ASSERT_EQ(AGREP(text.c_str(), record),
              static_cast<long>(hammingMatches(pattern, 1, true, text).size()));
    for (int16_t width : {1, 3, 4}) {
        record->width = width;
        ASSERT_EQ(fusedAgainstStepwise(record, text, 6), "") << "width " << width;
        EXPECT_FALSE(fastTables(record).regular) << "width " << width;
    }
    record->width = 2;
    record->totalBits = 200;
    ASSERT_EQ(fusedAgainstStepwise(record, text, 7), "");
}

}  // namespace
