// RGREP's shortcuts against the plain road of the program model: the same
// record searched by both must give the same result, the same twenty tag
// pointers (those that failed attempts leave behind included) and the same
// error, on hand cases at the edge of each shortcut and on seeded random
// programs and texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/program_model.h"
#include "model/regex_model.h"
#include "rgrep/rgrep.h"
#include "support.h"
#include "wassert/wassert.h"

namespace {

using namespace program_model;

// Everything a search can change in the record, read by value: the record
// is packed, so its pointers must not be bound to references.
struct Outcome {
    int result = 0;
    int error = 0;
    long start[SEARCHINFO_TAGS], end[SEARCHINFO_TAGS];
};

std::string show(const Outcome &o) {
    std::string s =
        "result " + std::to_string(o.result) + " error " + std::to_string(o.error) + " tags";
    for (int n = 0; n < SEARCHINFO_TAGS; ++n)
        if (o.start[n] != -1 || o.end[n] != -1)
            s += " " + std::to_string(n) + ":" + std::to_string(o.start[n]) + ".." +
                 std::to_string(o.end[n]);
    return s;
}

bool same(const Outcome &a, const Outcome &b) {
    if (a.result != b.result || a.error != b.error) return false;
    for (int n = 0; n < SEARCHINFO_TAGS; ++n)
        if (a.start[n] != b.start[n] || a.end[n] != b.end[n]) return false;
    return true;
}

std::string hex(const Bytes &program) {
    std::string s;
    for (unsigned char b : program) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", b);
        s += two;
    }
    return s;
}

class SpeedTest : public LibraryTest {
protected:
    Record record{SEARCHINFO_REGEX_SIZE, 0};

    void TearDown() override {
        INITWORDCHARTABLE();
        LibraryTest::TearDown();
    }

    // Writes a program by hand: error 0, the bytes, zeros after them.
    void write(const Bytes &program, int16_t caseSensitive) {
        std::memset(record->program, 0, SEARCHINFO_PROGRAM_BYTES);
        size_t bytes = std::min<size_t>(program.size(), SEARCHINFO_PROGRAM_BYTES);
        std::memcpy(record->program, program.data(), bytes);
        record->error = 0;
        record->caseSensitive = caseSensitive;
    }

    Outcome search(const char *text, bool plain) {
        // Stale tags from an earlier search, which RGREP must clear.
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = text;
        Outcome o;
        o.result = plain ? program_model::search(text, record, options, wordChars.data())
                         : RGREP(text, record);
        o.error = record->error;
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            o.start[n] = tagOffset(record->tagStart[n], text);
            o.end[n] = tagOffset(record->tagEnd[n], text);
        }
        return o;
    }

    // Searches text both ways from the same record bytes; returns an empty
    // string when they agree, else both outcomes. The whole record must come
    // out byte for byte the same.
    std::string compareRoads(const std::string &textString, Outcome *fastOut = nullptr) {
        ExactText text(textString);
        std::vector<unsigned char> before(record.size()), afterPlain(record.size());
        std::memcpy(before.data(), record.get(), record.size());
        Outcome plain = search(text.data, true);
        std::memcpy(afterPlain.data(), record.get(), record.size());
        std::memcpy(record.get(), before.data(), record.size());
        Outcome fast = search(text.data, false);
        if (fastOut) *fastOut = fast;
        if (!same(plain, fast)) return "plain " + show(plain) + ", fast " + show(fast);
        if (std::memcmp(afterPlain.data(), record.get(), record.size()) != 0)
            return "records differ";
        return "";
    }
};

// ---- hand cases: each shortcut where its condition just holds or fails ------

struct HandCase {
    const char *name;
    const char *pattern;  // compiled, or null for `program`
    Bytes program;
    const char *text;
    uint32_t lines;
    int16_t caseSensitive;
    int result;
    long start0, end0, start1, end1;  // tags 0 and 1 as offsets, -1 for null
};

void PrintTo(const HandCase &c, std::ostream *os) { *os << c.name; }

class HandTest : public SpeedTest, public ::testing::WithParamInterface<HandCase> {};

