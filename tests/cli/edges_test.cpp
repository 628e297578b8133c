// The standard patterns whose lines the filter's line check decides (one
// fixed window with edge rules, cli/dialect/edges.h) against RE2 and PCRE2:
// which patterns are taken, and on seeded random patterns of that shape and
// random texts of word and other bytes, in bytes and in UTF-8 text, the
// lines the searcher selects with the check deciding are the lines the
// engines select one by one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dialect/matcher.h"
#include "duzozi16.h"
#include "prefilter/filter.h"
#include "search.h"
#include "search/searcher.h"
#include "tool_support.h"

namespace {

// The searcher's host: every line handed over is asked of the tool's search
// (searchLine), as the tool asks it; the lines selected and the questions
// asked are kept.
template <bool TEXT>
struct EngineHost {
    static constexpr bool NUL_ORDINARY = TEXT;
    Search &search;
    bool inverted;
    std::vector<uint64_t> selected;
    uint64_t taken = 0;
    size_t asked = 0;
    bool invert() const { return inverted; }
    PassedLines passed() const { return inverted ? PASSED_EACH : PASSED_COUNTED; }
    int decide(char *from, char *to) {
        ++asked;
        const char kept = *to;
        *to = '\0';
        const int result = searchLine(search, from, static_cast<size_t>(to - from));
        *to = kept;
        return result;
    }
    void take(char *, char *, uint64_t, uint64_t number, bool matched) {
        taken = number;
        if (matched != inverted) selected.push_back(number);
    }
    void takePassed(uint64_t lines) { taken += lines; }
    void refuse() { ADD_FAILURE() << "a decision was refused"; }
    bool stopped() const { return false; }
};

struct Compiled {
    Search search;
    LineFilter filter;
    bool ok = false;
    explicit Compiled(const Settings &settings) {
        ok = compileSearch(search, settings);
        if (ok) planSearchFilter(filter, search, settings);
    }
    ~Compiled() { releaseSearch(search); }
};

Settings standard(const std::vector<std::string> &patterns, bool extended = false) {
    Settings s;
    s.engine = ENGINE_REGEX;
    s.dialect = extended ? DIALECT_EXTENDED : DIALECT_BASIC;
    s.patterns = patterns;
    return s;
}

// ---- which patterns a window decides ------------------------------------------------------

struct ShapeCase {
    const char *name;
    std::vector<std::string> patterns;
    bool extended, word, line, utf8, allMatch, ignoreCase;
    bool decides;
};

const ShapeCase SHAPES[] = {
    {"word", {"\\<the\\>"}, false, false, false, false, false, false, true},
    {"boundaries", {"\\bthe\\b"}, false, false, false, false, false, false, true},
    {"-w", {"the"}, false, true, false, false, false, false, true},
    {"-w in UTF-8", {"the"}, false, true, false, true, false, false, true},
    {"leading run", {"[a-z]+ing\\>"}, true, false, false, false, false, false, true},
    {"leading run, basic", {"[a-z]\\+ing\\>"}, false, false, false, false, false, false, true},
    {"trailing closure", {"^The[a-z]*"}, false, false, false, false, false, false, true},
    {"optional both ends", {"x?ab{2}y?"}, true, false, false, false, false, false, true},
    {"alternatives", {"\\<qu|the$"}, true, false, false, false, false, false, true},
    {"classes and a dot", {"[[:upper:]]x.\\w\\W"}, false, false, false, false, false, false, true},
    {"two patterns, all", {"\\<the", "ing\\>"}, false, false, false, false, true, false, true},
    {"UTF-8 ASCII word", {"\\<the\\>"}, false, false, false, true, false, false, true},
    {"UTF-8 word byte beyond", {"\\Bthe"}, false, false, false, true, false, false, false},
    {"run beside an edge", {"\\<[a-z]+ing"}, true, false, false, false, false, false, false},
    {"run inside", {"th[a-z]*e"}, false, false, false, false, false, false, false},
    {"-w with a run", {"[a-z]+ing"}, true, true, false, false, false, false, false},
    {"-x", {"the"}, false, false, true, false, false, false, false},
    {"inner edge", {"the\\>x"}, false, false, false, false, false, false, false},
    {"back-reference", {"\\(a\\)\\1"}, false, false, false, false, false, false, false},
    {"boundary beside either kind", {"\\b.a"}, false, false, false, false, false, false, false},
    {"UTF-8 letter", {"th\xc3\xa9"}, false, false, false, true, false, false, false},
    {"UTF-8 -i", {"\\<the\\>"}, false, false, false, true, false, true, true},
    {"UTF-8 -i, a letter with forms beyond ASCII",
     {"kit"},
     false,
     false,
     false,
     true,
     false,
     true,
     false},
    {"UTF-8 -i, a class", {"t[h]e"}, false, false, false, true, false, true, false},
    {"alternatives, all", {"a\\|b", "c"}, false, false, false, false, true, false, false},
    {"one undecided among two", {"the", "a.*b"}, false, false, false, false, false, false, false},
};

TEST(EdgesTest, WhichPatternsAWindowDecides) {
    for (const ShapeCase &c : SHAPES) {
        Settings s = standard(c.patterns, c.extended);
        s.wordRegexp = c.word;
        s.lineRegexp = c.line;
        s.utf8 = c.utf8;
        s.ignoreCase = c.ignoreCase;
        s.allMatch = c.allMatch;
        Compiled compiled(s);
        ASSERT_TRUE(compiled.ok) << c.name;
        EXPECT_EQ(dialectWindowsDecide(*compiled.search.dialect), c.decides) << c.name;
        if (c.decides) {
            EXPECT_TRUE(compiled.filter.outlinesDecide) << c.name;
            EXPECT_EQ(compiled.filter.asciiDecides, c.utf8) << c.name;
        }
    }
}

// -z: the engines see a record's line feeds, so the check only filters.
TEST(EdgesTest, NullDataLeavesTheDecisionToTheEngines) {
    Settings s = standard({"\\<the\\>"});
    s.nullData = true;
    Compiled compiled(s);
    ASSERT_TRUE(compiled.ok);
    EXPECT_TRUE(compiled.filter.active);
    EXPECT_FALSE(compiled.filter.outlinesDecide);
}

// ---- random patterns of the shape, random texts ---------------------------------------

using Random = std::mt19937;

size_t below(Random &random, size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
}
bool chance(Random &random, int percent) {
    return below(random, 100) < static_cast<size_t>(percent);
}

// Word bytes, other bytes, a CR, é in UTF-8 and as one Latin-1 byte, a
// malformed byte, and now and then a NUL.
const char *const TEXT_PIECES[] = {
    "a",       "a",  "b",        "b",    "A",    "B",  "_",  "1", " ",
    " ",       "-",  ".",        "\t",   "\r",   "ab", "ba", "a", "ab",
    "_a",      "b1", "\xc3\xa9", "\xe9", "\xff", "k",  "K",  "s", "\xe2\x84\xaa",
    "\xc5\xbf"};

std::string randomText(Random &random) {
    std::string text;
    const size_t lines = 1 + below(random, 40);
    for (size_t i = 0; i < lines; ++i) {
        const size_t pieces = below(random, 14);
        for (size_t k = 0; k < pieces; ++k)
            text += below(random, 300) == 0
                        ? std::string(1, '\0')
                        : TEXT_PIECES[below(random, sizeof TEXT_PIECES / sizeof *TEXT_PIECES)];
        if (i + 1 < lines || chance(random, 50)) text += '\n';
    }
    return text;
}

// One single-character element: a letter, a class or a dot.
std::string randomElement(Random &random) {
    static const char *const ELEMENTS[] = {
        "a",           "b",           "A",    "_",      "1",    "-",
        " ",           "[ab]",        "[^a]", "[a-b_]", "\\w",  "\\W",
        "[[:alpha:]]", "[[:digit:]]", ".",    "[.]",    "[b1]", "[[:space:]]",
        "\xc3\xa9",    "[a\xc3\xa9]", "k",    "S"};
    return ELEMENTS[below(random, sizeof ELEMENTS / sizeof *ELEMENTS)];
}

// A repetition of an element, in the basic or extended syntax.
std::string randomRepeat(Random &random, bool extended) {
    static const char *const BASIC[] = {"*", "\\+", "\\?", "\\{1,3\\}", "\\{2\\}", "\\{0,1\\}"};
    static const char *const EXTENDED[] = {"*", "+", "?", "{1,3}", "{2}", "{0,1}"};
    const size_t i = below(random, 6);
    return extended ? EXTENDED[i] : BASIC[i];
}

std::string randomEdges(Random &random, bool start) {
    static const char *const EDGES[] = {"\\<", "\\>", "\\b", "\\B"};
    std::string out;
    for (size_t n = chance(random, 60) ? 1 + below(random, 2) : 0; n > 0; --n)
        out += chance(random, 15) ? (start ? "^" : "$") : EDGES[below(random, 4)];
    return out;
}

// [run] edges core edges [run]: a run at an end is sometimes beside an
// edge (not shortened) and sometimes outside it; a repetition now and
// then inside the core (not decided).
std::string randomBranch(Random &random, bool extended) {
    std::string core;
    for (size_t n = 1 + below(random, 3); n > 0; --n) {
        core += randomElement(random);
        if (chance(random, 8)) core += randomRepeat(random, extended);
    }
    std::string out;
    const bool leadOutside = chance(random, 70), trailOutside = chance(random, 70);
    const std::string lead =
        chance(random, 40) ? randomElement(random) + randomRepeat(random, extended) : "";
    const std::string trail =
        chance(random, 40) ? randomElement(random) + randomRepeat(random, extended) : "";
    const std::string before = randomEdges(random, true), after = randomEdges(random, false);
    out = leadOutside ? lead + before : before + lead;
    out += core;
    out += trailOutside ? after + trail : trail + after;
    return out;
}

std::string randomPattern(Random &random, bool extended) {
    std::string out = randomBranch(random, extended);
    if (chance(random, 15)) out += (extended ? "|" : "\\|") + randomBranch(random, extended);
    return out;
}

// The lines the engines select, each asked alone: the expected answer.
std::vector<uint64_t> engineLines(Search &search, const std::string &text, bool inverted) {
    std::vector<uint64_t> out;
    uint64_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        ++number;
        if ((searchLine(search, line.c_str(), line.size()) >= 1) != inverted) out.push_back(number);
        at = end + 1;
    }
    return out;
}

