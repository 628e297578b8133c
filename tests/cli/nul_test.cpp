// The built tool on lines that hold NUL bytes and lines that are not UTF-8:
// with -a, the matches that -o, --color, -b, --replace and --json show for
// every engine, past a NUL and across one, against GNU grep where it has the
// same behaviour and against our own expectations elsewhere, with a seeded
// model of literal and k-mismatch matches; without -a, the binary-file
// message with context, and in a UTF-8 locale the lines left out for not
// being UTF-8. The peer's parts are skipped, with a message, where GNU grep
// is not installed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using Env = std::vector<EnvironmentSetting>;

const Env C_LOCALE = {{"LC_ALL", "C"}};
const Env UTF8_LOCALE = {{"LC_ALL", "C.UTF-8"}};

std::string bytes(const char *text, size_t length) { return std::string(text, length); }
#define BYTES(literal) bytes(literal, sizeof(literal) - 1)

// `program` with `args` on standard input `input`, grep's colour variables
// unset, then `env` applied; a message of grep's named as the tool's.
ToolResult runOn(const std::string &program, const std::vector<std::string> &args,
                 const std::string &input, const Env &env) {
    static const std::string dir = makeScratchDir("duzozi-nul");
    Env environment = {{"GREP_COLORS", nullptr}, {"GREP_COLOR", nullptr}};
    environment.insert(environment.end(), env.begin(), env.end());
    ToolResult r = runProgram(program, dir, args, input, environment);
    for (size_t at = 0; (at = r.err.find("grep: ", at)) != std::string::npos; at += 8)
        r.err.replace(at, 6, "duzozi: ");
    return r;
}

ToolResult tool(const std::vector<std::string> &args, const std::string &input,
                const Env &env = C_LOCALE) {
    return runOn(DZ_DUZOZI, args, input, env);
}

bool grepPresent() {
    static const bool present = [] {
        ToolResult v = runOn("grep", {"--version"}, "", C_LOCALE);
        return v.status == 0 && v.out.find("GNU grep") != std::string::npos;
    }();
    return present;
}

std::string shown(const std::vector<std::string> &args, const std::string &input, const Env &env) {
    return argumentsShown(args) + " on " + printable(input) + " in " + env[0].value;
}

// ---- -a: the matches past and across a NUL --------------------------------------------

// NULs before, inside and after the matches of the regular expressions, in
// each engine that reads them (RE2, PCRE2 and the library's), against grep
// -a: `.` and a negated class take a NUL, a literal never does.
TEST(TextNulTest, RegexMatchesAsGrepShowsThem) {
    if (!grepPresent()) GTEST_SKIP() << "GNU grep is not installed: nothing to compare with";
    const std::vector<std::string> inputs = {
        BYTES("ab\0cd hello\n"),
        BYTES("xa\0by hel\0o hello\0\n"),
        BYTES("\0hello\0 hellos\nplain\n\0\na\0b\0a\0b\n"),
    };
    const std::vector<std::vector<std::string>> patterns = {
        {"hello"}, {"a.b"}, {"l.o"}, {"a[^x]b"}, {"-w", "hello"}, {"-e", "zz", "-e", "d h"},
    };
    const std::vector<std::vector<std::string>> outputs = {
        {"-o"}, {"-o", "-b"}, {"--color=always"}, {"-n", "--color=always", "-o"}};
    for (const Env &env : {C_LOCALE, UTF8_LOCALE})
        for (const std::string &input : inputs)
            for (const auto &pattern : patterns)
                for (const auto &output : outputs) {
                    std::vector<std::string> args = {"-a"};
                    args.insert(args.end(), output.begin(), output.end());
                    args.insert(args.end(), pattern.begin(), pattern.end());
                    const ToolResult expected = runOn("grep", args, input, env);
                    for (const char *engine : {"-G", "-P", "--library-regex"}) {
                        std::vector<std::string> ours = args;
                        ours.insert(ours.begin(), engine);
                        const ToolResult r = tool(ours, input, env);
                        EXPECT_EQ(printable(r.out), printable(expected.out))
                            << shown(ours, input, env);
                        EXPECT_EQ(r.status, expected.status) << shown(ours, input, env);
                    }
                }
}