// The runs below: after a failed attempt of a program that begins with a
// run, the later starts inside the run are left out; when the rest records
// tags, the tags must still end as those starts would leave them.
static const HandCase kHandCases[] = {
    // X X*: starts 0, 1 and 2 try the rest at 3..1, 3..2 and 3; tag 1 ends at 3.
    {"run with a leading element leaves the last start's tag",
     "[a-z]+\\(x\\)",
     {},
     "abc",
     0,
     1,
     0,
     -1,
     -1,
     3,
     -1},
    // X*: the terminator is no start, so the last start is 1, trying 2 and 1.
    {"run that reaches the terminator", "[a-z]*\\(x\\)", {}, "ab", 0, 1, 0, -1, -1, 1, -1},
    {"run followed by a later run", "[a-z]*\\(x\\)", {}, "ab c", 0, 1, 0, -1, -1, 3, -1},
    {"run whose rest records both ends", "[a-z]+\\(.\\)x", {}, "abc", 0, 1, 0, -1, -1, 3, 3},
    {"run with a positional back-reference",
     "[ab]+\\(b\\)\\1",
     {},
     "abab abba",
     0,
     1,
     1,
     5,
     8,
     6,
     7},
    {"run in either case", "a+\\(b\\)", {}, "aAaB", 0, 0, 1, 0, 4, 3, 4},
    {"run in either case without a match", "a+\\(b\\)", {}, "aAax", 0, 0, 0, -1, -1, 3, -1},
    {"run of any characters", ".*\\(x\\)y", {}, "axbxc", 0, 1, 0, -1, -1, 4, 4},
    {"run before a line end under LF", "[a-z]*$", {}, "ab\rc", OPT_LINE_LF, 1, 1, 3, 4, -1, -1},
    {"run before a line end under CR", "[a-z]*$", {}, "ab\rc", OPT_LINE_CR, 1, 1, 0, 2, -1, -1},
    // A back-reference that comes before its tag reads what an earlier try
    // left: start 1, inside the run of start 0, succeeds only because of it.
    {"back-reference before its tag", nullptr,
     cls("a") + closure(cls("a")) + tag(RX_BACKREF, 1) + tag(RX_TAGOPEN, 1) + any() +
         tag(RX_TAGCLOSE, 1) + chr('q') + END,
     "aaXaq", 0, 1, 1, 1, 5, 3, 4},
    // The outer tag is still open at the back-reference, which reads the end
    // that the failed tries of start 0 left: start 1 succeeds by it.
    {"back-reference inside its own open tag",
     "a+\\(.\\(.\\1\\)\\)c",
     {},
     "aaxxxxc",
     0,
     1,
     1,
     1,
     7,
     2,
     6},
    // The leading X and the closure's body differ: no run.
    {"leading element unlike the body", nullptr,
     chr('a') + closure(cls("a")) + tag(RX_TAGOPEN, 1) + chr('x') + END, "aaa", 0, 1, 0, -1, -1, 3,
     -1},
    // A tag number out of range stops matchProgram there, after tag 1.
    {"invalid tag after a valid one", nullptr,
     closure(cls("a")) + tag(RX_TAGOPEN, 1) + tag(RX_TAGOPEN, 0) + chr('x') + END, "aa", 0, 1, 0,
     -1, -1, 1, -1},
    // Leading tags before a failing first element: each start records tag 1.
    {"leading tag before a literal", "\\(b\\)", {}, "aaa", 0, 1, 0, -1, -1, 2, -1},
    {"leading tag before a class", "\\([b-c]\\)", {}, "aab", 0, 1, 1, 2, 3, 2, 3},
    {"leading tag on an empty text", "\\(b\\)", {}, "", 0, 1, 0, -1, -1, 0, -1},
    // A closure whose rest begins with a tag before a failing literal.
    {"closure rest opening with a tag", "\\([a-z]*\\)x", {}, "ab", 0, 1, 0, -1, -1, 1, 1},
    {"word start as the first element",
     "\\<\\([a-z]*\\) \\1\\>",
     {},
     "xa a ab ab",
     0,
     1,
     1,
     5,
     10,
     5,
     7},
    {"word end as the first element", "\\>\\(.\\)", {}, "ab cd", 0, 1, 1, 2, 3, 2, 3},
};

