// The tool's standard dialects (-G, -E, -P) against GNU grep on a small
// fixture: the selected lines, the -o output, and the patterns grep refuses;
// in the C locale (bytes) and in a UTF-8 one (characters). Where grep is not
// on the machine, the comparison is skipped with a message; the cases with
// a fixed answer run everywhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using Result = ToolResult;

std::string workDir;

// Runs a program with LC_ALL=locale on standard input `input`.
Result run(const std::string &program, const std::vector<std::string> &args,
           const std::string &locale, const std::string &input = std::string()) {
    return runProgram(program, workDir, args, input,
                      {{"LC_ALL", locale}, {"GREP_COLORS", nullptr}});
}

// GNU grep, when it is on the path.
bool haveGrep() {
    static const bool have =
        run("grep", {"--version"}, "C").out.find("GNU grep") != std::string::npos;
    return have;
}

// A UTF-8 locale the machine has: C.UTF-8 on Debian.
const char UTF8_LOCALE[] = "C.UTF-8";

// Lines for the table: words, hyphens, dates, operators, classes, repeats,
// brackets and braces, doubled words, anchors in the middle, blanks.
const char FIXTURE[] =
    "well-known\n"
    "wellknown\n"
    "2024-01-02 and 20240102\n"
    "C++ and C\n"
    "a|b (a) {2} a? a+ a*\n"
    "HELLO hello Hello\n"
    "the cat sat on the the mat\n"
    "x y xy yx\n"
    "aaa aa a\n"
    "tab\there  and spaces\n"
    "under_score word.word\n"
    "[bracket] ]close [open\n"
    "back\\slash\n"
    "^caret $dollar a^b a$b\n"
    "UPPER lower MiXeD 123 0x1F\n"
    "\n"
    "end of the story, the end\n"
    "ping pong singing ringing\n"
    "foo-bar foobar -foo\n";

// UTF-8 text: accents, CJK, case pairs beyond ASCII, a malformed byte.
const char FIXTURE_UTF8[] =
    "a\xc3\xa9"
    "b caf\xc3\xa9 na\xc3\xafve\n"
    "\xc3\x89"
    "COLE \xc3\xa9"
    "cole\n"
    "\xc3\x9c"
    "BER \xc3\xbc"
    "ber\n"
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text\n"
    "bad \xff byte a\xff"
    "b\n"
    "plain ascii\n"
    "stra\xc3\x9f"
    "e\n";

struct DialectCase {
    std::vector<std::string> args;  // options and pattern; the file is added
    bool utf8 = false;
};

