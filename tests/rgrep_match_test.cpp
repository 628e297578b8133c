// RGREP and matchProgram: results and tags for every opcode, the quick scan,
// the anchored search under each line-end convention, refusals, and a
// differential run against the test model on seeded random inputs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/regex_model.h"
#include "rgrep/rgrep.h"
#include "support.h"
#include "wassert/wassert.h"

namespace {

// A tag read by value: the record is packed, so its pointers may lie
// misaligned and must not be bound to a reference.
const char *pointer(const char *p) { return p; }

constexpr uint32_t NONE = 0;
constexpr uint32_t LF = OPT_LINE_LF;
constexpr uint32_t CR = OPT_LINE_CR;
constexpr uint32_t CRLF = OPT_LINE_LF | OPT_LINE_CR;

class MatchTest : public LibraryTest {
protected:
    Record record{SEARCHINFO_REGEX_SIZE, 0xCC};
    void TearDown() override {
        INITWORDCHARTABLE();
        LibraryTest::TearDown();
    }
};

// ---- the table ----------------------------------------------------------------

struct Case {
    const char *pattern;
    const char *text;
    uint32_t lines;  // line-end bits of options
    int16_t caseSensitive;
    int result;
    long start0, end0;  // tag 0 as offsets, -1 for null
    long start1, end1;  // tag 1
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << "\"" << printable(c.pattern) << "\" in \"" << printable(c.text) << "\" lines " << c.lines
        << " case " << c.caseSensitive;
}

class TableTest : public MatchTest, public ::testing::WithParamInterface<Case> {};

static const Case kCases[] = {
    // literals and the quick scan
    {"a", "bca", NONE, 1, 1, 2, 3, -1, -1},
    {"a", "bcd", NONE, 1, 0, -1, -1, -1, -1},
    {"a", "", NONE, 1, 0, -1, -1, -1, -1},
    {"abc", "ababc", NONE, 1, 1, 2, 5, -1, -1},
    {"ab", "aaab", NONE, 1, 1, 2, 4, -1, -1},
    {"a", "A", NONE, 1, 0, -1, -1, -1, -1},
    {"a", "A", NONE, 0, 1, 0, 1, -1, -1},
    {"A", "xa", NONE, 0, 1, 1, 2, -1, -1},
    {"ab", "aAb", NONE, 0, 1, 1, 3, -1, -1},
    {"aB", "xAbAB", NONE, 0, 1, 1, 3, -1, -1},
    {"1", "a1", NONE, 0, 1, 1, 2, -1, -1},
    {"@", "`", NONE, 0, 0, -1, -1, -1, -1},  // 32 apart but not letters
    {"\\[", "{", NONE, 0, 0, -1, -1, -1, -1},
    {"\xE9", "\xC9", NONE, 0, 0, -1, -1, -1, -1},  // only ASCII letters have a case
    {"\\t", "a\tb", NONE, 1, 1, 1, 2, -1, -1},
    {"\\", "a\\b", NONE, 1, 1, 1, 2, -1, -1},
    {"\xFF", "a\xFF", NONE, 1, 1, 1, 2, -1, -1},
    // any character
    {".", "", NONE, 1, 0, -1, -1, -1, -1},
    {".", "x", NONE, 1, 1, 0, 1, -1, -1},
    {"a.c", "xabc", NONE, 1, 1, 1, 4, -1, -1},
    {"a.", "a", NONE, 1, 0, -1, -1, -1, -1},
    {".", "\n", LF, 1, 1, 0, 1, -1, -1},
    // classes compare exactly
    {"[0-9]", "ab7", NONE, 1, 1, 2, 3, -1, -1},
    {"[a]", "A", NONE, 0, 0, -1, -1, -1, -1},
    {"[^a]", "a", NONE, 1, 0, -1, -1, -1, -1},
    {"[^a]", "ab", NONE, 1, 1, 1, 2, -1, -1},
    {"[^a]", "A", NONE, 0, 1, 0, 1, -1, -1},
    {"a[^b]", "a", NONE, 1, 0, -1, -1, -1, -1},
    {"[^a]", "", NONE, 1, 0, -1, -1, -1, -1},
    // the line start: anchored search under each convention
    {"^", "", NONE, 1, 1, 0, 0, -1, -1},
    {"^a", "ba", NONE, 1, 0, -1, -1, -1, -1},
    {"^b", "a\nb", NONE, 1, 0, -1, -1, -1, -1},
    {"^b", "a\nb", LF, 1, 1, 2, 3, -1, -1},
    {"^b", "a\nb", CR, 1, 0, -1, -1, -1, -1},
    {"^b", "a\rb", CR, 1, 1, 2, 3, -1, -1},
    {"^b", "a\rb", LF, 1, 0, -1, -1, -1, -1},
    {"^b", "a\r\nb", CRLF, 1, 1, 3, 4, -1, -1},
    {"^b", "a\r\n\r\nb", CRLF, 1, 1, 5, 6, -1, -1},
    {"^b", "a\n\r\n\rb", CRLF, 1, 1, 5, 6, -1, -1},
    {"^b", "a\r\nb", LF, 1, 1, 3, 4, -1, -1},
    {"^b", "a\r\nb", CR, 1, 0, -1, -1, -1, -1},  // the line after CR starts with LF
    {"^b", "a\n\nb", LF, 1, 1, 3, 4, -1, -1},
    {"^B", "a\nb", LF, 0, 1, 2, 3, -1, -1},
    {"^a", "\nab", LF, 1, 1, 1, 2, -1, -1},  // a line end at the text start is skipped with its run
    {"^.", "\n\nx", LF, 1, 1, 0, 1, -1, -1},  // the text start is always tried
    {"^x", "\n\nx", LF, 1, 1, 2, 3, -1, -1},
    {"^$", "\nabc", LF, 1, 1, 0, 0, -1, -1},         // an empty first line
    {"^$", "abc\n\ndef", LF, 1, 0, -1, -1, -1, -1},  // never an empty line further on
    {"^$", "a\n", LF, 1, 0, -1, -1, -1, -1},
    {"^$", "", NONE, 1, 1, 0, 0, -1, -1},
    {"^$", "abc", NONE, 1, 0, -1, -1, -1, -1},
    {"^a*b", "xx\naab", LF, 1, 1, 3, 6, -1, -1},
    // the line end
    {"$", "abc", NONE, 1, 0, -1, -1, -1, -1},  // the terminator is not tried
    {"$", "", NONE, 1, 1, 0, 0, -1, -1},
    {"$", "ab\n", LF, 1, 1, 2, 2, -1, -1},
    {"$", "ab\n", CR, 1, 0, -1, -1, -1, -1},
    {"c$", "abc", NONE, 1, 1, 2, 3, -1, -1},
    {"a$", "a\rb", CR, 1, 1, 0, 1, -1, -1},
    {"a$", "a\rb", CRLF, 1, 1, 0, 1, -1, -1},
    {"a$", "a\rb", LF, 1, 0, -1, -1, -1, -1},
    {"a$", "a\rb", NONE, 1, 0, -1, -1, -1, -1},
    {"a$", "a\rba", NONE, 1, 1, 3, 4, -1, -1},
    {"^a$", "b\na\nc", LF, 1, 1, 2, 3, -1, -1},
    // closures: greedy, giving back one character at a time
    {"x*", "", NONE, 1, 1, 0, 0, -1, -1},
    {"x*", "abc", NONE, 1, 1, 0, 0, -1, -1},
    {"x*", "xxa", NONE, 1, 1, 0, 2, -1, -1},
    {"a*ab", "aaab", NONE, 1, 1, 0, 4, -1, -1},
    {"a*a*a*b", "aaab", NONE, 1, 1, 0, 4, -1, -1},
    {"ab-c", "ac", NONE, 1, 1, 0, 2, -1, -1},
    {"ab-c", "abc", NONE, 1, 1, 0, 3, -1, -1},
    {"ab-c", "abbc", NONE, 1, 0, -1, -1, -1, -1},
    {"a-", "", NONE, 1, 1, 0, 0, -1, -1},
    {"a-a", "a", NONE, 1, 1, 0, 1, -1, -1},  // the optional gives its one back
    {"x-y", "x", NONE, 1, 0, -1, -1, -1, -1},
    {"a+", "AaA", NONE, 0, 1, 0, 3, -1, -1},
    {"a*", "AaAb", NONE, 0, 1, 0, 3, -1, -1},
    {"a-", "A", NONE, 0, 1, 0, 1, -1, -1},
    {"a+", "baa", NONE, 1, 1, 1, 3, -1, -1},
    {"a+", "b", NONE, 1, 0, -1, -1, -1, -1},
    {".*", "abc", NONE, 1, 1, 0, 3, -1, -1},
    {".*c", "abcbc", NONE, 1, 1, 0, 5, -1, -1},
    {".-", "", NONE, 1, 1, 0, 0, -1, -1},
    {"a.*b.*c", "aXbYcZc", NONE, 1, 1, 0, 7, -1, -1},
    {"[a-c]*d", "abcabd", NONE, 1, 1, 0, 6, -1, -1},
    {"[a-c]+", "zzcab", NONE, 1, 1, 2, 5, -1, -1},
    {"[^x]*x", "abx", NONE, 1, 1, 0, 3, -1, -1},
    {"[^x]*", "", NONE, 1, 1, 0, 0, -1, -1},
    {"[a]*", "A", NONE, 0, 1, 0, 0, -1, -1},
    {"[a]-b", "b", NONE, 1, 1, 0, 1, -1, -1},
    {"[^a]-b", "xb", NONE, 1, 1, 0, 2, -1, -1},
    {"a*$", "baa", NONE, 1, 1, 1, 3, -1, -1},
    // tags and back-references
    {"\\(a\\)b", "ab", NONE, 1, 1, 0, 2, 0, 1},
    {"x\\(a\\)b", "xab", NONE, 1, 1, 0, 3, 1, 2},
    {"\\(a*\\)\\1", "aaaa", NONE, 1, 1, 0, 4, 0, 2},
    {"\\(a*\\)\\1", "aaa", NONE, 1, 1, 0, 2, 0, 1},
    {"\\(x*\\)a\\1b", "ab", NONE, 1, 1, 0, 2, 0, 0},  // an empty tag matches empty
    {"\\(a\\)\\1", "AA", NONE, 0, 1, 0, 2, 0, 1},
    {"\\(a\\)\\1", "aa", NONE, 0, 1, 0, 2, 0, 1},
    {"\\(a\\)\\1", "aA", NONE, 0, 0, -1, -1, 1, 2},  // back-references keep case
    {"\\(a\\)\\1", "Aa", NONE, 0, 0, -1, -1, 1, 2},
    {"\\([a-z]*\\) \\1", "the the", NONE, 1, 1, 0, 7, 0, 3},
    {"\\(.\\)\\1", "abcc", NONE, 1, 1, 2, 4, 2, 3},
    {"\\(a\\(b\\1\\)\\)", "ab", NONE, 1, 1, 0, 2, 0, 2},  // tag 1 still open: empty
    {"\\(a\\)b", "ax", NONE, 1, 0, -1, -1, 1, 1},         // tags left by failed attempts
    // an outer tag still open repeats what a failed attempt recorded
    {"\\(.\\(.\\1\\)\\)c", "abxbc", NONE, 1, 1, 1, 5, 1, 4},
    {"\\(a\\)\\(b\\)\\2\\1", "xabba", NONE, 1, 1, 1, 5, 1, 2},
    // word boundaries
    {"\\<b", "ab", NONE, 1, 0, -1, -1, -1, -1},
    {"\\<b", "a b", NONE, 1, 1, 2, 3, -1, -1},
    {"\\<b", "b", NONE, 1, 1, 0, 1, -1, -1},
    {"\\<", "", NONE, 1, 0, -1, -1, -1, -1},
    {"\\<", " a", NONE, 1, 1, 1, 1, -1, -1},
    {"\\>", "", NONE, 1, 0, -1, -1, -1, -1},
    {"\\>", "abc", NONE, 1, 0, -1, -1, -1, -1},
    {"\\>", "ab c", NONE, 1, 1, 2, 2, -1, -1},
    {"c\\>", "abc", NONE, 1, 1, 2, 3, -1, -1},
    {"\\<the\\>", "other the", NONE, 1, 1, 6, 9, -1, -1},
    {"\\<a\\>", "_a a", NONE, 1, 1, 3, 4, -1, -1},
    {"\\<\\(a*\\)\\>", "b aa", NONE, 1, 1, 2, 4, 2, 4},
    {"\\<[0-9]*\\>", "x12 34", NONE, 1, 1, 4, 6, -1, -1},
    {"\\b", "a\bb", NONE, 1, 1, 1, 2, -1, -1},  // a backspace, not a boundary
};

TEST_P(TableTest, Search) {
    const Case &c = GetParam();
    TALVOOPTIONS(OPT_MESSAGES | c.lines);
    ASSERT_EQ(COMPILERGREP(c.pattern, c.caseSensitive, record), 0);
    ExactText text(c.text);
    EXPECT_EQ(RGREP(text.data, record), c.result);
    EXPECT_EQ(tagOffset(record->tagStart[0], text.data), c.start0);
    EXPECT_EQ(tagOffset(record->tagEnd[0], text.data), c.end0);
    EXPECT_EQ(tagOffset(record->tagStart[1], text.data), c.start1);
    EXPECT_EQ(tagOffset(record->tagEnd[1], text.data), c.end1);
    // Tags that the program lacks stay null.
    int tags = 0;
    for (const char *p = c.pattern; (p = std::strstr(p, "\\(")); p += 2) ++tags;
    for (int n = tags < 2 ? 2 : tags + 1; n < SEARCHINFO_TAGS; ++n) {
        EXPECT_EQ(pointer(record->tagStart[n]), nullptr) << "tag " << n;
        EXPECT_EQ(pointer(record->tagEnd[n]), nullptr) << "tag " << n;
    }
    EXPECT_EQ(record->error, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableTest, ::testing::ValuesIn(kCases));

// ---- refusals and the record --------------------------------------------------

TEST_F(MatchTest, RecordWithAnErrorIsRefusedAndKeepsItsTags) {
    ASSERT_EQ(COMPILERGREP("b", 1, record), 0);
    const char *text = "abc";
    ASSERT_EQ(RGREP(text, record), 1);
    TALVOOPTIONS(0);
    ASSERT_EQ(COMPILERGREP("[b", 1, record), ERR_MISSING_BRACKET);
    EXPECT_EQ(RGREP("b", record), -1);
    EXPECT_EQ(record->error, ERR_MISSING_BRACKET);
    EXPECT_EQ(pointer(record->tagStart[0]), text + 1);
    EXPECT_EQ(pointer(record->tagEnd[0]), text + 2);
}

TEST_F(MatchTest, EmptyProgramGetsCode20WithoutAMessage) {
    Record zeroed(SEARCHINFO_REGEX_SIZE, 0);
    const char *stale = "stale";
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) zeroed->tagStart[n] = zeroed->tagEnd[n] = stale;
    EXPECT_EQ(RGREP("abc", zeroed), -1);
    EXPECT_EQ(zeroed->error, ERR_NO_PROGRAM);
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        EXPECT_EQ(pointer(zeroed->tagStart[n]), nullptr);
        EXPECT_EQ(pointer(zeroed->tagEnd[n]), nullptr);
    }
    EXPECT_TRUE(boxes().empty());
    // From now on it is refused like any record with an error, until compiled.
    EXPECT_EQ(RGREP("abc", zeroed), -1);
    ASSERT_EQ(COMPILERGREP("b", 1, zeroed), 0);
    EXPECT_EQ(RGREP("abc", zeroed), 1);
}

