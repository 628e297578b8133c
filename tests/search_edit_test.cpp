// DZ_EDIT through the modern interface (duzozi.h): refusals, the match with
// its error count held to the table model, the buffer scan held to
// line-by-line searches and the model's listing, sets, UTF-8 characters,
// and one pattern shared by threads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "duzozi.h"
#include "model/edit_model.h"
#include "modern_support.h"
#include "search/pattern.h"
#include "support.h"

namespace {

// Runs approximate matching with insertions, deletions and substitutions through the public calls
// and checks the answers against three kinds of reference. Hand-worked tables fix exact spans and
// error counts, the edit model judges random input, and dz_search judges the filtered dz_scan. The
// usual path is dz_compile into a PatternGuard, sometimes dz_scratch_new for that same pattern,
// then dz_search or dz_scan, whose selected lines the collect callback gathers in a Seen. Scratch
// has to come after the compile because it is made from the compiled pattern; where none is made,
// the calls get a null scratch. The fixture itself adds nothing to LibraryTest.
class EditInterfaceTest : public LibraryTest {};

TEST_F(EditInterfaceTest, RefusesWithACode) {
    struct Refusal {
        const char *name;
        std::string pattern;
        int errors;
        unsigned flags;
        int engine;
        int code;
    };
    const Refusal cases[] = {
        {"empty", "", 1, 0, DZ_EDIT, DZ_E_NO_PATTERN},
        {"512 bytes", std::string(512, 'a'), 1, 0, DZ_EDIT, DZ_E_PATTERN_TOO_LONG},
        {"negative errors", "abc", -1, 0, DZ_EDIT, DZ_E_INVALID_ERRORS},
        {"NUL inside", std::string("a\0b", 3), 1, 0, DZ_EDIT, DZ_E_NUL_IN_PATTERN},
        {"UTF-8 for k mismatches", "abc", 1, DZ_UTF8, DZ_MISMATCH, DZ_E_INVALID_FLAGS},
        {"UTF-8 for regular expressions", "abc", 0, DZ_UTF8, DZ_REGEX, DZ_E_INVALID_FLAGS},
        {"engine 6", "abc", 0, 0, 6, DZ_E_INVALID_ENGINE},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        dz_pattern *pattern = reinterpret_cast<dz_pattern *>(1);
        dz_error error{};
        EXPECT_EQ(dz_compile(c.pattern.data(), c.pattern.size(), c.engine, c.errors, c.flags,
                             &pattern, &error),
                  DZ_FAILED);
        EXPECT_EQ(pattern, nullptr);
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.message, dz_error_message(c.code));
    }
    // 511 bytes and any error count from 0 are taken.
    PatternGuard longest, many;
    const std::string pattern(511, 'a');
    EXPECT_EQ(dz_compile(pattern.data(), pattern.size(), DZ_EDIT, 3, 0, &longest.pattern, nullptr),
              DZ_OK);
    EXPECT_EQ(dz_compile("abc", 3, DZ_EDIT, 1000, DZ_UTF8 | DZ_IGNORE_CASE, &many.pattern, nullptr),
              DZ_OK);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(EditInterfaceTest, ReportsTheMatchWithItsErrors) {
    struct Case {
        const char *text;
        int errors;
        unsigned flags;
        size_t start, end;
        int found;
    };
    const Case cases[] = {
        {"we optimize it", 2, 0, 3, 11, 0},
        {"we optmize it", 2, 0, 3, 10, 1},
        {"we optimizze it", 2, 0, 3, 12, 1},
        {"we ptimize it", 2, 0, 3, 10, 1},
        {"we OPTMIZE it", 1, DZ_IGNORE_CASE, 3, 10, 1},
        {"we opt\xC3\xAFmize it", 1, DZ_UTF8, 3, 12, 1},  // ï for i: one character
        {"we opt\xC3\xAFmize it", 2, 0, 3, 12, 2},        // as bytes, two
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile("optimize", 8, DZ_EDIT, c.errors, c.flags, &g.pattern, &error), DZ_OK);
        dz_match m{};
        ASSERT_EQ(dz_search(g.pattern, nullptr, c.text, std::strlen(c.text), &m, &error), 1);
        EXPECT_EQ(m.start, c.start);
        EXPECT_EQ(m.end, c.end);
        EXPECT_EQ(m.errors, c.found);
        EXPECT_EQ(m.pattern, 0);
        EXPECT_EQ(m.tag_start[0], c.start);
        EXPECT_EQ(m.tag_end[0], c.end);
        EXPECT_EQ(m.tag_start[1], DZ_NO_TAG);
    }
    PatternGuard exact;
    dz_error error{};
    ASSERT_EQ(dz_compile("optimize", 8, DZ_EDIT, 1, 0, &exact.pattern, &error), DZ_OK);
    EXPECT_EQ(dz_search(exact.pattern, nullptr, "we optimsie it", 14, nullptr, &error), 0);
}

