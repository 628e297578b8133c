// The tool's grep options against GNU grep on the same small fixture: the
// selection options, context with its merging and separators, -l, -L, -m,
// -f, -Z, -z, --label, -T and the colours of GREP_COLORS, first as a table of
// option sets, then as seeded random combinations. The patterns are plain
// letters, which mean the same in grep and in the tool's expressions. The
// peer's part is skipped, with a message, where GNU grep is not installed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

// Builds a scratch folder of small files, runs the tool and the installed grep in it with the same
// arguments, input and environment, and compares what they print and the status they exit with.
// The suite's set-up comes first and fills the two variables here: the folder, which runIn uses as
// the working directory, and whether a grep fit for comparison was found. In the table and random
// tests grep's own output is the expected value, worked out on each run. The Soundex and
// NUL-record tests carry expected text written by hand and run with or without grep.
std::string fixtureDir;
// Stays false until the set-up has seen GNU grep answer, so a set-up that stops early leaves the
// comparisons skipped.
bool haveGrep = false;

// A program in the fixtures' folder in the C locale, grep's colour variables
// unset, then `env` applied.
ToolResult runIn(const std::string &program, const std::vector<std::string> &args,
                 const std::string &input = "", const std::vector<EnvironmentSetting> &env = {}) {
    // A null value stands for unsetting the variable. Without this, colours set in the developer's
    // shell would change the output, and the Soundex test, which looks for the default match
    // colour, would find no spans.
    std::vector<EnvironmentSetting> environment = {
        {"GREP_COLORS", nullptr}, {"GREP_COLOR", nullptr}, {"LC_ALL", "C"}};
    // The caller's settings go after the defaults, so a row that sets GREP_COLORS comes later than
    // the entry that unsets it.
    environment.insert(environment.end(), env.begin(), env.end());
    return runProgram(program, fixtureDir, args, input, environment);
}

const char A_TXT[] =
    "alpha\nbeta\ngamma\nalpha two\ndelta\nepsilon\nzeta\neta\ntheta\nAlpha three\niota\n"
    "kappa\nlambda alphabet\nmu\n";

class GrepCompatTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The order matters: the folder must exist
    // before the files are written, and before runIn is used to ask grep for its version.
    static void SetUpTestSuite() {
        fixtureDir = makeScratchDir("duzozi-grep-compat");
        // A failed assertion returns from here, so no file is written to a path built from an
        // empty folder name.
        ASSERT_FALSE(fixtureDir.empty());
        const std::string d = fixtureDir + "/";
        writeFile(d + "a.txt", A_TXT);
        writeFile(d + "b.txt", "nothing here\nor here\n");
        writeFile(d + "c.txt", "alpha\r\nbeta\r\nan alpha\r\n");
        // The last line has no line feed, so both a match and its context end at the end of the
        // file.
        writeFile(d + "d.txt", "x\nalpha\ny\nalpha end");
        // A file with no lines: nothing in it can be selected, not even with -v, so -L lists it
        // and -l does not.
        writeFile(d + "e.txt", "");
        // The length is given because a string built from a plain literal would stop at the first
        // NUL. The data has a line feed inside a record, an empty record between two NULs, and a
        // last record that no NUL closes.
        writeFile(d + "z.dat", std::string("one\0alpha\ntwo\0three alpha\0four\0\0alpha", 36));
        writeFile(d + "pats1", "alpha\nzeta\n");
        // The empty line in the middle is a pattern of its own and selects every line, while pats3
        // below holds no pattern at all and selects none.
        writeFile(d + "pats2", "beta\n\ngamma\n");
        writeFile(d + "pats3", "");
        // The last pattern has no line feed after it and must still count as one.
        writeFile(d + "pats4", "mu\nkappa");
        ToolResult version = runIn("grep", {"--version"});
        // Success alone is not enough: another implementation of grep may answer --version too,
        // and its output is no standard for these tests. The name in the text decides.
        haveGrep = version.status == 0 && version.out.find("GNU grep") != std::string::npos;
    }
};

struct CompatCase {
    // Handed unchanged to both programs, so a row can only use spellings that grep accepts as
    // well.
    std::vector<std::string> args;
    std::vector<EnvironmentSetting> env;
    bool stdinIsA;  // standard input holds a.txt
};

