// The approximate engine against the naive Hamming-window model on seeded
// random cases and on every small case over {a, b, c}, and the fused search
// path against the step-by-step one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "model/hamming_model.h"
#include "support.h"

namespace {

struct Case {
    std::string pattern;
    int errors;
    bool caseSensitive;
    std::string text;
};

std::string describe(const Case &c) {
    return "pattern " + printable(c.pattern) + " errors " + std::to_string(c.errors) +
           (c.caseSensitive ? " case-sensitive" : " ignoring case") + " text " + printable(c.text);
}

// Compiles the case's pattern into a prepared record; empty when the code
// agrees with the model, else what differs.
std::string compileDisagreement(SearchInfo *record, const Case &c) {
    const int16_t code =
        COMPILEAGREP(c.pattern.c_str(), static_cast<int16_t>(c.errors), c.caseSensitive, record);
    const int16_t expected = hammingCompileCode(c.pattern, c.errors);
    if (code == expected) return "";
    return "compile " + std::to_string(code) + ", model " + std::to_string(expected);
}

// Searches the case's text with the record compiled from it; empty when the
// count and the ten slots agree with the model, else what differs.
std::string searchDisagreement(SearchInfo *record, const Case &c) {
    const std::vector<long> starts = hammingMatches(c.pattern, c.errors, c.caseSensitive, c.text);
    const long expectedCount = std::min<long>(static_cast<long>(starts.size()), 32767);
    const int16_t count = AGREP(c.text.c_str(), record);
    if (count != expectedCount)
        return "count " + std::to_string(count) + ", model " + std::to_string(expectedCount);
    const char *text = c.text.c_str();
    for (size_t n = 0; n < SEARCHINFO_TAGS; ++n) {
        const long start = n < starts.size() ? starts[n] : -1;
        const long end = n < starts.size() ? starts[n] + static_cast<long>(c.pattern.size()) : -1;
        const long engineStart = tagOffset(record->tagStart[n], text);
        const long engineEnd = tagOffset(record->tagEnd[n], text);
        if (engineStart != start || engineEnd != end)
            return "slot " + std::to_string(n) + " [" + std::to_string(engineStart) + ", " +
                   std::to_string(engineEnd) + "), model [" + std::to_string(start) + ", " +
                   std::to_string(end) + ")";
    }
    return "";
}

std::string disagreement(SearchInfo *record, const Case &c) {
    std::string difference = compileDisagreement(record, c);
    if (difference.empty() && record->error == 0) difference = searchDisagreement(record, c);
    return difference;
}

class AgrepModelTest : public ApproximateTest {
protected:
    void SetUp() override {
        ApproximateTest::SetUp();
        TALVOOPTIONS(0);  // the limit cases report "pattern too long"
    }
};

// ---- seeded random cases -------------------------------------------------------------

// Characters with and without case forms, below and above 128.
const std::string kAlphabet = "abAB z\xe9\xc9\x9a\x8a\xff\x9f\xd7";

unsigned char randomChar(std::mt19937 &random, bool anyByte) {
    if (anyByte) return static_cast<unsigned char>(1 + random() % 255);
    return static_cast<unsigned char>(kAlphabet[random() % kAlphabet.size()]);
}

Case randomCase(uint32_t seed) {
    std::mt19937 random(seed);
    Case c;
    const bool anyByte = random() % 8 == 0;
    // Pattern length and errors: mostly short, some at the limits of each width.
    struct Limit {
        int length, errorsLow, errorsHigh;
    };
    static const Limit kLimits[] = {{255, 1, 1},  {256, 1, 1}, {170, 2, 3},     {171, 2, 3},
                                    {127, 4, 7},  {128, 4, 7}, {73, 32, 36},    {74, 32, 36},
                                    {511, 0, 0},  {512, 0, 0}, {511, 511, 600}, {300, 149, 151},
                                    {40, 19, 21}, {64, 1, 3},  {96, 2, 2}};
    int length;
    const uint32_t shape = random() % 20;
    if (shape < 3) {
        const Limit &l = kLimits[random() % (sizeof kLimits / sizeof kLimits[0])];
        length = l.length;
        c.errors = l.errorsLow + static_cast<int>(random() % (l.errorsHigh - l.errorsLow + 1));
    } else {
        length = shape < 16 ? 1 + static_cast<int>(random() % 12)
                            : 13 + static_cast<int>(random() % 120);
        const uint32_t e = random() % 10;
        c.errors = e < 2   ? 0
                   : e < 6 ? 1 + static_cast<int>(random() % (length / 2 + 1))
                   : e < 8 ? length / 2 + static_cast<int>(random() % (length / 2 + 3))
                   : e < 9 ? -static_cast<int>(random() % 5) - 1
                           : 20000 + static_cast<int>(random() % 12768);
    }
    for (int i = 0; i < length; ++i) c.pattern += static_cast<char>(randomChar(random, anyByte));
    c.caseSensitive = random() % 2 == 0;

    // Text: random characters with mutated, sometimes case-flipped copies of
    // the pattern planted in it, so that some texts hold more than ten matches.
    const int pieces = static_cast<int>(random() % 6);
    for (int p = 0; p < pieces; ++p) {
        const int filler = static_cast<int>(random() % 40);
        for (int i = 0; i < filler; ++i) c.text += static_cast<char>(randomChar(random, anyByte));
        if (random() % 3 == 0 && length > 200) continue;
        std::string copy = c.pattern;
        const int changes = static_cast<int>(random() % 4);
        for (int i = 0; i < changes && length > 0; ++i)
            copy[random() % copy.size()] = static_cast<char>(randomChar(random, anyByte));
        if (random() % 2)
            for (char &ch : copy)
                ch =
                    static_cast<char>(random() % 2 ? AnsiUpperChar(static_cast<unsigned char>(ch))
                                                   : AnsiLowerChar(static_cast<unsigned char>(ch)));
        const int repeats = random() % 5 == 0 && length <= 24 ? 12 : 1;
        for (int r = 0; r < repeats; ++r) c.text += copy;
    }
    return c;
}

TEST_F(AgrepModelTest, RandomCasesAgreeWithModel) {
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        const Case c = randomCase(seed);
        const std::string difference = disagreement(record, c);
        ASSERT_EQ(difference, "") << "seed " << seed << ": " << describe(c);
    }
}