// On seeded random patterns and texts, NULs and bytes of 128 and up among
// them, dz_search gives the model's match and error count.
TEST_F(EditInterfaceTest, SearchAgreesWithTheModel) {
    std::mt19937 random(55);
    const std::string alphabet = std::string("abcA\0\xE9\xC9", 7);
    for (int round = 0; round < 600; ++round) {
        const std::string pattern = randomText(random, 1 + random() % 7, "abcA\xE9");
        const int errors = static_cast<int>(random() % 4);
        edit_model::Options o;
        o.ignoreCase = round % 2 == 1;
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile(pattern.data(), pattern.size(), DZ_EDIT, errors,
                             o.ignoreCase ? DZ_IGNORE_CASE : 0, &g.pattern, &error),
                  DZ_OK);
        ASSERT_EQ(dz_scratch_new(g.pattern, &g.scratch, &error), DZ_OK);
        for (int t = 0; t < 4; ++t) {
            const std::string text = randomText(random, random() % 20, alphabet);
            edit_model::Match expected;
            const bool found = edit_model::find(pattern, errors, o, text, 0, expected);
            dz_match m{};
            ASSERT_EQ(dz_search(g.pattern, g.scratch, text.data(), text.size(), &m, &error),
                      found ? 1 : 0)
                << pattern << " in " << text;
            if (!found) continue;
            EXPECT_EQ(m.start, expected.start);
            EXPECT_EQ(m.end, expected.end);
            EXPECT_EQ(m.errors, expected.errors);
        }
    }
}

// ---- the buffer scan ---------------------------------------------------------------------------

// The scan selects the lines the model matches, inverted or not, and lists
// the model's matches of each.
TEST_F(EditInterfaceTest, ScanSelectsAndListsAsTheModel) {
    std::mt19937 random(1700);
    for (int round = 0; round < 120; ++round) {
        const std::string pattern = randomText(random, 2 + random() % 5, "abc");
        const int errors = static_cast<int>(random() % 3);
        const bool utf8 = round % 3 == 0;
        edit_model::Options o;
        o.utf8 = utf8;
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile(pattern.data(), pattern.size(), DZ_EDIT, errors, utf8 ? DZ_UTF8 : 0,
                             &g.pattern, &error),
                  DZ_OK);
        ASSERT_EQ(dz_scratch_new(g.pattern, &g.scratch, &error), DZ_OK);
        const std::string buffer =
            randomText(random, random() % 160, std::string("abcx\n\n\0\xC3\xA9", 10));
        for (bool invert : {false, true}) {
            Seen expected;
            std::vector<std::vector<dz_span>> spans;
            size_t at = 0;
            for (uint64_t number = 1; at < buffer.size(); ++number) {
                size_t end = buffer.find('\n', at);
                if (end == std::string::npos) end = buffer.size();
                const std::string line = buffer.substr(at, end - at);
                edit_model::Match m;
                if (edit_model::find(pattern, errors, o, line, 0, m) != invert) {
                    expected.numbers.push_back(number);
                    expected.lines.push_back(line);
                    std::vector<dz_span> listed;
                    if (!invert)
                        for (const edit_model::Match &x :
                             edit_model::findAll(pattern, errors, o, line))
                            listed.push_back({x.start, x.end});
                    expected.spans.push_back(listed);
                }
                at = end + 1;
            }
            Seen seen;
            uint64_t selected = 0;
            const unsigned flags = DZ_SCAN_MATCHES | (invert ? DZ_SCAN_INVERT : 0);
            ASSERT_EQ(dz_scan(g.pattern, g.scratch, buffer.data(), buffer.size(), flags, collect,
                              &seen, &selected, &error),
                      DZ_OK);
            EXPECT_EQ(seen.lines, expected.lines) << pattern;
            EXPECT_EQ(seen.numbers, expected.numbers) << pattern;
            EXPECT_EQ(selected, expected.lines.size());
            ASSERT_EQ(seen.spans.size(), expected.spans.size());
            for (size_t i = 0; i < seen.spans.size(); ++i) {
                ASSERT_EQ(seen.spans[i].size(), expected.spans[i].size())
                    << pattern << " in " << seen.lines[i];
                for (size_t j = 0; j < seen.spans[i].size(); ++j) {
                    EXPECT_EQ(seen.spans[i][j].start, expected.spans[i][j].start);
                    EXPECT_EQ(seen.spans[i][j].end, expected.spans[i][j].end);
                }
            }
        }
    }
}

