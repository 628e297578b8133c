// The static twins: each works on its own library-held record, which is zero
// at load, and returns the engine call's result.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support.h"
#include "wrap/wrap.h"

namespace {

// Reads the raw bytes, so padding and pointer fields count too: one nonzero byte anywhere makes
// the record fail.
bool allZero(const SearchInfo &record) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        if (bytes[i]) return false;
    return true;
}

// Taken before main, before any twin has run.
const bool zeroAtLoad =
    allZero(staticApproximate) && allZero(staticRegex) && allZero(staticSoundex);

// Copies only the struct's own bytes. A pointer field is compared as an address, so a change in
// the memory it points to would go unnoticed.
std::vector<unsigned char> bytesOf(const SearchInfo &record) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&record);
    return std::vector<unsigned char>(bytes, bytes + sizeof record);
}

// Matches are kept as pointers into the searched text, so these arrays must outlive the searches,
// and the substitution twins in kTwins must be given the same arrays that prepare searched.
const char kApproximateText[] = "xabcabc";
const char kRegexText[] = "abcde";
const char kSoundexText[] = "John Smith";

// Leaves every static record compiled and searched, and releases the
// approximate record's lists after each test.
class WrapTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        prepare();
    }
    void TearDown() override {
        EXPECT_EQ(SAGREPEMPTY(), 1);
        LibraryTest::TearDown();
    }
    // A failed ASSERT here leaves only this function, so the calling test goes on with records
    // that are partly prepared. In each group the compile must precede the search; SAGREP returns
    // 2 because "abc" occurs twice in its text.
    static void prepare() {
        ASSERT_EQ(SAGREPINIT(), 1);
        ASSERT_EQ(SCOMPILEAGREP("abc", 0, 1), 0);
        ASSERT_EQ(SAGREP(kApproximateText), 2);
        ASSERT_EQ(SCOMPILERGREP("b\\(c\\)d", 1), 0);
        ASSERT_EQ(SRGREP(kRegexText), 1);
        ASSERT_EQ(SCOMPILESGREP("Smith", 0), 0);
        ASSERT_EQ(SSGREP(kSoundexText), 1);
    }
};

// A plain TEST, so the fixture does not run prepare first. The zero check was stored during static
// initialisation and holds whatever the test order.
TEST(WrapLoadTest, RecordsAreZeroAtLoadAndWholeRecords) {
    EXPECT_TRUE(zeroAtLoad);
    EXPECT_GE(sizeof staticApproximate, SEARCHINFO_APPROXIMATE_SIZE);
    EXPECT_GE(sizeof staticRegex, SEARCHINFO_REGEX_SIZE);
    EXPECT_GE(sizeof staticSoundex, SEARCHINFO_SOUNDEX_SIZE);
}

TEST_F(WrapTest, ApproximateCountsMatches) {
    // SetUp has already compiled into this record, so its lists are released before it is
    // initialised again.
    EXPECT_EQ(SAGREPEMPTY(), 1);
    EXPECT_EQ(SAGREPINIT(), 1);
    EXPECT_EQ(SCOMPILEAGREP("abc", 0, 1), 0);
    EXPECT_EQ(SAGREP("xabcabc"), 2);
}

TEST_F(WrapTest, RegexRefusesUntilCompiled) {
    // The record as it is at load.
    std::memset(&staticRegex, 0, sizeof staticRegex);
    EXPECT_EQ(SRGREP("abc"), -1);
    EXPECT_EQ(staticRegex.error, ERR_NO_PROGRAM);
    EXPECT_TRUE(boxes().empty());
    ASSERT_EQ(SCOMPILERGREP("b", 1), 0);
    EXPECT_EQ(SRGREP("abc"), 1);
    EXPECT_EQ(SRGREP("xyz"), 0);

    // A failed compile makes every search refuse until a compile succeeds.
    EXPECT_EQ(SCOMPILERGREP("[ab", 1), ERR_MISSING_BRACKET);
    // Searched twice to show that the first refusal does not clear the failed state.
    EXPECT_EQ(SRGREP("abc"), -1);
    EXPECT_EQ(SRGREP("abc"), -1);
    ASSERT_EQ(SCOMPILERGREP("b", 1), 0);
    EXPECT_EQ(SRGREP("abc"), 1);
}

TEST_F(WrapTest, SoundexCompileIgnoresSecondArgument) {
    for (int16_t flag : {0, 1, -1, 32767}) {
        EXPECT_EQ(SCOMPILESGREP("Smith", flag), 0) << flag;
        // The code has no zero padding: S, then 5 for m and 3 for t. SMITHSON, whose longer code
        // begins the same way, is still found.
        EXPECT_STREQ(staticSoundex.soundexCode, "S53");
        EXPECT_EQ(SSGREP("SMITHSON"), 1) << flag;
        EXPECT_EQ(SCOMPILESGREP("", flag), ERR_NO_PATTERN) << flag;
    }
    // A zero record holds no code: nothing is found.
    std::memset(&staticSoundex, 0, sizeof staticSoundex);
    // Drops boxes recorded by earlier calls, so the single box expected below can only come from
    // this search.
    boxes().clear();
    EXPECT_EQ(SSGREP("Smith"), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (ShownBox{"no pattern", "Soundex Error"}));
}

struct Twin {
    const char *name;
    std::function<int16_t()> call;
    int16_t result;
    SearchInfo *own;
    std::function<bool()> reached;  // what the call left in its own record or output
};

