// Soundex coding, search, refusals and the record's state around them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/soundex_model.h"
#include "platform/cpu.h"
#include "prefilter/filter.h"
#include "sgrep/sgrep.h"
#include "support.h"

namespace {

// Drives COMPILESGREP and SGREP on a single record and checks what each call returns, what it
// writes into the record and which message box it shows. A compile turns a pattern into
// space-separated word codes and clears the error; a search then needs an error of 0, a text and a
// non-empty code, checked in that order. The return code, the error field, the tags and the boxes
// are the shared state under test, so tests mark the tags or clear the boxes before the call they
// judge. Fixed tables cover known words and texts, and a seeded random run compares the library
// with an independent model.
class SoundexTest : public LibraryTest {
protected:
    Record record{SEARCHINFO_SOUNDEX_SIZE};
    SearchInfo *r = record.get();

    // Tag pointers are read by value: 2-byte packing leaves them unaligned.
    const char *startOf(int n) const { return r->tagStart[n]; }
    const char *endOf(int n) const { return r->tagEnd[n]; }
    // ASSERT_EQ works only in functions returning void, and on failure it leaves this helper, not
    // the calling test. The streamed pattern tells which compile failed.
    void compile(const char *pattern) { ASSERT_EQ(COMPILESGREP(pattern, 0, r), 0) << pattern; }
    // Puts recognisable values in every tag, so that changes show.
    void markTags(const char *base) {
        // Tag n gets base + n and base + n + 1, so a cleared, shifted or swapped tag differs from
        // its mark.
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            r->tagStart[n] = base + n;
            r->tagEnd[n] = base + n + 1;
        }
    }
    void expectTagsMarked(const char *base) {
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            EXPECT_EQ(startOf(n), base + n) << "tag " << n;
            EXPECT_EQ(endOf(n), base + n + 1) << "tag " << n;
        }
    }
};

// ---- the code of a pattern --------------------------------------------------

struct CodeCase {
    const char *pattern;
    const char *code;
};

const CodeCase kCodeCases[] = {
    {"Robert", "R163"},
    {"Rupert", "R163"},
    {"Rubin", "R15"},
    {"Ashcraft", "A226"},  // H separates like a vowel
    {"Ashcroft", "A226"},
    {"Tymczak", "T522"},
    {"Pfister", "P236"},  // f has the code of the first letter
    {"Honeyman", "H555"},
    {"Jackson", "J25"},  // no zero padding
    {"Washington", "W252"},
    {"Gutierrez", "G362"},
    {"Lee", "L"},
    {"Lloyd", "L3"},
    {"Bbbb", "B"},
    {"a", "A"},
    {"smith", "S53"},
    {"SMITH", "S53"},
    {"John Smith", "J5 S53"},
    {"john,smith", "J5 S53"},
    {" ,John  ,, Smith,. ", "J5 S53"},
    {"O'Brien", "O B65"},
    {"M\xFC"
     "ller",
     "M L6"},  // bytes 128 to 255 end a word
    {"123", ""},
    {"!? -", ""},
};

class SoundexCodeTest : public SoundexTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(SoundexCodeTest, CodesPattern) {
    const CodeCase &c = GetParam();
    // Odd values are planted in two fields that a compile must leave alone. The call below passes
    // 1 as its second argument, so finding 77 afterwards shows that the argument was not stored
    // here.
    r->caseSensitive = 77;
    r->reserved = 0x1234;
    ASSERT_EQ(COMPILESGREP(c.pattern, 1, r), 0);
    EXPECT_STREQ(r->soundexCode, c.code) << printable(c.pattern);
    EXPECT_STREQ(r->pattern, c.pattern);
    EXPECT_EQ(r->error, 0);
    EXPECT_EQ(r->caseSensitive, 77);
    EXPECT_EQ(r->reserved, 0x1234);
    EXPECT_TRUE(boxes().empty());
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CodeCase.
void PrintTo(const CodeCase &c, std::ostream *os) { *os << '"' << c.pattern << '"'; }

INSTANTIATE_TEST_SUITE_P(Patterns, SoundexCodeTest, ::testing::ValuesIn(kCodeCases));

TEST_F(SoundexTest, TableEntries) {
    EXPECT_EQ(soundexTable[0], '*');
    EXPECT_EQ(soundexTable['b'], '1');
    EXPECT_EQ(soundexTable['Z'], '2');
    EXPECT_EQ(soundexTable['t'], '3');
    EXPECT_EQ(soundexTable['L'], '4');
    EXPECT_EQ(soundexTable['n'], '5');
    EXPECT_EQ(soundexTable['R'], '6');
    // Starts at 1 because entry 0 holds '*' and not the blank of the other non-letters.
    for (int c = 1; c < 256; ++c) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(soundexLetter[c] != 0, letter) << c;
        if (!letter) {
            // Bytes 128 to 255 are included, which is why an accented letter in a single-byte
            // encoding splits a word.
            EXPECT_EQ(soundexTable[c], ' ') << c;
        }
    }
}