TEST_F(EditInterfaceTest, SetsTakeTheLeftmostThenLongest) {
    const char *patterns[] = {"colour", "optimize", "optimise"};
    const size_t lengths[] = {6, 8, 8};
    PatternGuard any, all;
    dz_error error{};
    ASSERT_EQ(dz_compile_set(patterns, lengths, 3, DZ_EDIT, 1, 0, &any.pattern, &error), DZ_OK);
    ASSERT_EQ(dz_compile_set(patterns, lengths, 3, DZ_EDIT, 1, DZ_ALL_MATCH, &all.pattern, &error),
              DZ_OK);
    dz_match m{};
    const std::string text = "we optimize the color";
    ASSERT_EQ(dz_search(any.pattern, nullptr, text.data(), text.size(), &m, &error), 1);
    // optimize (no error) and optimise (one) give the same span: the first
    // pattern of the set that gives it.
    EXPECT_EQ(m.start, 3u);
    EXPECT_EQ(m.end, 11u);
    EXPECT_EQ(m.pattern, 1);
    EXPECT_EQ(m.errors, 0);
    EXPECT_EQ(dz_search(all.pattern, nullptr, text.data(), text.size(), &m, &error), 1);
    EXPECT_EQ(dz_search(all.pattern, nullptr, "we optimize", 11, &m, &error), 0);
    Seen seen;
    ASSERT_EQ(dz_scan(any.pattern, nullptr, text.data(), text.size(), DZ_SCAN_MATCHES, collect,
                      &seen, nullptr, &error),
              DZ_OK);
    ASSERT_EQ(seen.spans.size(), 1u);
    ASSERT_EQ(seen.spans[0].size(), 2u);
    EXPECT_EQ(seen.spans[0][0].start, 3u);
    EXPECT_EQ(seen.spans[0][1].start, 16u);
    EXPECT_EQ(seen.spans[0][1].end, 21u);
}

// With errors at least the pattern's length every line is selected, the
// empty ones too, and the listing shows no empty match.
TEST_F(EditInterfaceTest, EveryLineMatchesWithErrorsAtTheLength) {
    PatternGuard g;
    dz_error error{};
    ASSERT_EQ(dz_compile("ab", 2, DZ_EDIT, 2, 0, &g.pattern, &error), DZ_OK);
    dz_match m{};
    ASSERT_EQ(dz_search(g.pattern, nullptr, "", 0, &m, &error), 1);
    EXPECT_EQ(m.start, 0u);
    EXPECT_EQ(m.end, 0u);
    EXPECT_EQ(m.errors, 2);
    const std::string buffer = "xyz\n\nxaby\n";
    Seen seen;
    uint64_t selected = 0;
    ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), DZ_SCAN_MATCHES, collect,
                      &seen, &selected, &error),
              DZ_OK);
    EXPECT_EQ(selected, 3u);
    ASSERT_EQ(seen.spans.size(), 3u);
    EXPECT_TRUE(seen.spans[1].empty());
    ASSERT_EQ(seen.spans[2].size(), 1u);
    EXPECT_EQ(seen.spans[2][0].start, 1u);
    EXPECT_EQ(seen.spans[2][0].end, 3u);
}

