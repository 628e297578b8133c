// Template expansion and match substitution for the three engines: every
// template form, the size rules, the failure checks and their order, and no
// write past size + 1 bytes of the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/substitution_model.h"
#include "support.h"
#include "wassert/wassert.h"

namespace {

// The fill is nonzero, so a terminator written out of bounds shows as well. The templates and
// texts here contain no 0xEE byte, so a character copied past the limit shows too.
constexpr unsigned char UNWRITTEN = 0xEE;
// An overrun is noticed up to 32 bytes past the limit.
constexpr size_t GUARD = 32;

// A destination of room for size + 1 bytes followed by guard bytes; the
// bytes past size + 1 (past the first byte for a negative size) must stay
// unwritten.
class Destination {
public:
    // Size 3 gives limit_ 4 and 36 bytes in all; size -5 gives limit_ 1 and 33 bytes, because even
    // a refused call may write a terminator into the first byte.
    explicit Destination(int size)
        : limit_(size >= 0 ? static_cast<size_t>(size) + 1 : 1),
          bytes_(limit_ + GUARD, UNWRITTEN) {}
    char *get() { return reinterpret_cast<char *>(bytes_.data()); }
    std::string str() const { return std::string(reinterpret_cast<const char *>(bytes_.data())); }
    // The first n bytes and the terminator after them, as the model sees them.
    bool holds(const std::string &expected) const {
        // The strict comparison leaves room for the terminator: with size 3, limit_ is 4, so "abc"
        // passes with its zero at index 3, while a four-character expectation fails before any
        // byte is compared.
        return expected.size() < limit_ &&
               std::memcmp(bytes_.data(), expected.data(), expected.size()) == 0 &&
               bytes_[expected.size()] == 0;
    }
    bool guardsIntact() const {
        for (size_t i = limit_; i < bytes_.size(); ++i)
            if (bytes_[i] != UNWRITTEN) return false;
        return true;
    }

private:
    // Must stay declared before bytes_: members are initialised in declaration order, and the
    // length of bytes_ is computed from limit_.
    size_t limit_;
    std::vector<unsigned char> bytes_;
};

// "abcde" searched so that tag 0 covers bcd and tag 1 covers c.
class SubstitutionTest : public LibraryTest {
protected:
    // The tags hold pointers into this array, so it is a member and lives as long as the record
    // that refers to it.
    const char text[6] = "abcde";
    // Declared before r, whose initialiser calls get() on it.
    Record record{SEARCHINFO_REGEX_SIZE};
    SearchInfo *r = record.get();

