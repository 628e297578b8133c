// The file line scanner on small files written by the tests: selection by
// each engine and skip value, prefixes, block numbers, cuts, count-only mode,
// the end of the file and calls in the wrong order.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "file/scanner.h"
#include "support.h"

namespace {

using ScanCall = const char *(*)();

ScanCall scanCall(char engine) {
    switch (engine) {
    case 'a': return SFILEAGREP;
    case 'r': return SFILERGREP;
    default: return SFILESGREP;
    }
}

int16_t compile(char engine, const char *pattern, int16_t errors = 0) {
    switch (engine) {
    case 'a': return SCOMPILEAGREP(pattern, errors, 1);
    case 'r': return SCOMPILERGREP(pattern, 1);
    default: return SCOMPILESGREP(pattern, 0);
    }
}

// Open descriptors of this process, to see that no stream is left behind.
int openDescriptors() {
    int n = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir)) ++n;
    closedir(dir);
    return n;
}

class ScannerTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        blocksBefore_ = platform_test::liveBlocks();
        descriptorsBefore_ = openDescriptors();
    }
    void TearDown() override {
        SFILECLOSE();  // pairs with the test's SFILESETFLAGS; harmless without one
        SFILESETFLAGS(0, 0, 0, 0, 0);
        SFILECLOSE();
        EXPECT_EQ(platform_test::liveBlocks(), blocksBefore_)
            << "every preparation has its release";
        EXPECT_EQ(openDescriptors(), descriptorsBefore_) << "no stream is left open";
        for (const std::string &path : paths_) std::remove(path.c_str());
        LibraryTest::TearDown();
    }

    // Writes a fixture file; the path stays valid for the whole test, as
    // the scanner keeps the host's text of the name.
    const char *file(const std::string &name, const std::string &bytes) {
        paths_.push_back(testing::TempDir() + "scanner_" + name);
        std::ofstream out(paths_.back(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return paths_.back().c_str();
    }

    // Every line the scan call returns until it returns null.
    static std::vector<std::string> scanAll(ScanCall call) {
        std::vector<std::string> lines;
        for (int guard = 0; guard < 100000; ++guard) {
            const char *line = call();
            if (!line) break;
            lines.push_back(line);
        }
        return lines;
    }

    std::deque<std::string> paths_;
    long blocksBefore_ = 0;
    int descriptorsBefore_ = 0;
};

// ---- selection by each engine and skip value --------------------------------------------------

const char FRUIT[] =
    "apple pie\n"
    "banana split\r\n"
    "cherry tart\n"
    "apple apple\n"
    "Robert Smith\n";

struct SelectCase {
    const char *name;
    char engine;
    const char *pattern;
    int16_t errors;
    int16_t skip;
    std::vector<std::string> lines;
};

const SelectCase kSelectCases[] = {
    {"agrep_skip_0", 'a', "apple", 0, 0, {"apple pie\n", "apple apple\n"}},
    // AGREP counts matches: skip 1 passes over lines with exactly one.
    {"agrep_skip_1",
     'a',
     "apple",
     0,
     1,
     {"banana split\n", "cherry tart\n", "apple apple\n", "Robert Smith\n"}},
    {"agrep_skip_2",
     'a',
     "apple",
     0,
     2,
     {"apple pie\n", "banana split\n", "cherry tart\n", "Robert Smith\n"}},
    {"agrep_one_mismatch", 'a', "splat", 1, 0, {"banana split\n"}},
    {"rgrep_skip_0", 'r', "^apple", 0, 0, {"apple pie\n", "apple apple\n"}},
    {"rgrep_skip_1", 'r', "^apple", 0, 1, {"banana split\n", "cherry tart\n", "Robert Smith\n"}},
    {"sgrep_skip_0", 's', "Rupert", 0, 0, {"Robert Smith\n"}},
    {"sgrep_skip_1",
     's',
     "Rupert",
     0,
     1,
     {"apple pie\n", "banana split\n", "cherry tart\n", "apple apple\n"}},
};

class ScannerSelect : public ScannerTest, public testing::WithParamInterface<SelectCase> {};

TEST_P(ScannerSelect, ReturnsTheSelectedLines) {
    const SelectCase &c = GetParam();
    EXPECT_EQ(SFILESETFLAGS(0, 0, 0, 0, c.skip), 1);
    ASSERT_EQ(compile(c.engine, c.pattern, c.errors), 0);
    ASSERT_EQ(SFILEOPEN(file(c.name, FRUIT)), 1);
    EXPECT_EQ(scanAll(scanCall(c.engine)), c.lines);
    EXPECT_EQ(SFILECLOSE(), static_cast<int32_t>(c.lines.size()));
}

void PrintTo(const SelectCase &c, std::ostream *os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Engines, ScannerSelect, testing::ValuesIn(kSelectCases),
                         [](const testing::TestParamInfo<SelectCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ScannerTest, RefusingRecordIsLikeAnyOtherResult) {
    // A failed compile makes every search -1: skip 0 selects every line, skip -1 none.
    const char *path = file("refusing", FRUIT);
    SFILESETFLAGS(0, 0, 1, 0, 0);
    EXPECT_EQ(SCOMPILERGREP("[", 1), ERR_MISSING_BRACKET);
    ASSERT_EQ(SFILEOPEN(path), 1);
    EXPECT_EQ(scanAll(SFILERGREP).size(), 5u);
    EXPECT_EQ(SFILECLOSE(), 5);

    SFILESETFLAGS(0, 0, 0, 0, -1);
    ASSERT_EQ(SFILEOPEN(path), 1);
    EXPECT_EQ(scanAll(SFILERGREP), std::vector<std::string>{});
    EXPECT_EQ(SFILECLOSE(), 0);
}

TEST_F(ScannerTest, SetFlagsUndoesTheApproximateCompile) {
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SCOMPILEAGREP("apple", 0, 1), 0);
    SAGREPEMPTY();  // each preparation keeps its one release
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SFILEOPEN(file("undone", FRUIT)), 1);
    EXPECT_EQ(scanAll(SFILEAGREP).size(), 5u) << "the prepared record refuses: -1 is not 0";
    EXPECT_EQ(SFILECLOSE(), 5);
}

