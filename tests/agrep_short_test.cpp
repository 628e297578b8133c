// The search of lists of one or two words against the step-by-step search,
// bit for bit, and against the Hamming model: windows that match densely and
// sparsely, the first ten of them ending anywhere in a chunk of the count
// without branches, the lists shifted up to the top bit at every bit count
// from 1 to 64, and a record searched in turn with others.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "model/hamming_model.h"
#include "support.h"

namespace {

// Empty when the fast search and AGREP leave what the step-by-step search
// leaves and the count is the model's; else what differed.
std::string disagreement(SearchInfo *record, const std::string &pattern, int errors,
                         bool caseSensitive, const std::string &text) {
    std::string what = fusedAgainstStepwise(record, text, 11);
    if (!what.empty()) what = "fast " + what;
    const long model =
        static_cast<long>(hammingMatches(pattern, errors, caseSensitive, text).size());
    const long count = AGREP(text.c_str(), record);
    if (count != std::min(model, 32767L))
        what += " AGREP " + std::to_string(count) + " vs model " + std::to_string(model);
    return what;
}

// A small alphabet, so that windows come close to matching, and now and then
// any byte.
char randomChar(std::mt19937 &random) {
    static const char letters[] = "abcAB \xe9";
    if (random() % 16 == 0) return static_cast<char>(1 + random() % 255);
    return letters[random() % (sizeof letters - 1)];
}

// Copies of the pattern with a few changes, between runs of other characters.
std::string textFor(const std::string &pattern, long length, std::mt19937 &random) {
    return randomText(pattern, length, random, TextMix{3, false, 3, 12}, randomChar);
}

// Seeded random records of at most 64 bits in both modes, at every bit count
// the compile gives, on texts from empty to a few hundred characters.
TEST_F(ApproximateTest, ShortListsEqualStepwiseAndModel) {
    bool seenTotal[65] = {};
    long dense = 0;
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        std::mt19937 random(seed);
        const int length = 1 + static_cast<int>(random() % 64);
        // Any error count up to past the length: both modes, every width.
        const int errors = static_cast<int>(random() % (length + 3));
        const bool caseSensitive = random() % 2 == 0;
        std::string pattern;
        for (int i = 0; i < length; ++i) pattern += randomChar(random);
        if (compile(pattern, errors, caseSensitive) != 0 || record->mode == MODE_EXACT) continue;
        if (record->totalBits > 64) continue;
        seenTotal[record->totalBits] = true;
        const long textLength =
            static_cast<long>(random() % (random() % 4 == 0 ? 400 : 3 * length + 40));
        const std::string text = textFor(pattern, textLength, random);
        const std::string what = disagreement(record, pattern, errors, caseSensitive, text);
        ASSERT_EQ(what, "") << "seed " << seed << ": pattern " << printable(pattern) << " errors "
                            << errors << (caseSensitive ? "" : " any case") << " text "
                            << printable(text);
        if (AGREP(text.c_str(), record) > SEARCHINFO_TAGS) ++dense;
    }
    EXPECT_TRUE(seenTotal[1] && seenTotal[32] && seenTotal[33] && seenTotal[64]);
    EXPECT_GT(dense, 100);
}

// Windows matching densely or all of them: texts of every length around the
// pattern's and a few chunks of windows long, so that the tenth match ends
// at every place in a chunk of the count and the count runs on past it.
TEST_F(ApproximateTest, DenseWindowsAtEveryTextLength) {
    struct Case {
        const char *pattern;
        int errors;
        const char *unit;  // repeated to make the text
    };
    static const Case kCases[] = {
        {"abcde", 5, "xy"},                   // inverted, width 1, threshold 0: every window
        {"aaaaa", 3, "a"},                    // inverted, two agreements: every window
        {"which", 3, "which wh"},             // inverted, many windows
        {"ab", 1, "abb"},                     // counting, width 2
        {"aaaaaaaaaaaaaaaaaaaaa", 3, "aab"},  // counting, 21 fields of 3 bits: 63 bits
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, "a"},  // counting, 32 fields of 2 bits: 64 bits
        {"abababababababababababababababababababababababababababababababab", 64,
         "b"},  // width 1, 64 bits
    };
    for (const Case &c : kCases) {
        ASSERT_EQ(compile(c.pattern, c.errors), 0) << c.pattern;
        ASSERT_LE(record->totalBits, 64) << c.pattern;
        const std::string pattern = c.pattern;
        for (long length = 0; length < static_cast<long>(pattern.size()) + 60; ++length) {
            std::string text;
            while (static_cast<long>(text.size()) < length) text += c.unit;
            text.resize(static_cast<size_t>(length));
            ASSERT_EQ(disagreement(record, pattern, c.errors, true, text), "")
                << "pattern " << c.pattern << " errors " << c.errors << " text " << printable(text);
        }
    }
}

// Records searched in turn, as the chain and the file scanner do, each
// against the model.
TEST_F(ApproximateTest, ShortRecordsSearchedInTurn) {
    std::mt19937 random(5);
    const std::vector<ApproximatePattern> patterns = {{"which", 3, true}, {"abcabcab", 2, false}};
    EXPECT_EQ(searchedInTurn(patterns, 400,
                             [&](int) {
                                 const size_t r = random() % 2 == 0 ? 0 : 1;
                                 return std::make_pair(
                                     r, textFor(patterns[r].text, static_cast<long>(random() % 90),
                                                random));
                             }),
              "");
}

}  // namespace