// ---- every small case -----------------------------------------------------------------------

// Every string of length 0 to maxLength over the alphabet.
std::vector<std::string> allStrings(const std::string &alphabet, size_t maxLength) {
    std::vector<std::string> all = {""};
    for (size_t begin = 0, length = 1; length <= maxLength; ++length) {
        const size_t end = all.size();
        for (size_t i = begin; i < end; ++i)
            for (char ch : alphabet) all.push_back(all[i] + ch);
        begin = end;
    }
    return all;
}

TEST_F(AgrepModelTest, EverySmallCaseAgreesWithModel) {
    struct World {
        const char *alphabet;
        size_t patternLength, textLength;
        bool caseSensitive;
    };
    // Patterns of 1 to 3 characters with 0 to 4 errors cross every mode
    // boundary of the compile.
    static const World kWorlds[] = {{"abc", 3, 6, true}, {"abA", 2, 5, false}};
    for (const World &w : kWorlds) {
        const std::vector<std::string> texts = allStrings(w.alphabet, w.textLength);
        for (const std::string &pattern : allStrings(w.alphabet, w.patternLength)) {
            if (pattern.empty()) continue;
            for (int errors = 0; errors <= 4; ++errors) {
                Case c{pattern, errors, w.caseSensitive, ""};
                ASSERT_EQ(compileDisagreement(record, c), "") << describe(c);
                for (const std::string &text : texts) {
                    c.text = text;
                    ASSERT_EQ(searchDisagreement(record, c), "") << describe(c);
                }
            }
        }
    }
}

// ---- fused against step-by-step ----------------------------------------------------------

// The tags cleared, as a search starts.
void clearTags(SearchInfo *record) {
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = nullptr;
}

// The step-by-step search against the fused one, the fused one twice: with
// the record's own fast tables (the regular paths, for a compiled record)
// and as for lists of no particular form (the general paths). Empty when all
// three leave the same count, tags and lists.
std::string fusedDisagreement(SearchInfo *record, const std::string &text, uint32_t seed) {
    if (!fastTables(record).regular) return "a compiled record is not regular";
    const FastTables general{true, false, nullptr};
    for (const FastTables *tables : {static_cast<const FastTables *>(nullptr), &general}) {
        const std::string what = fusedAgainstStepwise(record, text, seed, tables);
        if (!what.empty())
            return std::string(tables ? "general" : "regular") + " path, words " +
                   std::to_string(record->state.words) + ", " + what;
    }
    return "";
}

