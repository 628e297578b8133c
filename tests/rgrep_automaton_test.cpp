// The automaton's decision against RGREP's backtracking: on the edges of
// each rule RGREP follows (where it starts attempts, the anchors under each
// line-end convention, word boundaries, case, NUL), and on seeded random
// compiled patterns and hand-written programs, texts, case flags, line-end
// conventions and word tables. Also the scratch: starting afresh when full,
// serving several automata, and one automaton shared by many threads.
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/program_model.h"
#include "rgrep/automaton.h"
#include "rgrep/rgrep.h"
#include "support.h"

namespace {

using namespace program_model;

struct Setting {
    uint32_t lines = 0;
    int16_t caseSensitive = 1;
    bool extraWords = false;  // '-' and 'x' are word characters, '_' and 'a' are not
};

std::string show(const Setting &s) {
    return " case " + std::to_string(s.caseSensitive) + " lines " + std::to_string(s.lines) +
           " words " + (s.extraWords ? "+-x -_a" : "default");
}

class AutomatonTest : public LibraryTest {
protected:
    Record record{SEARCHINFO_REGEX_SIZE, 0};

    void TearDown() override {
        INITWORDCHARTABLE();
        LibraryTest::TearDown();
    }

    void apply(const Setting &s) {
        TALVOOPTIONS(s.lines);
        INITWORDCHARTABLE();
        if (s.extraWords) {
            ADDWORDCHAR("-x");
            REMOVEWORDCHAR("_a");
        }
    }

    void write(const Bytes &program, int16_t caseSensitive) {
        std::memset(record->program, 0, SEARCHINFO_PROGRAM_BYTES);
        std::memcpy(record->program, program.data(),
                    std::min<size_t>(program.size(), SEARCHINFO_PROGRAM_BYTES));
        record->error = 0;
        record->caseSensitive = caseSensitive;
    }

    bool build(const Setting &s, RegexAutomaton &automaton) {
        return buildAutomaton(record, s.lines, wordChars.data(), automaton);
    }

    // RGREP's answer on the text up to its first NUL, 1 or 0.
    int backtrack(const std::string &text) {
        ExactText exact(text);
        return RGREP(exact.data, record);
    }

    // The automaton's answer on the whole text, NULs included, read from
    // an exact copy so that a read past its end is seen.
    static int decide(const RegexAutomaton &automaton, AutomatonScratch &scratch,
                      const std::string &text) {
        std::vector<char> exact(text.begin(), text.end());
        return automatonMatches(automaton, scratch, exact.data(), exact.size());
    }
};

// ---- the rules, one case at each edge ---------------------------------------------------

struct RuleCase {
    const char *name;
    const char *pattern;
    const char *text;
    size_t length;  // of the text, NULs included
    uint32_t lines;
    int16_t caseSensitive;
    int found;
};

void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.name; }

class RuleTest : public AutomatonTest, public ::testing::WithParamInterface<RuleCase> {};

#define TEXT(s) s, sizeof(s) - 1

