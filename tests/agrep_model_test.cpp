// The approximate engine against the naive Hamming-window model on seeded
// random cases and on every small case over {a, b, c}, and the fused search
// path against the step-by-step one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "model/hamming_model.h"
#include "support.h"

namespace {

// A C literal of any bytes, for reproduction lines.
std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
    }
    return out + "\"";
}

struct Case {
    std::string pattern;
    int errors;
    bool caseSensitive;
    std::string text;
};

std::string describe(const Case &c) {
    return "pattern " + quoted(c.pattern) + " errors " + std::to_string(c.errors) +
           (c.caseSensitive ? " case-sensitive" : " ignoring case") + " text " + quoted(c.text);
}

// Compiles the case's pattern into a prepared record; empty when the code
// agrees with the model, else what differs.
std::string compileDisagreement(SearchInfo *record, const Case &c) {
    const int16_t code = COMPILEAGREP(c.pattern.c_str(), static_cast<int16_t>(c.errors),
                                      c.caseSensitive, record);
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

class AgrepModelTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        TALVOOPTIONS(0);  // the limit cases report "pattern too long"
        AGREPINIT(record);
    }
    void TearDown() override {
        EXPECT_EQ(AGREPEMPTY(record), 1);
        LibraryTest::TearDown();
    }
    Record record{SEARCHINFO_APPROXIMATE_SIZE};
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
    static const Limit kLimits[] = {{255, 1, 1},   {256, 1, 1},   {170, 2, 3},   {171, 2, 3},
                                    {127, 4, 7},   {128, 4, 7},   {73, 32, 36},  {74, 32, 36},
                                    {511, 0, 0},   {512, 0, 0},   {511, 511, 600}, {300, 149, 151},
                                    {40, 19, 21},  {64, 1, 3},    {96, 2, 2}};
    int length;
    const uint32_t shape = random() % 20;
    if (shape < 3) {
        const Limit &l = kLimits[random() % (sizeof kLimits / sizeof kLimits[0])];
        length = l.length;
        c.errors = l.errorsLow + static_cast<int>(random() % (l.errorsHigh - l.errorsLow + 1));
    } else {
        length = shape < 16 ? 1 + static_cast<int>(random() % 12) : 13 + static_cast<int>(random() % 120);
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
                ch = static_cast<char>(random() % 2 ? AnsiUpperChar(static_cast<unsigned char>(ch))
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

struct Outcome {
    long count;
    std::vector<const char *> tags;
    std::vector<uint32_t> state, overflow, scratch;
    bool operator==(const Outcome &o) const {
        return count == o.count && tags == o.tags && state == o.state && overflow == o.overflow &&
               scratch == o.scratch;
    }
};

std::vector<uint32_t> contents(const BitList &list) {
    return std::vector<uint32_t>(list.data, list.data + list.words);
}

// Fills the lists a search must initialise (or overwrite) with junk first.
void scramble(SearchInfo *record, std::mt19937 &random) {
    for (BitList *list : {&record->state, &record->overflow, &record->scratch})
        for (int i = 0; i < list->words; ++i) list->data[i] = static_cast<uint32_t>(random());
}

Outcome outcome(SearchInfo *record, long count) {
    Outcome o{count, {}, contents(record->state), contents(record->overflow), contents(record->scratch)};
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        const char *start = record->tagStart[n];  // copied: the field is packed
        const char *end = record->tagEnd[n];
        o.tags.push_back(start);
        o.tags.push_back(end);
    }
    return o;
}

void clearTags(SearchInfo *record) {
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = nullptr;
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

        // The same junk before both runs: an empty text leaves `scratch` as it was.
        const std::mt19937 junk(seed);
        std::mt19937 junkCopy = junk;
        scramble(record, junkCopy);
        clearTags(record);
        const Outcome stepwise = outcome(record, bitParallelSearchStepwise(c.text.c_str(), record));
        junkCopy = junk;
        scramble(record, junkCopy);
        clearTags(record);
        long count = -1;
        ASSERT_TRUE(bitParallelSearchFused(c.text.c_str(), record, &count)) << describe(c);
        const Outcome fused = outcome(record, count);
        ASSERT_TRUE(fused == stepwise) << "seed " << seed << " words " << record->state.words
                                       << " count " << fused.count << " vs " << stepwise.count
                                       << ": " << describe(c);
    }
    for (int words = 1; words <= 16; ++words) EXPECT_GT(wordsSeen[words], 0) << words << " words";
    for (int width = 1; width <= 7; ++width) EXPECT_GT(widthsSeen[width], 0) << "width " << width;
}

}  // namespace