TEST_F(MatchTest, NullTextIsRefusedAndChangesNothing) {
    ASSERT_EQ(COMPILERGREP("a", 1, record), 0);
    ASSERT_EQ(RGREP("xa", record), 1);
    std::vector<unsigned char> before(record.size());
    std::memcpy(before.data(), record.get(), record.size());
    EXPECT_EQ(RGREP(nullptr, record), -1);
    EXPECT_EQ(std::memcmp(before.data(), record.get(), record.size()), 0);
}

TEST_F(MatchTest, EverySearchClearsTheTagsFirst) {
    ASSERT_EQ(COMPILERGREP("\\(a\\)\\(b\\)", 1, record), 0);
    ASSERT_EQ(RGREP("ab", record), 1);
    ASSERT_EQ(COMPILERGREP("\\(c\\)", 1, record), 0);
    const char *text = "xc";
    ASSERT_EQ(RGREP(text, record), 1);
    EXPECT_EQ(pointer(record->tagStart[1]), text + 1);
    EXPECT_EQ(pointer(record->tagStart[2]), nullptr);
    EXPECT_EQ(pointer(record->tagEnd[2]), nullptr);
    // Without a match tag 0 is null; a quick scan that finds nothing leaves everything null.
    ASSERT_EQ(COMPILERGREP("q\\(c\\)", 1, record), 0);
    EXPECT_EQ(RGREP(text, record), 0);
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) EXPECT_EQ(pointer(record->tagStart[n]), nullptr);
}

