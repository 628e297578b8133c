// The built duzozi tool end to end: exact standard output, standard error and
// exit status for each engine and option, on the shared fixture text in its
// LF and CR LF forms and on generated files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

// ---- running the tool ------------------------------------------------------------

std::string workDir;  // the fixtures and generated files; the tool runs here

// The tool in the fixtures' folder, with a terminal type set so that
// --color=auto has only the terminal test left.
ToolResult runTool(const std::vector<std::string> &args, const std::string &input) {
    // The leading :: reaches the global runTool of tool_support.h. Without it the name would
    // resolve to this function, which hides the global one and takes only two arguments. LC_ALL=C
    // keeps system messages such as "No such file or directory" in the wording the table expects,
    // and makes text above byte 127 plain bytes.
    return ::runTool(workDir, args, input, {{"TERM", "xterm"}, {"LC_ALL", "C"}});
}

// Only a label for failure messages, not a command line to paste back: the arguments are joined by
// single spaces, so an empty pattern shows as two spaces in a row.
std::string quoted(const std::vector<std::string> &args) {
    std::string text = "duzozi";
    for (const std::string &a : args) text += " " + printable(a);
    return text;
}

// ---- the fixtures ---------------------------------------------------------------------

const std::string L1 = "The quick brown fox jumps over the lazy dog.\n";
const std::string L2 = "Robert Smith sold the old boat to Rupert Smyth.\n";
// Holds four stretches that "colour" with an optional u matches, but just the first two are whole
// words: "colours" and "coloured" go on with a letter. That is why standard_words expects two
// results and regex_zero_or_one_closure four.
const std::string L3 = "colour, color and colours: coloured pencils\n";
// The library's language reads ( | ) ? and { } as ordinary characters, so regex_plain_specials
// finds this line by its literal beginning. The "here" near its end also supplies the second "he"
// in matches_of_several.
const std::string L4 = "(a|b) and a? or {2,3} are plain characters here\n";
const std::string L5 = "well-known word_with_underscores\n";
// The empty line. It is what an empty pattern with -x selects, and the one line that
// every_window_warning leaves out, since it has no stretch of 3 characters: 9 of 10.
const std::string L6 = "\n";
// Has no small letters, so a plain search for "e" or "Smith" passes it by while -i and Soundex
// find it. The expected results of invert and ignore_case depend on that.
const std::string L7 = "SMITH & SONS, SHIP CHANDLERS\n";
// "the" occurs three times and "end" closes the line, so the line tests both repeated matches and
// the $ anchor. In the CR LF twin a carriage return follows "end", and there end$ finds the line
// only when --line-end counts the carriage return as part of the line end.
const std::string L8 = "the end of the story; the end\n";
// The accented letters are single bytes above 127, not UTF-8. Ignoring case, -F pairs \xc9 with
// this \xe9, while the library's regular expressions fold ASCII letters only and count 0 lines for
// the same pattern.
const std::string L9 = "caf\xe9 cr\xe8me at 10:30\n";
// Starts at byte 298, or at 307 in the CR LF twin, because nine carriage returns come before it.
// "fox" is 20 bytes further on, which gives the 318 of match_offsets.
const std::string L10 = "last line about the fox\n";
// Must stay below the ten lines, as strings at namespace scope are built in the order of their
// definitions. Adding, removing or lengthening a line shifts the counts, line numbers and offsets
// written out in kCases.
const std::string HAY = L1 + L2 + L3 + L4 + L5 + L6 + L7 + L8 + L9 + L10;

// Each output line as the CR LF twin gives it: the carriage return stays in the line.
std::string withCarriageReturns(const std::string &text) {
    // Built byte by byte, with a carriage return put in before each line feed. Text with no final
    // line feed gains nothing at its end, and an empty text stays empty.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The first needle is at offset 5000. The second line starts at 5007, so its needle is at 5013.
// The scanner cuts the long line into pieces of 1023 characters, each counted as a line: four
// pieces take 4092 of the x's, and the fifth holds the other 908 and the needle, hence "5:" in
// scanner_pieces and "6:" for the short line.
const std::string LONG_LINE = std::string(5000, 'x') + "needle\nshort needle\n";
// Longer than the 256 KiB (262144 bytes) of one read block, so the first needle lies in the second
// block and the line has to be joined across the boundary. Its offsets are 300000 and 300013.
const std::string HUGE_LINE = std::string(300000, 'y') + "needle\nshort needle\n";
// The tool's own reading treats \x1a as a byte like the others and counts three lines with "fox".
// The scanner takes it as the end of the file and gives "fox one" and "fox two" only. The space
// after \x1a also ends the hexadecimal escape.
const std::string CTRL_Z = "fox one\nfox two\x1a fox three\nfox four\n";

// Bytes 1 to 9, a line feed, bytes 11 to 255, a line feed: no NUL, every other byte.
std::string binaryBytes() {
    std::string bytes;
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    bytes += '\n';
    return bytes;
}

// Eight lines of 99 characters and CR LF: line 6 ends in the second 512-byte block.
std::string blockLines() {
    std::string text;
    for (int i = 1; i <= 8; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(99, '.');
        text += line + "\r\n";
    }
    return text;
}

// Shared base of the plain tests and of both table-driven suites. The set-up and tear-down are
// static and inherited, so they run once for each suite, not for each test: every suite gets a
// fresh folder in workDir and removes it at its end. Tests within a suite share the files and must
// not change those listed here.
class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        workDir = makeScratchDir("duzozi_cli_test");
        // Must come before the writes: ASSERT leaves the function on failure, whereas with an
        // empty workDir the paths below would point into the root folder.
        ASSERT_FALSE(workDir.empty());
        // The fixtures are copied, not used in place, so that the tool can be given bare names.
        // Those names appear in the expected output, as in "hay.txt:1:", and would otherwise
        // depend on where the sources lie.
        writeFile(workDir + "/hay.txt", readFile(DZ_FIXTURES "/hay.txt"));
        writeFile(workDir + "/hay-crlf.txt", readFile(DZ_FIXTURES "/hay-crlf.txt"));
        writeFile(workDir + "/sample.txt", readFile(DZ_SAMPLE));
        writeFile(workDir + "/long.txt", LONG_LINE);
        writeFile(workDir + "/huge.txt", HUGE_LINE);
        writeFile(workDir + "/binary.bin", binaryBytes());
        writeFile(workDir + "/blocks.txt", blockLines());
        writeFile(workDir + "/ctrlz.txt", CTRL_Z);
        writeFile(workDir + "/empty.txt", "");
    }
    static void TearDownTestSuite() {
        // ADD_FAILURE reports a folder left behind without stopping the run.
        if (!removeTree(workDir)) ADD_FAILURE() << "cannot remove " << workDir;
    }
};