// Each row is the arguments, the extra environment and the standard input flag. No expected output
// is stored, so a new row only has to name its options. Rows that read standard input, by "-" or
// by naming no file, need the flag set to true, or both programs would be given empty input and
// agree on nothing of interest.
const CompatCase COMPAT_CASES[] = {
    // context, merged where groups touch, with separators between the others
    {{"-A1", "alpha", "a.txt"}, {}, false},
    {{"-B2", "-n", "alpha", "a.txt"}, {}, false},
    {{"-C1", "-n", "alpha", "a.txt", "b.txt", "d.txt"}, {}, false},
    {{"-C3", "alpha", "a.txt"}, {}, false},
    {{"-A0", "alpha", "a.txt"}, {}, false},
    {{"-B1", "-A2", "-n", "-b", "alpha", "a.txt"}, {}, false},
    {{"-C", "20", "-n", "mu", "a.txt"}, {}, false},
    {{"-B3", "-n", "alpha", "a.txt", "a.txt"}, {}, false},
    {{"-B3", "-C1", "-n", "eta", "a.txt"}, {}, false},
    {{"-A0", "-C2", "-n", "eta", "a.txt"}, {}, false},
    {{"-v", "-C1", "-n", "a", "a.txt"}, {}, false},
    {{"-A1", "-n", "-H", "alpha", "d.txt"}, {}, false},
    {{"--group-separator=XX", "-A1", "alpha", "a.txt"}, {}, false},
    {{"--group-separator=", "-A1", "alpha", "a.txt"}, {}, false},
    {{"--no-group-separator", "-A1", "alpha", "a.txt", "d.txt"}, {}, false},
    {{"-o", "-C1", "-n", "alph", "a.txt"}, {}, false},
    {{"-v", "-o", "-C1", "-n", "alpha", "a.txt"}, {}, false},
    // -m, with its trailing context
    {{"-m1", "-A3", "-n", "alpha", "a.txt"}, {}, false},
    {{"-m2", "-v", "-A1", "-n", "alpha", "a.txt"}, {}, false},
    {{"-m2", "-B1", "-n", "a", "a.txt", "d.txt"}, {}, false},
    {{"-m2", "-c", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"-m3", "-c", "-v", "alpha", "a.txt"}, {}, false},
    {{"-m1", "-l", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"-m0", "alpha", "a.txt"}, {}, false},
    {{"-m0", "-c", "alpha", "a.txt"}, {}, false},
    {{"-m0", "-L", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"-L", "-f", "pats3", "a.txt", "e.txt"}, {}, false},
    // -l and -L, -Z
    {{"-l", "alpha", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}, {}, false},
    {{"-L", "alpha", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}, {}, false},
    {{"-L", "zzz", "a.txt"}, {}, false},
    {{"-L", "-v", "alpha", "a.txt", "b.txt", "e.txt"}, {}, false},
    {{"-l", "-v", "alpha", "a.txt", "b.txt", "e.txt"}, {}, false},
    {{"-l", "-c", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"-lZ", "alpha", "a.txt", "b.txt", "d.txt"}, {}, false},
    {{"-LZ", "alpha", "a.txt", "b.txt", "e.txt"}, {}, false},
    {{"-cZ", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"-Z", "-n", "-C1", "alpha", "a.txt", "d.txt"}, {}, false},
    // -z: records end at NUL, line feeds are ordinary
    {{"-z", "alpha", "z.dat"}, {}, false},
    {{"-z", "-n", "-o", "alpha", "z.dat"}, {}, false},
    {{"-z", "-c", "o", "z.dat"}, {}, false},
    {{"-z", "-v", "-n", "alpha", "z.dat"}, {}, false},
    {{"-z", "-A1", "two", "z.dat"}, {}, false},
    // -f: a pattern a line, an empty line matches everything, an empty file nothing
    {{"-f", "pats1", "a.txt"}, {}, false},
    {{"-f", "pats2", "-c", "a.txt"}, {}, false},
    {{"-f", "pats2", "-o", "a.txt"}, {}, false},
    {{"-f", "pats3", "a.txt"}, {}, false},
    {{"-f", "pats3", "-c", "a.txt"}, {}, false},
    {{"-v", "-c", "-f", "pats3", "a.txt"}, {}, false},
    {{"-f", "pats1", "-e", "beta", "-n", "a.txt"}, {}, false},
    {{"-f", "pats4", "-f", "pats1", "a.txt"}, {}, false},
    // names and prefixes
    {{"--label=LBL", "-H", "alpha", "-"}, {}, true},
    {{"--label=LBL", "-c", "alpha", "-", "b.txt"}, {}, true},
    {{"--label=LBL", "-l", "eta"}, {}, true},
    {{"-T", "-n", "-H", "alpha", "a.txt"}, {}, false},
    {{"-T", "-b", "-o", "alph", "a.txt"}, {}, false},
    {{"-T", "-n", "-C1", "alpha", "a.txt"}, {}, true},
    {{"-T", "-n", "alpha"}, {}, true},
    {{"-T", "-c", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"-i", "--no-ignore-case", "Alpha", "a.txt"}, {}, false},
    {{"--no-ignore-case", "-i", "alpha", "a.txt"}, {}, false},
    {{"-U", "-n", "alpha", "a.txt"}, {}, false},
    {{"--line-buffered", "-n", "alpha", "a.txt"}, {}, false},
    // colours, the default ones and those of GREP_COLORS
    {{"--color=always", "-n", "-H", "-C1", "alpha", "a.txt", "c.txt"}, {}, false},
    {{"--color=always", "-v", "-C1", "-n", "alpha", "a.txt"}, {}, false},
    {{"--color=always", "-l", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"--color=always", "-c", "alpha", "a.txt", "b.txt"}, {}, false},
    {{"--color=always", "-o", "-b", "alph", "a.txt"}, {}, false},
    {{"--color=always", "-A1", "alpha", "a.txt", "b.txt", "d.txt"}, {}, false},
    {{"--color=always", "-n", "-C1", "alpha", "a.txt", "c.txt"},
     {{"GREP_COLORS", "sl=1:cx=2"}},
     false},
    {{"--color=always", "-v", "-n", "-C1", "alpha", "a.txt"},
     {{"GREP_COLORS", "sl=1:cx=2:rv"}},
     false},
    {{"--color=always", "-v", "-n", "-C1", "alpha", "a.txt"},
     {{"GREP_COLORS", "ms=4:mc=5"}},
     false},
    {{"--color=always", "-n", "-H", "alpha", "a.txt"},
     {{"GREP_COLORS", "mt=7:fn=34:ln=33:bn=36:se=35"}},
     false},
    {{"--color=always", "-b", "-H", "alpha", "a.txt"}, {{"GREP_COLORS", "ne:bn=1"}}, false},
    {{"--color=always", "-n", "-H", "alpha", "a.txt"}, {{"GREP_COLORS", "fn=:ln=:se=:ms="}}, false},
    {{"--color=always", "-n", "-C1", "alpha", "a.txt"},
     {{"GREP_COLORS", "sl=1;4:unknown=3:cx=33"}},
     false},
    {{"--color=always", "-n", "-H", "alpha", "a.txt"},
     {{"GREP_COLORS", "fn=1:ms=01;3x:ln=2"}},
     false},
    {{"--color=always", "-n", "alpha", "a.txt"}, {{"GREP_COLORS", "=5:ms=3"}}, false},
    {{"--color=always", "-A1", "alpha", "a.txt"}, {{"GREP_COLORS", "se=7"}}, false},
    {{"--color=always", "-C1", "alpha", "a.txt"}, {{"GREP_COLOR", "1;32"}}, false},
    {{"--color=always", "-C1", "alpha", "a.txt"},
     {{"GREP_COLOR", "1;32"}, {"GREP_COLORS", "mc=4"}},
     false},
};