TEST_F(MatchTest, SearchTextStartIsTheCurrentText) {
    ASSERT_EQ(COMPILERGREP("b", 1, record), 0);
    const char *text = "ab";
    RGREP(text, record);
    EXPECT_EQ(searchTextStart, text);
}

TEST_F(MatchTest, LineEndBitsAreReadAtEachSearch) {
    ASSERT_EQ(COMPILERGREP("^b", 1, record), 0);
    EXPECT_EQ(RGREP("a\nb", record), 0);
    TALVOOPTIONS(OPT_LINE_LF | 0x7FFF0000);
    EXPECT_EQ(RGREP("a\nb", record), 1);
}

// ---- matchProgram on programs the compiler does not make -----------------------

class ProgramTest : public MatchTest {
protected:
    // Writes bytes into the record's program and runs it at text + offset.
    long run(std::initializer_list<unsigned char> bytes, const char *text, long offset = 0) {
        std::memset(record->program, 0, SEARCHINFO_PROGRAM_BYTES);
        std::copy(bytes.begin(), bytes.end(), record->program);
        searchTextStart = text;
        return tagOffset(matchProgram(text + offset, record->program, 1, record), text);
    }
};

TEST_F(ProgramTest, UnknownOpcodesFail) {
    EXPECT_EQ(run({RX_CHAR, 'a', RX_END}, "ab"), 1);
    EXPECT_EQ(run({13}, "ab"), -1);
    EXPECT_EQ(run({15}, "ab"), -1);
    EXPECT_EQ(run({0xFF}, "ab"), -1);
    EXPECT_EQ(run({RX_CHAR, 'a', 13}, "ab"), -1);
}