template <bool TEXT>
void checkCase(Compiled &compiled, const std::string &text, bool inverted, bool mapped,
               const std::string &where, size_t &skippedEngine) {
    const std::vector<uint64_t> expected = engineLines(compiled.search, text, inverted);
    EngineHost<TEXT> host{compiled.search, inverted, {}};
    FilterScan scan(compiled.filter);
    LineScan state;
    std::string block = text + '\0';  // room for the terminator after the last line
    if (mapped) mapBlock(scan, &block[0], &block[0] + text.size());
    searchBlock(&scan, host, state, &block[0], text.size(), 0);
    ASSERT_EQ(host.selected, expected) << where << "; text " << printable(text);
    const size_t selected = inverted ? 0 : expected.size();
    if (host.asked < selected) skippedEngine += selected - host.asked;
}

// Seeded random patterns of the shape, in both syntaxes, with -i, -w, -a,
// several patterns (any or all), in the C locale and in UTF-8 text: the
// searcher with the check deciding selects the engines' lines.
TEST(EdgesTest, DecidedLinesAreTheEnginesLines) {
    int cases = 0, decided = 0;
    size_t skippedEngine = 0;
    for (unsigned seed = 1; seed <= 6000; ++seed) {
        Random random(seed);
        const bool extended = chance(random, 50);
        std::vector<std::string> patterns{randomPattern(random, extended)};
        if (chance(random, 15)) patterns.push_back(randomPattern(random, extended));
        Settings s = standard(patterns, extended);
        s.utf8 = chance(random, 35);
        s.ignoreCase = chance(random, 20);
        s.wordRegexp = chance(random, 12);
        s.allMatch = patterns.size() > 1 && chance(random, 50);
        const bool text = chance(random, 15);
        if (text) s.binaryFiles = BINARY_FILES_TEXT;
        Compiled compiled(s);
        if (!compiled.ok || !compiled.filter.active) continue;
        ++cases;
        if (!compiled.filter.outlinesDecide) continue;
        ++decided;
        const std::string sample = randomText(random);
        std::string where = "seed " + std::to_string(seed) + (extended ? " -E" : " -G") +
                            (s.utf8 ? " utf-8" : "") + (s.ignoreCase ? " -i" : "") +
                            (s.wordRegexp ? " -w" : "") + (s.allMatch ? " all" : "") +
                            (text ? " -a" : "") + " patterns:";
        for (const std::string &p : patterns) where += " " + printable(p);
        for (bool inverted : {false, true}) {
            for (bool mapped : {false, true}) {
                if (text)
                    checkCase<true>(compiled, sample, inverted, mapped, where, skippedEngine);
                else
                    checkCase<false>(compiled, sample, inverted, mapped, where, skippedEngine);
                if (HasFatalFailure()) return;
            }
        }
    }
    // The shape must be common among the cases, and the check must have
    // stood in for the engines, or this proves little.
    EXPECT_GT(decided, cases / 6) << decided << " of " << cases;
    EXPECT_GT(skippedEngine, 1000u);
}