TEST_F(AgrepModelTest, FusedPathEqualsStepwiseBitForBit) {
    int wordsSeen[17] = {};
    int widthsSeen[8] = {};
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 random(seed);
        // Counting, inverted and zero-agreement records of every width and
        // length that fit, so that every word count from 1 to 16 comes up.
        Case c;
        c.errors = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 70 : 8));
        c.caseSensitive = random() % 2 == 0;
        const uint32_t mode = random() % 3;
        const int length = mode == 0   ? 2 * c.errors + static_cast<int>(random() % 300)
                           : mode == 1 ? c.errors + 1 + static_cast<int>(random() % c.errors)
                                       : 1 + static_cast<int>(random() % c.errors);
        for (int i = 0; i < length; ++i) c.pattern += static_cast<char>(randomChar(random, false));
        if (COMPILEAGREP(c.pattern.c_str(), static_cast<int16_t>(c.errors), c.caseSensitive,
                         record) != 0)
            continue;
        const int textLength = static_cast<int>(random() % 700);
        for (int i = 0; i < textLength; ++i) {
            // Stretches of the pattern itself push counts up and down.
            if (random() % 50 == 0) {
                c.text += c.pattern.substr(random() % c.pattern.size());
            } else {
                c.text += static_cast<char>(randomChar(random, random() % 10 == 0));
            }
        }
        ++wordsSeen[record->state.words];
        ++widthsSeen[record->width];
        ASSERT_EQ(fusedDisagreement(record, c.text, seed), "")
            << "seed " << seed << ": " << describe(c);
    }
    for (int words = 1; words <= 16; ++words) EXPECT_GT(wordsSeen[words], 0) << words << " words";
    for (int width = 1; width <= 7; ++width) EXPECT_GT(widthsSeen[width], 0) << "width " << width;
}

// Texts many pattern lengths long, where the counting search of three words
// and more keeps up only its first lane while no field past it can match,
// goes back to every lane near an occurrence, and works out the final lists
// again at the end: long stretches of other characters with copies of the
// pattern (some with mismatches) and runs of its own characters in between.
TEST_F(AgrepModelTest, FusedPathEqualsStepwiseOnLongTexts) {
    int wordsSeen[17] = {};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        Case c;
        c.errors = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 20 : 3));
        c.caseSensitive = random() % 2 == 0;
        // Mostly counting mode, at times inverted.
        const int longest = 511 / (CeilLog2(c.errors + 1) + 1);
        const int shortest = random() % 8 == 0 ? c.errors + 1 : 2 * c.errors;
        if (shortest > longest) continue;
        const int length = shortest + static_cast<int>(random() % (longest - shortest + 1));
        const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ \xe9\xc9";
        for (int i = 0; i < length; ++i) c.pattern += letters[random() % letters.size()];
        ASSERT_EQ(COMPILEAGREP(c.pattern.c_str(), static_cast<int16_t>(c.errors), c.caseSensitive,
                               record),
                  0)
            << describe(c);
        const int pieces = static_cast<int>(random() % 12);
        for (int p = 0; p <= pieces; ++p) {
            const int filler = static_cast<int>(random() % (random() % 3 == 0 ? 3000 : 300));
            for (int i = 0; i < filler; ++i) c.text += letters[random() % letters.size()];
            if (random() % 4 == 0) {
                // The pattern's own characters in turn: fields stay open.
                for (int i = 0; i < filler; ++i) c.text += c.pattern[(i * 7) % c.pattern.size()];
            }
            if (random() % 3 == 0) {
                // Beginnings of the pattern about as long as the first lane,
                // close together: fields open and close around its top.
                const int firstFields =
                    64 / (CeilLog2(record->mode == MODE_COUNTING ? c.errors + 1
                                                                 : length - c.errors + 1) +
                          1);
                const int bursts = static_cast<int>(random() % 20);
                for (int b = 0; b < bursts; ++b) {
                    const int take = std::min(
                        length, std::max(1, firstFields - 4 + static_cast<int>(random() % 9)));
                    c.text += c.pattern.substr(0, static_cast<size_t>(take));
                    const int gap = static_cast<int>(random() % 6);
                    for (int i = 0; i < gap; ++i) c.text += letters[random() % letters.size()];
                }
            }
            std::string copy = c.pattern;
            const int changes = static_cast<int>(random() % (c.errors + 3));
            for (int i = 0; i < changes; ++i)
                copy[random() % copy.size()] = letters[random() % letters.size()];
            const int from = random() % 4 == 0 ? static_cast<int>(random() % copy.size()) : 0;
            c.text += copy.substr(static_cast<size_t>(from));
        }
        ++wordsSeen[record->state.words];
        ASSERT_EQ(fusedDisagreement(record, c.text, seed), "")
            << "seed " << seed << ": " << describe(c);
    }
    for (int words = 1; words <= 16; ++words) EXPECT_GT(wordsSeen[words], 0) << words << " words";
}