TEST_F(ProgramTest, ClosureBodiesOfOtherKindsFail) {
    EXPECT_EQ(run({RX_STAR, RX_LINESTART, RX_END, RX_END}, "ab"), -1);
    EXPECT_EQ(run({RX_OPTIONAL, RX_TAGOPEN, 1, RX_END, RX_END}, "ab"), -1);
    EXPECT_EQ(run({RX_STAR, RX_CHAR, 'a', RX_CHAR, 'b', RX_END}, "ab"),
              -1);  // no RX_END after the body
    EXPECT_EQ(run({RX_STAR, RX_CHAR, 'a', RX_END, RX_END}, "aab"), 2);
}

TEST_F(ProgramTest, StartsAtAnyProgramAndTextPosition) {
    // The rest of "\(a\)b" from its 'a', at text offset 1.
    const char *text = "xab";
    EXPECT_EQ(run({RX_TAGOPEN, 1, RX_CHAR, 'a', RX_TAGCLOSE, 1, RX_CHAR, 'b', RX_END}, text, 1), 3);
    EXPECT_EQ(tagOffset(record->tagStart[1], text), 1);
    EXPECT_EQ(tagOffset(matchProgram(text + 2, record->program + 6, 1, record), text), 3);
}

TEST_F(ProgramTest, TagNumbersOutsideOneToNineFail) {
    const char *keep = "keep";
    record->tagStart[0] = keep;
    EXPECT_EQ(run({RX_TAGOPEN, 0, RX_END}, "a"), -1);
    EXPECT_EQ(run({RX_TAGOPEN, 10, RX_END}, "a"), -1);
    EXPECT_EQ(run({RX_TAGCLOSE, 200, RX_END}, "a"), -1);
    EXPECT_EQ(run({RX_BACKREF, 10, RX_END}, "a"), -1);
    EXPECT_EQ(pointer(record->tagStart[0]), keep);
}