// One compiled pattern shared by 16 threads, each with its own scratch and
// its own buffer, gives each thread what it gives alone.
TEST_F(EditInterfaceTest, OnePatternSharedByThreads) {
    // Pieces and their stretches, and with many errors the engine's marks of
    // the lines, whose compiled pattern the threads share.
    const struct {
        const char *pattern;
        int errors;
    } cases[] = {{"abcab", 2},
                 {"abcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabc", 2},
                 {"abcabcab", 5}};
    for (const auto &c : cases) {
        const char *pattern = c.pattern;
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile(pattern, std::strlen(pattern), DZ_EDIT, c.errors, DZ_IGNORE_CASE,
                             &g.pattern, &error),
                  DZ_OK);
        const SharedScans counts = scanFromThreads(g.pattern, DZ_SCAN_MATCHES,
                                                   static_cast<unsigned>(std::strlen(pattern)));
        EXPECT_EQ(counts.together, counts.alone) << pattern;
    }
}

}  // namespace

namespace {

// The scan of an edit pattern goes through the filter of its pieces: on
// ordinary lines with planted misspellings, in either case, it selects
// exactly the lines that dz_search finds a match in one by one.
TEST_F(EditInterfaceTest, FilteredScanSelectsTheLinesOfLineByLineSearches) {
    const char *const plants[] = {"optimize",  "optmize", "optimizze", "ptimize",    "OPTIMISE",
                                  "opt imize", "optimi",  "pt im ze",  "xoptimizex", "0ptlmize"};
    std::mt19937 random(1701);
    std::string buffer;
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) {
        std::string line =
            randomText(random, random() % 60, "the quick brown fox jumps over a lazy dog ");
        if (random() % 40 == 0) line.insert(random() % (line.size() + 1), plants[random() % 10]);
        lines.push_back(line);
        buffer += line + "\n";
    }
    for (int errors : {1, 2, 3}) {
        for (unsigned flags : {0u, static_cast<unsigned>(DZ_IGNORE_CASE)}) {
            SCOPED_TRACE(std::to_string(errors) + " errors, flags " + std::to_string(flags));
            PatternGuard g;
            dz_error error{};
            ASSERT_EQ(dz_compile("optimize", 8, DZ_EDIT, errors, flags, &g.pattern, &error), DZ_OK);
            ASSERT_TRUE(g.pattern->filter.active);
            std::vector<uint64_t> expected;
            for (size_t n = 0; n < lines.size(); ++n)
                if (dz_search(g.pattern, nullptr, lines[n].data(), lines[n].size(), nullptr,
                              &error) == 1)
                    expected.push_back(n + 1);
            Seen seen;
            uint64_t selected = 0;
            ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), 0, collect, &seen,
                              &selected, &error),
                      DZ_OK);
            EXPECT_EQ(seen.numbers, expected);
            EXPECT_FALSE(expected.empty());
        }
    }
}

}  // namespace

