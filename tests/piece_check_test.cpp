// The second test of the pieces' marks (PieceCheck): a scan whose filter
// clears the marks where too few of the pattern's bytes lie near their
// places selects the same lines with the same spans as the same filter
// without it, and as each line searched alone: the library's scan of edits
// here, the tool's of both engines in tests/cli/pieces_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "duzozi.h"
#include "modern_support.h"
#include "platform/cpu.h"
#include "prefilter/filter.h"
#include "search/pattern.h"
#include "support.h"

namespace {

class PieceCheckTest : public LibraryTest {
protected:
    void TearDown() override {
        pieceChecking = true;
        LibraryTest::TearDown();
    }
};

// What a scan selects: the line numbers and each line's spans.
struct Listing {
    std::vector<uint64_t> numbers;
    std::vector<std::vector<std::pair<size_t, size_t>>> spans;
};

Listing scanned(const dz_pattern *pattern, const std::string &buffer) {
    Seen seen;
    uint64_t selected = 0;
    dz_error error{};
    EXPECT_EQ(dz_scan(pattern, nullptr, buffer.data(), buffer.size(), DZ_SCAN_MATCHES, collect,
                      &seen, &selected, &error),
              DZ_OK)
        << error.message;
    Listing listing{seen.numbers, {}};
    for (const std::vector<dz_span> &spans : seen.spans) {
        listing.spans.emplace_back();
        for (const dz_span &span : spans) listing.spans.back().emplace_back(span.start, span.end);
    }
    return listing;
}

std::vector<uint64_t> lineByLine(const dz_pattern *pattern, const std::string &buffer) {
    std::vector<uint64_t> numbers;
    uint64_t number = 0;
    for (size_t at = 0; at <= buffer.size();) {
        size_t end = buffer.find('\n', at);
        if (end == std::string::npos) {
            if (at == buffer.size()) break;
            end = buffer.size();
        }
        ++number;
        dz_error error{};
        if (dz_search(pattern, nullptr, buffer.data() + at, end - at, nullptr, &error) == 1)
            numbers.push_back(number);
        at = end + 1;
    }
    return numbers;
}

// Letters of the patterns and texts: few, so that pieces and near-matches
// come often; in UTF-8 rounds characters of two to four bytes as well.
const char *const ASCII_LETTERS[] = {"a", "b", "c", "d", "e", "A", "B", " ", "f", "g"};
const char *const UTF8_LETTERS[] = {"a", "b", "c", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x99\x82",
                                    "A", " "};

struct Alphabet {
    const char *const *letters;
    size_t count;
};

// Seeded random patterns of 4 to 16 characters with 1 to 3 edits, case
// kept or ignored, bytes or characters of UTF-8 text; texts
// long enough for the block's map, with the pattern, near-matches of it
// (within the errors and one past them) and pieces of it planted.
TEST_F(PieceCheckTest, ScanAgreesWithAndWithoutTheCheck) {
    std::mt19937 random(2027);
    int checked = 0, regions = 0;
    for (int round = 0; round < 800; ++round) {
        const int engine = DZ_EDIT;
        const bool utf8 = random() % 4 == 0;
        const unsigned flags = (utf8 ? DZ_UTF8 : 0u) |
                               (random() % 3 == 0 ? static_cast<unsigned>(DZ_IGNORE_CASE) : 0u);
        const Alphabet alphabet = utf8 ? Alphabet{UTF8_LETTERS, 3 + random() % 6}
                                       : Alphabet{ASCII_LETTERS, 3 + random() % 8};
        const std::string pattern =
            randomLetters(random, alphabet.letters, alphabet.count, 4 + random() % 13);
        const int errors = 1 + static_cast<int>(random() % 3);
        std::string buffer;
        const int lines = 100 + static_cast<int>(random() % 200);
        for (int n = 0; n < lines; ++n) {
            std::string line =
                randomLetters(random, alphabet.letters, alphabet.count, random() % 80);
            const int plants = static_cast<int>(random() % 3);
            for (int p = 0; p < plants; ++p) {
                std::string plant;
                switch (random() % 3) {
                case 0:
                    plant = randomlyEdited(random, pattern, errors + 1, alphabet.letters,
                                           alphabet.count);
                    break;
                case 1:
                    plant =
                        randomlyEdited(random, pattern, errors, alphabet.letters, alphabet.count);
                    break;
                default: {
                    const size_t from = random() % pattern.size();
                    plant = pattern.substr(from, 2 + random() % 3);
                }
                }
                line.insert(random() % (line.size() + 1), plant);
            }
            buffer += line;
            if (n + 1 < lines || random() % 2) buffer += '\n';
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", errors " + std::to_string(errors) +
                     ", flags " + std::to_string(flags) + ", pattern '" + pattern + "'");
        PatternGuard with, without;
        dz_error error{};
        ASSERT_EQ(dz_compile(pattern.data(), pattern.size(), engine, errors, flags, &with.pattern,
                             &error),
                  DZ_OK)
            << error.message;
        pieceChecking = false;
        ASSERT_EQ(dz_compile(pattern.data(), pattern.size(), engine, errors, flags,
                             &without.pattern, &error),
                  DZ_OK)
            << error.message;
        pieceChecking = true;
        const LineFilter &filter = with.pattern->filter;
        if (filter.active && filter.mapped && !filter.pieceChecks.empty() &&
            filter.pieceChecks[0].used)
            ++checked;
        regions += filter.regionCheck != nullptr;
        EXPECT_TRUE(without.pattern->filter.pieceChecks.empty() ||
                    !without.pattern->filter.pieceChecks[0].used);
        const Listing a = scanned(with.pattern, buffer), b = scanned(without.pattern, buffer);
        ASSERT_EQ(a.numbers, b.numbers);
        ASSERT_EQ(a.spans, b.spans);
        EXPECT_EQ(a.numbers, lineByLine(with.pattern, buffer));
    }
    // The rounds are worth their time where the check runs over a map; where
    // the processor has byte shuffles, the engine tests short patterns' marks.
    EXPECT_GT(checked, 150);
    if (cpuByteShuffles()) {
        EXPECT_GT(regions, 50);
    }
}

// The check's bounds, one line each: a match with its errors at the
// pattern's ends and with insertions or deletions shifting the bytes by the
// most the errors allow, at the block's start and end, is selected; lines
// of the pieces alone are not.
TEST_F(PieceCheckTest, KeepsMatchesAtTheBoundsOfTheirShifts) {
    struct Case {
        const char *pattern;
        int engine;
        int errors;
        const char *line;
        bool selected;
    } const cases[] = {
        {"function", DZ_EDIT, 2, "xxfunctionxx", true},
        {"function", DZ_EDIT, 2, "fuunnction", true},  // two insertions before the piece ion
        {"function", DZ_EDIT, 2, "fution", true},      // two deletions
        {"function", DZ_EDIT, 2, "xxnctionxx", true},  // the first two left out
        {"function", DZ_EDIT, 2, "funcxxxxtion", false},
        {"function", DZ_EDIT, 2, "nation station", false},
        {"function", DZ_EDIT, 2, "fu nct ion", true},     // two inserted blanks
        {"function", DZ_EDIT, 2, "fu  nct  ion", false},  // four
        {"function", DZ_EDIT, 1, "functoin", false},
        {"function", DZ_EDIT, 2, "functoin", true},
        {"function", DZ_MISMATCH, 2, "funXtiXn", true},
        {"function", DZ_MISMATCH, 2, "fXnXtiXn", false},
        {"function", DZ_MISMATCH, 2, "unction", false},  // no shift without edits
        {"abcdefghijklmnop", DZ_EDIT, 3, "abcdefghijklm", true},
        {"abcdefghijklmnop", DZ_EDIT, 3, "defghijklmnop", true},
        {"abcdefghijklmnop", DZ_EDIT, 3, "abcXdefgYhijkZlmnop", true},
    };
    size_t checked = 0;
    for (const Case &c : cases) {
        for (const char *where : {"start", "middle", "end"}) {
            SCOPED_TRACE(std::string(c.pattern) + " in '" + c.line + "' at the " + where);
            PatternGuard g;
            dz_error error{};
            ASSERT_EQ(dz_compile(c.pattern, std::strlen(c.pattern), c.engine, c.errors, 0,
                                 &g.pattern, &error),
                      DZ_OK);
            const LineFilter &filter = g.pattern->filter;
            checked += filter.active && filter.mapped && !filter.pieceChecks.empty() &&
                       filter.pieceChecks[0].used;
            const std::string filler(300, 'z');
            std::string buffer;
            if (where[0] == 's') buffer = std::string(c.line) + "\n" + filler + "\n";
            if (where[0] == 'm') buffer = filler + "\n" + c.line + "\n" + filler + "\n";
            if (where[0] == 'e') buffer = filler + "\n" + filler + "\n" + c.line;
            const std::vector<uint64_t> expected = lineByLine(g.pattern, buffer);
            EXPECT_EQ(expected.size(), c.selected ? 1u : 0u);
            EXPECT_EQ(scanned(g.pattern, buffer).numbers, expected);
        }
    }
    // At least the edits of `function`, whose pieces are common, run over a map.
    EXPECT_GE(checked, 30u);
}

// A mark close to the block's end: its check reads no byte past the block,
// which ends here with its allocation (a sanitizer build catches a read
// past it), and the match there is selected. Patterns of 8 and of 16 bytes,
// the second's stretches around a mark longer than 32 bytes, with last
// lines that put marks from 1 to 32 bytes before the end.
TEST_F(PieceCheckTest, ReadsNothingPastTheBlock) {
    struct Last {
        const char *line;
        bool selected;
    };
    struct Case {
        const char *pattern;
        int errors;
        std::vector<Last> lasts;
    } const cases[] = {
        {"function",
         2,
         {{"xfuunction", true}, {"function", true}, {"nation", false}, {"fution", true}}},
        {"the distribution",
         3,
         {{"the distribution", true},
          {"thee distrribution", true},
          {"tha distributiom", true},
          {"distribution", false},
          {"he distrbuton", true},
          {"he dstrbuton", false},
          {"the distribution and 16 bytes on", true},
          {"the dstrbutn and 16 bytes more", false}}},
    };
    for (const Case &c : cases) {
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(
            dz_compile(c.pattern, std::strlen(c.pattern), DZ_EDIT, c.errors, 0, &g.pattern, &error),
            DZ_OK);
        // The filler's lengths place the last marks at each place of the map's last word.
        for (size_t filler = 250; filler < 330; ++filler)
            for (const Last &last : c.lasts) {
                SCOPED_TRACE(std::string(c.pattern) + ": " + last.line + " after " +
                             std::to_string(filler));
                const std::string text = std::string(filler, 'z') + "\n" + last.line;
                std::unique_ptr<char[]> buffer(new char[text.size()]);
                std::memcpy(buffer.get(), text.data(), text.size());
                Seen seen;
                uint64_t selected = 0;
                ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.get(), text.size(), 0, collect, &seen,
                                  &selected, &error),
                          DZ_OK);
                EXPECT_EQ(seen.numbers, lineByLine(g.pattern, text));
                EXPECT_EQ(seen.numbers.size(), last.selected ? 1u : 0u);
            }
    }
}

}  // namespace
