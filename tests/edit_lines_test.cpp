// The edit engine's marks of a block's lines (editMarkLines) and its test of
// stretches around marks (editRegionsHold): the parts stepped in 512-bit
// vectors mark the same lines as the scans in words, and as each line
// searched alone; every stretch the vectors find a match in holds one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "level_limit.h"
#include "platform/cpu.h"

namespace {

struct Marked {
    std::vector<size_t> lines;  // the numbers of the lines marked, from 0
    std::vector<uint64_t> lineFeeds;
    bool nul = false;
};

// The block's line marks, as line numbers; each mark must lie on a byte of
// its line that is neither a line feed nor a NUL.
Marked marked(const EditPattern &p, const std::string &block) {
    const size_t words = (block.size() + 63) / 64;
    std::vector<uint64_t> marks(words + 1, ~uint64_t{0}), lineFeeds(words + 1, ~uint64_t{0});
    const unsigned char *text = reinterpret_cast<const unsigned char *>(block.data());
    Marked out;
    out.nul = editMarkLines(p, text, block.size(), marks.data(), lineFeeds.data());
    out.lineFeeds.assign(lineFeeds.begin(), lineFeeds.begin() + static_cast<ptrdiff_t>(words));
    size_t line = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        if (marks[i / 64] >> (i % 64) & 1) {
            EXPECT_NE(block[i], '\n') << "mark at " << i;
            EXPECT_NE(block[i], '\0') << "mark at " << i;
            if (out.lines.empty() || out.lines.back() != line) out.lines.push_back(line);
        }
        if (block[i] == '\n') ++line;
    }
    return out;
}

std::vector<size_t> eachLine(const EditPattern &p, const std::string &block) {
    std::vector<size_t> lines;
    size_t number = 0;
    for (size_t at = 0; at < block.size(); ++number) {
        size_t end = block.find('\n', at);
        if (end == std::string::npos) end = block.size();
        if (editMatches(p, block.data() + at, end - at)) lines.push_back(number);
        at = end + 1;
    }
    return lines;
}

// Few letters, so that matches and near-matches come often; a NUL, a byte
// from 128 up, and case pairs among them.
const char LETTERS[] = {'a', 'b', 'c', 'd', 'A', 'B', ' ', '\0', '\xE9', '\xC9', 'e'};

std::string randomText(std::mt19937 &random, size_t length, size_t letters) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += LETTERS[random() % letters];
    return s;
}

// Blocks around the sizes where the vectors take over (128 parts of 16
// bytes and what a match spans), with lines short and long and the pattern
// planted with a few edits; patterns of 1 to 16 bytes (bytes and words in
// the vectors' lanes), with k from 0 to m - 1, case kept or ignored.
TEST(EditLinesTest, VectorPartsMarkTheLinesTheWordsDo) {
    if (!cpuByteShuffles()) GTEST_SKIP() << "no 512-bit byte shuffles here";
    std::mt19937 random(4242);
    for (int round = 0; round < 600; ++round) {
        const size_t letters = 3 + random() % (sizeof LETTERS - 3);
        const size_t m = 1 + random() % EDIT_WORD_LANES_LIMIT;
        std::string pattern = randomText(random, m, letters);
        for (char &c : pattern)
            if (c == '\0') c = 'a';  // a mark steps back over a match's NULs
        const int errors = static_cast<int>(random() % m);
        const unsigned flags = random() % 3 == 0 ? EDIT_IGNORE_CASE : 0;
        const size_t sizes[] = {100, 2000, 2100, 2200, 5000, 40000};
        const size_t size = sizes[random() % 6] + random() % 100;
        const size_t longest = random() % 2 ? 40 : 3000;
        std::string block;
        while (block.size() < size) {
            std::string line = randomText(random, random() % longest, letters);
            if (random() % 2) {
                std::string plant = pattern;
                for (int e = static_cast<int>(random() % 3); e > 0 && !plant.empty(); --e)
                    plant[random() % plant.size()] = LETTERS[random() % letters];
                line.insert(random() % (line.size() + 1), plant);
            }
            block += line;
            block += '\n';
        }
        block.resize(size);  // the last line may lack its line feed
        SCOPED_TRACE("round " + std::to_string(round) + ", m " + std::to_string(m) + ", k " +
                     std::to_string(errors) + ", size " + std::to_string(size));
        EditPattern p;
        ASSERT_EQ(editCompile(pattern.data(), pattern.size(), errors, flags, p), EDIT_OK);
        ASSERT_TRUE(editMarksLines(p));
        Marked wide, words;
        {
            WideLimit allow(true);
            wide = marked(p, block);
        }
        {
            WideLimit hold(false);
            words = marked(p, block);
        }
        ASSERT_EQ(wide.lines, words.lines);
        ASSERT_EQ(wide.lineFeeds, words.lineFeeds);
        ASSERT_EQ(wide.nul, words.nul);
        ASSERT_EQ(wide.lines, eachLine(p, block));
    }
}

// Stretches from random starts, line feeds in some: a stretch is found to
// hold a match exactly where a search of its first `steps` bytes, each line
// of them from its start, finds one; patterns of 2 to 16 bytes, case kept
// or ignored.
TEST(EditLinesTest, RegionsHoldWhatTheirLinesHold) {
    if (!cpuByteShuffles()) GTEST_SKIP() << "no 512-bit byte shuffles here";
    std::mt19937 random(77);
    size_t held = 0, tested = 0;
    for (int round = 0; round < 600; ++round) {
        const size_t letters = 3 + random() % (sizeof LETTERS - 3);
        const size_t m = 2 + random() % (EDIT_WORD_LANES_LIMIT - 1);
        const std::string pattern = randomText(random, m, letters);
        const int errors = static_cast<int>(random() % m);
        const unsigned flags = random() % 3 == 0 ? EDIT_IGNORE_CASE : 0;
        EditPattern p;
        ASSERT_EQ(editCompile(pattern.data(), pattern.size(), errors, flags, p), EDIT_OK);
        ASSERT_TRUE(editRegionsTake(p));
        std::string text = randomText(random, 4000, letters);
        for (size_t i = 0; i < text.size(); i += 1 + random() % 60) text[i] = '\n';
        for (int plants = 0; plants < 40; ++plants)
            text.replace(random() % (text.size() - m), m, pattern);
        const size_t steps = 1 + random() % EDIT_REGION_LIMIT;
        const size_t count = 1 + random() % 64;
        const unsigned char *starts[64];
        for (size_t j = 0; j < count; ++j)
            starts[j] = reinterpret_cast<const unsigned char *>(text.data()) +
                        random() % (text.size() - EDIT_REGION_LIMIT);
        const uint64_t found = editRegionsHold(p, starts, count, steps);
        for (size_t j = 0; j < count; ++j) {
            const char *from = reinterpret_cast<const char *>(starts[j]);
            const std::string region(from, steps);
            bool holds = false;
            for (size_t at = 0; at < region.size() && !holds;) {
                size_t end = region.find('\n', at);
                if (end == std::string::npos) end = region.size();
                holds = editMatches(p, region.data() + at, end - at);
                at = end + 1;
            }
            EXPECT_EQ((found >> j & 1) != 0, holds)
                << "round " << round << ", m " << m << ", k " << errors << ", stretch " << j << " '"
                << region << "'";
            held += holds;
            ++tested;
        }
        if (count < 64) {
            EXPECT_EQ(found >> count, 0u);
        }
    }
    EXPECT_GT(held, tested / 10);
    EXPECT_LT(held, tested - tested / 10);
}

}  // namespace