TEST_F(GrepCompatTest, OptionSetsPrintWhatGrepPrints) {
    if (!haveGrep) GTEST_SKIP() << "GNU grep is not installed: nothing to compare with";
    const std::string input = A_TXT;
    // The checks in this loop do not stop it, so one run reports every row that differs.
    for (const CompatCase &c : COMPAT_CASES) {
        const std::string in = c.stdinIsA ? input : std::string();
        ToolResult expected = runIn("grep", c.args, in, c.env);
        ToolResult got = runIn(DZ_DUZOZI, c.args, in, c.env);
        EXPECT_EQ(printable(got.out, true), printable(expected.out, true))
            << "args:" << argumentsShown(c.args);
        // Only standard output and the status are compared. The tool's error text is shown as a
        // help when the status differs, and its wording need not match grep's.
        EXPECT_EQ(got.status, expected.status) << "args:" << argumentsShown(c.args) << "\n"
                                               << got.err;
    }
}

// Random files of a few words and random sets of the options above: the
// two tools agree on every one.
TEST_F(GrepCompatTest, RandomOptionSetsPrintWhatGrepPrints) {
    if (!haveGrep) GTEST_SKIP() << "GNU grep is not installed: nothing to compare with";
    // The seed is fixed and the numbers are taken with % straight from the generator, whose
    // sequence the C++ standard lays down, so a round number names the same case on every machine.
    // Adding a draw or changing a list changes the cases of later rounds.
    std::mt19937 rng(19);
    // The draws below use the literal sizes 7 for this list and 6 for the patterns, so they must
    // change with the lists. Words are joined by a space, so "al" and "pha" side by side give "al
    // pha", which does not match "alpha".
    const char *words[] = {"alpha", "beta", "al", "pha", "Alpha", "", "x"};
    const char *patterns[] = {"alpha", "al", "pha", "a", "x", "ALPHA"};
    // An option and its value form one entry, so that a draw cannot part them. Draws may repeat or
    // contradict, such as -h with -H or two values of -A, and the tools must then settle it the
    // same way.
    const std::vector<std::vector<std::string>> flags = {{"-n"},
                                                         {"-b"},
                                                         {"-H"},
                                                         {"-h"},
                                                         {"-v"},
                                                         {"-c"},
                                                         {"-l"},
                                                         {"-L"},
                                                         {"-o"},
                                                         {"-i"},
                                                         {"-T"},
                                                         {"-Z"},
                                                         {"-m", "2"},
                                                         {"-m", "1"},
                                                         {"-A", "1"},
                                                         {"-A", "2"},
                                                         {"-B", "1"},
                                                         {"-B", "3"},
                                                         {"-C", "1"},
                                                         {"-A", "0"},
                                                         {"--no-group-separator"},
                                                         {"--group-separator=%%"},
                                                         {"--color=always"},
                                                         {"-z"}};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> files;
        for (int f = 0; f < 2; ++f) {
            std::string text;
            // From 0 to 11 lines, each of 0 to 2 words, so empty files and empty lines both turn
            // up.
            const int lines = static_cast<int>(rng() % 12);
            for (int l = 0; l < lines; ++l) {
                const int count = static_cast<int>(rng() % 3);
                for (int w = 0; w < count; ++w)
                    text += std::string(w ? " " : "") + words[rng() % 7];
                text += '\n';
            }
            if (rng() % 4 == 0) text += "alpha last";  // without a line feed
            files.push_back("r" + std::to_string(f) + ".txt");
            writeFile(fixtureDir + "/" + files.back(), text);
        }
        std::vector<std::string> args;
        const int count = static_cast<int>(rng() % 5);
        for (int k = 0; k < count; ++k) {
            const std::vector<std::string> &flag = flags[rng() % flags.size()];
            args.insert(args.end(), flag.begin(), flag.end());
        }
        // One round in four takes its patterns from a file. Then there must be no bare pattern,
        // since the first plain argument would be read as a file name; in the other rounds the
        // pattern has to come before the files.
        if (rng() % 4 == 0) {
            const char *patternFiles[] = {"pats1", "pats2", "pats3", "pats4"};
            args.push_back("-f");
            args.push_back(patternFiles[rng() % 4]);
        } else {
            args.push_back(patterns[rng() % 6]);
        }
        // Passes r0.txt alone or both files, which covers output without and with file names by
        // default.
        args.insert(args.end(), files.begin(), files.begin() + 1 + static_cast<long>(rng() % 2));
        ToolResult expected = runIn("grep", args);
        ToolResult got = runIn(DZ_DUZOZI, args);
        // Stops at the first difference, before the next round overwrites the two files that
        // caused it.
        ASSERT_EQ(printable(got.out, true), printable(expected.out, true))
            << "round " << round << ", args:" << argumentsShown(args);
        ASSERT_EQ(got.status, expected.status) << "args:" << argumentsShown(args);
    }
}

