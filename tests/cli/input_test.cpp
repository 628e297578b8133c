// The block reader of the duzozi tool against a plain split of the same
// bytes, on seeded random texts read from pipes in random pieces, with
// buffers small enough that lines straddle and outgrow them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "input.h"

namespace {

// A text of lines of random lengths (some empty, some long), with or
// without a final line feed, over bytes that include NUL and CR.
std::string randomText(std::mt19937 &random) {
    std::string text;
    int lines = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < lines; ++i) {
        int kind = std::uniform_int_distribution<int>(0, 9)(random);
        int length = kind == 0   ? 0
                     : kind == 9 ? std::uniform_int_distribution<int>(50, 400)(random)
                                 : std::uniform_int_distribution<int>(1, 12)(random);
        for (int k = 0; k < length; ++k) {
            static const char bytes[] = {'a', 'b', '\r', '\0', '\x80', '\xff', ' '};
            text += bytes[std::uniform_int_distribution<size_t>(0, sizeof bytes - 1)(random)];
        }
        if (i + 1 < lines || std::uniform_int_distribution<int>(0, 1)(random)) text += '\n';
    }
    return text;
}

// Writes text into a pipe in random pieces, so that reads come back short.
void feed(int fd, std::string text, unsigned seed) {
    std::mt19937 random(seed);
    size_t at = 0;
    while (at < text.size()) {
        size_t piece = std::uniform_int_distribution<size_t>(1, 64)(random);
        if (piece > text.size() - at) piece = text.size() - at;
        ssize_t written = write(fd, text.data() + at, piece);
        if (written <= 0) break;
        at += static_cast<size_t>(written);
    }
    close(fd);
}

TEST(CliInputTest, BlocksHoldExactlyTheLinesOfTheText) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        std::string text = randomText(random);
        size_t capacity = std::uniform_int_distribution<size_t>(1, 80)(random);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        std::thread writer(feed, pipeEnds[1], text, seed);

        LineReader reader;
        ASSERT_TRUE(openReader(reader, pipeEnds[0], capacity));
        std::string joined;
        std::vector<std::string> lines;
        LineBlock block;
        bool sawLastWithoutLineFeed = false;
        while (nextBlock(reader, block)) {
            ASSERT_GT(block.length, 0u) << "seed " << seed;
            ASSERT_FALSE(sawLastWithoutLineFeed)
                << "seed " << seed << ": a block after the last line";
            EXPECT_EQ(block.offset, joined.size()) << "seed " << seed;
            std::string bytes(block.data, block.length);
            if (bytes.back() != '\n') sawLastWithoutLineFeed = true;
            // A last line without a line feed can be terminated after the block.
            if (sawLastWithoutLineFeed) block.data[block.length] = '\0';
            joined += bytes;
        }
        EXPECT_EQ(reader.error, 0) << "seed " << seed;
        EXPECT_EQ(joined, text) << "seed " << seed << ", capacity " << capacity;
        EXPECT_EQ(sawLastWithoutLineFeed, !text.empty() && text.back() != '\n') << "seed " << seed;
        closeReader(reader);
        writer.join();
        close(pipeEnds[0]);
    }
}

TEST(CliInputTest, ReadErrorEndsTheBlocks) {
    LineReader reader;
    ASSERT_TRUE(openReader(reader, -1, 16));
    LineBlock block;
    EXPECT_FALSE(nextBlock(reader, block));
    EXPECT_EQ(reader.error, EBADF);
    closeReader(reader);
}

}  // namespace
