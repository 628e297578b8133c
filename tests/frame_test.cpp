// Load entry, options, the error register and error reporting.
#include <gtest/gtest.h>

#include <string>

#include "layout_asserts.h"
#include "resources/resources.h"
#include "support.h"
#include "wassert/wassert.h"

// Exercises the process-wide state the library sets up on load: the options word, the error
// register, the message-box hook and the three captions that LIBMAIN fills from a string table.
// That state outlives a single test, so LibMainTest reloads the captions after its bodies have
// overwritten them. The remaining tests check what the library stands on: the record's size in C
// and C++, Windows-1252 case mapping, string loading, and memory calls that can be made to fail on
// demand.
extern "C" int layoutCheckedInC(void);

namespace {

using FrameTest = LibraryTest;

TEST_F(FrameTest, VersionAndBuildQueries) {
    EXPECT_EQ(TALVOVERSION(), 0x6011);
    EXPECT_EQ(TALVOISDEBUG(), 0);
    // Changing the options and the register must not alter what the two queries answer.
    TALVOOPTIONS(0);
    TALVORESETERROR(9);
    EXPECT_EQ(TALVOVERSION(), 0x6011);
    EXPECT_EQ(TALVOISDEBUG(), 0);
}

TEST_F(FrameTest, LoadedStateHasMessagesOnAndCaptions) {
    // The load entry has already run through the library's constructor.
    EXPECT_STREQ(approximateCaption, "Approximative Find Error");
    EXPECT_STREQ(regexCaption, "Regular Expression Error");
    EXPECT_STREQ(soundexCaption, "Soundex Error");
    EXPECT_EQ(options, static_cast<uint32_t>(OPT_MESSAGES));
}

TEST_F(FrameTest, OptionsAndMessages) {
    // The options held OPT_MESSAGES on load, so a result of 0 shows that the call returns the new
    // value, not the old one. It also clears the message bit, which is why the next report leaves
    // no box.
    EXPECT_EQ(TALVOOPTIONS(0), 0);
    reportError("hidden", "caption");
    EXPECT_TRUE(boxes().empty());

    TALVOOPTIONS(OPT_LINE_LF | OPT_LINE_CR);
    TALVOMESSAGES(0);  // the argument is ignored: boxes go on
    EXPECT_EQ(options, static_cast<uint32_t>(OPT_LINE_LF | OPT_LINE_CR | OPT_MESSAGES));
    reportError("shown", "caption");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (ShownBox{"shown", "caption"}));

    // Bit 31 is set, so the value is negative as an int32_t. It must come back unchanged and keep
    // its bits in the unsigned options word.
    const int32_t high = static_cast<int32_t>(0xFFFF0000u | 0x8u | 0x4u | 0x10u);
    EXPECT_EQ(TALVOOPTIONS(high), high);
    EXPECT_EQ(options, static_cast<uint32_t>(high));
}

TEST_F(FrameTest, MessageBoxHookIsReplacedAndRestored) {
    // A null hook sends reports to stderr as "caption: text". The call returns the hook it
    // displaces.
    TalvoMessageBox previous = TALVOSETMESSAGEBOX(nullptr);
    EXPECT_EQ(previous, &recordBox);
    testing::internal::CaptureStderr();
    reportError("not enough memory", "Approximative Find Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Approximative Find Error: not enough memory\n");
    // Puts recordBox back, and shows that the null call really had displaced it.
    EXPECT_NE(TALVOSETMESSAGEBOX(recordBox), &recordBox);
}

struct RegisterStep {
    const char *call;  // "set" or "reset"
    int16_t argument;
    int16_t result;
    int16_t registerAfter;
};

TEST_F(FrameTest, ErrorRegisterSequence) {
    // Each row starts from the register the row before left, so the rows cannot be reordered.
    // Reset stores its argument whatever was there: after reset 9, set 3 returns 9 and changes
    // nothing.
    const RegisterStep steps[] = {
        {"set", 0, 0, 0},    // setting 0 on a clear register leaves it clear
        {"set", 5, 0, 5},    // a first error sticks
        {"set", 7, 5, 5},    // ... and later ones report it
        {"reset", 0, 5, 0},  // reset returns the old value
        {"reset", 9, 0, 9}, {"set", 3, 9, 9},
    };
    for (const RegisterStep &s : steps) {
        int16_t got =
            std::string(s.call) == "set" ? TALVOSETERROR(s.argument) : TALVORESETERROR(s.argument);
        EXPECT_EQ(got, s.result) << s.call << "(" << s.argument << ")";
        EXPECT_EQ(TALVOGETERROR(), s.registerAfter) << s.call << "(" << s.argument << ")";
    }
}

TEST_F(FrameTest, ErrorMessagesTable) {
    EXPECT_STREQ(errorMessage(ERR_BAD_STATE), "bad state in automaton");
    EXPECT_STREQ(errorMessage(ERR_NO_SPACE), "not enough space in destination string");
    EXPECT_STREQ(errorMessage(ERR_CYCLIC_REFERENCE), "Cyclical reference in tag \\number");
    EXPECT_STREQ(errorMessage(ERR_UNMATCHED_OPEN), "Unmatched \\(");
    // This code has no text, so a caller must check for null before using the result as a string.
    EXPECT_EQ(errorMessage(ERR_NO_PROGRAM), nullptr);
}