const DialectCase CASES[] = {
    // the everyday patterns the library's language read otherwise
    {{"well-known"}},
    {{"2024-01-02"}},
    {{"C++"}},
    {{"-o", "a+"}},
    {{"-E", "-o", "C\\+\\+"}},
    {{"-c", ""}},
    {{"-e", "zebra", "-e", ""}},
    // basic syntax: GNU's operators and literal specials
    {{"-o", "x\\|y"}},
    {{"-o", "a\\{2\\}"}},
    {{"-o", "a\\{1,2\\}"}},
    {{"-o", "a\\{2,\\}"}},
    {{"-o", "a\\{,2\\}"}},
    {{"-o", "a\\+"}},
    {{"-o", "a\\?b"}},
    {{"-o", "(a)"}},
    {{"-o", "{2}"}},
    {{"-o", "a|b"}},
    {{"-o", "*a"}},
    {{"-o", "\\(a\\)\\{2\\}"}},
    {{"-o", "a**"}},
    // extended syntax
    {{"-E", "-o", "x|y"}},
    {{"-E", "-o", "a{2}"}},
    {{"-E", "-o", "(ab|a)+"}},
    {{"-E", "-o", "a{1"}},
    {{"-E", "-o", "\\(a\\)"}},
    {{"-E", "-o", "a||b"}},
    {{"-E", "-o", "[a-z]+ing\\>"}},
    {{"-E", "-o", "(x|xy)(y|)"}},
    {{"-E", "-o", "a{,2}"}},
    {{"-c", "a\\{1001\\}"}},
    {{"-E", "-o", "a{1,1500}"}},
    // bracket expressions and classes
    {{"-o", "[[:alpha:]]\\+"}},
    {{"-o", "[[:digit:]]\\+"}},
    {{"-o", "[[:upper:]][[:lower:]]*"}},
    {{"-o", "[[:space:]]"}},
    {{"-c", "[[:blank:]]"}},
    {{"-o", "[[:punct:]]"}},
    {{"-o", "[[:xdigit:]]\\+"}},
    {{"-o", "[]a]\\+"}},
    {{"-o", "[^a-z ]\\+"}},
    {{"-o", "[a-]\\+"}},
    {{"-o", "[\\]"}},
    {{"-o", "[[.-.]a]"}},
    {{"-o", "[[=e=]]nd"}},
    {{"-o", "[^]]close"}},
    // escapes
    {{"-o", "\\w\\+"}},
    {{"-o", "\\W\\+"}},
    {{"-o", "\\s"}},
    {{"-o", "\\S\\+"}},
    {{"-o", "\\bthe\\b"}},
    {{"-o", "\\<the\\>"}},
    {{"-o", "\\Bo\\B"}},
    {{"-o", "\\."}},
    {{"-o", "\\*"}},
    {{"-o", "\\["}},
    {{"-o", "back\\\\slash"}},
    {{"-o", "\\<-foo"}},
    {{"-o", "ing\\>"}},
    {{"-o", "\\`the"}},
    {{"-o", "end\\'"}},
    // anchors
    {{"^the"}},
    {{"end$"}},
    {{"-o", "a^b"}},
    {{"-o", "a$b"}},
    {{"-E", "-c", "a^b"}},
    {{"-c", "^$"}},
    {{"-o", "\\(^x\\)"}},
    {{"-o", "^*"}},
    {{"-c", "x$\\|^w"}},
    // back-references
    {{"-o", "\\<\\([a-z]*\\) \\1\\>"}},
    {{"-E", "-o", "(a)\\1"}},
    {{"-o", "\\(.\\)\\1"}},
    {{"-E", "-c", "(the) \\1"}},
    // case
    {{"-i", "-o", "[h]ello"}},
    {{"-i", "-o", "HELLO"}},
    {{"-i", "-o", "[^a-z ]\\+"}},
    {{"-i", "-c", "[[:upper:]]"}},
    {{"-i", "-o", "\\(h\\)ello \\1"}},
    // a negated class under -i on PCRE2 (a word edge after it), which must not fold back in
    {{"-i", "-o", "[^l ]\\>"}},
    {{"-i", "-o", "\\([^e ]\\)l\\1"}},
    // several patterns, whole words and lines
    {{"-o", "-e", "the", "-e", "he"}},
    {{"-c", "-e", "cat", "-e", "^x"}},
    {{"-o", "-e", "\\(a\\)\\1", "-e", "xy"}},
    {{"-n", "-e", "\\(t.\\)e \\1", "-e", "C++"}},
    {{"-o", "-i", "-e", "HELLO", "-e", "\\<[a-z]*o\\>"}},
    {{"-w", "-o", "the"}},
    {{"-w", "-o", "a*"}},
    {{"-w", "-e", "-foo", "-e", "bar"}},
    {{"-w", "-c", ""}},
    {{"-x", "-c", ""}},
    {{"-x", "wellknown"}},
    {{"-x", "-E", "well|wellknown"}},
    {{"-w", "-o", "ing"}},
    {{"-v", "-c", "a"}},
    // Perl
    {{"-P", "-o", "\\d+"}},
    {{"-P", "-o", "a(?=b)"}},
    {{"-P", "-o", "(?i)hello"}},
    {{"-P", "-w", "-o", "the"}},
    {{"-P", "-c", ""}},
    // patterns grep refuses
    {{"a\\"}},
    {{"[abc"}},
    {{"[z-a]"}},
    {{"\\(a"}},
    {{"a\\)"}},
    {{"-E", "(a"}},
    {{"\\1"}},
    {{"a\\{2,1\\}"}},
    {{"a\\{1"}},
    {{"[[:foo:]]"}},
    {{"[:alpha:]"}},
    {{"-E", "a{2,1}"}},
    {{"-P", "a)"}},
    // characters of UTF-8 text
    {{"-o", "a."}, true},
    {{"-o", "caf."}, true},
    {{"-o", "..."}, true},
    {{"-i", "-o",
      "\xc3\xa9"
      "cole"},
     true},
    {{"-i", "-o",
      "\xc3\xbc"
      "ber"},
     true},
    {{"-i", "-c",
      "\xc3\x9c"
      "BER"},
     true},
    {{"-o", "[[:alpha:]]\\+"}, true},
    {{"-o", "[\xc3\xa9\xc3\xaf]"}, true},
    {{"-o", "\\w\\+"}, true},
    {{"-o", "\\<\\w\\w\\w"}, true},
    {{"-o", "[^ ]\\+"}, true},
    {{"-c", "b.b"}, true},
    {{"-o", "a.b"}, true},
    {{"-o", "\xe6\x97\xa5."}, true},
    {{"-i", "-o",
      "STRA\xc3\x9f"
      "E"},
     true},
    {{"-o", "-i", "[\xc3\xa9]"}, true},
    {{"-w", "-o", "cole"}, true},
    {{"-c", "."}, true},
    {{"-E", "-o", "(.)\\1"}, true},
    // case beyond ASCII and classes with non-ASCII members, in each dialect and -F
    {{"-F", "-i", "-o",
      "\xc3\xa9"
      "cole"},
     true},
    {{"-E", "-i", "-o",
      "\xc3\x9c"
      "ber"},
     true},
    {{"-P", "-i", "-o",
      "\xc3\x89"
      "COLE"},
     true},
    {{"-i", "-o", "[\xc3\x89]cole"}, true},
    {{"-E", "-i", "-o", "[\xc3\xbc\xc3\xa9]+"}, true},
    {{"-o", "[^[:alpha:] ]\\+"}, true},
    {{"-F", "-o", "\xc3\xa9"}, true},
    {{"-P", "-o", "[^a-z ]+"}, true},
    {{"-w", "-i", "-o",
      "\xc3\xa9"
      "cole"},
     true},
    {{"-x", "-i",
      "\xc3\x9c"
      "BER \xc3\x9c"
      "BER"},
     true},
    // the doubled word, decided in one pass, in bytes and in characters
    {{"-c", "\\<\\([a-z][a-z]*\\) \\1\\>"}},
    {{"-n", "\\([a-z]\\+\\) \\1"}},
    {{"-c", "\\(.*\\)[ ,]\\1"}},
    {{"-n", "\\<\\([a-z]*\\) \\1\\>"}, true},
    {{"-i", "-n", "\\<\\([a-z]*\\) \\1\\>"}},
    {{"-i", "-c", "\\([[:upper:]]\\+\\) \\1"}, true},
    {{"-n", "\\(.\\)\\{0,1\\}[ ]\\1"}, true},
    // a pattern with line feeds is one pattern a line, from -e or the operand
    {{"-o", "-e", "the\nxy"}},
    {{"-c", "zebra\n"}},
    {{"-E", "-o", "x|y\nC\\+"}},
    {{"-x", "-c", "-e", "wellknown\n"}},
    {{"-F", "-o", "C++\nxy"}},
    {{"-c", "-w", "-e", "the\n"}},
    // -o with -F: the leftmost, longest match, then the next after it
    {{"-F", "-o", "-e", "a", "-e", "aa"}},
    {{"-F", "-o", "the the"}},
    {{"-F", "-o", "-e", "he", "-e", "the"}},
    {{"-F", "-i", "-o", "hello"}},
    {{"-F", "-w", "-o", "the"}},
    {{"-F", "-x", "-c", "wellknown"}},
};

class DialectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/duzozi_dialect_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir = pattern;
        writeFile(workDir + "/text", FIXTURE);
        writeFile(workDir + "/utf8", FIXTURE_UTF8);
    }
    static void TearDownTestSuite() {
        std::string command = "rm -rf '" + workDir + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
};

std::string shown(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args) text += " '" + a + "'";
    return text;
}

// The message after the program's name: "grep: X" and "duzozi: X" agree.
std::string messageOf(const std::string &err, const std::string &program) {
    std::string out;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("warning:") != std::string::npos)
            continue;  // grep's notes on odd but valid patterns
        if (line.rfind(program + ": ", 0) == 0) line = line.substr(program.size() + 2);
        out += line + "\n";
    }
    return out;
}

TEST_F(DialectTest, AsGnuGrepReadsThem) {
    if (!haveGrep())
        GTEST_SKIP() << "GNU grep is not on the path: the dialect table is not compared";
    for (const DialectCase &c : CASES) {
        std::vector<std::string> args = c.args;
        args.push_back(c.utf8 ? "utf8" : "text");
        const std::string locale = c.utf8 ? UTF8_LOCALE : "C";
        const Result want = run("grep", args, locale), got = run(DZ_DUZOZI, args, locale);
        const std::string where = shown(args) + (c.utf8 ? " (UTF-8)" : " (C)");
        EXPECT_EQ(got.status, want.status) << where << "\n" << got.err;
        if (want.status == 2) {
            // grep's wording for the standard dialects; PCRE2's own for -P.
            if (c.args[0] != "-P") {
                EXPECT_EQ(messageOf(got.err, "duzozi"), messageOf(want.err, "grep")) << where;
            }
            EXPECT_EQ(got.out, "") << where;
            continue;
        }
        EXPECT_EQ(got.out, want.out) << where;
        EXPECT_EQ(got.err, "") << where;
    }
}