TEST_F(ProgramTest, TheTerminatorIsNoCharacterEvenForAFullClass) {
    std::initializer_list<unsigned char> full = {
        RX_SET, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  0xFF, 0xFF,
        0xFF,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  0xFF, 0xFF,
        0xFF,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, RX_END};
    EXPECT_EQ(run(full, ""), -1);
    EXPECT_EQ(run({RX_CHAR, 0, RX_END}, ""), -1);
    ExactText text("aa");
    EXPECT_EQ(run({RX_STAR, RX_CHAR, 0, RX_END, RX_END}, text.data), 0);
}

TEST_F(ProgramTest, AProgramWithoutAnEndStopsAtTheRecordsEnd) {
    std::memset(record->program, RX_ANY, SEARCHINFO_PROGRAM_BYTES);
    std::string text(2000, 'x');
    searchTextStart = text.c_str();
    EXPECT_EQ(matchProgram(text.c_str(), record->program, 1, record), nullptr);
    record->program[SEARCHINFO_PROGRAM_BYTES - 1] = RX_CHAR;  // operand would lie past the record
    EXPECT_EQ(matchProgram(text.c_str(), record->program, 1, record), nullptr);
    record->program[SEARCHINFO_PROGRAM_BYTES - 1] = RX_END;
    EXPECT_EQ(matchProgram(text.c_str(), record->program, 1, record),
              text.c_str() + SEARCHINFO_PROGRAM_BYTES - 1);
}