namespace {

// The line numbers that searching each line of `buffer` on its own selects.
std::vector<uint64_t> lineByLine(const dz_pattern *pattern, const std::string &buffer,
                                 bool invert) {
    std::vector<uint64_t> numbers;
    uint64_t number = 0;
    for (size_t at = 0; at < buffer.size();) {
        size_t end = buffer.find('\n', at);
        if (end == std::string::npos) end = buffer.size();
        ++number;
        dz_error error{};
        const int found =
            dz_search(pattern, nullptr, buffer.data() + at, end - at, nullptr, &error);
        EXPECT_GE(found, 0) << error.message;
        if ((found == 1) != invert) numbers.push_back(number);
        at = end + 1;
    }
    return numbers;
}

// Characters to build patterns and texts of: few, so that pieces and
// near-matches come often; UTF-8 ones of two, three and four bytes, letters
// with other case forms, and a malformed byte.
const char *const LETTERS[] = {"a",
                               "b",
                               "c",
                               "A",
                               "B",
                               " ",
                               "\xC3\xA9",
                               "\xC3\x89",
                               "\xE2\x82\xAC",
                               "\xF0\x9F\x99\x82",
                               "\xCE\xB1",
                               "\x91",
                               "\xE2\x80\x91",
                               "x"};

std::string randomChars(std::mt19937 &random, size_t count, size_t letters) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += LETTERS[random() % letters];
    return s;
}

// The pattern with up to `edits` random edits of its bytes: a near-match to plant.
std::string edited(std::mt19937 &random, std::string s, int edits, size_t letters) {
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = random() % s.size();
        switch (random() % 3) {
        case 0: s.erase(at, 1); break;
        case 1: s.insert(at, LETTERS[random() % letters]); break;
        default: s.replace(at, 1, LETTERS[random() % letters]); break;
        }
    }
    return s;
}

}  // namespace

// The filter's pieces and the stretches searched around them, and the
// engine's marks of a block's lines, against each line searched whole, on
// seeded random patterns, error counts, flags and texts: lines short and
// long (past a vector, and blocks past the map's words and the marks' four
// parts), near-matches planted, NULs, characters of UTF-8 text, case
// ignored, one pattern or several, selected and inverted.
TEST_F(EditInterfaceTest, FilteredScanAgreesWithLineByLineOnRandomCases) {
    std::mt19937 random(4242);
    const unsigned FLAGS[] = {0u, DZ_IGNORE_CASE, DZ_UTF8, DZ_UTF8 | DZ_IGNORE_CASE};
    int pieced = 0, marked = 0;
    for (int round = 0; round < 2500; ++round) {
        const unsigned flags = FLAGS[random() % 4];
        const size_t letters = 4 + random() % 10;
        const size_t count = random() % 5 == 0 ? 2 : 1;
        std::vector<std::string> patterns;
        const size_t chars = 1 + random() % 14;
        for (size_t i = 0; i < count; ++i)
            patterns.push_back(randomChars(random, i ? 1 + random() % 14 : chars, letters));
        // Few errors, where the pieces serve; or up to the length, where the marks do.
        const int errors = static_cast<int>(random() % 2 ? random() % 5 : random() % (chars + 1));
        std::string buffer;
        const int lines = 1 + static_cast<int>(random() % 60);
        for (int n = 0; n < lines; ++n) {
            const size_t length = random() % 4 == 0 ? 40 + random() % 120 : random() % 20;
            std::string line = randomChars(random, length, letters);
            if (random() % 3 == 0) {
                const std::string plant =
                    edited(random, patterns[random() % count], errors + 1, letters);
                line.insert(
                    std::min(line.size(), static_cast<size_t>(random() % (line.size() + 1))),
                    plant);
            }
            if (random() % 12 == 0) line.insert(random() % (line.size() + 1), 1, '\0');
            buffer += line;
            if (n + 1 < lines || random() % 2) buffer += '\n';
        }
        std::vector<const char *> texts;
        std::vector<size_t> lengths;
        for (const std::string &p : patterns) {
            texts.push_back(p.data());
            lengths.push_back(p.size());
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", errors " + std::to_string(errors) +
                     ", flags " + std::to_string(flags) + ", pattern '" + patterns[0] + "'" +
                     (count > 1 ? " and '" + patterns[1] + "'" : std::string()));
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile_set(texts.data(), lengths.data(), count, DZ_EDIT, errors, flags,
                                 &g.pattern, &error),
                  DZ_OK)
            << error.message;
        if (g.pattern->filter.active) ++(g.pattern->filter.marker ? marked : pieced);
        for (bool invert : {false, true}) {
            Seen seen;
            uint64_t selected = 0;
            ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(),
                              invert ? DZ_SCAN_INVERT : 0, collect, &seen, &selected, &error),
                      DZ_OK);
            const std::vector<uint64_t> expected = lineByLine(g.pattern, buffer, invert);
            ASSERT_EQ(seen.numbers, expected)
                << (invert ? "inverted" : "selected") << "[" << buffer << "]";
            uint64_t counted = 0;
            ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(),
                              invert ? DZ_SCAN_INVERT : 0, nullptr, nullptr, &counted, &error),
                      DZ_OK);
            EXPECT_EQ(counted, expected.size());
        }
    }
    // The cases are worth their time only where the filter runs, by pieces
    // or by the engine's marks of the lines.
    EXPECT_GT(pieced, 300);
    EXPECT_GT(marked, 120);
}