// The answers that hold whether grep is there or not.
TEST_F(DialectTest, FixedAnswers) {
    struct Fixed {
        std::vector<std::string> args;
        std::string input, out, err;
        int status;
        bool utf8 = false;
    };
    const Fixed FIXED[] = {
        {{"well-known"}, "well-known\nwellknown\n", "well-known\n", "", 0},
        {{"2024-01-02"}, "2024-01-02\n20240102\n", "2024-01-02\n", "", 0},
        {{"C++"}, "C++\nC\n", "C++\n", "", 0},
        {{"-c", ""}, "a\nb\n", "2\n", "", 0},
        {{"-i", "[h]ello"}, "HELLO\n", "HELLO\n", "", 0},
        {{"-o", "-F", "aa"}, "aaaa\n", "aa\naa\n", "", 0},
        {{"-o", "[0-9a-f]\\{8\\}"}, "id 0123abcd-x\n", "0123abcd\n", "", 0},
        {{"--replace=<\\1>", "\\(b\\+\\)"}, "abbbc\n", "a<bbb>c\n", "", 0},
        {{"-E", "--replace=[&]", "-o", "o+"}, "foo\n", "[oo]\n", "", 0},
        {{"-E", "--replace=\\2\\1", "(a)(b)?"}, "xay\n", "xay\n", "", 0},
        {{"-E", "--replace=<\\2\\1>", "(a)(b)"}, "xaby\n", "x<ba>y\n", "", 0},
        {{"--replace=<\\1>", "-e", "z\\(q\\)", "-e", "\\(b\\)\\1"},
         "abbc zq\n",
         "a<b>c zq\n",
         "",
         0},
        {{"--all-match", "-c", "-e", "cat", "-e", "m.t"},
         "the cat sat\ncat on a mat\nmat\n",
         "1\n",
         "",
         0},
        {{"--all-match", "-c", "-e", "cat", "-e", ""}, "cat\ndog\n", "1\n", "", 0},
        {{"-c", "-e", "cat", "-e", ""}, "cat\ndog\n", "2\n", "", 0},
        // -o: the leftmost match, the longest there, then on after its end, in every engine
        {{"-o", "-P", "aa"}, "aaaa\n", "aa\naa\n", "", 0},
        {{"-o", "--library-regex", "aa"}, "aaaa\n", "aa\naa\n", "", 0},
        {{"-o", "-1", "aa"}, "aaaa\n", "aa\naa\n", "", 0},
        {{"-o", "--edits", "-1", "aa"}, "aaaa\n", "aa\naa\n", "", 0},
        {{"-o", "-F", "-e", "aa", "-e", "aaa"}, "aaaa\n", "aaa\n", "", 0},
        {{"-o", "-1", "-e", "aa", "-e", "aaa"}, "aaaa\n", "aaa\n", "", 0},
        {{"-o", "-P", "-e", "aa", "-e", "aaa"}, "aaaa\n", "aaa\n", "", 0},
        // \1 to \9 from the groups in every dialect
        {{"--replace=<\\9\\1>", "\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)"},
         "abcdefghij\n",
         "<ia>j\n",
         "",
         0},
        {{"-E", "--replace=<\\9\\1>", "(a)(b)(c)(d)(e)(f)(g)(h)(i)"},
         "abcdefghij\n",
         "<ia>j\n",
         "",
         0},
        {{"-P", "--replace=<\\9\\1>", "(a)(b)(c)(d)(e)(f)(g)(h)(i)"},
         "abcdefghij\n",
         "<ia>j\n",
         "",
         0},
        {{"-P", "--replace=<\\2\\1>", "(?:x)?(b)(c)"}, "abcd\n", "a<cb>d\n", "", 0},
        {{"--library-regex", "--replace=<\\9\\1>",
          "\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)"},
         "abcdefghij\n",
         "<ia>j\n",
         "",
         0},
        {{"--replace=<\\1>", "\\<\\([a-z]*\\) \\1\\>"},
         "so the the end\n",
         "so <the> end\n",
         "",
         0},
        // A range of non-ASCII characters, by their code points (grep refuses it in C.UTF-8).
        {{"-o", "[\xc3\xa0-\xc3\xbf]\\+"},
         "caf\xc3\xa9 \xc3\x89 x\xc3\xbf\n",
         "\xc3\xa9\n\xc3\xbf\n",
         "",
         0,
         true},
        // In a binary file a NUL ends a line; with -a it is a byte like any
        // other, also where the lines are looked over many at a time (no
        // literal for the filter here).
        {{"-c", "[[:upper:]]$"}, std::string("a\nbbB\0cc\nd\n", 11), "1\n", "", 0},
        {{"-a", "-n", "-o", "[[:upper:]]\\+$"},
         std::string("a\nbbBC\0D\nd\nE\n", 13),
         "2:D\n4:E\n",
         "",
         0},
        {{"a\\"}, "a\n", "", "duzozi: Trailing backslash\n", 2},
        {{"[abc"}, "a\n", "", "duzozi: Unmatched [, [^, [:, [., or [=\n", 2},
        {{"[z-a]"}, "a\n", "", "duzozi: Invalid range end\n", 2},
        // Several -P patterns, where grep takes one: a line feed parts them as -e does.
        {{"-P", "-o", "\\d\nC"}, "C1\n", "C\n1\n", "", 0},
        {{"-P", "-c", "-e", "x", "-e", "\\d+$"}, "a1\nx\nb\n", "2\n", "", 0},
        // Perl's \w knows the letters of UTF-8 text (PCRE2's Unicode properties).
        {{"-P", "-o", "\\w+"}, "caf\xc3\xa9 x\n", "caf\xc3\xa9\nx\n", "", 0, true},
    };
    for (const Fixed &f : FIXED) {
        const Result r = run(DZ_DUZOZI, f.args, f.utf8 ? UTF8_LOCALE : "C", f.input);
        EXPECT_EQ(r.out, f.out) << shown(f.args);
        EXPECT_EQ(r.err, f.err) << shown(f.args);
        EXPECT_EQ(r.status, f.status) << shown(f.args);
    }
}