const RuleCase kRules[] = {
    // Attempts start before every character, never at the end of a text that has any.
    {"line end is not tried at the end of a text", "$", TEXT("abc"), 0, 1, 0},
    {"line end on an empty text", "$", TEXT(""), 0, 1, 1},
    {"closure then line end, nothing before the end", "a*$", TEXT("b"), 0, 1, 0},
    {"closure then line end, a run before the end", "a*$", TEXT("ba"), 0, 1, 1},
    {"word end at the end of the text alone", "\\>", TEXT("ab"), 0, 1, 0},
    {"word end before a blank", "\\>", TEXT("ab c"), 0, 1, 1},
    {"word end after the last character", "b\\>", TEXT("ab"), 0, 1, 1},
    {"empty closure matches at the first start", "x*", TEXT("abc"), 0, 1, 1},
    {"empty closure on an empty text", "x*", TEXT(""), 0, 1, 1},
    // The line anchor: the text start, then past each run of line ends.
    {"empty line inside a run is skipped", "^$", TEXT("a\n\nb"), OPT_LINE_LF, 1, 0},
    {"empty line at the text start", "^$", TEXT("\nab"), OPT_LINE_LF, 1, 1},
    {"empty text for the anchor", "^$", TEXT(""), 0, 1, 1},
    {"no start after a final line end", "^$", TEXT("a\n"), OPT_LINE_LF, 1, 0},
    {"line start after LF", "^b", TEXT("a\nb"), OPT_LINE_LF, 1, 1},
    {"no line start without a convention", "^b", TEXT("a\nb"), 0, 1, 0},
    {"CR is no line end under LF", "^b", TEXT("a\rb"), OPT_LINE_LF, 1, 0},
    {"line start after CR", "^b", TEXT("a\rb"), OPT_LINE_CR, 1, 1},
    {"line start after a mixed run", "^b", TEXT("a\r\n\rb"), OPT_LINE_LF | OPT_LINE_CR, 1, 1},
    {"line end before CR", "a$", TEXT("a\rb"), OPT_LINE_CR, 1, 1},
    {"line end before LF under CR", "a$", TEXT("a\nb"), OPT_LINE_CR, 1, 0},
    {"line end at the text end", "a$", TEXT("ba"), 0, 1, 1},
    // Word boundaries.
    {"word start at the text start", "\\<a", TEXT("ab"), 0, 1, 1},
    {"no word start inside a word", "\\<b", TEXT("ab"), 0, 1, 0},
    {"word start after a blank", "\\<b", TEXT("a b"), 0, 1, 1},
    {"word end before a blank", "a\\> ", TEXT("a b"), 0, 1, 1},
    {"no word end inside a word", "a\\>", TEXT("ab"), 0, 1, 0},
    {"a word start and its word end", "\\<ab\\>", TEXT("x ab."), 0, 1, 1},
    // Case: a literal takes both cases of an ASCII letter; a class only its members.
    {"literal in either case", "a", TEXT("A"), 0, 0, 1},
    {"literal in its own case", "a", TEXT("A"), 0, 1, 0},
    {"class in its own case only", "[a]", TEXT("A"), 0, 0, 0},
    {"negated class in its own case only", "[^a]", TEXT("A"), 0, 0, 1},
    {"no case partner above ASCII", "\xe0", TEXT("\xc0"), 0, 0, 0},
    // Closures.
    {"plus needs one", "ab+c", TEXT("ac"), 0, 1, 0},
    {"plus takes several", "ab+c", TEXT("abbbc"), 0, 1, 1},
    {"optional once", "ab-c", TEXT("abc"), 0, 1, 1},
    {"optional not twice", "ab-c", TEXT("abbc"), 0, 1, 0},
    {"star then the same literal", "a*a*ab", TEXT("aaab"), 0, 1, 1},
    // NUL ends the text for both.
    {"nothing after a NUL", "c", TEXT("ab\0c"), 0, 1, 0},
    {"the NUL is the end for the line end", "b$", TEXT("ab\0c"), 0, 1, 1},
    {"a text that starts with NUL is empty", "^$", TEXT("\0a"), 0, 1, 1},
    // Tags change nothing.
    {"tags around a closure", "\\(a*\\)\\(b\\)c", TEXT("aabc"), 0, 1, 1},
};

TEST_P(RuleTest, AutomatonAndBacktrackerGiveTheExpectedAnswer) {
    const RuleCase &c = GetParam();
    Setting s{c.lines, c.caseSensitive, false};
    apply(s);
    ASSERT_EQ(COMPILERGREP(c.pattern, c.caseSensitive, record), 0);
    RegexAutomaton automaton;
    ASSERT_TRUE(build(s, automaton));
    AutomatonScratch scratch;
    const std::string text(c.text, c.length);
    EXPECT_EQ(decide(automaton, scratch, text), c.found);
    EXPECT_EQ(backtrack(text), c.found);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, ::testing::ValuesIn(kRules));

