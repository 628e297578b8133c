// COMPILEAGREP: modes, widths, thresholds, masks of both cases, the length
// limits and every memory failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "support.h"

namespace {

using Words = std::vector<uint32_t>;

// A list without storage gives no words and its data pointer is not read, so such a list prints as
// an empty string and fails against the expected figures instead of crashing.
Words contents(const BitList &list) {
    return list.allocated ? Words(list.data, list.data + list.words) : Words{};
}

// Prints the highest word first, with commas between words and no leading zeros within a word: the
// words {0, 0x80} give "80,0". The size_t index is tested before it is decremented, so the loop
// ends at word 0 without wrapping, and an empty vector gives an empty string.
std::string hex(const Words &words) {
    std::string s;
    for (size_t i = words.size(); i-- > 0;) {
        char part[16];
        std::snprintf(part, sizeof part, "%s%x", s.empty() ? "" : ",", words[i]);
        s += part;
    }
    return s;
}

std::string hex(const BitList &list) { return hex(contents(list)); }

const ShownBox kNoMemory{"not enough memory", "Approximative Find Error"};
const ShownBox kTooLong{"pattern too long", "Approximative Find Error"};
const ShownBox kNoPattern{"no pattern", "Approximative Find Error"};

class AgrepCompileTest : public ApproximateTest {
protected:
    // The unsigned parameter keeps codes of 128 and up from becoming negative indexes where char
    // is signed.
    BitList &mask(unsigned char c) { return record->charMask[c]; }
};

// The result is the smallest exponent whose power of two reaches the argument, and 0 for 1 and
// below. Field widths build on it: a count k takes CeilLog2(k + 1) + 1 bits, so k = 3 gives 3 and
// k = 4 gives 4.
TEST_F(AgrepCompileTest, CeilLog2) {
    static const long kCases[][2] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1},   {3, 2},   {4, 2},
                                     {5, 3},  {8, 3}, {9, 4}, {256, 8}, {257, 9}, {32768, 15}};
    for (const auto &c : kCases) EXPECT_EQ(CeilLog2(c[0]), c[1]) << c[0];
}

// ---- the worked example and other list values -------------------------------------

