// The tool's approximate search of short patterns, whose filter tests each
// piece found again by the pattern's bytes around it: the same output as
// without any filter (DUZOZI_NO_FILTER=1), for edits and mismatches, bytes
// and characters of UTF-8 text, counts, lines and the spans of -o.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

std::string workDir;

ToolResult run(const std::vector<std::string> &args, bool filtered) {
    ToolRun call;
    call.args = args;
    call.directory = workDir;
    call.environment = {{"LC_CTYPE", nullptr},
                        {"LANG", nullptr},
                        {"LC_ALL", "C"},
                        {"DUZOZI_NO_FILTER", filtered ? nullptr : "1"}};
    return runProgram(call);
}

std::string shownArgs(const std::vector<std::string> &args) {
    std::string text = "duzozi";
    for (const std::string &a : args) text += " '" + a + "'";
    return text;
}

// Adds -c, -n or -o -b, then the pattern and the file, and runs the tool
// with the filter and without it: the same status, messages and output.
void expectSameOutput(std::mt19937 &random, std::vector<std::string> args,
                      const std::string &pattern, const std::string &file) {
    switch (random() % 3) {
    case 0: args.push_back("-c"); break;
    case 1: args.push_back("-n"); break;
    default: args.push_back("-o"); args.push_back("-b");
    }
    args.insert(args.end(), {"--", pattern, file});
    const ToolResult filtered = run(args, true), plain = run(args, false);
    EXPECT_EQ(filtered.status, plain.status) << shownArgs(args);
    EXPECT_EQ(filtered.err, plain.err) << shownArgs(args);
    EXPECT_EQ(filtered.out, plain.out) << shownArgs(args);
}

class PiecesToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        workDir = makeScratchDir("duzozi-pieces");
        ASSERT_FALSE(workDir.empty());
    }
    static void TearDownTestSuite() { removeTree(workDir); }
};

const char *const LETTERS[] = {"a", "b", "c", "d", "A", " ", "e", "\xC3\xA9", "\xE2\x82\xAC"};

// Seeded random patterns of 4 to 16 characters with 1 to 3 errors over a
// file of random lines of few letters, the pattern, its near-matches and
// its pieces planted: every output the same with the filter and without.
TEST_F(PiecesToolTest, OutputAsWithoutTheFilter) {
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        const size_t letters = 4 + random() % 5;
        const bool ascii = random() % 2 != 0;
        const size_t alphabet = std::min<size_t>(ascii ? 7 : 9, letters + (ascii ? 0 : 2));
        const std::string pattern = randomLetters(random, LETTERS, alphabet, 4 + random() % 13);
        const int errors = 1 + static_cast<int>(random() % 3);
        const bool edits = random() % 2 != 0;
        std::string text;
        for (int n = 0; n < 2000; ++n) {
            std::string line = randomLetters(random, LETTERS, alphabet, random() % 60);
            if (random() % 3 == 0) {
                std::string plant;
                switch (random() % 3) {
                case 0:
                    plant = randomlyEdited(random, pattern, errors + 1, LETTERS, alphabet, !edits);
                    break;
                case 1:
                    plant = randomlyEdited(random, pattern, errors, LETTERS, alphabet, !edits);
                    break;
                default: plant = pattern.substr(random() % pattern.size(), 2 + random() % 3);
                }
                line.insert(random() % (line.size() + 1), plant);
            }
            text += line + "\n";
        }
        const std::string file = "text" + std::to_string(round) + ".txt";
        writeFile(workDir + "/" + file, text);
        std::vector<std::string> args = {"-j1", "--max-errors=" + std::to_string(errors)};
        if (edits) args.push_back("--edits");
        if (random() % 3 == 0) args.push_back("-i");
        args.push_back(random() % 3 == 0 ? "--encoding=utf-8" : "--encoding=bytes");
        expectSameOutput(random, args, pattern, file);
    }
}

// Near-matches at the bounds of the check: each line of the table is
// selected or not as without the filter, and as the table says.
TEST_F(PiecesToolTest, NearMatchesAtTheBounds) {
    const std::string filler = std::string(200, 'z') + "\n";
    struct Case {
        const char *engine;
        const char *line;
        bool selected;
    } const cases[] = {
        {"--edits", "fuunnction", true}, {"--edits", "fution", true},
        {"--edits", "nation", false},    {"--edits", "fu  nct  ion", false},
        {"", "funXtiXn", true},          {"", "fXnXtiXn", false},
        {"", "unction", false},          {"", "FUNCTION", false},
    };
    for (const Case &c : cases) {
        writeFile(workDir + "/bounds.txt", filler + c.line + "\n" + filler);
        std::vector<std::string> args = {"-c", "--max-errors=2"};
        if (*c.engine) args.push_back(c.engine);
        args.insert(args.end(), {"--", "function", "bounds.txt"});
        const ToolResult filtered = run(args, true), plain = run(args, false);
        EXPECT_EQ(filtered.out, plain.out) << shownArgs(args) << " on " << c.line;
        EXPECT_EQ(filtered.out, c.selected ? "1\n" : "0\n") << shownArgs(args) << " on " << c.line;
    }
}

// Byte patterns of 9 to 16 characters with 1 edit up to half their length,
// where the filter either tests the pieces' marks by the engine or lets the
// engine mark the lines outright: every output the same as without it.
TEST_F(PiecesToolTest, LongerPatternsWithManyEdits) {
    std::mt19937 random(2716);
    for (int round = 0; round < 30; ++round) {
        const size_t alphabet = 4 + random() % 5;  // ASCII, and a two-byte letter
        const std::string pattern = randomLetters(random, LETTERS, alphabet, 9 + random() % 8);
        const int errors = 1 + static_cast<int>(random() % (pattern.size() / 2));
        std::string text;
        for (int n = 0; n < 3000; ++n) {
            std::string line = randomLetters(random, LETTERS, alphabet, random() % 70);
            if (random() % 3 == 0)
                line.insert(random() % (line.size() + 1),
                            randomlyEdited(random, pattern, errors + static_cast<int>(random() % 2),
                                           LETTERS, alphabet));
            text += line + "\n";
        }
        const std::string file = "longer" + std::to_string(round) + ".txt";
        writeFile(workDir + "/" + file, text);
        std::vector<std::string> args = {"-j1", "--edits", "--encoding=bytes",
                                         "--max-errors=" + std::to_string(errors)};
        if (random() % 3 == 0) args.push_back("-i");
        expectSameOutput(random, args, pattern, file);
    }
}

}  // namespace