    // Sets the tags by hand, so these tests need no compile or search. Ends are exclusive: offsets
    // 1 to 4 are bcd and 2 to 3 are c.
    void SetUp() override {
        LibraryTest::SetUp();
        setTag(0, 1, 4);
        setTag(1, 2, 3);
    }
    // A negative offset stores a null pointer, which is how an unset start or end is represented.
    // A caller that passes its own base must keep that buffer alive while the record is used.
    void setTag(int n, int start, int end, const char *base = nullptr) {
        if (!base) base = text;
        r->tagStart[n] = start < 0 ? nullptr : base + start;
        r->tagEnd[n] = end < 0 ? nullptr : base + end;
    }
};

// ---- expansion ------------------------------------------------------------------

struct ExpandCase {
    const char *templ;
    int size;
    // Expected both as the return value and in r->error.
    int code;
    // The destination after the call, also on failure, when it keeps what was written before the
    // error.
    const char *result;
};

// Doubled backslashes are C++ escaping: "\\0" is the two characters \0 to the library. With "x&"
// and size 3, x, b and c fill the room and d fails, which leaves "xbc". "\\2" writes nothing and
// so succeeds at size 0, yet a negative size is refused even for it.
const ExpandCase kExpandCases[] = {
    // Every template form.
    {"x&y", 100, 0, "xbcdy"},
    {"\\0", 100, 0, "bcd"},
    {"\\1\\1", 100, 0, "cc"},
    {"\\2", 100, 0, ""},
    {"\\9x", 100, 0, "x"},
    {"\\&", 100, 0, "&"},
    {"\\\\", 100, 0, "\\"},
    {"\\q", 100, 0, "q"},
    {"\\t\\n\\r\\f\\b", 100, 0, "\t\n\r\f\b"},
    {"ab\\", 100, 0, "ab"},
    {"\\", 100, 0, ""},
    // Exactly size characters fit; one more fails where it would be written.
    {"abc", 3, 0, "abc"},
    {"abcd", 3, ERR_NO_SPACE, "abc"},
    {"&", 3, 0, "bcd"},
    {"x&", 3, ERR_NO_SPACE, "xbc"},
    {"&&", 6, 0, "bcdbcd"},
    {"&\\2", 3, 0, "bcd"},  // a reference that writes nothing never runs out of room
    {"abc\\", 3, 0, "abc"},
    // Size 0 and negative sizes.
    {"a", 0, ERR_NO_SPACE, ""},
    {"\\2", 0, 0, ""},
    {"\\2\\", 0, 0, ""},
    {"a", -1, ERR_NO_SPACE, ""},
    {"\\2", -1, ERR_NO_SPACE, ""},
    {"\\", -5, ERR_NO_SPACE, ""},
};

class ExpandTableTest : public SubstitutionTest,
                        public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandTableTest, Expands) {
    const ExpandCase &c = GetParam();
    Destination destination(c.size);
    r->error = 25;  // a record its engine refuses still expands
    // The table keeps size as an int for Destination; its values, -5 to 100, fit the 16-bit
    // parameter.
    EXPECT_EQ(RGREPSUBSBUILD(c.templ, destination.get(), static_cast<int16_t>(c.size), r), c.code);
    EXPECT_TRUE(destination.holds(c.result)) << '"' << destination.str() << '"';
    EXPECT_TRUE(destination.guardsIntact());
    // On success this shows that the 25 set above was overwritten with 0.
    EXPECT_EQ(r->error, c.code);
    if (c.code) {
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0],
                  (ShownBox{"not enough space in destination string", "Regular Expression Error"}));
    } else {
        EXPECT_TRUE(boxes().empty());
    }
}

// googletest finds this by argument-dependent lookup, so it has to be in the namespace of
// ExpandCase.
void PrintTo(const ExpandCase &c, std::ostream *os) {
    *os << '"' << c.templ << "\" size " << c.size;
}

INSTANTIATE_TEST_SUITE_P(Templates, ExpandTableTest, ::testing::ValuesIn(kExpandCases),
                         [](const ::testing::TestParamInfo<ExpandCase> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // templates themselves cannot serve. The index starts at 0, and
                             // inserting a row renames the rows after it.
                             return "row" + std::to_string(info.index);
                         });

TEST_F(SubstitutionTest, LongerTagRunsOutOfRoom) {
    // Four characters against a size of 3: b, c and d are copied, e fails, and the terminator
    // takes index 3, the last byte allowed.
    setTag(0, 1, 5);  // bcde
    Destination destination(3);
    EXPECT_EQ(RGREPSUBSBUILD("&", destination.get(), 3, r), ERR_NO_SPACE);
    EXPECT_EQ(destination.str(), "bcd");
    EXPECT_TRUE(destination.guardsIntact());
}

TEST_F(SubstitutionTest, TagsThatGiveNothing) {
    char out[16];
    setTag(1, 3, 2);   // ends before it starts
    setTag(2, 1, -1);  // end unset
    setTag(3, -1, 2);  // start unset
    setTag(4, 2, 2);   // empty
    EXPECT_EQ(RGREPSUBSBUILD("<\\1\\2\\3\\4>", out, 15, r), 0);
    EXPECT_STREQ(out, "<>");
    // Tag 0's end is not looked at before the expansion: an unset end quotes nothing.
    setTag(0, 1, -1);
    // The start is still set, so this does not count as a missing search. RGREPSUBSTITUTE is
    // stricter and answers the same tag with ERR_BAD_STATE, since it needs the end to find the
    // rest of the text.
    EXPECT_EQ(RGREPSUBSBUILD("x&", out, 15, r), 0);
    EXPECT_STREQ(out, "x");
}