// Ties the constants above to the files on disk. The expected outputs are put together from L1 to
// L10, so a changed fixture, or one whose line ends were converted on checkout, shows up here as
// one clear failure besides the many in the table.
TEST_F(CliTest, FixturesAreTwins) {
    EXPECT_EQ(readFile(DZ_FIXTURES "/hay.txt"), HAY);
    EXPECT_EQ(readFile(DZ_FIXTURES "/hay-crlf.txt"), withCarriageReturns(HAY));
}

// ---- the cases --------------------------------------------------------------------------

enum Twin {
    LF_ONLY,     // run as written
    TWIN_LINES,  // also on the CR LF twin, where every output line keeps its CR
    TWIN_SAME,   // also on the CR LF twin, with the same output
};

// An aggregate filled in by position, so the order of the fields is the order of the values in
// each row of kCases. A new field belongs at the end, with a default, or every row needs a change.
struct CliCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    std::vector<std::string> args;  // "{hay}" is the fixture, or its twin
    // Always written with LF ends as for hay.txt; checkCase derives the CR LF form for rows marked
    // TWIN_LINES.
    std::string out;
    // Compared exactly and alike for both twins, so "" means that the tool must stay silent.
    std::string err;
    // 0 when a line was selected, 1 when none was, 2 after an error. An error outweighs a selected
    // line except under -q: missing_file_with_a_selected_line expects 0.
    int status;
    Twin twin;
    // The default lets most rows stop after the twin. A row that names no file gives its text
    // here.
    std::string input = std::string();  // standard input
};

// Defined ahead of kCases because the rows append it to their messages while the table is being
// built at start-up.
const std::string NO_PATTERN_USAGE =
    "Usage: duzozi [OPTION]... PATTERN [FILE]...\nTry 'duzozi --help' for more information.\n";