TEST_P(HandTest, BothRoadsGiveTheExpectedTags) {
    const HandCase &c = GetParam();
    TALVOOPTIONS(c.lines);
    if (c.pattern) {
        ASSERT_EQ(COMPILERGREP(c.pattern, c.caseSensitive, record), 0);
    } else {
        write(c.program, c.caseSensitive);
    }
    Outcome fast;
    std::string difference = compareRoads(c.text, &fast);
    EXPECT_EQ(difference, "");
    EXPECT_EQ(fast.result, c.result);
    EXPECT_EQ(fast.start[0], c.start0);
    EXPECT_EQ(fast.end[0], c.end0);
    EXPECT_EQ(fast.start[1], c.start1);
    EXPECT_EQ(fast.end[1], c.end1);
    if (c.pattern) {
        regex_model::Outcome want =
            regex_model::search(c.pattern, c.caseSensitive != 0, c.text, c.lines, wordChars.data());
        EXPECT_EQ(fast.start[1], want.tagStart[1]);
        EXPECT_EQ(fast.end[1], want.tagEnd[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HandTest, ::testing::ValuesIn(kHandCases));

// ---- seeded random programs -----------------------------------------------------

struct Setting {
    uint32_t lines;
    int16_t caseSensitive;
    bool extraWords;  // '-' and 'x' are word characters, '_' and 'a' are not
};

// Draws a line-end convention, a case flag and a word table, and sets them.
Setting randomSetting(std::mt19937 &random) {
    Setting s{static_cast<uint32_t>(random() & 3), static_cast<int16_t>(random() & 1),
              random() % 4 == 0};
    TALVOOPTIONS(s.lines);
    INITWORDCHARTABLE();
    if (s.extraWords) {
        ADDWORDCHAR("-x");
        REMOVEWORDCHAR("_a");
    }
    return s;
}

std::string describe(uint32_t seed, const std::string &what, const std::string &text,
                     const Setting &s) {
    return "seed " + std::to_string(seed) + " " + what + " text " + printable(text) + " case " +
           std::to_string(s.caseSensitive) + " lines " + std::to_string(s.lines) + " words " +
           (s.extraWords ? "+-x -_a" : "default");
}

TEST_F(SpeedTest, CompiledPatternsAgreeOnBothRoadsAndWithTheModel) {
    int failures = 0, compiled = 0, found = 0;
    for (uint32_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        std::string pattern = randomPattern(random);
        std::string text = randomText(random);
        Setting s = randomSetting(random);
        if (COMPILERGREP(pattern.c_str(), s.caseSensitive, record) != 0) continue;
        ++compiled;
        Outcome fast;
        std::string difference = compareRoads(text, &fast);
        if (difference.empty()) {
            regex_model::Outcome want =
                regex_model::search(pattern, s.caseSensitive != 0, text, s.lines, wordChars.data());
            Outcome model;
            model.result = want.found;
            model.error = 0;
            for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
                model.start[n] = want.tagStart[n];
                model.end[n] = want.tagEnd[n];
            }
            if (!same(model, fast)) difference = "model " + show(model) + ", engine " + show(fast);
        }
        found += fast.result == 1;
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << describe(seed, "pattern " + printable(pattern), text, s) << ": "
                          << difference;
        }
    }
    // The generator must reach compiled programs and matches often.
    EXPECT_GT(compiled, 8000);
    EXPECT_GT(found, 2500);
}

TEST_F(SpeedTest, HandWrittenProgramsAgreeOnBothRoads) {
    int failures = 0, found = 0;
    for (uint32_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        Bytes program = randomProgram(random);
        std::string text = randomText(random);
        Setting s = randomSetting(random);
        write(program, s.caseSensitive);
        Outcome fast;
        std::string difference = compareRoads(text, &fast);
        found += fast.result == 1;
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << describe(seed, "program " + hex(program), text, s) << ": "
                          << difference;
        }
    }
    EXPECT_GT(found, 6000);
}

// Long texts of runs with a single late match or none: the left-out starts
// must leave the tags of many runs as the plain road does.
TEST_F(SpeedTest, LongRunsAgreeOnBothRoads) {
    static const char *const kPatterns[] = {
        "[a-z]+\\(x\\)",      "[a-z]*\\(.\\)q",    "[ab]+\\(b\\)\\1q",
        ".*\\(a\\)\\(b*\\)q", "[^ ]+\\(a\\) \\1x", "b+\\(\\<.\\)",
        "[ab]*\\(x\\)$",      "[a-z]+ing\\>",      "[A-Z][a-z]* [A-Z]",
    };
    int failures = 0;
    for (uint32_t seed = 1; seed <= 300 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        std::string text;
        while (text.size() < 200) {
            text.append(1 + random() % 12, "abab ingxqAB\n"[random() % 13]);
        }
        for (const char *pattern : kPatterns) {
            Setting s = randomSetting(random);
            ASSERT_EQ(COMPILERGREP(pattern, s.caseSensitive, record), 0) << pattern;
            std::string difference = compareRoads(text);
            if (!difference.empty()) {
                ++failures;
                ADD_FAILURE() << describe(seed, std::string("pattern ") + printable(pattern), text,
                                          s)
                              << ": " << difference;
            }
        }
    }
}

}  // namespace