TEST_F(ScannerTest, CarriageReturnIsGoneBeforeTheSearch) {
    // With the line feed alone as line end, $ matches before it only when the
    // carriage return of the file's CR LF has been read away.
    TALVOOPTIONS(OPT_MESSAGES | OPT_LINE_LF);
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SCOMPILERGREP("split$", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("crlf_anchor", FRUIT)), 1);
    EXPECT_EQ(scanAll(SFILERGREP), std::vector<std::string>{"banana split\n"});
}

// ---- prefixes and block numbers ----------------------------------------------------------------

TEST_F(ScannerTest, PrefixesOfEachFlag) {
    // Lines of 99 characters and CR LF: the third line's line feed is byte 302.
    std::string bytes;
    std::string lines[4];
    for (int i = 0; i < 4; ++i) {
        lines[i] = std::string(98, static_cast<char>('a' + i)) + (i == 2 ? "x" : "-");
        bytes += lines[i] + "\r\n";
    }
    const char *path = file("ninety_nine", bytes);
    struct Flags {
        int16_t name, block, number;
        std::string prefix;
    };
    const Flags kFlags[] = {
        {0, 0, 0, ""},   {1, 0, 0, std::string(path) + ":"},     {0, 1, 0, "0:"},
        {0, 0, 1, "3:"}, {1, 1, 1, std::string(path) + ":0:3:"},
    };
    for (const Flags &f : kFlags) {
        SCOPED_TRACE(f.prefix);
        SFILESETFLAGS(f.name, f.block, f.number, 0, 0);
        ASSERT_EQ(SCOMPILERGREP("x", 1), 0);
        ASSERT_EQ(SFILEOPEN(path), 1);
        EXPECT_EQ(scanAll(SFILERGREP), std::vector<std::string>{f.prefix + lines[2] + "\n"});
        EXPECT_EQ(SFILECLOSE(), 1);
    }
}