char out[64];
// These differ from the texts prepare searched, so a match start inside them proves that the
// twin's own search was recorded. Each match starts at offset 2; for Soundex that is the space
// before "Smyth".
const char kApproximateSearched[] = "zzabczz";
const char kRegexSearched[] = "xxbcd";
const char kSoundexSearched[] = "Mr Smyth";

// Samples a few lists rather than walking them all; 'a' is in the pattern "abc" that prepare
// compiles.
bool listsReleased() {
    return staticApproximate.validMask.allocated == 0 && staticApproximate.scratch.allocated == 0 &&
           staticApproximate.charMask[static_cast<unsigned char>('a')].allocated == 0 &&
           staticApproximate.charMask[0].allocated == 0;
}

// Each row starts from the state prepare leaves, not from the row above. In the templates & gives
// the whole match and \1 a tagged part: for "b\(c\)d" they give bcd and c, while the approximate
// record gives abc for both and Soundex nothing for \1. The Soundex match in "John Smith" is "
// Smit", with the leading space and without the h, hence "JohnJonesh".
const Twin kTwins[] = {
    {"SAGREPINIT",
     [] {
         SAGREPEMPTY();
         return SAGREPINIT();
     },
     1, &staticApproximate,
     [] {
         return staticApproximate.error == 1 && !staticApproximate.tagStart[0] &&
                staticApproximate.mode == MODE_UNCOMPILED;
     }},
    {"SCOMPILEAGREP", [] { return SCOMPILEAGREP("xyz", 0, 1); }, 0, &staticApproximate,
     [] { return std::strcmp(staticApproximate.pattern, "xyz") == 0; }},
    {"SAGREP", [] { return SAGREP(kApproximateSearched); }, 1, &staticApproximate,
     [] { return staticApproximate.tagStart[0] == kApproximateSearched + 2; }},
    {"SAGREPSUBSBUILD", [] { return SAGREPSUBSBUILD("[&|\\1]", out, 63); }, 0, &staticApproximate,
     [] { return std::strcmp(out, "[abc|abc]") == 0; }},
    {"SAGREPSUBSTITUTE", [] { return SAGREPSUBSTITUTE(kApproximateText, "X", out, 63); }, 0,
     &staticApproximate, [] { return std::strcmp(out, "xXabc") == 0; }},
    {"SAGREPEMPTY", [] { return SAGREPEMPTY(); }, 1, &staticApproximate, listsReleased},
    {"SCOMPILERGREP", [] { return SCOMPILERGREP("q", 1); }, 0, &staticRegex,
     [] { return std::strcmp(staticRegex.pattern, "q") == 0; }},
    {"SRGREP", [] { return SRGREP(kRegexSearched); }, 1, &staticRegex,
     [] { return staticRegex.tagStart[0] == kRegexSearched + 2; }},
    {"SRGREPSUBSBUILD", [] { return SRGREPSUBSBUILD("[&|\\1]", out, 63); }, 0, &staticRegex,
     [] { return std::strcmp(out, "[bcd|c]") == 0; }},
    {"SRGREPSUBSTITUTE", [] { return SRGREPSUBSTITUTE(kRegexText, "X", out, 63); }, 0, &staticRegex,
     [] { return std::strcmp(out, "aXe") == 0; }},
    {"SCOMPILESGREP", [] { return SCOMPILESGREP("Lee", 1); }, 0, &staticSoundex,
     [] { return std::strcmp(staticSoundex.soundexCode, "L") == 0; }},
    {"SSGREP", [] { return SSGREP(kSoundexSearched); }, 1, &staticSoundex,
     [] { return staticSoundex.tagStart[0] == kSoundexSearched + 2; }},
    {"SSGREPSUBSBUILD", [] { return SSGREPSUBSBUILD("<&|\\1>", out, 63); }, 0, &staticSoundex,
     [] { return std::strcmp(out, "< Smit|>") == 0; }},
    {"SSGREPSUBSTITUTE", [] { return SSGREPSUBSTITUTE(kSoundexText, "Jones", out, 63); }, 0,
     &staticSoundex, [] { return std::strcmp(out, "JohnJonesh") == 0; }},
};

TEST_F(WrapTest, EachTwinReachesOnlyItsOwnRecord) {
    SearchInfo *const records[] = {&staticApproximate, &staticRegex, &staticSoundex};
    for (const Twin &twin : kTwins) {
        // Releases the lists of the previous row, or of SetUp, before prepare initialises the
        // record again.
        SAGREPEMPTY();
        prepare();
        std::vector<std::vector<unsigned char>> before;
        // Taken after prepare, which rewrites all three records, so any later difference comes
        // from the twin.
        for (SearchInfo *record : records) before.push_back(bytesOf(*record));
        // Clears the shared buffer so that text from an earlier row cannot satisfy this row's
        // check.
        out[0] = '\0';

        EXPECT_EQ(twin.call(), twin.result) << twin.name;
        EXPECT_TRUE(twin.reached()) << twin.name;
        for (size_t i = 0; i < 3; ++i) {
            // The twin may change its own record; reached has already checked the effect there.
            if (records[i] == twin.own) continue;
            EXPECT_TRUE(bytesOf(*records[i]) == before[i]) << twin.name << " changed record " << i;
        }
    }
}

}  // namespace