// Each row is one run of the tool. Rows with "{hay}" may run on both twins; rows that name their
// files run once and must be LF_ONLY. With -o, matches do not overlap and the search goes on after
// the end of each: in approximate_windows_apart 25 a's give 12 pairs with one a left over, and the
// separate "aa" makes 13. Choose TWIN_LINES when whole lines are printed and TWIN_SAME when the
// output is matches, counts or nothing, since those carry no carriage return.
const CliCase kCases[] = {
    // ---- the regular-expression engine
    {"regex_literal", {"fox", "{hay}"}, L1 + L10, "", 0, TWIN_LINES},
    {"regex_plain_specials",
     {"--library-regex", "-n", "(a|b) and a? or {2,3}", "{hay}"},
     "4:" + L4,
     "",
     0,
     TWIN_LINES},
    {"regex_zero_or_one_closure",
     {"--library-regex", "-o", "colou-r", "{hay}"},
     "colour\ncolor\ncolour\ncolour\n",
     "",
     0,
     TWIN_SAME},
    {"regex_words",
     {"--library-regex", "-n", "-o", "\\<the\\>", "{hay}"},
     "1:the\n2:the\n8:the\n8:the\n8:the\n10:the\n",
     "",
     0,
     TWIN_SAME},
    {"regex_class", {"--library-regex", "-c", "[0-9][0-9]*", "{hay}"}, "2\n", "", 0, TWIN_SAME},
    {"regex_no_match", {"zebra", "{hay}"}, "", "", 1, TWIN_SAME},
    {"regex_end_anchor_lf", {"-n", "end$", "hay.txt"}, "8:" + L8, "", 0, LF_ONLY},
    {"regex_end_anchor_before_cr", {"-n", "end$", "hay-crlf.txt"}, "", "", 1, LF_ONLY},
    {"line_end_cr",
     {"--library-regex", "--line-end=cr", "-n", "end$", "hay-crlf.txt"},
     "8:" + withCarriageReturns(L8),
     "",
     0,
     LF_ONLY},
    {"line_end_crlf",
     {"--library-regex", "--line-end=crlf", "-c", "end$", "hay-crlf.txt"},
     "1\n",
     "",
     0,
     LF_ONLY},
    {"line_end_lf_sees_no_cr",
     {"--library-regex", "--line-end=lf", "-c", "end$", "hay-crlf.txt"},
     "0\n",
     "",
     1,
     LF_ONLY},
    {"line_starts_inside_a_line",
     {"--library-regex", "--line-end=cr", "-o", "^ab"},
     "ab\nab\n",
     "",
     0,
     LF_ONLY,
     "abab\rab\n"},
    {"line_start_once_per_line", {"--library-regex", "-o", "^a"}, "a\n", "", 0, LF_ONLY, "aaa\n"},
    {"word_start_after_a_match",
     {"--library-regex", "-o", "\\<a"},
     "a\na\n",
     "",
     0,
     LF_ONLY,
     "aaa aa\n"},
    {"empty_matches_print_nothing", {"--library-regex", "-o", "Z*", "{hay}"}, "", "", 0, TWIN_SAME},
    {"empty_matches_select", {"--library-regex", "-c", "Z*", "{hay}"}, "10\n", "", 0, TWIN_SAME},

    // ---- whole words and whole lines, in both languages
    {"library_words",
     {"--library-regex", "-w", "-n", "-o", "the", "{hay}"},
     "1:the\n2:the\n8:the\n8:the\n8:the\n10:the\n",
     "",
     0,
     TWIN_SAME},
    {"library_whole_line",
     {"--library-regex", "-x", "-n", "last.*fox", "hay.txt"},
     "10:" + L10,
     "",
     0,
     LF_ONLY},
    {"library_whole_line_not_a_part",
     {"--library-regex", "-x", "-c", "last", "hay.txt"},
     "0\n",
     "",
     1,
     LF_ONLY},
    {"library_whole_line_anchored",
     {"--library-regex", "-x", "-c", "^last.*fox$", "hay.txt"},
     "1\n",
     "",
     0,
     LF_ONLY},
    {"standard_words",
     {"-w", "-n", "-o", "colou\\?r", "{hay}"},
     "3:colour\n3:color\n",
     "",
     0,
     TWIN_SAME},
    {"standard_empty_whole_line", {"-x", "-n", "", "hay.txt"}, "6:\n", "", 0, LF_ONLY},
    {"standard_color",
     {"--color=always", "-E", "-o", "fox|dog", "hay.txt"},
     "\33[01;31m\33[Kfox\33[m\33[K\n\33[01;31m\33[Kdog\33[m\33[K\n\33[01;31m\33[Kfox\33[m\33[K\n",
     "",
     0,
     LF_ONLY},

    // ---- the approximate engine
    {"approximate_one_error", {"-1", "-n", "Smith", "{hay}"}, "2:" + L2, "", 0, TWIN_LINES},
    {"approximate_windows",
     {"--max-errors=1", "-o", "Smith", "{hay}"},
     "Smith\nSmyth\n",
     "",
     0,
     TWIN_SAME},
    {"approximate_ignore_case",
     {"-i", "-1", "-o", "Smith", "{hay}"},
     "Smith\nSmyth\nSMITH\n",
     "",
     0,
     TWIN_SAME},
    {"approximate_windows_apart",
     {"-F", "-o", "aa"},
     "aa\naa\naa\naa\naa\naa\naa\naa\naa\naa\naa\naa\naa\n",
     "",
     0,
     LF_ONLY,
     "x" + std::string(25, 'a') + "x aa\n"},
    {"approximate_adjacent_windows", {"-F", "-o", "ab"}, "ab\nab\n", "", 0, LF_ONLY, "abab\n"},
    {"fixed_is_literal", {"-F", "-n", ".", "{hay}"}, "1:" + L1 + "2:" + L2, "", 0, TWIN_LINES},
    {"fixed_ignore_case",
     {"--fixed-strings", "-i", "-o", "the", "{hay}"},
     "The\nthe\nthe\nthe\nthe\nthe\nthe\n",
     "",
     0,
     TWIN_SAME},
    {"fixed_ignore_case_windows_1252",
     {"-F", "-i", "-n", "CAF\xc9", "{hay}"},
     "9:" + L9,
     "",
     0,
     TWIN_LINES},
    {"regex_ignore_case_is_ascii",
     {"--library-regex", "-i", "-c", "CAF\xc9", "{hay}"},
     "0\n",
     "",
     1,
     TWIN_SAME},
    {"every_window_warning",
     {"--max-errors=3", "-c", "abc", "{hay}"},
     "9\n",
     "duzozi: warning: 3 errors are not fewer than the 3 characters of 'abc': every stretch of 3 "
     "characters matches\n",
     0,
     TWIN_SAME},

    // ---- the Soundex engine
    {"soundex", {"-S", "-n", "Robert", "{hay}"}, "2:" + L2, "", 0, TWIN_LINES},
    {"soundex_matches",
     {"--soundex", "-o", "Robert", "{hay}"},
     "Robert\nRupert\n",
     "",
     0,
     TWIN_SAME},
    {"soundex_words", {"-S", "-n", "sold the old", "{hay}"}, "2:" + L2, "", 0, TWIN_LINES},
    {"soundex_ignores_case", {"-S", "-c", "smith", "{hay}"}, "2\n", "", 0, TWIN_SAME},

    // ---- matching and output options
    {"count_invert", {"-c", "-v", "the", "{hay}"}, "6\n", "", 0, TWIN_SAME},
    {"invert", {"-v", "-n", "e", "{hay}"}, "6:" + L6 + "7:" + L7, "", 0, TWIN_LINES},
    {"invert_only_matching", {"-v", "-o", "e", "{hay}"}, "", "", 0, TWIN_SAME},
    {"ignore_case", {"-i", "smith", "{hay}"}, L2 + L7, "", 0, TWIN_LINES},
    {"ignore_case_only_matching",
     {"-i", "-o", "smith", "{hay}"},
     "Smith\nSMITH\n",
     "",
     0,
     TWIN_SAME},
    {"bytes_above_127", {"-o", "cr.me", "{hay}"}, "cr\xe8me\n", "", 0, TWIN_SAME},
    {"names_and_numbers_over_two_files",
     {"-n", "fox", "hay.txt", "hay-crlf.txt"},
     "hay.txt:1:" + L1 + "hay.txt:10:" + L10 + "hay-crlf.txt:1:" + withCarriageReturns(L1) +
         "hay-crlf.txt:10:" + withCarriageReturns(L10),
     "",
     0,
     LF_ONLY},
    {"no_names",
     {"-h", "fox", "hay.txt", "hay-crlf.txt"},
     L1 + L10 + withCarriageReturns(L1 + L10),
     "",
     0,
     LF_ONLY},
    {"names_for_one_file",
     {"-H", "-n", "fox", "hay.txt"},
     "hay.txt:1:" + L1 + "hay.txt:10:" + L10,
     "",
     0,
     LF_ONLY},
    {"byte_offsets",
     {"-b", "fox", "hay.txt", "hay-crlf.txt"},
     "hay.txt:0:" + L1 + "hay.txt:298:" + L10 + "hay-crlf.txt:0:" + withCarriageReturns(L1) +
         "hay-crlf.txt:307:" + withCarriageReturns(L10),
     "",
     0,
     LF_ONLY},
    {"prefix_order",
     {"-b", "-n", "-H", "fox", "hay.txt"},
     "hay.txt:1:0:" + L1 + "hay.txt:10:298:" + L10,
     "",
     0,
     LF_ONLY},
    {"match_offsets", {"-b", "-o", "fox", "hay.txt"}, "16:fox\n318:fox\n", "", 0, LF_ONLY},
    {"count_per_file",
     {"-c", "the", "hay.txt", "empty.txt"},
     "hay.txt:4\nempty.txt:0\n",
     "",
     0,
     LF_ONLY},
    {"quiet_selected", {"-q", "fox", "{hay}"}, "", "", 0, TWIN_SAME},
    {"quiet_none", {"--quiet", "zebra", "{hay}"}, "", "", 1, TWIN_SAME},
    {"color",
     {"--color=always", "-n", "-H", "fox", "hay.txt"},
     "\33[35m\33[Khay.txt\33[m\33[K\33[36m\33[K:\33[m\33[K\33[32m\33[K1\33[m\33[K\33[36m\33[K:\33["
     "m\33[K"
     "The quick brown \33[01;31m\33[Kfox\33[m\33[K jumps over the lazy dog.\n"
     "\33[35m\33[Khay.txt\33[m\33[K\33[36m\33[K:\33[m\33[K\33[32m\33[K10\33[m\33[K\33[36m\33[K:\33["
     "m\33[K"
     "last line about the \33[01;31m\33[Kfox\33[m\33[K\n",
     "",
     0,
     LF_ONLY},
    {"color_every_match",
     {"--library-regex", "--colour=always", "-b", "colou-r", "hay.txt"},
     "\33[32m\33[K93\33[m\33[K\33[36m\33[K:\33[m\33[K\33[01;31m\33[Kcolour\33[m\33[K, "
     "\33[01;31m\33[Kcolor"
     "\33[m\33[K and \33[01;31m\33[Kcolour\33[m\33[Ks: \33[01;31m\33[Kcolour\33[m\33[Ked pencils\n",
     "",
     0,
     LF_ONLY},
    {"color_count",
     {"--color=always", "-c", "-H", "fox", "hay.txt"},
     "\33[35m\33[Khay.txt\33[m\33[K\33[36m\33[K:\33[m\33[K2\n",
     "",
     0,
     LF_ONLY},
    {"color_auto_not_a_terminal", {"--color", "fox", "hay.txt"}, L1 + L10, "", 0, LF_ONLY},

    // ---- --replace
    {"replace_with_a_tag",
     {"--library-regex", "--replace=<\\1>", "S\\(m.\\)th", "{hay}"},
     L1 + "Robert <mi> sold the old boat to Rupert Smyth.\n" + L3 + L4 + L5 + L6 + L7 + L8 + L9 +
         L10,
     "",
     0,
     TWIN_LINES},
    {"replace_only_matching",
     {"--library-regex", "-o", "--replace=[&]", "S\\(m.\\)th", "{hay}"},
     "[Smith]\n",
     "",
     0,
     TWIN_SAME},
    {"replace_approximate_tags",
     {"-1", "-o", "-n", "--replace=&/\\1", "Smith", "{hay}"},
     "2:Smith/Smyth\n",
     "",
     0,
     TWIN_SAME},
    {"replace_soundex",
     {"-S", "--replace=<&>", "-n", "-o", "Smyth", "hay.txt"},
     "2:<Smith>\n7:<SMITH>\n",
     "",
     0,
     LF_ONLY},
    {"replace_escapes",
     {"-o", "--replace=\\&\\t\\\\&", "fox", "hay.txt"},
     "&\t\\fox\n&\t\\fox\n",
     "",
     0,
     LF_ONLY},

    // ---- several patterns: a search chain
    {"any_of_several", {"-e", "fox", "-e", "Smith", "{hay}"}, L1 + L2 + L10, "", 0, TWIN_LINES},
    {"all_of_several", {"--all-match", "-e", "the", "-e", "end", "{hay}"}, L8, "", 0, TWIN_LINES},
    {"count_of_several", {"-c", "-e", "the", "-e", "SMITH", "{hay}"}, "5\n", "", 0, TWIN_SAME},
    {"matches_of_several",
     {"-o", "-e", "the", "-e", "he", "{hay}"},
     "he\nthe\nthe\nhe\nthe\nthe\nthe\nthe\n",
     "",
     0,
     TWIN_SAME},
    {"approximate_chain",
     {"-1", "-c", "-e", "Smith", "-e", "fox", "{hay}"},
     "3\n",
     "",
     0,
     TWIN_SAME},
    {"approximate_all_match",
     {"-2", "--all-match", "-n", "-e", "Smith", "-e", "boat", "{hay}"},
     "2:" + L2,
     "",
     0,
     TWIN_LINES},
    {"soundex_cannot_chain",
     {"-S", "-e", "Robert", "-e", "Smith", "hay.txt"},
     "",
     "duzozi: Soundex patterns cannot join a search chain: give one -S pattern (it may hold "
     "several "
     "words)\n",
     2,
     LF_ONLY},

    // ---- errors
    {"bad_pattern",
     {"--library-regex", "a\\(b", "hay.txt", "hay-crlf.txt"},
     "",
     "duzozi: Regular Expression Error: Unmatched \\(\n",
     2,
     LF_ONLY},
    {"bad_pattern_missing_bracket",
     {"--library-regex", "-c", "[abc", "hay.txt"},
     "",
     "duzozi: Regular Expression Error: Missing ]\n",
     2,
     LF_ONLY},
    {"bad_pattern_closure",
     {"--library-regex", "*a", "hay.txt"},
     "",
     "duzozi: Regular Expression Error: Empty closure in beginning of pattern\n",
     2,
     LF_ONLY},
    {"empty_regex", {"--library-regex", "-c", "", "hay.txt"}, "10\n", "", 0, LF_ONLY},
    {"empty_approximate", {"-F", "-c", "", "hay.txt"}, "10\n", "", 0, LF_ONLY},
    {"empty_among_others",
     {"--library-regex", "-c", "-e", "fox", "-e", "", "hay.txt"},
     "10\n",
     "",
     0,
     LF_ONLY},
    {"empty_asks_nothing_of_all",
     {"--library-regex", "--all-match", "-c", "-e", "fox", "-e", "", "hay.txt"},
     "2\n",
     "",
     0,
     LF_ONLY},
    // Too long for a record's counters: the tool's own search holds it.
    {"approximate_longer_than_a_record",
     {"-1", std::string(256, 'a'), "hay.txt"},
     "",
     "",
     1,
     LF_ONLY},
    {"approximate_too_long",
     {"-1", std::string(512, 'a'), "hay.txt"},
     "",
     "duzozi: Approximative Find Error: pattern too long: '" + std::string(512, 'a') +
         "' (at most 511 bytes)\n",
     2,
     LF_ONLY},
    {"empty_soundex", {"-S", "-c", "", "hay.txt"}, "10\n", "", 0, LF_ONLY},
    {"soundex_without_letters",
     {"-S", "123", "hay.txt"},
     "",
     "duzozi: Soundex Error: no pattern\n",
     2,
     LF_ONLY},
    {"scanner_needs_the_library_language",
     {"--scanner", "fox", "hay.txt"},
     "",
     "duzozi: --scanner searches with the library's own engines: give --library-regex, -F, -S or "
     "--max-errors=N with it\n",
     2,
     LF_ONLY},
    {"line_end_needs_the_library_language",
     {"--line-end=cr", "fox", "hay.txt"},
     "",
     "duzozi: --line-end sets the line ends of the library's language: give it with "
     "--library-regex\n",
     2,
     LF_ONLY},
    {"no_pattern", {}, "", "duzozi: no PATTERN given\n" + NO_PATTERN_USAGE, 2, LF_ONLY},
    {"unknown_option",
     {"--frobnicate", "a"},
     "",
     "duzozi: unrecognized option '--frobnicate'\n" + NO_PATTERN_USAGE,
     2,
     LF_ONLY},
    {"missing_file_among_good_ones",
     {"fox", "hay.txt", "missing.txt", "hay-crlf.txt"},
     "hay.txt:" + L1 + "hay.txt:" + L10 + "hay-crlf.txt:" + withCarriageReturns(L1) +
         "hay-crlf.txt:" + withCarriageReturns(L10),
     "duzozi: missing.txt: No such file or directory\n",
     2,
     LF_ONLY},
    {"missing_file_quietly",
     {"-s", "fox", "missing.txt", "hay.txt"},
     "hay.txt:" + L1 + "hay.txt:" + L10,
     "",
     2,
     LF_ONLY},
    {"missing_file_with_a_selected_line",
     {"-q", "fox", "missing.txt", "hay.txt"},
     "",
     "duzozi: missing.txt: No such file or directory\n",
     0,
     LF_ONLY},
    {"missing_file_without_a_selected_line",
     {"-q", "zebra", "missing.txt", "hay.txt"},
     "",
     "duzozi: missing.txt: No such file or directory\n",
     2,
     LF_ONLY},
    {"directory", {"fox", "."}, "", "duzozi: .: Is a directory\n", 2, LF_ONLY},

    // ---- standard input
    {"standard_input", {"-n", "fox"}, "1:a fox\n3:fox\n", "", 0, LF_ONLY, "a fox\nno\nfox"},
    {"standard_input_by_name",
     {"fox", "-", "hay.txt"},
     "(standard input):fox\nhay.txt:" + L1 + "hay.txt:" + L10,
     "",
     0,
     LF_ONLY,
     "fox\n"},
    {"empty_input", {"-c", "fox"}, "0\n", "", 1, LF_ONLY, ""},

    // ---- long lines, bytes above 127, a binary-ish file
    {"long_line", {"-b", "-o", "needle", "long.txt"}, "5000:needle\n5013:needle\n", "", 0, LF_ONLY},
    {"line_longer_than_a_block",
     {"-n", "-b", "-o", "needle", "huge.txt"},
     "1:300000:needle\n2:300013:needle\n",
     "",
     0,
     LF_ONLY},
    {"line_longer_than_a_block_whole",
     {"--library-regex", "-c", "^y*needle$", "huge.txt"},
     "1\n",
     "",
     0,
     LF_ONLY},
    {"binary_bytes",
     {"--library-regex", "-n", "-b", "-o", "z{|}", "binary.bin"},
     "2:121:z{|}\n",
     "",
     0,
     LF_ONLY},
    {"binary_high_bytes", {"-c", "-F", "\x80\x81\x82", "binary.bin"}, "1\n", "", 0, LF_ONLY},
    {"binary_every_line", {"-c", ".", "binary.bin"}, "2\n", "", 0, LF_ONLY},
    {"ctrl_z_is_a_byte", {"-c", "fox", "ctrlz.txt"}, "3\n", "", 0, LF_ONLY},

    // ---- the library's file scanner
    {"scanner_prefixes",
     {"--library-regex", "--scanner", "-n", "-H", "--block-number", "fox", "hay.txt",
      "hay-crlf.txt"},
     "hay.txt:0:1:" + L1 + "hay.txt:0:10:" + L10 + "hay-crlf.txt:0:1:" + L1 +
         "hay-crlf.txt:0:10:" + L10,
     "",
     0,
     LF_ONLY},
    {"scanner_blocks",
     {"--library-regex", "--scanner", "--block-number", "-n", "^line [56]", "blocks.txt"},
     "0:5:line 5 " + std::string(92, '.') + "\n1:6:line 6 " + std::string(92, '.') + "\n",
     "",
     0,
     LF_ONLY},
    {"scanner_count",
     {"--library-regex", "--scanner", "-c", "fox", "hay.txt", "hay-crlf.txt"},
     "hay.txt:2\nhay-crlf.txt:2\n",
     "",
     0,
     LF_ONLY},
    {"scanner_count_invert",
     {"--library-regex", "--scanner", "-v", "-c", "fox", "hay.txt"},
     "8\n",
     "",
     0,
     LF_ONLY},
    {"scanner_line_feed_in_the_line",
     {"--library-regex", "--scanner", "-c", "end$", "hay.txt"},
     "0\n",
     "",
     1,
     LF_ONLY},
    {"scanner_line_end_lf",
     {"--library-regex", "--scanner", "--line-end=lf", "-n", "end$", "hay-crlf.txt"},
     "8:" + L8,
     "",
     0,
     LF_ONLY},
    {"scanner_approximate",
     {"--library-regex", "--scanner", "-1", "-n", "Smith", "hay.txt"},
     "2:" + L2,
     "",
     0,
     LF_ONLY},
    {"scanner_soundex",
     {"--library-regex", "--scanner", "-S", "-n", "Robert", "hay.txt"},
     "2:" + L2,
     "",
     0,
     LF_ONLY},
    {"scanner_pieces",
     {"--library-regex", "--scanner", "-n", "needle", "long.txt"},
     "5:" + std::string(908, 'x') + "needle\n6:short needle\n",
     "",
     0,
     LF_ONLY},
    {"scanner_ctrl_z_ends_the_file",
     {"--library-regex", "--scanner", "fox", "ctrlz.txt"},
     "fox one\nfox two\n",
     "",
     0,
     LF_ONLY},
    {"scanner_quiet", {"--library-regex", "--scanner", "-q", "fox", "hay.txt"}, "", "", 0, LF_ONLY},
    {"scanner_missing_file",
     {"--library-regex", "--scanner", "-c", "fox", "missing.txt", "hay.txt"},
     "hay.txt:2\n",
     "duzozi: missing.txt: No such file or directory\n",
     2,
     LF_ONLY},
    {"scanner_bad_pattern",
     {"--library-regex", "--scanner", "[abc", "hay.txt"},
     "",
     "duzozi: Regular Expression Error: Missing ]\n",
     2,
     LF_ONLY},
    {"scanner_standard_input",
     {"--library-regex", "--scanner", "fox"},
     "",
     "duzozi: --scanner reads named files only, not standard input\n",
     2,
     LF_ONLY,
     "fox\n"},

    // ---- information
    {"version", {"--version"}, "duzozi 6.01a\n", "", 0, LF_ONLY},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// report would show the raw bytes of the struct, pointers included, which differ from run to run.
void PrintTo(const CliCase &c, std::ostream *os) { *os << c.name; }

// Runs one row and compares output, errors and status. `hay` is the file that stands in for
// "{hay}", and `twin` says whether that file is the CR LF one. For regex_literal on the twin the
// arguments become fox hay-crlf.txt, and the expected L1 + L10 gets a carriage return before each
// of its two line feeds.
void checkCase(const CliCase &c, const std::string &hay, bool twin) {
    // A copy, since the row is shared and constant. Only an argument that is exactly "{hay}" is
    // replaced; braces inside a pattern such as {2,3} stay.
    std::vector<std::string> args = c.args;
    for (std::string &a : args)
        if (a == "{hay}") a = hay;
    ToolResult r = runTool(args, c.input);
    // Both conditions are needed: a TWIN_SAME row prints the same on either file, and on hay.txt
    // no row gets carriage returns.
    std::string out = twin && c.twin == TWIN_LINES ? withCarriageReturns(c.out) : c.out;
    std::string where = std::string(c.name) + ": " + quoted(args);
    // Both sides go through printable so that a stray carriage return or escape byte can be seen
    // in the report. EXPECT rather than ASSERT lets one run report a wrong output, message and
    // status together.
    EXPECT_EQ(printable(r.out, true), printable(out, true)) << where;
    EXPECT_EQ(printable(r.err, true), printable(c.err, true)) << where;
    EXPECT_EQ(r.status, c.status) << where;
}

// The rows that are worth a second run. LF_ONLY rows are left out because they name their files or
// use standard input, and would only repeat the first run.
std::vector<CliCase> twinCases() {
    std::vector<CliCase> twins;
    for (const CliCase &c : kCases)
        if (c.twin != LF_ONLY) twins.push_back(c);
    return twins;
}

// Gives names such as Lf/CliCaseTest.OnTheText/regex_literal in place of running numbers, so a
// filter on one case still works after rows are added above it.
std::string caseName(const ::testing::TestParamInfo<CliCase> &info) { return info.param.name; }

// WithParamInterface only adds GetParam. TestWithParam would bring in a second ::testing::Test
// base beside the one that CliTest already has.
class CliCaseTest : public CliTest, public ::testing::WithParamInterface<CliCase> {};
// Takes the whole table, LF_ONLY rows included. In a row without "{hay}" the file name passed here
// has no effect.
TEST_P(CliCaseTest, OnTheText) { checkCase(GetParam(), "hay.txt", false); }
INSTANTIATE_TEST_SUITE_P(Lf, CliCaseTest, ::testing::ValuesIn(kCases), caseName);

// A class of its own, because an instantiation applies to every TEST_P of its class: with one
// shared class both tests would run on both lists of rows.
class CliTwinTest : public CliTest, public ::testing::WithParamInterface<CliCase> {};
TEST_P(CliTwinTest, OnTheCrLfTwin) { checkCase(GetParam(), "hay-crlf.txt", true); }
INSTANTIATE_TEST_SUITE_P(CrLf, CliTwinTest, ::testing::ValuesIn(twinCases()), caseName);

// ---- cases that compare with more than a fixed text ----------------------------------

TEST_F(CliTest, LongLineIsPrintedWhole) {
    ToolResult r = runTool({"-n", "needle", "huge.txt"}, "");
    // 300007 is the 300000 y's, the 6 letters of needle and the line feed, so the first line must
    // come out complete although it spans read blocks.
    EXPECT_EQ(r.out, "1:" + HUGE_LINE.substr(0, 300007) + "2:short needle\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CliTest, HelpListsTheLanguages) {
    ToolResult r = runTool({"--help"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match only at the very start, so this checks that the help begins
    // with the usage line without searching the rest of it.
    EXPECT_EQ(r.out.rfind("Usage: duzozi [OPTION]... PATTERN [FILE]...\n", 0), 0u);
    // Checks for key phrases, not the full text, so the help can be reworded around them. The
    // phrase that is absent is named in the failure.
    for (const char *text :
         {"--max-errors=N", "--soundex", "--scanner", "neither POSIX basic nor extended",
          "Soundex patterns", "Replacement templates", "Exit status"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(CliTest, SampleTextOfTheReadme) {
    ToolResult r = runTool({"-n", "-S", "Robert", "sample.txt"}, "");
    EXPECT_EQ(r.out,
              "6:Monday. The trawler Grey Heron came in at dawn, skipper Robert Kell.\n"
              "8:Rupert Kel paid the mooring fee for the Heron in copper and apologies.\n"
              "16:Her master, one Roberta Lindqvist, asked for fresh water and a carpenter.\n"
              "20:Thursday. Mackerel again. Robertson's boat, the Little Wren, lost an oar.\n"
              "21:Young Robbie Robertson swam after the oar and brought it back, and a crab.\n"
              "26:Rupert Kel was seen buying rope; Robert Kell was seen buying more rope.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The README's first example: a pattern as grep reads it.
TEST_F(CliTest, FirstExampleOfTheReadme) {
    // \? makes the last l optional, so the pattern takes both "Robert Kell" and "Rupert Kel". Of
    // the six lines the Soundex search finds in this file, it leaves out the three with Roberta or
    // Robertson.
    ToolResult r = runTool({"-n", "R[ou][bp]ert Kell\\?", "sample.txt"}, "");
    EXPECT_EQ(r.out,
              "6:Monday. The trawler Grey Heron came in at dawn, skipper Robert Kell.\n"
              "8:Rupert Kel paid the mooring fee for the Heron in copper and apologies.\n"
              "26:Rupert Kel was seen buying rope; Robert Kell was seen buying more rope.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The tool's reading, line splitting, numbering and offsets over files of
// several 256 KiB blocks, against a plain split of the same bytes: read as
// text (-a), a line is selected when it contains "ab", NUL bytes included.
TEST_F(CliTest, RandomFilesAgainstAPlainSplit) {
    // Fixed seeds make a failure repeatable, and the seed is in the message. The distributions are
    // left to each standard library, so the same seed can give other bytes on another platform.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        std::string text;
        // The lower bound is above 262144, so every file needs more than one block. The last line
        // may carry the text past the chosen size.
        size_t size = std::uniform_int_distribution<size_t>(300000, 1200000)(random);
        while (text.size() < size) {
            // About one line in a hundred is 1000 to 300000 bytes long and can outgrow a whole
            // block; the others have 0 to 60 bytes, so empty lines occur too.
            size_t length = std::uniform_int_distribution<int>(0, 99)(random) == 0
                                ? std::uniform_int_distribution<size_t>(1000, 300000)(random)
                                : std::uniform_int_distribution<size_t>(0, 60)(random);
            for (size_t k = 0; k < length; ++k) {
                static const char bytes[] = "aaabbbcd \r\x80\xff";
                // sizeof counts the closing NUL of the literal, so the last usable index is sizeof
                // - 2: 13 - 2 = 11 for these 12 bytes. With a and b at 3 in 12 each, a given pair
                // of neighbours is "ab" about once in 16, which leaves both selected and
                // unselected lines.
                char c = bytes[std::uniform_int_distribution<size_t>(0, sizeof bytes - 2)(random)];
                // Roughly one byte in 5000 becomes NUL, enough to make the files look binary. That
                // is why both runs below pass -a.
                if (std::uniform_int_distribution<int>(0, 5000)(random) == 0) c = '\0';
                text += c;
            }
            text += '\n';
        }
        if (seed % 2) text.pop_back();  // half of the files end without a line feed
        writeFile(workDir + "/random.txt", text);

        std::string expected;
        size_t selected = 0, lines = 0;
        // The reference split. After a final line feed `at` equals the size and the loop ends, so
        // no empty extra line is counted.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            // The last line may have no line feed. `end` then becomes the size, and the step to
            // end + 1 goes past it and ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            ++lines;
            if (line.find("ab") != std::string::npos) {
                ++selected;
                // The line feed is added even when the last line of the file had none, as the tool
                // completes such a line on output. The order is number, offset, text, to fit -n
                // with -b.
                expected += std::to_string(lines) + ":" + std::to_string(at) + ":" + line + "\n";
            }
            at = end + 1;
        }
        std::string where =
            "seed " + std::to_string(seed) + ", " + std::to_string(text.size()) + " bytes";
        ToolResult r = runTool({"-a", "-n", "-b", "-F", "ab", "random.txt"}, "");
        // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both texts, which can be
        // very long, when they differ.
        EXPECT_TRUE(r.out == expected) << where;
        EXPECT_EQ(r.status, selected ? 0 : 1) << where;
        // The second run takes another path through the tool: standard input in place of a file,
        // the default dialect in place of -F, and a count of the lines not selected. It must come
        // to the total less the lines found above.
        r = runTool({"-a", "-c", "-v", "ab"}, text);
        EXPECT_EQ(r.out, std::to_string(lines - selected) + "\n") << where;
    }
}

// -v selects exactly the lines that the plain search does not, on every engine.
TEST_F(CliTest, InvertIsTheComplement) {
    const std::vector<std::vector<std::string>> engines = {
        {"the"}, {"-1", "the"}, {"-S", "Smith"}, {"-i", "S"}};
    for (const std::vector<std::string> &engine : engines) {
        // Both runs need -n, since the line numbers are what gets compared. The options of the
        // engine follow and the file name comes last.
        std::vector<std::string> plain = {"-n"}, inverted = {"-n", "-v"};
        plain.insert(plain.end(), engine.begin(), engine.end());
        inverted.insert(inverted.end(), engine.begin(), engine.end());
        plain.push_back("hay.txt");
        inverted.push_back("hay.txt");
        // The two outputs are simply joined; their order does not matter because the numbers are
        // sorted below.
        std::string selected = runTool(plain, "").out + runTool(inverted, "").out;
        std::vector<int> numbers;
        // Each output line starts with its number, and stoi stops at the colon: "10:last line"
        // gives 10, and the empty line, printed as "6:", gives 6.
        std::istringstream lines(selected);
        std::string line;
        while (std::getline(lines, line)) numbers.push_back(std::stoi(line));
        std::sort(numbers.begin(), numbers.end());
        // Each number must appear exactly once. A line selected by both runs would show as a
        // duplicate, and one selected by neither as a gap.
        std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_EQ(numbers, all) << quoted(engine);
    }
}

}  // namespace