// The engines grep lacks, and --replace and --json, against what they are
// meant to show: a k-mismatch window may hold a NUL (a byte unlike every
// pattern character), a literal never, a Soundex match is whole words, and
// the NULs a replacement quotes are NULs again. Each case runs in the C
// locale (the library's records) and in a UTF-8 locale (the tool's own
// approximate search), which show the same bytes on ASCII text.
TEST(TextNulTest, EveryEngineShowsMatchesPastNuls) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    };
    const std::string line = BYTES("ab\0cd hello\n");
    const std::string inside = BYTES("x\0hel\0o y\n");
    const std::vector<Case> cases = {
        {{"-o", "-F", "hello"}, line, "hello\n"},
        {{"-o", "-b", "-F", "hello"}, line, "6:hello\n"},
        {{"-o", "-F", "hel"}, inside, "hel\n"},
        {{"-o", "-1", "hello"}, line, "hello\n"},
        {{"-o", "-b", "-1", "hello"}, inside, BYTES("2:hel\0o\n")},
        {{"-o", "-w", "-1", "hello"}, inside, BYTES("hel\0o\n")},
        {{"-o", "--edits", "-1", "hello"}, line, "hello\n"},
        {{"-o", "--edits", "-1", "hello"}, inside, BYTES("hel\0o\n")},
        {{"-o", "-S", "helo"}, line, "hello\n"},
        {{"-o", "-b", "-S", "smith"}, BYTES("\0Smith\0Smyth\0\n"), "1:Smith\n7:Smyth\n"},
        {{"--color=always", "-1", "hello"},
         inside,
         BYTES("x\0\33[01;31m\33[Khel\0o\33[m\33[K y\n")},
        {{"--color=always", "-F", "cd"}, line, BYTES("ab\0\33[01;31m\33[Kcd\33[m\33[K hello\n")},
        {{"--color=always", "-S", "helo"}, line, BYTES("ab\0cd \33[01;31m\33[Khello\33[m\33[K\n")},
        {{"--replace=<&>", "-F", "hello"}, line, BYTES("ab\0cd <hello>\n")},
        {{"--replace=<&>", "-1", "hello"}, inside, BYTES("x\0<hel\0o> y\n")},
        {{"--replace=<&>", "--edits", "-1", "hello"}, inside, BYTES("x\0<hel\0o> y\n")},
        {{"--replace=<&>", "-S", "helo"}, inside, BYTES("x\0<hel>\0o y\n")},
        {{"-o", "--replace=[&]", "--library-regex", "a.b"}, BYTES("ya\0b\n"), BYTES("[a\0b]\n")},
        // The byte that stands for the NUL is one neither the line nor the
        // template holds, so that the template's own bytes stay as they are.
        {{"--replace=\x01\\t&", "--library-regex", "a.b"},
         BYTES("\x01\x02 a\0b\n"),
         BYTES("\x01\x02 \x01\ta\0b\n")},
        {{"--replace=(\\1)", "--library-regex", "\\(.\\)b"}, BYTES("a\0b\n"), BYTES("a(\0)\n")},
        {{"--replace=<&>", "-w", "--library-regex", "hello"},
         BYTES("\0hello\0\n"),
         BYTES("\0<hello>\0\n")},
        {{"-o", "-b", "-w", "-S", "smith"}, BYTES("\0Smithson\0Smith\0\n"), "10:Smith\n"},
        {{"--replace=<&>", "-w", "-S", "smith"},
         BYTES("\0Smithson\0Smith\0\n"),
         BYTES("\0Smithson\0<Smith>\0\n")},
        {{"--replace=<&>", "hello"}, line, BYTES("ab\0cd <hello>\n")},
        {{"--replace=<&>", "-P", "b.c"}, line, BYTES("a<b\0c>d hello\n")},
        {{"-x", "-c", ""}, BYTES("\0\n\n"), "1\n"},
        {{"-x", "-c", "--library-regex", ""}, BYTES("\0\n\n"), "1\n"},
        {{"-w", "-c", "--library-regex", ""}, BYTES("a\0\nab\na\0b\n"), "1\n"},
        {{"-x", "-c", "-F", "-e", "", "-e", "zz"}, BYTES("\0\n\n"), "1\n"},
    };
    for (const Env &env : {C_LOCALE, UTF8_LOCALE})
        for (const Case &c : cases) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin(), "-a");
            const ToolResult r = tool(args, c.input, env);
            EXPECT_EQ(printable(r.out), printable(c.out)) << shown(args, c.input, env);
            EXPECT_EQ(r.err, "") << shown(args, c.input, env);
            EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << shown(args, c.input, env);
        }
}