// A Soundex match is shown as the whole words it covers, without the
// non-letters before them, in -o, --color and --replace alike.
TEST_F(GrepCompatTest, SoundexSpansAreWholeWords) {
    struct SpanCase {
        const char *line;
        const char *pattern;
        const char *only;      // -o
        const char *replaced;  // --replace='[&]'
    };
    // The expected text is written out because grep has no Soundex search to compare with. In the
    // replacement, & stands for the matched text, so "say Smith now" becomes "say [Smith] now".
    // The last row shows the difference without a match: -o prints nothing, while --replace still
    // prints the line.
    const SpanCase cases[] = {
        {"say Smith now", "smith", "Smith\n", "say [Smith] now\n"},
        {"hello", "hello", "hello\n", "[hello]\n"},
        {"John Smithers, here", "john smith", "John Smithers\n", "[John Smithers], here\n"},
        {"(Robert) and rupert", "robert", "Robert\nrupert\n", "([Robert]) and rupert\n"},
        {"x,smyth;", "smith", "smyth\n", "x,[smyth];\n"},
        {"  Smith", "smith", "Smith\n", "  [Smith]\n"},
        {"nothing", "smith", "", "nothing\n"},
    };
    for (const SpanCase &c : cases) {
        const std::string line = std::string(c.line) + "\n";
        ToolResult only = runIn(DZ_DUZOZI, {"-S", "-o", c.pattern}, line);
        EXPECT_EQ(only.out, c.only) << c.line;
        ToolResult replaced = runIn(DZ_DUZOZI, {"-S", "--replace=[&]", c.pattern}, line);
        EXPECT_EQ(replaced.out, c.replaced) << c.line;
        // --color marks the same spans: the highlighted text is -o's.
        ToolResult colored = runIn(DZ_DUZOZI, {"-S", "--color=always", c.pattern}, line);
        std::string marked;
        // Finds each start of the default match colour. Searching again from at + 1 moves past the
        // start just handled, so the loop ends.
        for (size_t at = colored.out.find("\33[01;31m\33[K"); at != std::string::npos;
             at = colored.out.find("\33[01;31m\33[K", at + 1)) {
            // The start sequence is 11 characters, 8 for the colour and 3 for the erase code, so
            // the marked text begins at at + 11 and runs to the reset. A line feed after each
            // piece gives the form -o prints, such as "Robert\nrupert\n".
            const size_t from = at + 11, to = colored.out.find("\33[m", from);
            marked += colored.out.substr(from, to - from) + "\n";
        }
        EXPECT_EQ(marked, c.only) << c.line;
    }
}