TEST_F(SubstitutionTest, ZeroByteInsideTagIsBadState) {
    const char changed[] = "ab\0de";
    // The tag covers b, the zero byte and d. After x and b are written the zero byte stops the
    // expansion, so "xb" remains.
    setTag(0, 1, 4, changed);
    Destination destination(10);
    EXPECT_EQ(RGREPSUBSBUILD("x&y", destination.get(), 10, r), ERR_BAD_STATE);
    EXPECT_EQ(destination.str(), "xb");
    EXPECT_TRUE(destination.guardsIntact());
    EXPECT_EQ(r->error, ERR_BAD_STATE);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (ShownBox{"bad state in automaton", "Regular Expression Error"}));
    // Running out of room before the zero byte is reached fails with 3.
    Destination small(1);
    // The x takes the only character, so b already finds no room.
    EXPECT_EQ(RGREPSUBSBUILD("x&", small.get(), 1, r), ERR_NO_SPACE);
    EXPECT_TRUE(small.guardsIntact());
}

TEST_F(SubstitutionTest, ExpansionChecksRunInOrder) {
    // The old content proves that a refused call stores an empty string and does not just leave
    // the buffer alone.
    char out[8] = "junk";
    setTag(0, -1, -1);
    // An empty template is refused before the tags are looked at.
    EXPECT_EQ(RGREPSUBSBUILD("", out, 7, r), ERR_NO_PATTERN);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "junk");
    // A null template is refused like an empty one, and before the negative size. The first byte
    // is still cleared.
    EXPECT_EQ(RGREPSUBSBUILD(nullptr, out, -3, r), ERR_NO_PATTERN);
    EXPECT_STREQ(out, "");
    // No previous search is found before the size is looked at.
    std::strcpy(out, "junk");
    EXPECT_EQ(RGREPSUBSBUILD("x", out, -3, r), ERR_NO_PREVIOUS_SEARCH);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(r->error, ERR_NO_PREVIOUS_SEARCH);
    // The boxes are not cleared between the calls, so there is one for each of the three failures
    // and the last has index 2.
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[2], (ShownBox{"no previous search", "Regular Expression Error"}));
}

// ---- the three members ---------------------------------------------------------------

struct Member {
    // One engine's pair of functions with the texts it shows. The approximate engine words the
    // empty template differently, hence emptyMessage.
    const char *name;
    int16_t (*build)(const char *, char *, int16_t, SearchInfo *);
    int16_t (*substitute)(const char *, const char *, char *, int16_t, SearchInfo *);
    const char *emptyMessage;
    const char *caption;
};

const Member kMembers[] = {
    {"approximate", AGREPSUBSBUILD, AGREPSUBSTITUTE, "no pattern", "Approximative Find Error"},
    {"regex", RGREPSUBSBUILD, RGREPSUBSTITUTE, "no pattern provided", "Regular Expression Error"},
    {"soundex", SGREPSUBSBUILD, SGREPSUBSTITUTE, "no pattern provided", "Soundex Error"},
};

class MemberTest : public SubstitutionTest, public ::testing::WithParamInterface<Member> {};

// Runs the same calls through each engine's functions on a record of the regex size with hand-set
// tags, so a difference between engines can only lie in the message and caption.
TEST_P(MemberTest, SameBehaviourOwnCaption) {
    const Member &m = GetParam();
    char out[32];
    // Success clears an earlier code.
    r->error = 6;
    // The pieces are "[", bcd from tag 0, c from tag 1 and "]".
    EXPECT_EQ(m.build("[&\\1]", out, 31, r), 0);
    EXPECT_STREQ(out, "[bcdc]");
    EXPECT_EQ(r->error, 0);
    r->error = 6;
    EXPECT_EQ(m.substitute(text, "[&\\1]", out, 31, r), 0);
    EXPECT_STREQ(out, "a[bcdc]e");
    EXPECT_EQ(r->error, 0);
    EXPECT_TRUE(boxes().empty());

    // The call is stored, not made, so that its changes to the tags happen only when its turn
    // comes in the loop.
    struct Failure {
        std::function<int16_t()> call;
        int16_t code;
        const char *message;
    };
    // The order matters, because the tags changed by one entry stay changed for the next: the
    // fifth unsets the end of tag 0, the sixth unsets both ends, and the last relies on that.
    const Failure failures[] = {
        {[&] { return m.build("", out, 31, r); }, ERR_NO_PATTERN, m.emptyMessage},
        {[&] { return m.substitute(text, nullptr, out, 31, r); }, ERR_NO_PATTERN, m.emptyMessage},
        {[&] { return m.build("abc", out, 2, r); }, ERR_NO_SPACE,
         "not enough space in destination string"},
        {[&] { return m.substitute(text, "abc", out, 2, r); }, ERR_NO_SPACE,
         "not enough space in destination string"},
        {[&] {
             // Only the start is left, which passes the check for a previous search but not the
             // one for a usable end.
             setTag(0, 1, -1);
             return m.substitute(text, "x", out, 31, r);
         },
         ERR_BAD_STATE, "bad state in automaton"},
        {[&] {
             setTag(0, -1, -1);
             return m.build("x", out, 31, r);
         },
         ERR_NO_PREVIOUS_SEARCH, "no previous search"},
        {[&] { return m.substitute(text, "x", out, 31, r); }, ERR_NO_PREVIOUS_SEARCH,
         "no previous search"},
    };
    for (const Failure &f : failures) {
        // Cleared for each entry so that exactly one box per failure can be checked.
        boxes().clear();
        EXPECT_EQ(f.call(), f.code) << m.name << " " << f.message;
        EXPECT_EQ(r->error, f.code);
        ASSERT_EQ(boxes().size(), 1u) << m.name << " " << f.message;
        EXPECT_EQ(boxes()[0], (ShownBox{f.message, m.caption}));
    }
    // With message boxes off the codes are the same and nothing is shown.
    boxes().clear();
    TALVOOPTIONS(0);
    EXPECT_EQ(m.build("", out, 31, r), ERR_NO_PATTERN);
    EXPECT_TRUE(boxes().empty());
}