TEST_F(ScannerTest, BlockOfTheLastByteOfTheLine) {
    // Line feeds at bytes 511, 512, 1023 and 1024; the first line ends in CR LF.
    std::string bytes = std::string(510, 'a') + "\r\n" + "\n" + std::string(510, 'b') + "\n" + "\n";
    ASSERT_EQ(bytes.size(), 1025u);
    SFILESETFLAGS(0, 1, 1, 0, 2);  // RGREP never gives 2: every line is selected
    ASSERT_EQ(SCOMPILERGREP("a", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("blocks", bytes)), 1);
    std::vector<std::string> got = scanAll(SFILERGREP);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "0:1:" + std::string(510, 'a') + "\n");
    EXPECT_EQ(got[1], "1:2:\n");
    EXPECT_EQ(got[2], "1:3:" + std::string(510, 'b') + "\n");
    EXPECT_EQ(got[3], "2:4:\n");
}

TEST_F(ScannerTest, BlockNumbersAcrossALargeCrLfFile) {
    // Lines of every length up to 300, over several reads of the stream.
    std::mt19937 random(7);
    std::vector<std::string> lines;
    std::string bytes;
    for (int i = 0; i < 6000; ++i) {
        lines.emplace_back(random() % 300, 'a');
        for (char &c : lines.back()) c = "abc d"[random() % 5];
        bytes += lines.back() + "\r\n";
    }
    const char *path = file("large_crlf", bytes);
    std::vector<std::string> want;
    long lastByte = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        lastByte += static_cast<long>(lines[i].size()) + 2;
        want.push_back(std::string(path) + ":" + std::to_string(lastByte / 512) + ":" +
                       std::to_string(i + 1) + ":" + lines[i] + "\n");
    }
    SFILESETFLAGS(1, 1, 1, 0, 2);
    ASSERT_EQ(SCOMPILERGREP("a", 1), 0);
    ASSERT_EQ(SFILEOPEN(path), 1);
    std::vector<std::string> got = scanAll(SFILERGREP);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(SFILECLOSE(), 6000);
}

// ---- the file's shape: last line, byte 26, long lines, cuts ------------------------------------

TEST_F(ScannerTest, LastLineWithoutLineFeed) {
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SCOMPILERGREP("o", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("no_final_lf", "one\r\ntwo")), 1);
    EXPECT_EQ(scanAll(SFILERGREP), (std::vector<std::string>{"one\n", "two"}));
}

TEST_F(ScannerTest, CtrlZEndsTheFile) {
    const std::string bytes = std::string("one\ntwo ") + '\x1a' + "one\none\n";
    SFILESETFLAGS(0, 0, 1, 0, 0);
    ASSERT_EQ(SCOMPILERGREP("o", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("ctrl_z", bytes)), 1);
    EXPECT_EQ(scanAll(SFILERGREP), (std::vector<std::string>{"1:one\n", "2:two "}));
    EXPECT_EQ(SFILECLOSE(), 2);
}

TEST_F(ScannerTest, LongLinesArriveInPieces) {
    const std::string line =
        std::string(1023, 'a') + std::string(1023, 'b') + std::string(454, 'c');
    const char *path = file("long_line", line + "\nnext\n");
    SFILESETFLAGS(0, 0, 0, 0, 2);
    ASSERT_EQ(SCOMPILERGREP("x", 1), 0);
    ASSERT_EQ(SFILEOPEN(path), 1);
    EXPECT_EQ(scanAll(SFILERGREP),
              (std::vector<std::string>{std::string(1023, 'a'), std::string(1023, 'b'),
                                        std::string(454, 'c') + "\n", "next\n"}));
    EXPECT_EQ(SFILECLOSE(), 4);

    // Each piece is counted as a line, and the prefix makes the line give way.
    SFILESETFLAGS(0, 0, 1, 0, 2);
    ASSERT_EQ(SCOMPILERGREP("x", 1), 0);
    ASSERT_EQ(SFILEOPEN(path), 1);
    EXPECT_EQ(scanAll(SFILERGREP), (std::vector<std::string>{
                                       "1:" + std::string(1021, 'a'), "2:" + std::string(1021, 'b'),
                                       "3:" + std::string(454, 'c') + "\n", "4:next\n"}));
}