// The empty pattern, alone or among others, with -x, -w and -v, selects in
// every engine the lines grep selects with it (the other pattern, abc,
// matches the same lines in each engine on this fixture).
TEST_F(DialectTest, TheEmptyPatternInEveryEngine) {
    if (!haveGrep())
        GTEST_SKIP() << "GNU grep is not on the path: the empty pattern is not compared";
    const std::string input = "Smith here\n\nabc abc\nx\n - \nqqqqqq\nabc\n";
    const std::vector<std::vector<std::string>> engines = {
        {},          {"-E"}, {"-P"}, {"-F"}, {"-1"}, {"--edits", "-1"}, {"-S"}, {"--library-regex"},
        {"-i", "-F"}};
    const std::vector<std::vector<std::string>> uses = {{"-e", ""},
                                                        {"-e", "", "-e", "abc"},
                                                        {"-x", "-e", ""},
                                                        {"-w", "-e", ""},
                                                        {"-x", "-e", "", "-e", "abc"},
                                                        {"-w", "-e", "", "-e", "abc"},
                                                        {"-v", "-x", "-e", ""},
                                                        {"-n", "-o", "-e", "", "-e", "abc"},
                                                        {"-c", "abc\n"},
                                                        {"-x", "-c", "abc\n"}};
    for (const std::vector<std::string> &use : uses) {
        std::vector<std::string> args = use;
        const Result want = run("grep", args, "C", input);
        for (const std::vector<std::string> &engine : engines) {
            std::vector<std::string> own = engine;
            own.insert(own.end(), use.begin(), use.end());
            const Result got = run(DZ_DUZOZI, own, "C", input);
            EXPECT_EQ(got.out, want.out) << shown(own);
            EXPECT_EQ(got.err, "") << shown(own);
            EXPECT_EQ(got.status, want.status) << shown(own);
        }
    }
}