// --json's submatches, their offsets and their text (a NUL in JSON's
// escape) for each engine.
TEST(TextNulTest, JsonSubmatchesPastNuls) {
    const std::string input = BYTES("xa\0b hello\n");
    const std::string hello =
        "\"submatches\":[{\"match\":{\"text\":\"hello\"},\"start\":5,\"end\":10}]";
    const std::string across =
        "\"submatches\":[{\"match\":{\"text\":\"a\\u0000b\"},\"start\":1,\"end\":4}]";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-F", "hello"}, hello},
        {{"-1", "hello"}, hello},
        {{"--edits", "-1", "hello"}, hello},
        {{"-S", "helo"}, hello},
        {{"--library-regex", "hello"}, hello},
        {{"--library-regex", "a.b"}, across},
        {{"a.b"}, across},
    };
    for (const Env &env : {C_LOCALE, UTF8_LOCALE})
        for (const auto &c : cases) {
            std::vector<std::string> args = c.first;
            args.insert(args.begin(), {"-a", "--json"});
            const ToolResult r = tool(args, input, env);
            EXPECT_NE(r.out.find(c.second), std::string::npos) << shown(args, input, env) << "\n"
                                                               << r.out;
        }
}

// The leftmost matches that do not overlap, the slow way: a window of the
// pattern's length with at most k unequal bytes (a NUL equals none).
std::string modelMatches(const std::string &text, const std::string &pattern, int k) {
    std::string out;
    size_t lineStart = 0, offset = 0;
    while (lineStart < text.size()) {
        const size_t end = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, end - lineStart);
        for (size_t at = 0; at + pattern.size() <= line.size();) {
            int unequal = 0;
            for (size_t i = 0; i < pattern.size(); ++i) unequal += line[at + i] != pattern[i];
            if (unequal <= k) {
                out += std::to_string(offset + at) + ":" + line.substr(at, pattern.size()) + "\n";
                at += pattern.size();
            } else {
                ++at;
            }
        }
        offset += line.size() + 1;
        lineStart = end + 1;
    }
    return out;
}

// Seeded random lines of a few letters, spaces and NULs: -a -b -o of the
// literal and k-mismatch engines against the model, in both locales.
TEST(TextNulTest, LiteralAndMismatchSpansMatchTheModel) {
    std::mt19937 random(20270104);
    const char alphabet[] = {'a', 'b', 'c', ' ', '\0'};
    std::uniform_int_distribution<int> letter(0, 4), length(0, 30), patternLength(2, 5);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (int line = 0; line < 20; ++line) {
            for (int i = length(random); i > 0; --i) text += alphabet[letter(random)];
            text += '\n';
        }
        std::string pattern;
        for (int i = patternLength(random); i > 0; --i) pattern += alphabet[letter(random) % 3];
        for (int k = 0; k <= 1; ++k) {
            const std::string expected = modelMatches(text, pattern, k);
            for (const Env &env : {C_LOCALE, UTF8_LOCALE}) {
                const std::vector<std::string> args = {"-a", "-b", "-o", k == 0 ? "-F" : "-1",
                                                       pattern};
                const ToolResult r = tool(args, text, env);
                ASSERT_EQ(printable(r.out, true), printable(expected, true))
                    << "round " << round << shown(args, text, env);
            }
        }
    }
}

// ---- without -a: binary files and lines that are not UTF-8 -------------------------------