// With -z a record may hold line feeds, which every engine sees as ordinary
// characters: an approximate match may take one for an error, a Soundex
// pattern read across one, and the candidate filter must not pass such a
// record over.
TEST_F(GrepCompatTest, NullDataRecordsHoldLineFeeds) {
    struct RecordCase {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    };
    // Lengths are explicit because of the NULs inside. In the first row "ab\ncd" matches "ab cd"
    // with the line feed as its one error, and "xx" is dropped, leaving 12 bytes. In the -c row
    // the patterns are b and c, found in both "ab\ncd" and "b c", hence 2. In the -n row "x\n" is
    // numbered 2, because records are counted and the line feed in "a\nb" is not.
    const RecordCase cases[] = {
        {{"-z", "-1", "ab cd"},
         std::string("ab\ncd\0ab cd\0xx\0", 15),
         std::string("ab\ncd\0ab cd\0", 12)},
        {{"-z", "-S", "robert smith"},
         std::string("Robert\nSmith\0x\0", 15),
         std::string("Robert\nSmith\0", 13)},
        {{"-z", "-o", "-F", "cd"}, std::string("ab\ncd\0xx\0", 9), std::string("cd\0", 3)},
        // A line feed parts a pattern in two, -z or not, as grep reads it.
        {{"-z", "-c", "-F", "b\nc"}, std::string("ab\ncd\0b c\0", 11), "2\n"},
        {{"-z", "-n", "x"}, std::string("a\nb\0x\n\0", 8), std::string("2:x\n\0", 5)},
    };
    for (const RecordCase &c : cases) {
        ToolResult got = runIn(DZ_DUZOZI, c.args, c.input);
        EXPECT_EQ(printable(got.out, true), printable(c.out, true))
            << "args:" << argumentsShown(c.args);
    }
}

}  // namespace