// ---- deep programs ------------------------------------------------------------

TEST_F(MatchTest, RecursionIsOneLevelPerClosure) {
    std::string pattern;
    for (int i = 0; i < 255; ++i) pattern += "x*";
    pattern += "y";
    ASSERT_EQ(COMPILERGREP(pattern.c_str(), 1, record), 0);
    EXPECT_EQ(RGREP("xxxy", record), 1);
    EXPECT_EQ(tagOffset(record->tagEnd[0], "xxxy"), 4);
    std::string classes;
    for (int i = 0; i < 15; ++i) classes += "[a-c]*";
    classes += "d";
    ASSERT_EQ(COMPILERGREP(classes.c_str(), 1, record), 0);
    ExactText text("abcabcabcd");
    EXPECT_EQ(RGREP(text.data, record), 1);
    EXPECT_EQ(tagOffset(record->tagEnd[0], text.data), 10);
}

TEST_F(MatchTest, BacktrackingWithoutAMatchEnds) {
    ASSERT_EQ(COMPILERGREP("a*a*a*a*a*a*b", 1, record), 0);
    ExactText text(std::string(14, 'a'));
    EXPECT_EQ(RGREP(text.data, record), 0);
}

// ---- differential run against the model ---------------------------------------

// Pieces of patterns: mostly well-formed, with a few that provoke errors.
const char *const kPieces[] = {
    "a",    "b",     "c",    "A",    "a",     "b",       ".",       ".",           "[ab]",
    "[^a]", "[a-c]", "[]b]", "[-a]", "[A-Z]", "*",       "*",       "+",           "-",
    "*",    "+",     "-",    "\\(",  "\\)",   "\\(a\\)", "\\(.\\)", "\\([ab]*\\)", "\\(a*",
    "\\)",  "\\1",   "\\2",  "\\<",  "\\>",   "^",       "$",       " ",           "_",
    "\\t",  "\\n",   "\\",   "[",    "]",     "\\-",     "x",
};
const char kTextAlphabet[] = "aaabbcAB _\n\r-x";

std::string randomPattern(std::mt19937 &random) {
    std::uniform_int_distribution<int> count(1, 6);
    std::uniform_int_distribution<size_t> piece(0, sizeof kPieces / sizeof kPieces[0] - 1);
    // Every sixth pattern is anchored, so that the line-start search is reached often.
    std::string p = random() % 6 == 0 ? "^" : "";
    for (int n = count(random); n > 0; --n) p += kPieces[piece(random)];
    return p;
}

std::string randomText(std::mt19937 &random, int longest) {
    std::uniform_int_distribution<int> length(0, longest);
    std::uniform_int_distribution<size_t> letter(0, sizeof kTextAlphabet - 2);
    std::string t;
    for (int n = length(random); n > 0; --n) t += kTextAlphabet[letter(random)];
    return t;
}

struct Trial {
    std::string pattern, text;
    int16_t caseSensitive;
    uint32_t lines;
    std::string added, removed;  // word-table changes
};