// ---- the built tool against GNU grep -------------------------------------------------------

// Random lines of word bytes and others, with é in UTF-8 (valid text in
// either locale).
std::string fixtureText(Random &random) {
    static const char *const PIECES[] = {"a",  "b",   "A",        "B",        "_",  "1",
                                         " ",  " ",   "-",        ".",        "\t", "ab",
                                         "ba", "the", "\xc3\xa9", "a\xc3\xa9"};
    std::string text;
    for (int line = 0; line < 300; ++line) {
        for (size_t n = below(random, 12); n > 0; --n)
            text += PIECES[below(random, sizeof PIECES / sizeof *PIECES)];
        text += '\n';
    }
    return text;
}

// Seeded random patterns of the shape, the built tool and GNU grep on one
// fixture file, in the C locale and in C.UTF-8: the same lines, numbered.
TEST(EdgesTest, ToolSelectsGnuGrepsLines) {
    const std::string dir = makeScratchDir("duzozi-edges");
    ASSERT_FALSE(dir.empty());
    const auto run = [&dir](const std::string &program, const std::vector<std::string> &args,
                            const char *locale) {
        return runProgram(program, dir, args, "", {{"LC_ALL", locale}, {"GREP_COLORS", nullptr}});
    };
    if (run("grep", {"--version"}, "C").out.find("GNU grep") == std::string::npos) {
        removeTree(dir);
        GTEST_SKIP() << "GNU grep is not on the path: the tool is not compared with it";
    }
    Random random(2027);
    writeFile(dir + "/fixture.txt", fixtureText(random));
    int decided = 0;
    for (int round = 0; round < 150; ++round) {
        const bool extended = chance(random, 50);
        const std::string pattern = randomPattern(random, extended);
        std::vector<std::string> args{"-n"};
        if (extended) args.push_back("-E");
        if (chance(random, 20)) args.push_back("-i");
        if (chance(random, 15)) args.push_back("-w");
        args.insert(args.end(), {"-e", pattern, "fixture.txt"});
        Settings s = standard({pattern}, extended);
        Compiled compiled(s);
        decided += compiled.ok && compiled.filter.outlinesDecide;
        for (const char *locale : {"C", "C.UTF-8"}) {
            const ToolResult want = run("grep", args, locale);
            if (want.status == 2 || !want.err.empty()) continue;  // refused, or a warning
            const ToolResult got = run(DZ_DUZOZI, args, locale);
            std::string where = std::string(locale) + ":";
            for (const std::string &a : args) where += " " + printable(a);
            EXPECT_EQ(got.status, want.status) << where << "\n" << got.err;
            EXPECT_EQ(got.out, want.out) << where;
        }
    }
    EXPECT_GT(decided, 20);
    removeTree(dir);
}