// The binary-file message, once and at the end, with context and the other
// output options; and in a UTF-8 locale a line to print that is not UTF-8
// left out (and said the same way) while the rest is printed: its context,
// -m counting it, separators by what was printed, a later group taking it
// as context again; against GNU grep.
TEST(UnprintableTest, AsGrepLeavesThemOut) {
    if (!grepPresent()) GTEST_SKIP() << "GNU grep is not installed: nothing to compare with";
    struct Case {
        std::string input;
        std::vector<std::vector<std::string>> options;
    };
    const std::vector<std::vector<std::string>> common = {
        {}, {"-c"}, {"-o"}, {"-l"}, {"-v"}, {"-m1"}, {"-n", "-B1"}, {"-B2"}, {"-v", "-B1"}};
    const std::vector<Case> cases = {
        {BYTES("ab\0cd hello\n"), {{"-A1"}, {"-C1"}, {"-a", "-C1"}}},
        {BYTES("one\nhello two\nthree\0\nhello four\nfive\n"), {{"-A1"}, {"-C1"}, {"-n", "-C1"}}},
        {"before\nhello \xff\xfe\nafter hello\nlast\n", {{"-C1"}, {"--color=always", "-B1"}}},
        {"head\nhello ok\nmid\n\xe9t\xe9 hello\ntail\nhello end", {{"-B1"}}},
        {"hello\n\xff ctx\nz\nhello\n", {{"-A1"}, {"-C1"}, {"-v", "-A1"}, {"-C2"}}},
        {"x\nhello\xc3\n\xc3\xa9 hello\nz\n", {{"-B1"}, {"-C1"}, {"-o", "-b"}}},
        {"plain hello\ncaf\xe9 hello\nhello again\n", {{"-m2"}, {"-m2", "-c"}, {"--color=always"}}},
    };
    for (const Env &env : {C_LOCALE, UTF8_LOCALE})
        for (const Case &c : cases) {
            std::vector<std::vector<std::string>> all = common;
            all.insert(all.end(), c.options.begin(), c.options.end());
            for (std::vector<std::string> args : all) {
                args.push_back("hello");
                const ToolResult r = tool(args, c.input, env),
                                 g = runOn("grep", args, c.input, env);
                EXPECT_EQ(printable(r.out, true), printable(g.out, true))
                    << shown(args, c.input, env);
                EXPECT_EQ(r.err, g.err) << shown(args, c.input, env);
                EXPECT_EQ(r.status, g.status) << shown(args, c.input, env);
            }
        }
}

// Where grep 3.8 differs, and the tool does not follow: the trailing
// context of a line left out is the lines after it (grep prints the line
// after the last one it printed, or the input's first), and nothing comes
// before the first line printed (grep may put a separator there).
TEST(UnprintableTest, TrailingContextOfALineLeftOut) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    };
    const std::string after = "a\nhello \xff\nctx\nb\n";
    const std::vector<Case> cases = {
        {{"-A1", "hello"}, after, "ctx\n"},
        {{"-C1", "hello"}, after, "a\nctx\n"},
        {{"-n", "-C2", "hello"}, after, "1-a\n3-ctx\n4-b\n"},
        {{"-m1", "-A1", "hello"}, "caf\xe9 hello\nplain hello\nafter\n", "plain hello\n"},
        {{"-B1", "hello"}, "caf\xe9 hello\nplain hello\nafter\n", "plain hello\n"},
        {{"-A1", "hello"},
         "head\nhello ok\nmid\n\xe9t\xe9 hello\ntail\nhello end\n",
         "hello ok\nmid\ntail\nhello end\n"},
    };
    for (const Case &c : cases) {
        const ToolResult r = tool(c.args, c.input, UTF8_LOCALE);
        EXPECT_EQ(printable(r.out, true), printable(c.out, true))
            << shown(c.args, c.input, UTF8_LOCALE);
        EXPECT_EQ(r.err, "duzozi: (standard input): binary file matches\n")
            << shown(c.args, c.input, UTF8_LOCALE);
        EXPECT_EQ(r.status, 0) << shown(c.args, c.input, UTF8_LOCALE);
    }
}

}  // namespace
