// The one-pass decision of a tag repeated by its back-reference against
// RGREP's backtracking: the programs it takes and leaves, one case at each
// edge of the rules (word boundaries, the leading X, an empty tag, case, a
// NUL, a copy cut short by the end), and seeded random patterns of its form
// over small alphabets, case flags and word tables.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/program_model.h"
#include "rgrep/repeat.h"
#include "rgrep/rgrep.h"
#include "support.h"

namespace {

using namespace program_model;

class RepeatTest : public LibraryTest {
protected:
    Record record{SEARCHINFO_REGEX_SIZE, 0};

    void TearDown() override {
        INITWORDCHARTABLE();
        LibraryTest::TearDown();
    }

    // RGREP's answer on the text up to its first NUL.
    int backtrack(const std::string &text) {
        ExactText exact(text);
        return RGREP(exact.data, record);
    }

    // The decision on the whole text, NULs included, from an exact copy so
    // that a read past its end is seen.
    static int decide(const RegexRepeat &repeat, const std::string &text) {
        std::vector<char> exact(text.begin(), text.end());
        return repeatMatches(repeat, exact.data(), exact.size());
    }
};

// ---- the programs it takes ---------------------------------------------------------------

struct FormCase {
    const char *pattern;
    bool taken;
};

class FormTest : public RepeatTest, public ::testing::WithParamInterface<FormCase> {};

const FormCase kForms[] = {
    {"\\<\\([a-z]*\\) \\1\\>", true},
    {"\\<\\([a-z][a-z]*\\) \\1\\>", true},  // X X*
    {"\\<\\([a-z]+\\) \\1\\>", true},
    {"\\([a-z]*\\) \\1", true},  // no boundaries
    {"\\(.*\\), \\1", true},     // any byte, a run of two
    {"\\(x*\\)[0-9]\\1\\>", true},
    {"\\<\\([a-z]*\\)\\1\\>", false},        // no run between the copies
    {"\\<\\(a\\) \\1\\>", false},            // no closure in the tag
    {"\\<\\([a-z]-\\) \\1\\>", false},       // zero or one, not a star
    {"\\<\\([A-Z][a-z]*\\) \\1\\>", false},  // a different first element
    {"^\\([a-z]*\\) \\1", false},            // the line anchor
    {"\\([a-z]*\\) \\1x", false},            // something after the copy
    {"x\\([a-z]*\\) \\1", false},            // something before the tag
    {"\\([a-z]*\\) \\(b\\)\\1", false},      // a second tag
    {"\\([a-z]*\\) \\1\\1", false},
    {"\\<\\([a-z]*\\) [a-z]*\\>", false},  // no back-reference: the automaton's
};

void PrintTo(const FormCase &c, std::ostream *os) { *os << c.pattern; }

TEST_P(FormTest, TakesOnlyItsForm) {
    ASSERT_EQ(COMPILERGREP(GetParam().pattern, 1, record), 0);
    RegexRepeat repeat;
    EXPECT_EQ(buildRepeat(record, nullptr, repeat), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTest, ::testing::ValuesIn(kForms));

TEST_F(RepeatTest, LeavesRefusedRecords) {
    RegexRepeat repeat;
    ASSERT_EQ(COMPILERGREP("\\([a-z]*\\) \\1", 1, record), 0);
    record->error = ERR_NO_PROGRAM;
    EXPECT_FALSE(buildRepeat(record, nullptr, repeat));
    // Hand-written: an out-of-range tag, and a closure with a bad body.
    std::memset(record->program, 0, SEARCHINFO_PROGRAM_BYTES);
    record->error = 0;
    Bytes program = tag(RX_TAGOPEN, 10) + closure(any()) + tag(RX_TAGCLOSE, 10) + chr(' ') +
                    tag(RX_BACKREF, 10) + END;
    std::memcpy(record->program, program.data(), program.size());
    EXPECT_FALSE(buildRepeat(record, nullptr, repeat));
    program = tag(RX_TAGOPEN, 1) + one(RX_STAR) + one(RX_WORDSTART) + END + tag(RX_TAGCLOSE, 1) +
              chr(' ') + tag(RX_BACKREF, 1) + END;
    std::memcpy(record->program, program.data(), program.size());
    EXPECT_FALSE(buildRepeat(record, nullptr, repeat));
}

// ---- the rules, one case at each edge ---------------------------------------------------

struct RuleCase {
    const char *name;
    const char *pattern;
    const char *text;
    size_t length;  // of the text, NULs included
    int16_t caseSensitive;
    int found;
};

void PrintTo(const RuleCase &c, std::ostream *os) { *os << c.name; }

class RuleTest : public RepeatTest, public ::testing::WithParamInterface<RuleCase> {};

#define TEXT(s) s, sizeof(s) - 1

const RuleCase kRules[] = {
    {"doubled word", "\\<\\([a-z]*\\) \\1\\>", TEXT("so the the end"), 1, 1},
    {"doubled word at the text's ends", "\\<\\([a-z]*\\) \\1\\>", TEXT("it it"), 1, 1},
    {"second word longer", "\\<\\([a-z]*\\) \\1\\>", TEXT("the then"), 1, 0},
    {"first word longer", "\\<\\([a-z]*\\) \\1\\>", TEXT("athe the"), 1, 0},
    {"first word after a digit", "\\<\\([a-z]*\\) \\1\\>", TEXT("9the the"), 1, 0},
    {"first word after a capital", "\\<\\([a-z]*\\) \\1\\>", TEXT("Ahe he"), 1, 0},
    {"a later pair after a failed one", "\\<\\([a-z]*\\) \\1\\>", TEXT("the then so so"), 1, 1},
    {"empty tag needs a word after the blank", "\\<\\([a-z]*\\) \\1\\>", TEXT(", ,"), 1, 0},
    {"empty tag at a word start", "\\<\\([a-z]*\\)1\\1", TEXT("x 1"), 1, 1},
    {"leading X refuses the empty tag", "\\<\\([a-z][a-z]*\\)1\\1", TEXT("x 1"), 1, 0},
    {"without boundaries, inside words", "\\([a-z]*\\) \\1", TEXT("bathe theory"), 1, 1},
    {"without boundaries, an empty tag", "\\([a-z]*\\) \\1", TEXT("A B"), 1, 1},
    {"the copy cut by the end", "\\<\\([a-z]*\\) \\1\\>", TEXT("the th"), 1, 0},
    {"the copy cut by a NUL", "\\<\\([a-z]*\\) \\1\\>", TEXT("the th\0e"), 1, 0},
    {"a match after a NUL is past the text", "\\<\\([a-z]*\\) \\1\\>", TEXT("x\0a a"), 1, 0},
    {"the copy keeps case, ignoring case", "\\<\\(e*\\) \\1\\>", TEXT("ee EE"), 0, 0},
    {"the tag ignores case", "\\<\\(e*\\) \\1\\>", TEXT("EE EE"), 0, 1},
    {"the tag keeps case", "\\<\\(e*\\) \\1\\>", TEXT("EE EE"), 1, 0},
    {"a class keeps case, ignoring case", "\\<\\([a-z]*\\) \\1\\>", TEXT("THE THE"), 0, 0},
    {"past sixteen bytes", "\\<\\([a-z]*\\) \\1\\>", TEXT("one two three four five six six"), 1, 1},
    {"a NUL in the first sixteen bytes", "\\<\\([a-z]*\\) \\1\\>",
     TEXT("one two\0 three four five six six"), 1, 0},
    {"a NUL after sixteen bytes", "\\<\\([a-z]*\\) \\1\\>", TEXT("one two three four\0 six six"), 1,
     0},
    {"a NUL just after a pair", "\\<\\([a-z]*\\) \\1\\>", TEXT("one two three four six six\0x"), 1,
     1},
    {"the copy cut by a NUL past sixteen bytes", "\\<\\([a-z]*\\) \\1\\>",
     TEXT("one two three four six si\0x"), 1, 0},
    {"a long word before the pair", "\\<\\([a-z]*\\) \\1\\>",
     TEXT("abcdefghijklmnopqrstu abcdefghijklmnopqrstu"), 1, 1},
    {"a long word, one byte more", "\\<\\([a-z]*\\) \\1\\>",
     TEXT("xabcdefghijklmnopqrstu abcdefghijklmnopqrstu"), 1, 0},
    {"a body of many ranges, past sixteen bytes", "\\<\\([aceg]*\\) \\1\\>",
     TEXT("ace gag cab ege ace ace"), 1, 1},
    {"a body of many ranges, a longer copy", "\\<\\([aceg]*\\) \\1\\>",
     TEXT("ace gag cab ege ace acee"), 1, 0},
    {"a run that reaches back past sixteen bytes", "\\([a-z]*\\) \\1",
     TEXT("abcdefghijklmnopqrstuvwxyz uvwxyz"), 1, 1},
    {"a run of two between", "\\(.*\\), \\1", TEXT("ab, ab"), 1, 1},
    {"a run of two, one missing", "\\(.*\\), \\1", TEXT("ab,ab"), 1, 0},
    {"any byte in the tag, a start inside", "\\(.*\\), \\1\\>", TEXT("xab, ab"), 1, 1},
    {"a word start over a class with a blank", "\\<\\([a ]*\\)\\-\\1", TEXT("b a a-a a"), 1, 1},
    {"a word start over a class with a blank, no word", "\\<\\([a ]*\\)\\-\\1", TEXT("b  - "), 1,
     0},
};

TEST_P(RuleTest, DecisionAndBacktrackerGiveTheExpectedAnswer) {
    const RuleCase &c = GetParam();
    ASSERT_EQ(COMPILERGREP(c.pattern, c.caseSensitive, record), 0);
    RegexRepeat repeat;
    ASSERT_TRUE(buildRepeat(record, nullptr, repeat));
    const std::string text(c.text, c.length);
    EXPECT_EQ(decide(repeat, text), c.found);
    EXPECT_EQ(backtrack(text), c.found);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, ::testing::ValuesIn(kRules));

// The word table it was built with, not the one at search time.
TEST_F(RepeatTest, KeepsTheWordTableItWasBuiltWith) {
    ASSERT_EQ(COMPILERGREP("\\<\\([a-z]*\\) \\1\\>", 1, record), 0);
    ADDWORDCHAR("-");
    RegexRepeat repeat;
    ASSERT_TRUE(buildRepeat(record, wordChars.data(), repeat));
    INITWORDCHARTABLE();
    EXPECT_EQ(decide(repeat, "-ab ab"), 0);  // '-' is a word character for it
    EXPECT_EQ(decide(repeat, "ab ab-"), 0);
    EXPECT_EQ(decide(repeat, "_ab ab"), 0);
    RegexRepeat defaults;
    ASSERT_TRUE(buildRepeat(record, nullptr, defaults));
    EXPECT_EQ(decide(defaults, "-ab ab"), 1);
}

// ---- against the backtracker ----------------------------------------------------------

// A pattern of the form over a few bytes: either boundary or none, a class
// (of one range or of several), a byte or any byte in the tag, with or without its leading copy, and a run
// of one to three elements.
std::string randomForm(std::mt19937 &random) {
    static const char *const kBodies[] = {"[ab]", "[a-c]", "a",     "[^ ]",
                                          ".",    "[a ]",  "[ab_]", "[abx_]"};
    static const char *const kRuns[] = {" ", "\\-", "b", "[ ,]", ".", "a", "x"};
    std::string p = random() % 2 ? "\\<" : "";
    const std::string body = kBodies[random() % (sizeof kBodies / sizeof *kBodies)];
    p += "\\(" + (random() % 3 == 0 ? body : "") + body + "*\\)";
    for (unsigned n = 1 + random() % 3; n > 0; --n)
        p += kRuns[random() % (sizeof kRuns / sizeof *kRuns)];
    p += "\\1";
    if (random() % 2) p += "\\>";
    return p;
}

// A text of copies and pieces of a few words, blanks, hyphens, commas and NULs.
std::string randomPairText(std::mt19937 &random) {
    static const char *const kPieces[] = {"a", "ab", "ba", "abc", " ", " ", "-",
                                          "b", "A",  "_",  "x",   ",", "\0"};
    std::string text;
    for (unsigned n = random() % 2 ? random() % 12 : random() % 40; n > 0; --n) {
        const char *piece = kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
        text += *piece ? std::string(piece) : std::string(1, '\0');
        if (random() % 4 == 0) text += text.substr(random() % (text.size() + 1));
    }
    return text;
}

TEST_F(RepeatTest, AgreesWithTheBacktrackerOnRandomForms) {
    int failures = 0, built = 0, found = 0, texts = 0;
    for (uint32_t seed = 1; seed <= 6000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        const std::string pattern = randomForm(random);
        const int16_t caseSensitive = random() % 2 ? 1 : 0;
        const bool extraWords = random() % 3 == 0;
        INITWORDCHARTABLE();
        if (extraWords) {
            ADDWORDCHAR("-x");
            REMOVEWORDCHAR("_a");
        }
        ASSERT_EQ(COMPILERGREP(pattern.c_str(), caseSensitive, record), 0) << pattern;
        RegexRepeat repeat;
        ASSERT_TRUE(buildRepeat(record, wordChars.data(), repeat)) << pattern;
        ++built;
        for (int i = 0; i < 8; ++i) {
            const std::string text = randomPairText(random);
            const int want = backtrack(text);
            const int got = decide(repeat, text);
            ++texts;
            found += want == 1;
            if (got != want) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << " pattern " << printable(pattern) << " case "
                              << caseSensitive << (extraWords ? " words +-x -_a" : "") << " text "
                              << printable(text) << ": decision " << got << ", RGREP " << want;
                break;
            }
        }
    }
    // The generator must reach matches and misses alike.
    EXPECT_GT(found, texts / 10);
    EXPECT_LT(found, texts * 9 / 10);
}

}  // namespace