void PrintTo(const Member &m, std::ostream *os) { *os << m.name; }

INSTANTIATE_TEST_SUITE_P(Engines, MemberTest, ::testing::ValuesIn(kMembers),
                         [](const ::testing::TestParamInfo<Member> &info) {
                             // The member names consist of letters only, so they are valid test
                             // names.
                             return std::string(info.param.name);
                         });

// ---- substitution ---------------------------------------------------------------------

struct SubstituteCase {
    const char *templ;
    int size;
    int code;
    // On failure this is the part that remains: nothing if the prefix was refused, otherwise the
    // prefix, with the expanded characters kept only if the expansion itself failed.
    const char *result;
};

// The match is bcd, so the prefix is "a" and the rest is "e". With "XYZ" and size 5 the result is
// 1 + 3 + 1 characters and fits exactly. With "\\2" and size 1 the expansion is empty, but the
// prefix alone already fills the size, so the call fails.
const SubstituteCase kSubstituteCases[] = {
    {"X", 100, 0, "aXe"},
    {"[&]", 100, 0, "a[bcd]e"},
    {"\\1", 100, 0, "ace"},
    {"\\2", 100, 0, "ae"},
    {"XYZ", 5, 0, "aXYZe"},
    {"XYZW", 5, ERR_NO_SPACE, "a"},       // the expansion fits in 4, the whole needs 6
    {"XYZWV", 5, ERR_NO_SPACE, "aXYZW"},  // the expansion itself runs out of room
    {"X", 2, ERR_NO_SPACE, "a"},
    {"\\2", 2, 0, "ae"},
    {"X", 1, ERR_NO_SPACE, ""},  // the prefix is not shorter than size
    {"\\2", 1, ERR_NO_SPACE, ""},
    {"X", 0, ERR_NO_SPACE, ""},
    {"X", -1, ERR_NO_SPACE, ""},
};

class SubstituteTableTest : public SubstitutionTest,
                            public ::testing::WithParamInterface<SubstituteCase> {};

TEST_P(SubstituteTableTest, Substitutes) {
    const SubstituteCase &c = GetParam();
    Destination destination(c.size);
    EXPECT_EQ(RGREPSUBSTITUTE(text, c.templ, destination.get(), static_cast<int16_t>(c.size), r),
              c.code);
    EXPECT_TRUE(destination.holds(c.result)) << '"' << destination.str() << '"';
    EXPECT_TRUE(destination.guardsIntact());
    EXPECT_EQ(r->error, c.code);
    EXPECT_EQ(boxes().size(), c.code ? 1u : 0u);  // an expansion failure is shown once
    // The substitution goes to the destination; the searched text has to stay as it was.
    EXPECT_STREQ(text, "abcde");
}

void PrintTo(const SubstituteCase &c, std::ostream *os) {
    *os << '"' << c.templ << "\" size " << c.size;
}

INSTANTIATE_TEST_SUITE_P(Templates, SubstituteTableTest, ::testing::ValuesIn(kSubstituteCases),
                         [](const ::testing::TestParamInfo<SubstituteCase> &info) {
                             return "row" + std::to_string(info.index);
                         });