// ---- the library's own language --------------------------------------------------------

// A pattern of the library's language: characters, classes and dots, word
// edges, tags, now and then an anchor, and now and then a closure (whose
// pattern the check does not decide).
std::string randomLibraryPattern(Random &random) {
    static const char *const ELEMENTS[] = {"a",    "b", "A",    "_",  "1", " ",    "\\-",
                                           "[ab]", ".", "[^a]", "\r", "b", "[a_]", "\xe9"};
    std::string out = chance(random, 15) ? "^" : "";
    int openTags = 0;
    for (size_t n = 1 + below(random, 4); n > 0; --n) {
        if (chance(random, 20)) out += chance(random, 50) ? "\\<" : "\\>";
        if (chance(random, 10)) {
            out += "\\(";
            ++openTags;
        }
        out += ELEMENTS[below(random, sizeof ELEMENTS / sizeof *ELEMENTS)];
        if (chance(random, 6)) out += "*+-"[below(random, 3)];
        if (openTags > 0 && chance(random, 30)) {
            out += "\\)";
            --openTags;
        }
    }
    while (openTags-- > 0) out += "\\)";
    if (chance(random, 25)) out += chance(random, 50) ? "\\<" : "\\>";
    if (chance(random, 12)) out += '$';
    return out;
}

