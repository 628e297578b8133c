// The edit engine's marks of a block's lines (editMarkLines) and its test of
// stretches around marks (editRegionsHold): the parts stepped in 512-bit
// vectors mark the same lines as the scans in words, and as each line
// searched alone; a stretch is found to hold a match in its mark's line
// exactly where that line holds one.
#include <gtest/gtest.h>

#include <algorithm>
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
// the vectors' lanes), with k from 0 to m - 1, case kept or ignored; and
// ASCII patterns in UTF-8 text, where the vectors also mark every line of
// other bytes.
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
        // In UTF-8 rounds an ASCII pattern, and the text's bytes from 128
        // up are a character of two bytes: its lines are the engine's to read.
        const bool utf8 = random() % 4 == 0;
        if (utf8)
            for (char &c : pattern)
                if (static_cast<unsigned char>(c) >= 0x80) c = 'b';
        const unsigned flags = (random() % 3 == 0 ? EDIT_IGNORE_CASE : 0) | (utf8 ? EDIT_UTF8 : 0);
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
        if (utf8) {
            std::string text;
            for (char c : block) {
                if (static_cast<unsigned char>(c) < 0x80) {
                    text += c;
                } else {  // é and É as two bytes each
                    text += '\xC3';
                    text += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            block = text;
        }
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
        ASSERT_EQ(words.lines, eachLine(p, block));
        ASSERT_EQ(wide.lineFeeds, words.lineFeeds);
        ASSERT_EQ(wide.nul, words.nul);
        if (!utf8) {
            ASSERT_EQ(wide.lines, words.lines);
            continue;
        }
        // A line of ASCII alone is marked where it matches; a line that
        // matches is marked; one of other bytes may be marked as well.
        size_t number = 0;
        bool other = false;
        for (size_t i = 0; i <= block.size(); ++i) {
            if (i < block.size() && block[i] != '\n') {
                other = other || static_cast<unsigned char>(block[i]) >= 0x80;
                continue;
            }
            const bool matches = std::binary_search(words.lines.begin(), words.lines.end(), number);
            const bool shown = std::binary_search(wide.lines.begin(), wide.lines.end(), number);
            if (matches || !other) {
                ASSERT_EQ(shown, matches) << "line " << number;
            }
            ++number;
            other = false;
        }
    }
}

// Stretches from random starts, line feeds in some, each with a mark: a
// stretch is found to hold a match exactly where the line of its mark, cut
// to the stretch's first `steps` bytes, holds one; patterns of 2 to 16
// bytes, case kept or ignored.
TEST(EditLinesTest, RegionsHoldWhatTheLineOfTheirMarkHolds) {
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
        for (size_t i = 0; i < text.size(); i += 1 + random() % 40) text[i] = '\n';
        for (int plants = 0; plants < 40; ++plants)
            text.replace(random() % (text.size() - m), m, pattern);
        const size_t steps = 1 + random() % EDIT_REGION_LIMIT;
        const size_t count = 1 + random() % 64;
        const unsigned char *starts[64];
        unsigned char marks[64];
        for (size_t j = 0; j < count; ++j) {
            starts[j] = reinterpret_cast<const unsigned char *>(text.data()) +
                        random() % (text.size() - EDIT_REGION_LIMIT);
            marks[j] = static_cast<unsigned char>(random() % steps);
        }
        const uint64_t found = editRegionsHold(p, starts, marks, count, steps);
        for (size_t j = 0; j < count; ++j) {
            const std::string region(reinterpret_cast<const char *>(starts[j]), steps);
            // A mark on a line feed is on the end of the line before it.
            const size_t lineFeed = marks[j] ? region.rfind('\n', marks[j] - 1) : std::string::npos;
            const size_t from = lineFeed == std::string::npos ? 0 : lineFeed + 1;
            size_t to = region.find('\n', marks[j]);
            if (to == std::string::npos) to = region.size();
            const bool holds = editMatches(p, region.data() + from, to - from);
            EXPECT_EQ((found >> j & 1) != 0, holds)
                << "round " << round << ", m " << m << ", k " << errors << ", stretch " << j
                << ", mark " << int(marks[j]) << " '" << region << "'";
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