// A piece is made of whole characters: an edit of a character of UTF-8
// text changes one piece, and a match holding a piece as it is holds it
// where its stretch reaches. Each line of the table must be selected, and
// a stretch never starts inside a character.
TEST_F(EditInterfaceTest, FilteredScanKeepsMatchesAcrossCharactersAndStretches) {
    struct Case {
        const char *pattern;
        int errors;
        unsigned flags;
        const char *line;
    } const cases[] = {
        {"\xC3\xA9"
         "a",
         1, DZ_UTF8, "xa"},  // é replaced: the piece "a" holds
        {"\xC3\xA9"
         "a",
         1, DZ_UTF8, "\xC3\xA9"},  // a left out
        {"a\xE2\x82\xAC"
         "bc",
         1, DZ_UTF8,
         "--a\xF0\x9F\x99\x82"
         "bc"},  // € for a four-byte character
        {"ab\xE2\x82\xAC\xE2\x82\xAC", 2, DZ_UTF8,
         "\xF0\x9F\x99\x82\xF0\x9F\x99\x82"
         "ab\xE2\x82\xAC"},
        {"optimize", 2, 0, "we optimizze it"},
        {"optimize", 3, 0, "xx opt1m1z1 yy"},
        {"optimize", 1, DZ_IGNORE_CASE | DZ_UTF8, "an OPT\xC3\x8DMIZE"},  // Í for I
        {"\xC3\xA9"
         "cole",
         1, DZ_IGNORE_CASE | DZ_UTF8,
         "\xC3\x89"
         "COLE"},
        {"\xC3\xA9"
         "cole",
         1, DZ_IGNORE_CASE | DZ_UTF8, "ECOLE"},
        {"distribution", 3, 0,
         "a long line before the match, for the vector scan's sake: ... distrbuton"},
    };
    // A piece of a malformed byte found inside a character of the line, where
    // no match lies: the stretch around it starts at that character.
    {
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile("\x91", 1, DZ_EDIT, 0, DZ_UTF8, &g.pattern, &error), DZ_OK);
        const std::string buffer = std::string(100, 'z') +
                                   "\na\xE2\x80\x91"
                                   "b\n\x91\n" +
                                   std::string(100, 'z') + "\n";
        Seen seen;
        uint64_t selected = 0;
        ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), 0, collect, &seen,
                          &selected, &error),
                  DZ_OK);
        EXPECT_EQ(seen.numbers, std::vector<uint64_t>{3});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.line);
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile(c.pattern, std::strlen(c.pattern), DZ_EDIT, c.errors, c.flags,
                             &g.pattern, &error),
                  DZ_OK);
        std::string buffer =
            std::string(200, 'z') + "\n" + c.line + "\n" + std::string(200, 'z') + "\n";
        ASSERT_EQ(dz_search(g.pattern, nullptr, c.line, std::strlen(c.line), nullptr, &error), 1);
        Seen seen;
        uint64_t selected = 0;
        ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), 0, collect, &seen,
                          &selected, &error),
                  DZ_OK);
        EXPECT_EQ(seen.numbers, std::vector<uint64_t>{2});
    }
}