struct ListCase {
    const char *pattern;
    int errors;
    int mode, width, totalBits;
    // Written as hex() prints them. otherMask is the mask expected for characters that do not
    // occur in the pattern.
    const char *highBits, *threshold, *validMask, *otherMask;
    // Pattern characters with a mask to check. One that occurs in the pattern but is not listed
    // here goes unchecked.
    std::vector<std::pair<char, const char *>> masks;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter when a
// case fails.
void PrintTo(const ListCase &c, std::ostream *os) {
    *os << "'" << c.pattern << "' errors " << c.errors;
}

// Position 0 lies in the lowest field. For "abc" with 1 error the fields are 2 bits wide: their
// top bits make 101010 = 2a, their lowest bits 010101 = 15, and 'b' clears the middle field,
// leaving 010001 = 11. The threshold sits in the last field: k + 1 when counting mismatches (2 <<
// 4 = 20), k when counting agreements, where k is length minus errors ("abc" with 2 errors: 1 << 4
// = 10).
const ListCase kListCases[] = {
    {"abc", 1, MODE_COUNTING, 2, 6, "2a", "20", "3f", "15", {{'a', "14"}, {'b', "11"}, {'c', "5"}}},
    {"abc", 2, MODE_INVERTED, 2, 6, "2a", "10", "3f", "0", {{'a', "1"}, {'b', "4"}, {'c', "10"}}},
    // Fields end exactly at the word's end: the position bit falls off.
    {"abcdefghijklmnop",
     1,
     MODE_COUNTING,
     2,
     32,
     "aaaaaaaa",
     "80000000",
     "ffffffff",
     "55555555",
     {{'a', "55555554"}, {'p', "15555555"}}},
    // Two words: the threshold and the valid bits lie in word 1.
    {"abcdefghijklmnopqrst",
     1,
     MODE_COUNTING,
     2,
     40,
     "aa,aaaaaaaa",
     "80,0",
     "ff,ffffffff",
     "55,55555555",
     {{'a', "55,55555554"}, {'q', "54,55555555"}, {'t', "15,55555555"}}},
    {"abcdefgh",
     4,
     MODE_COUNTING,
     4,
     32,
     "88888888",
     "50000000",
     "ffffffff",
     "11111111",
     {{'a', "11111110"}, {'h', "1111111"}}},
    // Repeated characters clear several fields of one mask.
    {"abab", 1, MODE_COUNTING, 2, 8, "aa", "80", "ff", "55", {{'a', "44"}, {'b', "11"}}},
    // k = 0: one bit per position, a zero threshold.
    {"abcd", 4, MODE_INVERTED, 1, 4, "f", "0", "f", "0", {{'a', "1"}, {'d', "8"}}},
};

class ListValuesTest : public AgrepCompileTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListValuesTest, EveryList) {
    const ListCase &c = GetParam();
    ASSERT_EQ(compile(c.pattern, c.errors), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(record->error, 0);
    EXPECT_EQ(record->mode, c.mode);
    EXPECT_EQ(record->width, c.width);
    EXPECT_EQ(record->totalBits, c.totalBits);
    EXPECT_EQ(hex(record->highBits), c.highBits);
    EXPECT_EQ(hex(record->threshold), c.threshold);
    EXPECT_EQ(hex(record->validMask), c.validMask);
    // The listed masks, and every character outside the pattern.
    for (int ch = 0; ch < 256; ++ch) {
        // strchr also finds the terminator, so code 0 needs the extra test to be treated as a
        // character outside the pattern and be compared with otherMask.
        const char *expected = std::strchr(c.pattern, ch) && ch ? nullptr : c.otherMask;
        for (const auto &m : c.masks)
            if (static_cast<unsigned char>(m.first) == ch) expected = m.second;
        if (expected) {
            EXPECT_EQ(hex(record->charMask[ch]), expected) << "mask of " << ch;
        }
    }
    // Rounds up to whole words: 32 bits take one word, 40 bits take two.
    const int words = (c.totalBits + 31) / 32;
    for (const BitList *list : {&record->state, &record->overflow, &record->scratch,
                                &record->threshold, &record->highBits, &record->validMask}) {
        EXPECT_EQ(list->allocated, 1);
        EXPECT_EQ(list->bits, c.totalBits);
        EXPECT_EQ(list->words, words);
    }
}

INSTANTIATE_TEST_SUITE_P(Figures, ListValuesTest, testing::ValuesIn(kListCases));

// ---- mode choice and length limits -----------------------------------------------------

struct LimitCase {
    int length;
    int errors;
    int code;
    // An exact compile does not write width and totalBits, so the cases with MODE_EXACT expect the
    // -1 of a record that has had no other compile.
    int mode, width, totalBits;  // as stored, also after a code 4 of the width check
};

void PrintTo(const LimitCase &c, std::ostream *os) {
    *os << "length " << c.length << " errors " << c.errors;
}

// Total bits are length times width, and 511 is the most that compiles: 73 x 7 = 511 passes while
// 256 x 2 = 512 gives code 4. As for doubling, 2 x 20000 kept in 16 bits would become -25536,
// which is below any length and would select counting mode.
const LimitCase kLimitCases[] = {
    // 2 x errors = length counts mismatches; one more error counts agreements.
    {4, 2, 0, MODE_COUNTING, 3, 12},
    {4, 3, 0, MODE_INVERTED, 2, 8},
    {4, 4, 0, MODE_INVERTED, 1, 4},
    {4, 9, 0, MODE_INVERTED, 1, 4},
    {1, 1, 0, MODE_INVERTED, 1, 1},
    {5, 2, 0, MODE_COUNTING, 3, 15},
    // Doubling a large count must not wrap into counting mode.
    {3, 20000, 0, MODE_INVERTED, 1, 3},
    {3, 32767, 0, MODE_INVERTED, 1, 3},
    // A negative count compiles as no errors.
    {3, -1, 0, MODE_EXACT, -1, -1},
    {3, -32768, 0, MODE_EXACT, -1, -1},
    // Longest patterns per width.
    {511, 0, 0, MODE_EXACT, -1, -1},
    {511, 511, 0, MODE_INVERTED, 1, 511},
    {511, 30000, 0, MODE_INVERTED, 1, 511},
    {255, 1, 0, MODE_COUNTING, 2, 510},
    {256, 1, 4, MODE_COUNTING, 2, 512},
    {170, 2, 0, MODE_COUNTING, 3, 510},
    {170, 3, 0, MODE_COUNTING, 3, 510},
    {171, 2, 4, MODE_COUNTING, 3, 513},
    {127, 7, 0, MODE_COUNTING, 4, 508},
    {128, 4, 4, MODE_COUNTING, 4, 512},
    {102, 15, 0, MODE_COUNTING, 5, 510},
    {103, 8, 4, MODE_COUNTING, 5, 515},
    {85, 31, 0, MODE_COUNTING, 6, 510},
    {86, 16, 4, MODE_COUNTING, 6, 516},
    {73, 32, 0, MODE_COUNTING, 7, 511},
    {74, 32, 4, MODE_COUNTING, 7, 518},
    {300, 200, 4, MODE_INVERTED, 8, 2400},  // k = 100 agreements
    {255, 254, 0, MODE_INVERTED, 2, 510},   // k = 1
    {256, 255, 4, MODE_INVERTED, 2, 512},
};

class LimitTest : public AgrepCompileTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, ModeWidthAndCode) {
    const LimitCase &c = GetParam();
    // One repeated letter is enough, because mode, width and code depend on the length and the
    // error count, not on which characters occur.
    const std::string pattern(static_cast<size_t>(c.length), 'q');
    EXPECT_EQ(compile(pattern, c.errors), c.code);
    EXPECT_EQ(record->error, c.code);
    EXPECT_EQ(record->mode, c.mode);
    EXPECT_EQ(record->width, c.width);
    EXPECT_EQ(record->totalBits, c.totalBits);
    // Holds after code 4 as well: the width check comes after the pattern is stored, unlike the
    // check for 512 characters and more, which leaves the old pattern in place.
    EXPECT_EQ(record->pattern, pattern);
    if (c.code == 0) {
        EXPECT_TRUE(boxes().empty());
    } else {
        EXPECT_EQ(boxes(), std::vector<ShownBox>{kTooLong});
        // A record whose compile failed refuses to search and returns -1 instead of a count.
        EXPECT_EQ(AGREP("qqqq", record), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, LimitTest, testing::ValuesIn(kLimitCases));

TEST_F(AgrepCompileTest, OverlongPatternIsNotCopied) {
    ASSERT_EQ(compile("keep", 1), 0);
    // With 512 characters these counts would lead to exact, counting and inverted mode, so the
    // length check has to come before the choice of mode matters.
    for (int errors : {0, 1, 600}) {
        // Cleared in each round so that the comparison below proves exactly one box per failed
        // compile.
        boxes().clear();
        EXPECT_EQ(compile(std::string(512, 'x'), errors), ERR_PATTERN_TOO_LONG);
        EXPECT_EQ(record->error, ERR_PATTERN_TOO_LONG);
        EXPECT_STREQ(record->pattern, "keep");
        EXPECT_EQ(boxes(), std::vector<ShownBox>{kTooLong});
    }
}

TEST_F(AgrepCompileTest, MissingPattern) {
    // Gives the record a pattern first, so that the check below can show that a null or empty
    // pattern does not overwrite it.
    ASSERT_EQ(compile("keep", 1), 0);
    EXPECT_EQ(COMPILEAGREP(nullptr, 1, 1, record), ERR_NO_PATTERN);
    EXPECT_EQ(compile("", 0), ERR_NO_PATTERN);
    EXPECT_EQ(record->error, ERR_NO_PATTERN);
    EXPECT_STREQ(record->pattern, "keep");
    EXPECT_EQ(boxes(), (std::vector<ShownBox>{kNoPattern, kNoPattern}));
    TALVOOPTIONS(0);  // no box, the code still stored
    EXPECT_EQ(compile("", 1), ERR_NO_PATTERN);
    // Still the two boxes from before TALVOOPTIONS(0): the third failure added none.
    EXPECT_EQ(boxes().size(), 2u);
}

// ---- case forms and character codes --------------------------------------------------

TEST_F(AgrepCompileTest, CaseInsensitiveMarksBothForms) {
    // Counting mode, width 2: the lowest-bit mask is 5; a mark clears a field.
    ASSERT_EQ(compile("aB", 1, false), 0);
    EXPECT_EQ(record->caseSensitive, 0);
    EXPECT_STREQ(record->pattern, "aB");
    for (int ch = 0; ch < 256; ++ch) {
        // Two fields of 2 bits: 'a' at position 0 clears bit 0, turning 5 into 4, and 'B' at
        // position 1 clears bit 2, turning 5 into 1. Both case forms get the same value.
        const char *expected = ch == 'a' || ch == 'A' ? "4" : ch == 'b' || ch == 'B' ? "1" : "5";
        EXPECT_EQ(hex(record->charMask[ch]), expected) << ch;
    }
    // Inverted mode, width 1: a mark sets the position's bit.
    ASSERT_EQ(compile("aB", 2, false), 0);
    // Two errors on two characters leave no agreement to find, so k = 0 and each position takes a
    // single bit: 1 for position 0, 2 for position 1.
    EXPECT_EQ(record->mode, MODE_INVERTED);
    for (int ch = 0; ch < 256; ++ch) {
        const char *expected = ch == 'a' || ch == 'A' ? "1" : ch == 'b' || ch == 'B' ? "2" : "0";
        EXPECT_EQ(hex(record->charMask[ch]), expected) << ch;
    }
    // Case-sensitive: only the pattern's own characters.
    ASSERT_EQ(compile("aB", 1, true), 0);
    EXPECT_EQ(hex(mask('a')), "4");
    EXPECT_EQ(hex(mask('A')), "5");
    EXPECT_EQ(hex(mask('B')), "1");
    EXPECT_EQ(hex(mask('b')), "5");
}

// The caller's spelling stays in pattern while exactPattern receives the folded copy. Folding
// covers codes above 127 too: E9 becomes C9 and 9A becomes 8A. A case-sensitive compile copies the
// text unchanged.
TEST_F(AgrepCompileTest, ExactPatternIsUpperCasedWhenIgnoringCase) {
    ASSERT_EQ(compile("aB\xe9\x9a", 0, false), 0);
    EXPECT_EQ(record->mode, MODE_EXACT);
    EXPECT_STREQ(record->pattern, "aB\xe9\x9a");
    EXPECT_STREQ(record->exactPattern, "AB\xc9\x8a");
    ASSERT_EQ(compile("aB\xe9", 0, true), 0);
    EXPECT_STREQ(record->exactPattern, "aB\xe9");
}

TEST_F(AgrepCompileTest, HighCodesMarkTheirUnsignedMask) {
    ASSERT_EQ(compile("\xe9z", 1, true), 0);
    EXPECT_EQ(hex(record->charMask[0xE9]), "4");
    EXPECT_EQ(hex(record->charMask[0xC9]), "5");
    // 0x69 is 0xE9 without its top bit. Its mask must stay unmarked, which shows that the code is
    // used with all eight bits.
    EXPECT_EQ(hex(record->charMask[0x69]), "5");
    ASSERT_EQ(compile("\xe9\x8a", 1, false), 0);
    EXPECT_EQ(hex(record->charMask[0xE9]), "4");
    EXPECT_EQ(hex(record->charMask[0xC9]), "4");
    EXPECT_EQ(hex(record->charMask[0x8A]), "1");
    // The pattern holds the upper-case code 8A, so marking has to work from upper to lower case as
    // well as the other way round.
    EXPECT_EQ(hex(record->charMask[0x9A]), "1");
    EXPECT_EQ(hex(record->charMask[0x69]), "5");
}

// ---- lists across compiles ------------------------------------------------------------------

TEST_F(AgrepCompileTest, RecompileReplacesEveryList) {
    ASSERT_EQ(compile("abc", 1), 0);
    // Taken after a first compile, when the lists already hold their blocks. A list keeps one
    // block whatever its length, so later compiles must come back to this same number.
    const long live = platform_test::liveBlocks();
    struct Step {
        const char *pattern;
        int errors;
        int totalBits;
    };
    // The lists grow from 1 word to 4 (123 bits), shrink to 1 (4 bits) and grow to 5 (144 bits),
    // so both longer and shorter replacements are covered.
    static const Step kSteps[] = {{"a fairly long pattern of forty characters", 3, 123},
                                  {"ab", 1, 4},
                                  {"abcdefghijklmnopqrstuvwxyz0123456789", 30, 144}};  // k = 6
    for (const Step &s : kSteps) {
        ASSERT_EQ(compile(s.pattern, s.errors), 0) << s.pattern;
        ASSERT_EQ(record->totalBits, s.totalBits) << s.pattern;
        const int words = (s.totalBits + 31) / 32;
        auto check = [&](const BitList &list) {
            EXPECT_EQ(list.allocated, 1);
            EXPECT_EQ(list.bits, s.totalBits);
            EXPECT_EQ(list.words, words);
        };
        for (const BitList &mask : record->charMask) check(mask);
        for (const BitList *list : {&record->validMask, &record->highBits, &record->threshold,
                                    &record->state, &record->overflow, &record->scratch})
            check(*list);
        // Every old block went back: no more blocks held than before.
        EXPECT_EQ(platform_test::liveBlocks(), live) << s.pattern;
    }
}

TEST_F(AgrepCompileTest, ExactCompileLeavesTheListsAlone) {
    ASSERT_EQ(compile("abcdef", 2), 0);
    const uint32_t *state = record->state.data;
    const uint32_t *maskData = mask('a').data;
    const std::string before = hex(mask('a'));
    // Together with the pointers above, this tells a list left alone from one freed and given the
    // same address again.
    const long allocations = platform_test::allocationCount();
    // Ignoring case here also shows that folding the exact pattern obtains no block.
    ASSERT_EQ(compile("xyz", 0, false), 0);
    EXPECT_EQ(platform_test::allocationCount(), allocations);
    EXPECT_TRUE(record->state.data == state);  // packed fields compare by value
    EXPECT_TRUE(mask('a').data == maskData);
    EXPECT_EQ(hex(mask('a')), before);
    // Width and total bits still describe the lists of the earlier compile: 6 positions of 3 bits,
    // 18 in all.
    EXPECT_EQ(record->width, 3);
    EXPECT_EQ(record->totalBits, 18);
}

// ---- memory failures ---------------------------------------------------------------------

// Counts the record's lists that hold storage.
int listsHeld(SearchInfo *record) {
    // At most 262: the 256 character masks and the six other lists.
    int held = 0;
    for (const BitList &mask : record->charMask) held += mask.allocated != 0;
    for (const BitList *list : {&record->validMask, &record->highBits, &record->threshold,
                                &record->state, &record->overflow, &record->scratch})
        held += list->allocated != 0;
    return held;
}

TEST_F(AgrepCompileTest, EveryMemoryFailureReportsAndLeaksNothing) {
    struct Variant {
        const char *name;
        const char *earlier;  // compiled first, or null
        const char *pattern;
        int errors;
        bool caseSensitive;
        // 263 is 4 + 1 + 256 + 1 + 1, and the work copy makes it 264. A change in how many blocks
        // a compile obtains has to be carried into these figures.
        long allocations;  // blocks the compile obtains
    };
    // Four working lists, the top bits, 256 masks, the position list, the
    // work copy when ignoring case, and the valid bits.
    static const Variant kVariants[] = {
        {"counting", nullptr, "pattern", 2, true, 263},
        {"counting, both cases", nullptr, "PatTern", 2, false, 264},
        {"inverted, both cases", nullptr, "pattern", 5, false, 264},
        {"longer over shorter", "abc", "a pattern of some fifty characters, in two words", 3, false,
         264},
    };
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        // Fails each allocation in turn on a fresh record. The last round asks for a failure one
        // past the final allocation, so the compile succeeds and confirms that the listed number
        // is exact.
        for (long nth = 1; nth <= v.allocations + 1; ++nth) {
            // Read before the record exists, so the blocks of the earlier compile count as held by
            // the record as well.
            const long before = platform_test::liveBlocks();
            Record r(SEARCHINFO_APPROXIMATE_SIZE);
            AGREPINIT(r);
            if (v.earlier) {
                ASSERT_EQ(COMPILEAGREP(v.earlier, 1, 1, r), 0);
            }
            boxes().clear();
            const long start = platform_test::allocationCount();
            // Set after the earlier compile, so that the failure falls in the compile under test.
            platform_test::failAllocation(nth);
            const int16_t code =
                COMPILEAGREP(v.pattern, static_cast<int16_t>(v.errors), v.caseSensitive, r);
            // Switched off at once: in the last round the failure has not been used up and would
            // hit some later allocation.
            platform_test::failAllocation(0);
            if (nth > v.allocations) {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(platform_test::allocationCount() - start, v.allocations);
                EXPECT_TRUE(boxes().empty());
            } else {
                ASSERT_EQ(code, ERR_NO_MEMORY) << "allocation " << nth;
                EXPECT_EQ(r->error, ERR_NO_MEMORY);
                EXPECT_EQ(boxes(), std::vector<ShownBox>{kNoMemory}) << "allocation " << nth;
                EXPECT_EQ(AGREP("a pattern", r), -1);
                // Only the record's lists hold blocks: the position list and
                // the work copy went back.
                EXPECT_EQ(platform_test::liveBlocks() - before, listsHeld(r))
                    << "allocation " << nth;
            }
            // Emptying must work on a half-built record too. The block count is compared while the
            // record is still alive, so the release is the work of this call and not of the
            // destructor.
            EXPECT_EQ(AGREPEMPTY(r), 1);
            EXPECT_EQ(platform_test::liveBlocks(), before) << "allocation " << nth;
        }
    }
}

}  // namespace