// Runs one trial through both and returns a description of the first
// difference, or an empty string.
std::string compare(SearchInfo *record, const Trial &t) {
    INITWORDCHARTABLE();
    ADDWORDCHAR(t.added.c_str());
    REMOVEWORDCHAR(t.removed.c_str());
    TALVOOPTIONS(t.lines);
    regex_model::Outcome want =
        regex_model::search(t.pattern, t.caseSensitive != 0, t.text, t.lines, wordChars.data());
    int16_t code = COMPILERGREP(t.pattern.c_str(), t.caseSensitive, record);
    if (code != want.code)
        return "compile " + std::to_string(code) + ", model " + std::to_string(want.code);
    if (code) return "";
    ExactText text(t.text);
    int16_t found = RGREP(text.data, record);
    if (found != want.found)
        return "result " + std::to_string(found) + ", model " + std::to_string(want.found);
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        long s = tagOffset(record->tagStart[n], text.data),
             e = tagOffset(record->tagEnd[n], text.data);
        if (s != want.tagStart[n] || e != want.tagEnd[n])
            return "tag " + std::to_string(n) + " " + std::to_string(s) + ".." + std::to_string(e) +
                   ", model " + std::to_string(want.tagStart[n]) + ".." +
                   std::to_string(want.tagEnd[n]);
    }
    return "";
}

std::string describe(uint32_t seed, const Trial &t) {
    return "seed " + std::to_string(seed) + " pattern \"" + printable(t.pattern) + "\" text \"" +
           printable(t.text) + "\" case " + std::to_string(t.caseSensitive) + " lines " +
           std::to_string(t.lines) + " added \"" + printable(t.added) + "\" removed \"" +
           printable(t.removed) + "\"";
}

TEST_F(MatchTest, AgreesWithTheModelOnRandomPatterns) {
    TALVOOPTIONS(0);
    int failures = 0, compiled = 0, found = 0;
    for (uint32_t seed = 1; seed <= 30000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        Trial t;
        t.pattern = randomPattern(random);
        t.text = randomText(random, 16);
        t.caseSensitive = static_cast<int16_t>(random() & 1);
        t.lines = random() & 3;
        if (random() % 4 == 0) t.added = "-x";
        if (random() % 4 == 0) t.removed = "_a";
        std::string difference = compare(record, t);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << describe(seed, t) << ": " << difference;
        }
        compiled += record->error == 0;
        found += record->error == 0 && record->tagStart[0] != nullptr;
    }
    // The generator must reach both compiled programs and matches often.
    EXPECT_GT(compiled, 12000);
    EXPECT_GT(found, 3500);
}

// Arbitrary bytes in patterns and texts, patterns up to past the length
// limit: the engine must stay inside the record, the pattern and the text
// (run under AddressSanitizer to see it) and still agree with the model.
TEST_F(MatchTest, RandomBytesStayInBoundsAndAgree) {
    TALVOOPTIONS(0);
    int failures = 0;
    for (uint32_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
        std::mt19937 random(seed);
        Trial t;
        std::uniform_int_distribution<int> byte(1, 255);
        int length = random() % 8 == 0 ? 500 + static_cast<int>(random() % 30)
                                       : static_cast<int>(random() % 24);
        // Mostly the special characters, so that the syntax is exercised.
        static const char special[] = "\\[]^$.*+-()<>123abcbtn";
        for (int i = 0; i < length; ++i)
            t.pattern += random() % 2 ? special[random() % (sizeof special - 1)]
                                      : static_cast<char>(byte(random));
        // Keep backtracking within bounds: at most four closures.
        int closures = 0;
        for (char &c : t.pattern)
            if ((c == '*' || c == '+' || c == '-') && ++closures > 4) c = 'x';
        for (int i = static_cast<int>(random() % 20); i > 0; --i)
            t.text += random() % 2 ? "abc\n\r "[random() % 6] : static_cast<char>(byte(random));
        t.caseSensitive = static_cast<int16_t>(random() & 1);
        t.lines = random() & 3;
        if (random() % 4 == 0) t.added = std::string(1, static_cast<char>(byte(random)));
        ExactText pattern(t.pattern);
        // The engine reads the pattern from an exact block here, the model from its copy.
        INITWORDCHARTABLE();
        ADDWORDCHAR(t.added.c_str());
        TALVOOPTIONS(t.lines);
        COMPILERGREP(pattern.data, t.caseSensitive, record);
        ExactText text(t.text);
        if (RGREP(text.data, record) == 1) {
            for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
                const char *s = record->tagStart[n], *e = record->tagEnd[n];
                bool inside = (!s || (s >= text.data && s <= text.data + t.text.size())) &&
                              (!e || (e >= text.data && e <= text.data + t.text.size()));
                if (!inside) {
                    ++failures;
                    ADD_FAILURE() << describe(seed, t) << ": tag " << n << " outside the text";
                }
            }
        }
        std::string difference = compare(record, t);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << describe(seed, t) << ": " << difference;
        }
    }
}

}  // namespace