// ---- search -------------------------------------------------------------------

struct SearchCase {
    const char *pattern;
    const char *text;
    int result;
    long start;  // tag 0 offsets, -1 for null
    // Points one past the letter that completes the code, not past the word: in "Smith" the t at
    // offset 3 completes S53, so the end is 4 and the h stays outside.
    long end;
};

// Schmidt traced against S53: c has the digit of S and is dropped, m at 3 gives 5, d at 5 gives 3,
// so the match ends at 6. Jonas codes as J52 and Jo as J, so neither equals the whole word J5 that
// John requires.
const SearchCase kSearchCases[] = {
    // The last word matches every word whose coding begins with its code.
    {"Smith", "Smith", 1, 0, 4},
    {"Smith", "Smithson", 1, 0, 4},
    {"Smith", "SMITH", 1, 0, 4},
    {"Smith", "Schmidt", 1, 0, 6},
    {"Smith", "Smyk", 0, -1, -1},
    {"Smith", "Sam", 0, -1, -1},
    {"Smith", "Smi", 0, -1, -1},
    {"Smith", "", 0, -1, -1},
    {"Joe", "Jo", 1, 0, 1},
    {"Joe", "Smith", 0, -1, -1},
    {"Joe", "x", 0, -1, -1},
    {"Lee", "Lloyd", 1, 0, 1},
    {"Robert", "Rupert", 1, 0, 6},
    // Tag 0 begins with the non-letters before the word.
    {"Smith", "John Smith", 1, 4, 9},
    {"Smith", "  Smith", 1, 0, 6},
    {"Smith", "Mr. Smith", 1, 2, 8},
    {"Smith", "Sam Smith", 1, 3, 8},
    {"Smith", "\xE9Smith", 1, 0, 5},
    // Pattern words before the last must be matched by whole words.
    {"John Smith", "Jon Smyth", 1, 0, 8},
    {"John Smith", "John-Smith", 1, 0, 9},
    {"John Smith", "John 42 Smith", 1, 0, 12},
    {"John Smith", "John, Smith", 1, 0, 10},
    {"John Smith", "John\xA0Smith", 1, 0, 9},
    {"John Smith", "Jonas Smith", 0, -1, -1},
    {"John Smith", "Jo Smith", 0, -1, -1},
    {"Smith Jones", "Smith.", 0, -1, -1},
    // No match begins inside a word.
    {"Smith", "an adolescent boy", 0, -1, -1},
    {"Robert", "the gingerbread man", 0, -1, -1},
    {"Lee", "hello world", 0, -1, -1},
    {"Smith", "xSmith", 0, -1, -1},
    {"Smith", "x-Smith", 1, 1, 6},
    {"Lee", "hello Lloyd", 1, 5, 7},
};

class SoundexSearchTest : public SoundexTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SoundexSearchTest, FindsFirstMatch) {
    const SearchCase &c = GetParam();
    compile(c.pattern);
    const std::string text = c.text;
    markTags(text.c_str());
    EXPECT_EQ(SGREP(text.c_str(), r), c.result) << c.pattern << " in " << printable(text);
    EXPECT_EQ(tagOffset(r->tagStart[0], text.c_str()), c.start)
        << c.pattern << " in " << printable(text);
    EXPECT_EQ(tagOffset(r->tagEnd[0], text.c_str()), c.end)
        << c.pattern << " in " << printable(text);
    for (int n = 1; n < SEARCHINFO_TAGS; ++n) {
        EXPECT_EQ(startOf(n), nullptr) << "tag " << n;
        EXPECT_EQ(endOf(n), nullptr) << "tag " << n;
    }
    EXPECT_EQ(r->error, 0);
    EXPECT_TRUE(boxes().empty());
}