// An occurrence whose window is about as far along as the first lane when
// the search may first keep up that lane alone (four pattern lengths in),
// after characters that match no position: the occurrence must be followed
// into the lanes past the first, and found.
TEST_F(AgrepModelTest, FusedPathFollowsAnOccurrenceAcrossTheFirstLane) {
    for (int errors = 1; errors <= 3; ++errors) {
        const int width = CeilLog2(errors + 1) + 1;
        const int firstFields = 64 / width;
        for (int length : {firstFields * 2 - 1, firstFields * 3, 170, 511 / width}) {
            if (length * width <= 64 || length * width >= 512) continue;
            std::string pattern;
            for (int j = 0; j < length; ++j) pattern += static_cast<char>('A' + (j * 7) % 58);
            ASSERT_EQ(COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(errors), 1, record), 0);
            for (int shift = -3; shift <= 3; ++shift) {
                std::string text(static_cast<size_t>(4 * length - firstFields + shift), '~');
                std::string copy = pattern;
                copy[static_cast<size_t>(length / 2)] = '~';  // one mismatch, still a match
                text += copy + std::string(static_cast<size_t>(length), '~');
                const std::string difference = fusedDisagreement(record, text, 1);
                ASSERT_EQ(difference, "")
                    << "errors " << errors << " length " << length << " shift " << shift;
                EXPECT_EQ(AGREP(text.c_str(), record), 1)
                    << "errors " << errors << " length " << length;
            }
        }
    }
}

// The window's length is the pattern's, read at every search, as the
// step-by-step search reads it; here a pattern longer than the lists' fields
// (written into the record after the compile) delays the first match.
TEST_F(AgrepModelTest, FusedPathTakesTheWindowFromThePattern) {
    struct Shape {
        int length, errors;
    };
    // One word, two, three, sixteen; counting and inverted.
    static const Shape kShapes[] = {{5, 1}, {20, 2}, {40, 1}, {255, 1}, {9, 6}, {60, 40}};
    for (const Shape &shape : kShapes) {
        std::string pattern;
        for (int j = 0; j < shape.length; ++j) pattern += static_cast<char>('a' + j % 3);
        ASSERT_EQ(COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(shape.errors), 1, record), 0);
        std::string text;
        for (int r = 0; r < 12; ++r) text += pattern;
        for (int longer : {shape.length, shape.length + 3, 5 * shape.length, 511}) {
            if (longer > 511) continue;
            std::string stretched =
                pattern + std::string(static_cast<size_t>(longer - shape.length), 'x');
            std::memcpy(record->pattern, stretched.c_str(), stretched.size() + 1);
            ASSERT_EQ(fusedDisagreement(record, text, 7), "")
                << "length " << shape.length << " errors " << shape.errors << " window " << longer;
        }
    }
}

// Lists not of a compile's form (here a compiled record's lists changed
// behind the engine's back, and the engine told) take the general paths,
// which leave what the step-by-step search leaves whatever the lists hold.
TEST_F(AgrepModelTest, IrregularListsAreSearchedAsStepByStep) {
    int irregular = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        std::mt19937 random(seed);
        Case c;
        c.errors = 1 + static_cast<int>(random() % 6);
        const int length = c.errors + 1 + static_cast<int>(random() % 160);
        for (int i = 0; i < length; ++i) c.pattern += static_cast<char>('a' + random() % 3);
        c.caseSensitive = true;
        if (COMPILEAGREP(c.pattern.c_str(), static_cast<int16_t>(c.errors), 1, record) != 0)
            continue;
        const int words = record->state.words;
        auto anyBit = [&](BitList &list) { list.data[random() % words] ^= 1u << (random() % 32); };
        switch (random() % 4) {
        case 0: anyBit(record->charMask['a' + random() % 3]); break;
        case 1: anyBit(record->validMask); break;
        case 2: anyBit(record->highBits); break;
        default: anyBit(record->threshold); break;
        }
        forgetFastTables(record);
        if (bitListsRegular(record)) continue;  // the bit changed was one no search reads
        ++irregular;
        const int textLength = static_cast<int>(random() % 400);
        for (int i = 0; i < textLength; ++i)
            c.text += random() % 30 == 0 ? c.pattern
                                         : std::string(1, static_cast<char>('a' + random() % 4));
        clearTags(record);
        const SearchOutcome stepwise =
            searchOutcome(record, bitParallelSearchStepwise(c.text.c_str(), record));
        clearTags(record);
        const SearchOutcome searched = searchOutcome(record, AGREP(c.text.c_str(), record));
        ASSERT_TRUE(searched == stepwise) << "seed " << seed << " count " << searched.count
                                          << " vs " << stepwise.count << ": " << describe(c);
    }
    EXPECT_GT(irregular, 400);
}

}  // namespace