// LIBMAIN against string tables that lack one caption, or hold a long one.
class LibMainTest : public LibraryTest {
protected:
    // The test bodies install tables that are their own locals and are gone by now, so the table
    // is switched before LIBMAIN reads it again.
    void TearDown() override {
        platform_test::setStringTable(nullptr, 0);
        ASSERT_EQ(LIBMAIN(7, 0, 10240, nullptr), 1);
        LibraryTest::TearDown();
    }
};

TEST_F(LibMainTest, FailsForEachMissingCaption) {
    for (int missing : {IDS_APPROXIMATE_CAPTION, IDS_REGEX_CAPTION, IDS_SOUNDEX_CAPTION}) {
        std::vector<StringResource> table;
        for (size_t i = 0; i < resourceStringCount; ++i)
            if (resourceStrings[i].id != missing) table.push_back(resourceStrings[i]);
        platform_test::setStringTable(table.data(), table.size());
        // A caption that still reads "x" afterwards was not written by LIBMAIN.
        approximateCaption[0] = regexCaption[0] = soundexCaption[0] = 'x';
        approximateCaption[1] = regexCaption[1] = soundexCaption[1] = '\0';
        EXPECT_EQ(LIBMAIN(1, 0, 10240, nullptr), 0) << "missing id " << missing;
        // Strings after the first missing one are not loaded.
        if (missing == IDS_APPROXIMATE_CAPTION) {
            EXPECT_STREQ(regexCaption, "x");
        }
        if (missing == IDS_REGEX_CAPTION) {
            EXPECT_STREQ(soundexCaption, "x");
        }
    }
}

TEST_F(LibMainTest, EmptyCaptionFailsAndLongCaptionIsCut) {
    const std::string longText(200, 'c');
    StringResource table[] = {{IDS_APPROXIMATE_CAPTION, longText.c_str()},
                              {IDS_REGEX_CAPTION, "R"},
                              {IDS_SOUNDEX_CAPTION, ""}};
    platform_test::setStringTable(table, 3);
    EXPECT_EQ(LIBMAIN(1, 0, 0, nullptr), 0);
    // The installed table is changed in place, without a second setStringTable, and LIBMAIN is
    // expected to see the new text.
    table[2].text = "S";
    EXPECT_EQ(LIBMAIN(42, 0, 0, "ignored"), 1);  // any instance handle serves the one table
    EXPECT_EQ(std::string(approximateCaption), std::string(127, 'c'));
    EXPECT_STREQ(regexCaption, "R");
}

// Uses no fixture, so it relies on the default table that LibMainTest's TearDown puts back.
TEST(LoadStringTest, CopiesAtMostSizeMinusOne) {
    char buffer[8];
    // "Soundex Error" has 13 characters; a buffer of 8 takes 7 and the terminator, and the result
    // counts only the 7.
    EXPECT_EQ(LoadString(1, IDS_SOUNDEX_CAPTION, buffer, 8), 7);
    EXPECT_STREQ(buffer, "Soundex");
    EXPECT_EQ(LoadString(1, 99, buffer, 8), 0);
    EXPECT_EQ(LoadString(1, 13, buffer, 1), 0);
}

TEST(LayoutTest, CAndCppAgree) {
    EXPECT_EQ(layoutCheckedInC(), static_cast<int>(sizeof(SearchInfo)));
}

TEST(AnsiTest, Windows1252CaseMapping) {
    // Each byte starts as its own upper and lower case, and the ranges then override that. 0xD7
    // and 0xF7 are the multiplication and division signs, which have no case, and 0xDF keeps
    // itself. 0xFF pairs with 0x9F, outside the regular distances of 32 and 16.
    for (int c = 0; c < 256; ++c) {
        int upper = c, lower = c;
        if (c >= 'a' && c <= 'z') upper = c - 32;
        if (c >= 'A' && c <= 'Z') lower = c + 32;
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) upper = c - 32;
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7) lower = c + 32;
        if (c == 0x9A || c == 0x9C || c == 0x9E) upper = c - 16;
        if (c == 0x8A || c == 0x8C || c == 0x8E) lower = c + 16;
        if (c == 0xFF) upper = 0x9F;
        if (c == 0x9F) lower = 0xFF;
        EXPECT_EQ(AnsiUpperChar(static_cast<unsigned char>(c)), upper) << c;
        EXPECT_EQ(AnsiLowerChar(static_cast<unsigned char>(c)), lower) << c;
    }
    char text[] = "aB\xe9\xf7\xff";
    EXPECT_STREQ(AnsiUpper(text), "AB\xc9\xf7\x9f");
    EXPECT_STREQ(AnsiLower(text), "ab\xe9\xf7\xff");
}

TEST(MemoryTest, FailureSeamAndZeroFill) {
    const long live = platform_test::liveBlocks();
    // Global and local allocations share one countdown: the second call fails, and the third
    // succeeds because the failure happens once.
    platform_test::failAllocation(2);
    HGLOBAL first = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 8), nullptr);
    HLOCAL third = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 8);
    ASSERT_NE(third, nullptr);
    const unsigned char *bytes = static_cast<unsigned char *>(GlobalLock(first));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
    platform_test::failRelease(1);
    // A failed release returns the handle and leaves the block allocated, so the next line can
    // free it properly and get null.
    EXPECT_EQ(GlobalFree(first), first);
    EXPECT_EQ(GlobalFree(first), nullptr);
    EXPECT_EQ(LocalFree(third), nullptr);
    EXPECT_EQ(platform_test::liveBlocks(), live);
}

}  // namespace