// The word table the automaton was built with, not the one at search time.
TEST_F(AutomatonTest, KeepsTheWordTableItWasBuiltWith) {
    Setting s{0, 1, true};
    apply(s);
    ASSERT_EQ(COMPILERGREP("\\<\\-", 1, record), 0);
    RegexAutomaton automaton;
    ASSERT_TRUE(build(s, automaton));
    INITWORDCHARTABLE();
    AutomatonScratch scratch;
    EXPECT_EQ(decide(automaton, scratch, " -"), 1);
    EXPECT_EQ(decide(automaton, scratch, "a-"), 1);  // 'a' is no word character for it
    EXPECT_EQ(decide(automaton, scratch, "x-"), 0);
    RegexAutomaton defaults;
    ASSERT_TRUE(buildAutomaton(record, 0, nullptr, defaults));
    EXPECT_EQ(decide(defaults, scratch, " -"), 0);
}

// What is left to the matcher: back-references, and what RGREP refuses.
TEST_F(AutomatonTest, LeavesBackReferencesAndRefusedRecordsToTheMatcher) {
    RegexAutomaton automaton;
    ASSERT_EQ(COMPILERGREP("\\(a\\)\\1", 1, record), 0);
    EXPECT_FALSE(build(Setting(), automaton));
    AutomatonScratch scratch;
    EXPECT_EQ(automatonMatches(automaton, scratch, "aa", 2), -1);  // nothing built
    write(tag(RX_BACKREF, 1) + END, 1);
    EXPECT_FALSE(build(Setting(), automaton));
    write(END, 1);
    EXPECT_FALSE(build(Setting(), automaton));
    ASSERT_EQ(COMPILERGREP("a", 1, record), 0);
    record->error = ERR_NO_PROGRAM;
    EXPECT_FALSE(build(Setting(), automaton));
    // A back-reference the matcher refuses, or one it never reaches, fails
    // like any refused element.
    write(chr('a') + tag(RX_BACKREF, 10) + END, 1);
    ASSERT_TRUE(build(Setting(), automaton));
    EXPECT_EQ(decide(automaton, scratch, "a"), 0);
    write(chr('a') + one(13) + tag(RX_BACKREF, 1) + END, 1);
    ASSERT_TRUE(build(Setting(), automaton));
    EXPECT_EQ(decide(automaton, scratch, "a"), 0);
}

// Lines far longer than the backtracker can manage: every start of a run
// of a's gives back through five closures.
TEST_F(AutomatonTest, DecidesLongLines) {
    ASSERT_EQ(COMPILERGREP("a*a*a*a*a*b", 1, record), 0);
    RegexAutomaton automaton;
    ASSERT_TRUE(build(Setting(), automaton));
    AutomatonScratch scratch;
    const std::string run(100000, 'a');
    EXPECT_EQ(decide(automaton, scratch, run + "cb"), 1);
    EXPECT_EQ(decide(automaton, scratch, run + "c"), 0);
    EXPECT_EQ(decide(automaton, scratch, run + '\0' + "b"), 0);
}

// ---- seeded random cases ----------------------------------------------------------------

// A text of the random generator's kind, now and then with a NUL inside or
// longer, so that the end and the line ends are met in many places.
std::string randomCaseText(std::mt19937 &random) {
    std::string text = randomText(random);
    if (random() % 8 == 0) text.insert(random() % (text.size() + 1), 1, '\0');
    if (random() % 8 == 0) text += randomText(random) + "\n" + randomText(random);
    return text;
}

Setting randomSetting(std::mt19937 &random) {
    return Setting{static_cast<uint32_t>(random() & 3), static_cast<int16_t>(random() & 1),
                   random() % 4 == 0};
}

// Compares the two on several texts for the record as it stands; returns
// an empty string or the first difference.
std::string compareOn(SearchInfo *record, const RegexAutomaton &automaton,
                      AutomatonScratch &scratch, std::mt19937 &random, int texts, int &found) {
    for (int i = 0; i < texts; ++i) {
        const std::string text = randomCaseText(random);
        ExactText exact(text);
        const int want = RGREP(exact.data, record);
        std::vector<char> copy(text.begin(), text.end());
        const int got = automatonMatches(automaton, scratch, copy.data(), copy.size());
        found += want == 1;
        if (got != want)
            return "text " + printable(text) + ": automaton " + std::to_string(got) + ", RGREP " +
                   std::to_string(want);
    }
    return "";
}