void PrintTo(const SearchCase &c, std::ostream *os) {
    *os << '"' << c.pattern << "\" in \"" << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, SoundexSearchTest, ::testing::ValuesIn(kSearchCases));

TEST_F(SoundexTest, FailedSearchAfterMatchLeavesEveryTagNull) {
    compile("Smith");
    const char text[] = "John Smith";
    ASSERT_EQ(SGREP(text, r), 1);
    // Tag 0 still points into the first text here; the failed search has to drop it, or a caller
    // would take the old match for a new one.
    EXPECT_EQ(SGREP("Jones", r), 0);
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        EXPECT_EQ(startOf(n), nullptr);
        EXPECT_EQ(endOf(n), nullptr);
    }
}

// ---- refusals ------------------------------------------------------------------

TEST_F(SoundexTest, CompileRefusesMissingPatternAndKeepsRecord) {
    compile("Smith");
    const char text[] = "John Smith";
    ASSERT_EQ(SGREP(text, r), 1);
    // The cast gives both list elements the type const char *; a bare nullptr beside "" would
    // leave the list type undeducible.
    for (const char *pattern : {static_cast<const char *>(nullptr), ""}) {
        boxes().clear();
        EXPECT_EQ(COMPILESGREP(pattern, 0, r), ERR_NO_PATTERN);
        EXPECT_EQ(r->error, ERR_NO_PATTERN);
        // A refused compile changes the error but keeps the last good pattern and its code.
        EXPECT_STREQ(r->pattern, "Smith");
        EXPECT_STREQ(r->soundexCode, "S53");
        EXPECT_EQ(startOf(0), text + 4);  // a compile never clears the tags
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], (ShownBox{"No regular expression provided", "SGrep"}));
    }
    // The failed compile makes the record refuse searches.
    boxes().clear();
    // The code S53 is still stored, yet the pending error wins. It is replaced by the search's own
    // code, and the tags keep the earlier match.
    EXPECT_EQ(SGREP(text, r), ERR_SOUNDEX_INPUT);
    EXPECT_EQ(r->error, ERR_SOUNDEX_INPUT);
    EXPECT_EQ(startOf(0), text + 4);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (ShownBox{"previous error in CompileSGrep", "Soundex Error"}));
}

TEST_F(SoundexTest, CompileRefusesPatternLongerThan511) {
    const std::string fits(SOUNDEX_PATTERN_MAX, 'b');
    ASSERT_EQ(COMPILESGREP(fits.c_str(), 0, r), 0);
    EXPECT_EQ(std::string(r->pattern), fits);
    // The repeated b's share the digit of the first letter, so the longest allowed pattern still
    // codes as a single letter.
    EXPECT_STREQ(r->soundexCode, "B");

    compile("Lee");
    const std::string tooLong(SOUNDEX_PATTERN_MAX + 1, 'b');
    EXPECT_EQ(COMPILESGREP(tooLong.c_str(), 0, r), ERR_PATTERN_TOO_LONG);
    EXPECT_EQ(r->error, ERR_PATTERN_TOO_LONG);
    // The old pattern must survive whole, so the length has to be judged before anything is copied
    // into the record.
    EXPECT_STREQ(r->pattern, "Lee");
    EXPECT_STREQ(r->soundexCode, "L");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], (ShownBox{"pattern too long", "SGrep"}));
}

TEST_F(SoundexTest, NullTextDisablesRecordUntilCompile) {
    compile("Smith");
    const char text[] = "Smith";
    markTags(text);
    EXPECT_EQ(SGREP(nullptr, r), ERR_SOUNDEX_INPUT);
    EXPECT_EQ(r->error, ERR_SOUNDEX_INPUT);
    expectTagsMarked(text);
    // The text is valid this time; the refusal comes from the error that the null text left in the
    // record.
    EXPECT_EQ(SGREP(text, r), ERR_SOUNDEX_INPUT);
    expectTagsMarked(text);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0], (ShownBox{"no string to search", "Soundex Error"}));
    EXPECT_EQ(boxes()[1], (ShownBox{"previous error in CompileSGrep", "Soundex Error"}));

    // A successful compile is what resets the error to 0 and makes the record searchable again.
    compile("Smith");
    EXPECT_EQ(SGREP(text, r), 1);
}