TEST_F(ScannerTest, PrefixAndLineHoldAtMost1023Characters) {
    // With the 2-character prefix "n:", 1021 characters fit and 1022 lose the last.
    const std::string fits = std::string(1020, 'a') + "\n";
    const std::string over = std::string(1021, 'b') + "\n";
    SFILESETFLAGS(0, 0, 1, 0, 2);
    ASSERT_EQ(SCOMPILERGREP("x", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("cut", fits + over)), 1);
    EXPECT_EQ(scanAll(SFILERGREP),
              (std::vector<std::string>{"1:" + fits, "2:" + std::string(1021, 'b')}));
}

TEST_F(ScannerTest, VeryLongFileNameIsCut) {
    // "./" repeated names the same directory, so the name can be as long as we like.
    std::string dir = testing::TempDir();
    const char *real = file("long_name", "line\n");
    std::string base = std::string(real).substr(dir.size());
    struct Name {
        size_t length;  // of the whole name
        int16_t block, number;
    };
    const Name kNames[] = {
        {1017, 0, 0},  // 1017 + 1 + 5 = 1023: the whole line fits
        {1018, 0, 0},  // the line loses its line feed
        {1022, 0, 0},  // name and colon fill the output
        {1023, 0, 0},  // the colon does not fit
        {1100, 1, 1},  // past the output's end: no numbers either
        {1019, 1, 1},  // the numbers are cut too
    };
    for (const Name &n : kNames) {
        std::string name = dir;
        while (name.size() + base.size() < n.length) name += "./";
        if (name.size() + base.size() > n.length)
            name.replace(name.size() - 2, 2, "/");  // "//" for odd lengths
        name += base;
        ASSERT_EQ(name.size(), n.length);
        SFILESETFLAGS(1, n.block, n.number, 0, 2);
        ASSERT_EQ(SCOMPILERGREP("x", 1), 0);
        ASSERT_EQ(SFILEOPEN(name.c_str()), 1) << name;
        const char *line = SFILERGREP();
        ASSERT_NE(line, nullptr);
        std::string expected =
            (name + ":" + (n.block ? "0:" : "") + (n.number ? "1:" : "") + "line\n")
                .substr(0, 1023);
        EXPECT_EQ(std::strlen(line), expected.size()) << n.length;
        EXPECT_EQ(line, expected) << n.length;
        SFILECLOSE();
    }
}

// ---- count-only mode, the end of the file, calls out of order ------------------------------------

TEST_F(ScannerTest, CountOnlyReturnsNothingAndCounts) {
    SFILESETFLAGS(1, 1, 1, 1, 0);
    ASSERT_EQ(SCOMPILEAGREP("apple", 0, 1), 0);
    ASSERT_EQ(SFILEOPEN(file("count", FRUIT)), 1);
    EXPECT_EQ(SFILEAGREP(), nullptr);
    EXPECT_STREQ(scanner.outputLine, "");
    EXPECT_EQ(SFILEAGREP(), nullptr);
    EXPECT_EQ(scanner.lineNumber, 5);
    EXPECT_EQ(SFILECLOSE(), 2);
}

TEST_F(ScannerTest, CallsAfterTheEndReturnNull) {
    SFILESETFLAGS(0, 0, 1, 0, 0);
    ASSERT_EQ(SCOMPILESGREP("smith", 0), 0);
    ASSERT_EQ(SFILEOPEN(file("after_end", FRUIT)), 1);
    EXPECT_STREQ(SFILESGREP(), "5:Robert Smith\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SFILESGREP(), nullptr);
        EXPECT_STREQ(scanner.outputLine, "") << "the returned buffer is emptied";
    }
    EXPECT_EQ(SFILECLOSE(), 1);
}