TEST_F(AutomatonTest, AgreesWithTheBacktrackerOnCompiledPatterns) {
    int failures = 0, built = 0, found = 0;
    AutomatonScratch scratch;  // one for all: it starts afresh for each automaton
    for (uint32_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        std::string pattern = randomPattern(random);
        if (random() % 3 == 0) pattern = "^" + pattern;
        const Setting s = randomSetting(random);
        apply(s);
        if (COMPILERGREP(pattern.c_str(), s.caseSensitive, record) != 0) continue;
        RegexAutomaton automaton;
        if (!build(s, automaton)) {
            // Only a back-reference keeps a compiled program from the automaton.
            if (pattern.find_first_of("123456789") == std::string::npos) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << " pattern " << printable(pattern)
                              << ": not built";
            }
            continue;
        }
        ++built;
        std::string difference = compareOn(record, automaton, scratch, random, 4, found);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " pattern " << printable(pattern) << show(s) << " "
                          << difference;
        }
    }
    // The generator must reach built automata and matches often.
    EXPECT_GT(built, 7000);
    EXPECT_GT(found, 9000);
}

TEST_F(AutomatonTest, AgreesWithTheBacktrackerOnHandWrittenPrograms) {
    int failures = 0, found = 0;
    for (uint32_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        Bytes program = randomProgram(random, false);
        if (random() % 4 == 0) program = one(RX_LINESTART) + program;
        const Setting s = randomSetting(random);
        apply(s);
        write(program, s.caseSensitive);
        RegexAutomaton automaton;
        if (!build(s, automaton)) {
            if (program[0] != RX_END) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << ": not built";
            }
            continue;
        }
        AutomatonScratch scratch;
        std::string difference = compareOn(record, automaton, scratch, random, 4, found);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " program";
            for (unsigned char b : program) ADD_FAILURE() << static_cast<int>(b);
            ADD_FAILURE() << show(s) << " " << difference;
        }
    }
    EXPECT_GT(found, 20000);
}

// A scratch with room for only a few states starts afresh again and again
// in the middle of a text, and must still answer as one that keeps them.
TEST_F(AutomatonTest, ScratchThatStartsAfreshAgrees) {
    int failures = 0;
    for (uint32_t seed = 1; seed <= 2000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        const std::string pattern = randomPattern(random);
        const Setting s = randomSetting(random);
        apply(s);
        if (COMPILERGREP(pattern.c_str(), s.caseSensitive, record) != 0) continue;
        RegexAutomaton automaton;
        if (!build(s, automaton)) continue;
        AutomatonScratch small, large;
        small.cacheBytes = 1;
        for (int i = 0; i < 4; ++i) {
            std::string text;
            for (int n = 0; n < 20; ++n) text += randomText(random);
            const int want = decide(automaton, large, text), got = decide(automaton, small, text);
            if (got != want) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << " pattern " << printable(pattern) << show(s)
                              << " text " << printable(text) << ": small " << got << ", large "
                              << want;
            }
        }
    }
}

// One automaton, 16 threads, each with its own scratch and its own texts:
// every answer as one thread alone gives it.
TEST_F(AutomatonTest, SharedByThreads) {
    ASSERT_EQ(COMPILERGREP("[a-z]*q\\>.*[^ab]x-$", 0, record), 0);
    RegexAutomaton automaton;
    ASSERT_TRUE(build(Setting{OPT_LINE_LF, 0, false}, automaton));
    const RegexAutomaton &shared = automaton;
    std::vector<std::vector<std::string>> texts(16);
    std::vector<std::vector<int>> want(16), got(16);
    for (size_t t = 0; t < texts.size(); ++t) {
        std::mt19937 random(static_cast<uint32_t>(t + 1));
        AutomatonScratch scratch;
        for (int i = 0; i < 300; ++i) {
            std::string text;
            for (int n = 0; n < 10; ++n) text += randomText(random);
            texts[t].push_back(text);
            want[t].push_back(decide(shared, scratch, text));
        }
    }
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t) {
        threads.emplace_back([&, t] {
            AutomatonScratch scratch;
            for (const std::string &text : texts[t])
                got[t].push_back(decide(shared, scratch, text));
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (size_t t = 0; t < texts.size(); ++t) EXPECT_EQ(got[t], want[t]) << "thread " << t;
}

}  // namespace