// The same for the library's language, under each line-end convention.
TEST(EdgesTest, LibraryLanguageDecidedLinesAreTheEnginesLines) {
    int cases = 0, decided = 0;
    size_t skippedEngine = 0;
    for (unsigned seed = 1; seed <= 4000; ++seed) {
        Random random(seed);
        std::vector<std::string> patterns{randomLibraryPattern(random)};
        if (chance(random, 15)) patterns.push_back(randomLibraryPattern(random));
        Settings s = standard(patterns);
        s.dialect = DIALECT_LIBRARY;
        s.ignoreCase = chance(random, 30);
        s.allMatch = patterns.size() > 1 && chance(random, 50);
        s.lineEnd = static_cast<LineEnd>(below(random, 4));
        TALVOOPTIONS(lineEndBits(s.lineEnd));
        Compiled compiled(s);
        if (!compiled.ok || !compiled.filter.active) continue;
        ++cases;
        if (!compiled.filter.outlinesDecide) continue;
        ++decided;
        const std::string sample = randomText(random);
        std::string where = "seed " + std::to_string(seed) + (s.ignoreCase ? " -i" : "") +
                            (s.allMatch ? " all" : "") + " line-end=" + std::to_string(s.lineEnd) +
                            " patterns:";
        for (const std::string &p : patterns) where += " " + printable(p);
        for (bool inverted : {false, true}) {
            for (bool mapped : {false, true}) {
                checkCase<false>(compiled, sample, inverted, mapped, where, skippedEngine);
                if (HasFatalFailure()) break;
            }
        }
        if (HasFatalFailure()) break;
    }
    TALVOOPTIONS(0);
    EXPECT_GT(decided, cases / 6) << decided << " of " << cases;
    EXPECT_GT(skippedEngine, 1000u);
}

}  // namespace