TEST_F(ScannerTest, CallsWithoutAnOpenFile) {
    SFILESETFLAGS(0, 0, 0, 0, 1);
    ASSERT_EQ(SCOMPILERGREP("a", 1), 0);
    // never opened
    EXPECT_EQ(SFILERGREP(), nullptr);
    EXPECT_EQ(SFILEAGREP(), nullptr);
    EXPECT_EQ(SFILESGREP(), nullptr);
    EXPECT_EQ(SFILECLOSE(), 0);

    // a failed open: a missing file, a directory
    SFILESETFLAGS(0, 0, 0, 0, 1);
    ASSERT_EQ(SCOMPILERGREP("a", 1), 0);
    EXPECT_EQ(SFILEOPEN((testing::TempDir() + "scanner_no_such_file").c_str()), 0);
    EXPECT_EQ(SFILERGREP(), nullptr);
    EXPECT_EQ(SFILEOPEN(testing::TempDir().c_str()), 0);
    EXPECT_EQ(SFILERGREP(), nullptr);
    EXPECT_EQ(SFILEOPEN(nullptr), 0);
    EXPECT_EQ(SFILECLOSE(), 0);

    // after a close
    SFILESETFLAGS(0, 0, 0, 0, 1);
    ASSERT_EQ(SCOMPILERGREP("a", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("closed", "b\nc\n")), 1);
    EXPECT_STREQ(SFILERGREP(), "b\n");
    EXPECT_EQ(SFILECLOSE(), 1);
    EXPECT_EQ(SFILERGREP(), nullptr);
    EXPECT_EQ(SFILECLOSE(), 0);
}

TEST_F(ScannerTest, OpeningAgainClosesTheEarlierFile) {
    const char *first = file("first", "b1\nb2\n");
    const char *second = file("second", "b3\n");
    SFILESETFLAGS(1, 0, 1, 0, 0);
    ASSERT_EQ(SCOMPILERGREP("b", 1), 0);
    ASSERT_EQ(SFILEOPEN(first), 1);
    EXPECT_STREQ(SFILERGREP(), (std::string(first) + ":1:b1\n").c_str());
    ASSERT_EQ(SFILEOPEN(second), 1);
    EXPECT_STREQ(SFILERGREP(), (std::string(second) + ":1:b3\n").c_str())
        << "counters and name start again";
    EXPECT_EQ(SFILERGREP(), nullptr);
    EXPECT_EQ(SFILECLOSE(), 1);
    // the descriptor check in TearDown sees the first stream closed

    // A failed open closes the earlier file too.
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SFILEOPEN(first), 1);
    ASSERT_EQ(SCOMPILERGREP("b", 1), 0);
    EXPECT_EQ(SFILEOPEN((testing::TempDir() + "scanner_missing").c_str()), 0);
    EXPECT_EQ(SFILERGREP(), nullptr);
}

TEST_F(ScannerTest, FlagsChangeBetweenCallsWithoutTouchingTheCounters) {
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SCOMPILERGREP("p", 1), 0);
    ASSERT_EQ(SFILEOPEN(file("flags", FRUIT)), 1);
    EXPECT_STREQ(SFILERGREP(), "apple pie\n");
    SAGREPEMPTY();  // each preparation keeps its one release
    EXPECT_EQ(SFILESETFLAGS(0, 0, 1, 0, 0), 1);
    EXPECT_STREQ(SFILERGREP(), "2:banana split\n");
    EXPECT_EQ(SFILECLOSE(), 2);
}

TEST_F(ScannerTest, CloseReleasesTheListsWithoutAFile) {
    long before = platform_test::liveBlocks();
    SFILESETFLAGS(0, 0, 0, 0, 0);
    ASSERT_EQ(SCOMPILEAGREP("apple", 1, 1), 0);
    EXPECT_GT(platform_test::liveBlocks(), before);
    EXPECT_EQ(SFILECLOSE(), 0);
    EXPECT_EQ(platform_test::liveBlocks(), before);
}

}  // namespace