TEST_F(SubstitutionTest, SubstitutionChecksRunInOrder) {
    Record never(SEARCHINFO_REGEX_SIZE);
    char out[8] = "junk";
    // This record has had no search, yet the empty template is reported first.
    EXPECT_EQ(RGREPSUBSTITUTE(text, "", out, 7, never), ERR_NO_PATTERN);
    EXPECT_STREQ(out, "");
    // An unset end is found before the size is looked at.
    setTag(0, 1, -1);
    std::strcpy(out, "junk");
    EXPECT_EQ(RGREPSUBSTITUTE(text, "x", out, -1, r), ERR_BAD_STATE);
    EXPECT_STREQ(out, "");
}

TEST_F(SubstitutionTest, MatchAtEitherEnd) {
    char out[16];
    // An empty prefix: X and cde make exactly the 4 characters allowed.
    setTag(0, 0, 2);
    EXPECT_EQ(RGREPSUBSTITUTE(text, "X", out, 4, r), 0);
    EXPECT_STREQ(out, "Xcde");
    // An empty rest: the prefix abc is 3 long, shorter than size 4, and X takes the last place.
    setTag(0, 3, 5);
    EXPECT_EQ(RGREPSUBSTITUTE(text, "X", out, 4, r), 0);
    EXPECT_STREQ(out, "abcX");
    // The whole text is replaced by nothing. The empty prefix is shorter than size 1, so this
    // passes where "\\2" with size 1 fails in the table above.
    setTag(0, 0, 5);
    EXPECT_EQ(RGREPSUBSTITUTE(text, "\\2", out, 1, r), 0);
    EXPECT_STREQ(out, "");
}

// ---- with real searches ------------------------------------------------------------

TEST_F(LibraryTest, RegexSearchThenSubstitute) {
    Record regex(SEARCHINFO_REGEX_SIZE);
    const char text[] = "abcde";
    // The group makes the search itself set the tags that the fixture above sets by hand: bcd and
    // c.
    ASSERT_EQ(COMPILERGREP("b\\(c\\)d", 1, regex), 0);
    ASSERT_EQ(RGREP(text, regex), 1);
    char out[16];
    EXPECT_EQ(RGREPSUBSTITUTE(text, "[&|\\1]", out, 15, regex), 0);
    EXPECT_STREQ(out, "a[bcd|c]e");
    // After a search that found nothing there is nothing to substitute.
    ASSERT_EQ(RGREP("xyz", regex), 0);
    EXPECT_EQ(RGREPSUBSBUILD("x", out, 15, regex), ERR_NO_PREVIOUS_SEARCH);
    EXPECT_STREQ(out, "");
    // The failed call leaves the record refusing searches until a compile.
    EXPECT_EQ(RGREP(text, regex), -1);
}

TEST_F(LibraryTest, SoundexMatchIsTagZeroOnly) {
    Record soundex(SEARCHINFO_SOUNDEX_SIZE);
    const char text[] = "John Smith";
    ASSERT_EQ(COMPILESGREP("Smith", 0, soundex), 0);
    ASSERT_EQ(SGREP(text, soundex), 1);
    char out[32];
    EXPECT_EQ(SGREPSUBSBUILD("<&>\\1\\2\\3\\4\\5\\6\\7\\8\\9", out, 31, soundex), 0);
    // The match starts with the space before the word and ends once the code S53 is complete at t,
    // so it covers offsets 4 to 9, " Smit". Tags 1 to 9 are null and add nothing.
    EXPECT_STREQ(out, "< Smit>");
    EXPECT_EQ(SGREPSUBSTITUTE(text, "Jones", out, 31, soundex), 0);
    // The space belongs to the match and is replaced, while the final h does not and is copied:
    // John, Jones, h.
    EXPECT_STREQ(out, "JohnJonesh");
    EXPECT_STREQ(text, "John Smith");
}