// Soundex with -w: the words a match covers code exactly as the pattern's;
// with -x they are the whole line.
TEST_F(DialectTest, SoundexWholeWordsAndLines) {
    const std::string input =
        "Smith here\nSmithson there\nMr Smyth\nSmith\nsmith jones\n"
        "the Smith-Jones case\nSmiths\nSmith,\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-c", "smith"}, "8\n"},
        {{"-w", "-n", "-o", "smith"}, "1:Smith\n3:Smyth\n4:Smith\n5:smith\n6:Smith\n8:Smith\n"},
        {{"-x", "smith"}, "Smith\n"},
        {{"-x", "smith jones"}, "smith jones\n"},
        {{"-w", "-o", "smith jones"}, "smith jones\nSmith-Jones\n"},
        {{"-w", "-c", "-v", "smith"}, "2\n"},
        {{"-w", "--replace=<&>", "-n", "smyth"},
         "1:<Smith> here\n2:Smithson there\n3:Mr <Smyth>\n4:<Smith>\n"
         "5:<smith> jones\n6:the <Smith>-Jones case\n7:Smiths\n8:<Smith>,\n"},
        {{"-w", "-c", "-e", "", "-e", "smithson"},
         "3\n"},  // "Smith," by the empty pattern; Smithson, Smiths (S532)
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-S"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(DZ_DUZOZI, args, "C", input);
        EXPECT_EQ(r.out, c.out) << shown(args);
        EXPECT_EQ(r.err, "") << shown(args);
    }
}

// 32 classes in a row, as in a UUID without its hyphens: compiles and matches.
TEST_F(DialectTest, ALongRunOfClasses) {
    std::string pattern;
    for (int i = 0; i < 32; ++i) pattern += "[0-9a-f]";
    const Result r =
        run(DZ_DUZOZI, {"-c", pattern}, "C", "0123456789abcdef0123456789abcdef\nshort 0123\n");
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.status, 0);
}

// In UTF-8 text, -o never prints part of a character, malformed bytes and
// all: every printed match is valid UTF-8 where the line was.
TEST_F(DialectTest, NoHalfCharacters) {
    const std::vector<std::vector<std::string>> uses = {{"."},
                                                        {".."},
                                                        {"a."},
                                                        {"[^a]"},
                                                        {"\\W"},
                                                        {".b"},
                                                        {"-i", "[^A]"},
                                                        {"-E", ".{2}"},
                                                        {"-P", "."},
                                                        {"-P", "\\W+"},
                                                        {"-i", "-P", "[^b]"},
                                                        {"-1", "ab"},
                                                        {"--edits", "-1", "bad"},
                                                        {"-i", "-F", "b"}};
    for (const std::vector<std::string> &use : uses) {
        std::vector<std::string> args = {"-o"};
        args.insert(args.end(), use.begin(), use.end());
        args.push_back("utf8");
        const std::string pattern = shown(args);
        const Result r = run(DZ_DUZOZI, args, UTF8_LOCALE);
        EXPECT_NE(r.status, 2) << pattern << ": " << r.err;
        for (size_t i = 0; i < r.out.size();) {
            const unsigned char c = static_cast<unsigned char>(r.out[i]);
            // A byte that begins no character (the fixture's \xff) is one of
            // its own to the approximate engines, which may print it whole.
            const size_t n = c < 0x80 || c >= 0xf5 ? 1
                             : c >= 0xf0           ? 4
                             : c >= 0xe0           ? 3
                             : c >= 0xc2           ? 2
                                                   : 0;
            ASSERT_NE(n, 0u) << pattern << ": byte " << static_cast<int>(c) << " at " << i;
            for (size_t k = 1; k < n; ++k)
                ASSERT_EQ(static_cast<unsigned char>(r.out[i + k]) & 0xc0, 0x80)
                    << pattern << " at " << i;
            i += n;
        }
    }
}

// A pattern that makes the backtracking engine run away on a line ends with
// a message for that line, the other lines still searched, and status 2.
TEST_F(DialectTest, RunawayBacktrackingEndsWithAMessage) {
    const std::string line = std::string(40, 'a') + "c\n";
    const std::string input = "aab\n" + line + "ab\n";
    // (Without the match limit the search of line 2 tries some 1.6^40
    // ways and would not end: the message is the limit's.)
    const Result r = run(DZ_DUZOZI, {"-E", "-n", "(a|aa)+\\1$"}, "C", input);
    EXPECT_EQ(r.err, "duzozi: (standard input):2: pattern too complex\n");
    EXPECT_EQ(r.status, 2);
    const Result p = run(DZ_DUZOZI, {"-P", "-c", "(a|aa)+$"}, "C", std::string(40, 'a') + "c\n");
    EXPECT_EQ(p.err, "duzozi: (standard input):1: pattern too complex\n");
    EXPECT_EQ(p.out, "0\n");
    EXPECT_EQ(p.status, 2);
}

}  // namespace