TEST_F(SoundexTest, EmptyCodeFindsNothingAndKeepsTags) {
    compile("12 - 34");
    EXPECT_STREQ(r->soundexCode, "");
    const char text[] = "Smith";
    markTags(text);
    // The third text equals the pattern itself, yet without letters there is no code to compare,
    // so it is not found either.
    for (const char *t : {"Smith", "", "12 - 34"}) {
        boxes().clear();
        EXPECT_EQ(SGREP(t, r), 0);
        // Unlike a null text, an empty code shows a box but sets no error, so the next search is
        // not refused for a pending one.
        EXPECT_EQ(r->error, 0);
        expectTagsMarked(text);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], (ShownBox{"no pattern", "Soundex Error"}));
    }
    // A zeroed record holds an empty code as well.
    Record zero(SEARCHINFO_SOUNDEX_SIZE);
    // The zeroed error field passes the first check, so the search gets as far as the empty code
    // and returns 0.
    EXPECT_EQ(SGREP("Smith", zero), 0);
}

TEST_F(SoundexTest, ChecksRunInOrder) {
    // With a pending error and no text, the pending error is reported.
    compile("Smith");
    r->error = 9;
    EXPECT_EQ(SGREP(nullptr, r), ERR_SOUNDEX_INPUT);
    // With no text and an empty code, the missing text is reported.
    compile("42");
    // The compile just before has cleared the error; otherwise the pending error would be reported
    // again.
    EXPECT_EQ(SGREP(nullptr, r), ERR_SOUNDEX_INPUT);
    ASSERT_EQ(boxes().size(), 2u);
    // Both calls return the same code, so only the messages reveal which check fired first.
    EXPECT_EQ(boxes()[0].message, "previous error in CompileSGrep");
    EXPECT_EQ(boxes()[1].message, "no string to search");
}

TEST_F(SoundexTest, MessagesOffChangeNothingButTheBoxes) {
    TALVOOPTIONS(0);
    EXPECT_EQ(COMPILESGREP("", 0, r), ERR_NO_PATTERN);
    // Hiding the boxes does not hide the error: the failed compile above still blocks this search.
    EXPECT_EQ(SGREP("Smith", r), ERR_SOUNDEX_INPUT);
    compile("...");
    EXPECT_EQ(SGREP("Smith", r), 0);
    EXPECT_EQ(SGREP(nullptr, r), ERR_SOUNDEX_INPUT);
    EXPECT_EQ(r->error, ERR_SOUNDEX_INPUT);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SoundexTest, ReservedSurvivesEveryCall) {
    r->reserved = 0x5A5A;
    compile("Smith");
    // The calls take different paths in turn: a match, a null text, a search refused for the
    // pending error, an empty pattern and one of 600 characters, over the limit of 511.
    SGREP("John Smith", r);
    SGREP(nullptr, r);
    SGREP("x", r);
    COMPILESGREP("", 0, r);
    COMPILESGREP(std::string(600, 'x').c_str(), 0, r);
    EXPECT_EQ(r->reserved, 0x5A5A);
}

// ---- against the model -----------------------------------------------------------

// Bytes that cover every code group, both cases, the separating letters and
// several kinds of non-letters.
const char kAlphabet[] = "SsMmTtJjNnLlBpCkDRrAaEeHhWwYyOo ,'9-\xE9\xA0";

std::string randomString(std::mt19937 &random, size_t length) {
    // The distribution includes both bounds and sizeof counts the terminating zero, so the last
    // usable index is sizeof - 2; a zero byte would cut the C strings short.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string s;
    for (size_t i = 0; i < length; ++i) s += kAlphabet[pick(random)];
    return s;
}