TEST_F(LibraryTest, ApproximateMatchesAreTheTags) {
    Record approximate(SEARCHINFO_APPROXIMATE_SIZE);
    const char text[] = "xabcyabdzabe";
    // The approximate record is initialised before its first compile and emptied with AGREPEMPTY
    // at the end, steps the other two engines' tests do without.
    AGREPINIT(approximate);
    ASSERT_EQ(COMPILEAGREP("abc", 1, 1, approximate), 0);
    ASSERT_EQ(AGREP(text, approximate), 3);
    char out[64];
    EXPECT_EQ(AGREPSUBSBUILD("&,\\1,\\2,\\3\\9", out, 63, approximate), 0);
    // Tags 0, 1 and 2 hold the three matches in text order; tags 3 and 9 are unset and give
    // nothing after the last comma.
    EXPECT_STREQ(out, "abc,abd,abe,");
    // Only the first match is replaced; the later ones are copied unchanged.
    EXPECT_EQ(AGREPSUBSTITUTE(text, "[\\1]", out, 63, approximate), 0);
    EXPECT_STREQ(out, "x[abd]yabdzabe");
    EXPECT_EQ(AGREPEMPTY(approximate), 1);
}

// ---- against the model ------------------------------------------------------------------

TEST_F(SubstitutionTest, AgreesWithModel) {
    TALVOOPTIONS(0);
    // The backslash is listed twice, which makes escapes and references more frequent: 2 of the 12
    // bytes.
    const char kTemplateBytes[] = "ab&\\\\0129tnq";
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        // Each seed has its own generator, so a failing case can be repeated alone from the seed
        // in its message.
        std::mt19937 random(seed);
        // A text of up to 10 characters, sometimes with a zero byte inside.
        char searched[12] = {};
        // At most 10 of the 12 zeroed bytes are filled, so the text always ends in a zero byte.
        const size_t length = random() % 11;
        // None of these letters occurs in kTemplateBytes, so quoted text cannot be confused with
        // literal template characters.
        for (size_t i = 0; i < length; ++i) searched[i] = "xyz"[random() % 3];
        if (length && random() % 4 == 0) searched[random() % length] = '\0';
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            // Mostly in order; sometimes reversed, or with one end or both unset.
            int a = static_cast<int>(random() % (length + 1));
            int b = static_cast<int>(random() % (length + 1));
            // A reversed pair is put in order except when the draw is 0, so about one in eight
            // stays reversed.
            if (a > b && random() % 8) std::swap(a, b);
            // 0 unsets the start, 1 the end and 2 both; the other five values leave the tag set.
            const unsigned unset = random() % 8;
            setTag(n, unset == 0 || unset == 2 ? -1 : a, unset == 1 || unset == 2 ? -1 : b,
                   searched);
        }
        std::string templ;
        const size_t templLength = random() % 7;
        for (size_t i = 0; i < templLength; ++i)
            templ += kTemplateBytes[random() % (sizeof kTemplateBytes - 1)];
        // Gives -2 to 17, which covers negative sizes, 0 and sizes too small for many results.
        const int size = static_cast<int>(random() % 20) - 2;
        const bool substitute = random() % 2;

        // The text is printed by its length, so a zero byte inside it does not cut the message
        // short.
        std::string where = "seed " + std::to_string(seed) +
                            (substitute ? " substitute" : " build") + " text " +
                            printable(std::string(searched, length)) + " template " +
                            printable(templ) + " size " + std::to_string(size) + " tags";
        for (int n = 0; n < SEARCHINFO_TAGS; ++n)
            where += " " + std::to_string(tagOffset(r->tagStart[n], searched)) + ":" +
                     std::to_string(tagOffset(r->tagEnd[n], searched));

        // The model reads the tags from the same record, so it runs before the library call, which
        // writes to that record.
        const ModelOutcome expected = substitute
                                          ? modelSubstitute(searched, templ.c_str(), size, *r)
                                          : modelExpand(templ.c_str(), size, *r);
        Destination destination(size);
        const int16_t got = substitute ? RGREPSUBSTITUTE(searched, templ.c_str(), destination.get(),
                                                         static_cast<int16_t>(size), r)
                                       : RGREPSUBSBUILD(templ.c_str(), destination.get(),
                                                        static_cast<int16_t>(size), r);
        ASSERT_EQ(got, expected.code) << where;
        // The record is shared by all seeds, so this also shows that no code from an earlier seed
        // is left behind.
        ASSERT_EQ(r->error, expected.code) << where;
        ASSERT_TRUE(destination.holds(expected.destination))
            << where << " expected " << printable(expected.destination);
        ASSERT_TRUE(destination.guardsIntact()) << where;
    }
}

}  // namespace
