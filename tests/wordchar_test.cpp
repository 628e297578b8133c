// The word-character table: its default set, the three calls that change it,
// and what \< and \> make of the changes.
#include <string>

#include "rgrep/rgrep.h"
#include "support.h"

namespace {

class WordCharTest : public LibraryTest {
protected:
    Record record{SEARCHINFO_REGEX_SIZE};
    void TearDown() override {
        INITWORDCHARTABLE();
        LibraryTest::TearDown();
    }
    static std::string members() {
        std::string out;
        for (int c = 0; c < 256; ++c)
            if (wordChars[c]) out += static_cast<char>(c);
        return out;
    }
    // Offset of the match of pattern in text, -1 for none.
    long find(const char *pattern, const char *text) {
        EXPECT_EQ(COMPILERGREP(pattern, 1, record), 0);
        return RGREP(text, record) == 1 ? tagOffset(record->tagStart[0], text) : -1;
    }
};

const std::string kDefault = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

// Runs before any test changes the table: the set the library starts with.
TEST_F(WordCharTest, StartsWithTheDefaultSet) {
    EXPECT_EQ(members(), kDefault);
    EXPECT_EQ(kDefault.size(), 63u);
}

TEST_F(WordCharTest, DefaultBitmapBytes) {
    const unsigned char expected[32] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x03,
                                        0xFE, 0xFF, 0xFF, 0x87, 0xFE, 0xFF, 0xFF, 0x07};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(defaultWordChars[i], expected[i]) << "byte " << i;
}

TEST_F(WordCharTest, InitRestoresExactlyTheDefault) {
    ADDWORDCHAR("-\x80\xFF");
    REMOVEWORDCHAR("a_9");
    EXPECT_EQ(INITWORDCHARTABLE(), 0);
    EXPECT_EQ(members(), kDefault);
}

TEST_F(WordCharTest, AddAndRemove) {
    ADDWORDCHAR("-'-\xE9");
    EXPECT_EQ(members(), "'-" + kDefault + "\xE9");
    REMOVEWORDCHAR("\xE9xx_");
    std::string expected = "'-" + kDefault;
    expected.erase(expected.find('_'), 1);
    expected.erase(expected.find('x'), 1);
    EXPECT_EQ(members(), expected);
    // Added then removed ends unmarked, default or not.
    ADDWORDCHAR("#a");
    REMOVEWORDCHAR("#a");
    EXPECT_FALSE(wordChars['#']);
    EXPECT_FALSE(wordChars['a']);
}

TEST_F(WordCharTest, EmptyAndNullChangeNothing) {
    ADDWORDCHAR("");
    REMOVEWORDCHAR("");
    ADDWORDCHAR(nullptr);
    REMOVEWORDCHAR(nullptr);
    EXPECT_EQ(members(), kDefault);
    EXPECT_FALSE(wordChars[0]);
}

TEST_F(WordCharTest, BoundariesFollowTheTable) {
    EXPECT_EQ(find("\\<b", "a_b"), -1);
    EXPECT_EQ(find("a\\>", "xa_b"), -1);
    REMOVEWORDCHAR("_");
    EXPECT_EQ(find("\\<b", "a_b"), 2);   // between an underscore and a letter
    EXPECT_EQ(find("a\\>", "xa_b"), 1);  // between a letter and an underscore
    EXPECT_EQ(find("\\<[a-z]*\\>", "--- well-known"), 4);
    ADDWORDCHAR("-");
    EXPECT_EQ(find("\\<[a-z]*\\>", "--- well-known"), -1);  // "well" is inside a longer word now
    EXPECT_EQ(find("\\<[-a-z]*\\>", "--- well-known"), 0);  // and the dashes are a word
    ADDWORDCHAR("\xE9");
    EXPECT_EQ(find("\\<x", "\xE9x x"), 3);
    // The change holds for every record and every later search.
    Record other(SEARCHINFO_REGEX_SIZE);
    ASSERT_EQ(COMPILERGREP("\\>", 1, other), 0);
    const char *text = "\xE9\xE9 ";
    ASSERT_EQ(RGREP(text, other), 1);
    EXPECT_EQ(tagOffset(other->tagStart[0], text), 2);
}

}  // namespace