TEST_F(SoundexTest, AgreesWithModel) {
    TALVOOPTIONS(0);
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        std::mt19937 random(seed);
        const std::string pattern = randomString(random, 1 + random() % 10);
        // Half the texts hold a slightly changed copy of the pattern.
        std::string text = randomString(random, random() % 12);
        if (random() % 2) {
            std::string copy = pattern;
            if (!copy.empty() && random() % 2)
                copy[random() % copy.size()] = kAlphabet[random() % 8];
            text += copy;
        }
        text += randomString(random, random() % 12);

        const std::string where = "seed " + std::to_string(seed) + " pattern " +
                                  printable(pattern) + " text " + printable(text);
        ASSERT_EQ(COMPILESGREP(pattern.c_str(), 0, r), 0) << where;
        const std::string code = modelSoundexCode(pattern);
        ASSERT_EQ(std::string(r->soundexCode), code) << where;
        if (code.empty()) continue;
        const ModelSoundexMatch expected = modelSoundexSearch(code, text);
        ASSERT_EQ(SGREP(text.c_str(), r), expected.result) << where;
        ASSERT_EQ(tagOffset(r->tagStart[0], text.c_str()), expected.start) << where;
        ASSERT_EQ(tagOffset(r->tagEnd[0], text.c_str()), expected.end) << where;
    }
}

// ---- the engine's candidate lines for the filter --------------------------------

// The finder against the search line by line, on blocks of random lines
// (line feeds, NULs and letters around word starts) at every instruction
// set: it hands over exactly the lines of which SGREP matches the text up
// to the first NUL or a stretch between two NULs or after one, with the window at a word start of the code's first letter. The
// block is an exact heap copy, so a read before or past it is seen.
TEST_F(SoundexTest, FinderHandsOverTheLinesTheSearchMatches) {
    TALVOOPTIONS(0);
    static const char kBlockBytes[] = "SsMmTtJjNnAaEeHhWw 9\n\n\0";
    for (CpuLevel level : {CPU_AVX2, CPU_SSE2, CPU_PLAIN}) {
        const CpuLevel previous = platform_test::limitCpuLevel(level);
        for (uint32_t seed = 1; seed <= 3000; ++seed) {
            std::mt19937 random(seed);
            const std::string pattern = randomString(random, 1 + random() % 8);
            if (COMPILESGREP(pattern.c_str(), 0, r) != 0) continue;
            LineFinder finder;
            if (!soundexFinder(r, finder)) {
                EXPECT_EQ(r->soundexCode[0], '\0') << pattern;
                continue;
            }
            // Texts long enough for the vector loop, with copies of the pattern.
            std::string text;
            const size_t length = random() % 120;
            while (text.size() < length) {
                if (random() % 6 == 0)
                    text += pattern;
                else
                    text += kBlockBytes[random() % (sizeof kBlockBytes - 1)];
            }
            const std::vector<char> block(text.begin(), text.end());
            const char *const data = block.data(), *const stop = data + block.size();
            const std::string where = "seed " + std::to_string(seed) + " level " +
                                      std::to_string(level) + " pattern " + printable(pattern) +
                                      " text " + printable(text);
            // The lines and the search's answer on each.
            struct Line {
                const char *start, *end;
                int matched;
            };
            std::vector<Line> lines;
            for (const char *line = data; line < stop;) {
                const char *lineFeed = static_cast<const char *>(
                    std::memchr(line, '\n', static_cast<size_t>(stop - line)));
                const char *end = lineFeed ? lineFeed : stop;
                // A line is handed over when a stretch between its NULs
                // matches: the first stretch is the line the tool searches.
                int matched = 0;
                for (const char *piece = line; piece <= end && !matched;) {
                    const std::string text(piece, strnlen(piece, static_cast<size_t>(end - piece)));
                    matched = SGREP(text.c_str(), r);
                    piece += text.size() + 1;
                }
                lines.push_back({line, end, matched});
                line = lineFeed ? lineFeed + 1 : stop;
            }
            // Asked from each line start, as the searcher may: the first matching line from there.
            for (size_t i = 0; i < lines.size(); ++i) {
                size_t j = i;
                while (j < lines.size() && lines[j].matched != 1) ++j;
                const char *window = nullptr;
                const char *found = finder.find(finder, lines[i].start, stop, &window);
                ASSERT_EQ(found, j < lines.size() ? lines[j].start : stop)
                    << where << " from line " << i;
                if (j == lines.size()) continue;
                ASSERT_TRUE(window >= lines[j].start && window < lines[j].end) << where;
                ASSERT_EQ(*window | 0x20, r->soundexCode[0] | 0x20) << where;
                ASSERT_TRUE(window == lines[j].start ||
                            !soundexLetter[static_cast<unsigned char>(window[-1])])
                    << where;
            }
        }
        platform_test::limitCpuLevel(previous);
    }
}

}  // namespace
