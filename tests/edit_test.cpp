// The edit-distance engine against the table model (tests/model/edit_model):
// the match reported for a table of lines, then seeded random patterns and
// texts over small alphabets, at the word limits, case-blind, with bytes of
// 128 and up and NULs, and in UTF-8 with accented, Greek and Cyrillic
// letters and malformed bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "model/edit_model.h"

namespace {

using edit_model::Options;

// The model's table is cubic in the text's length: an unoptimized build (the
// sanitizers' run) checks a quarter of the seeded cases.
#ifdef __OPTIMIZE__
constexpr int ROUNDS_SCALE = 1;
#else
constexpr int ROUNDS_SCALE = 4;
#endif

int rounds(int n) { return n / ROUNDS_SCALE; }

std::string show(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

unsigned flagsOf(Options o) {
    return (o.ignoreCase ? EDIT_IGNORE_CASE : 0) | (o.utf8 ? EDIT_UTF8 : 0);
}

EditPattern compiled(const std::string &pattern, int errors, Options o) {
    EditPattern p;
    EXPECT_EQ(editCompile(pattern.data(), pattern.size(), errors, flagsOf(o), p), EDIT_OK);
    return p;
}

// The engine and the model on one search: whether it matches, the reported
// match from `from`, and the listing.
void expectSameAsModel(const std::string &pattern, int errors, Options o, const std::string &text,
                       size_t from = 0, bool listing = true) {
    SCOPED_TRACE("pattern \"" + show(pattern) + "\" k=" + std::to_string(errors) + " text \"" +
                 show(text) + "\" from " + std::to_string(from) +
                 (o.ignoreCase ? " ignore case" : "") + (o.utf8 ? " utf-8" : ""));
    const EditPattern p = compiled(pattern, errors, o);
    edit_model::Match expected;
    const bool found = edit_model::find(pattern, errors, o, text, from, expected);
    // The text in a block of its own length, so that a sanitizer sees any
    // read past it.
    const std::vector<char> exact(text.begin(), text.end());
    EditMatch got;
    ASSERT_EQ(editFind(p, exact.data(), exact.size(), from, got), found);
    if (from == 0) {
        EXPECT_EQ(editMatches(p, exact.data(), exact.size()), found);
    }
    if (found) {
        EXPECT_EQ(got.start, expected.start);
        EXPECT_EQ(got.end, expected.end);
        EXPECT_EQ(got.errors, expected.errors);
    }
    if (from != 0 || !listing) return;
    const std::vector<edit_model::Match> all = edit_model::findAll(pattern, errors, o, text);
    std::vector<EditMatch> listed;
    editFindAll(p, exact.data(), exact.size(), listed);
    ASSERT_EQ(listed.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(listed[i].start, all[i].start) << "match " << i;
        EXPECT_EQ(listed[i].end, all[i].end) << "match " << i;
        EXPECT_EQ(listed[i].errors, all[i].errors) << "match " << i;
    }
}

// ---- the match reported -----------------------------------------------------------

struct Reported {
    const char *pattern;
    int errors;
    bool ignoreCase;
    std::string text;
    long start;  // -1: no match
    long end;
    int found;  // errors of the match
};

TEST(EditReport, TableOfLines) {
    using namespace std::string_literals;
    const Reported cases[] = {
        // The whole word, not where the distance first falls within k.
        {"optimize", 2, false, "we optimize it", 3, 11, 0},
        {"optimize", 2, false, "we optmize it", 3, 10, 1},
        {"optimize", 2, false, "we optimizze it", 3, 12, 1},
        {"optimize", 1, false, "we optimizze it", 3, 12, 1},
        {"optimize", 1, false, "we ptimize it", 3, 10, 1},  // not " ptimize", also one edit
        {"optimize", 2, false, "we ptimize it", 3, 10, 1},
        {"optimize", 1, false, "we opptimize it", 3, 12, 1},  // not "ptimize", also one edit
        {"optimize", 2, false, "opptimize", 0, 9, 1},
        {"optimize", 2, false, "optimizze", 0, 9, 1},
        {"optimize", 1, false, "we optimiz it", 3, 10, 1},  // not "optimiz " (a substitution)
        {"optimize", 1, false, "we optimise it", 3, 11, 1},
        {"optimize", 2, false, "we optimsie it", 3, 11, 2},  // a swap is two edits
        {"optimize", 1, false, "we optimsie it", -1, -1, 0},
        {"optimize", 3, false, "optimxize", 0, 9, 1},  // past a plateau of 3 down to 1
        {"optimize", 0, false, "we optimize it", 3, 11, 0},
        {"optimize", 0, false, "we optimise it", -1, -1, 0},
        {"optimize", 2, false, "WE OPTIMIZE IT", -1, -1, 0},
        {"optimize", 0, true, "WE OPTIMIZE IT", 3, 11, 0},
        {"optimize", 1, true, "Optimise", 0, 8, 1},
        // The first match of several.
        {"optimize", 1, false, "optimise, optimize", 0, 8, 1},
        {"colour", 1, false, "color or colour", 0, 5, 1},
        // With k at least the pattern's length every text matches.
        {"ab", 2, false, "", 0, 0, 2},
        {"ab", 2, false, "xyz", 0, 0, 2},
        {"ab", 2, false, "xaby", 1, 3, 0},
        {"ab", 5, false, "b", 0, 1, 1},
        // A plateau without the pattern's last character on the text's.
        {"ab", 1, false, "xbbb", 1, 2, 1},
        {"ab", 1, false, "aaaa", 0, 1, 1},
        // NULs and bytes of 128 and up are ordinary characters.
        {"ab", 1, false, "a\0b"s, 0, 3, 1},
        {"a\xE9z", 0, true, "xA\xC9Zx", 1, 4, 0},
        {"\x9A\xFF", 0, true, "\x8A\x9F", 0, 2, 0},
        {"na\xEFve", 1, false, "naive", 0, 5, 1},
    };
    for (const Reported &c : cases) {
        const std::string pattern = c.pattern;
        SCOPED_TRACE("\"" + show(pattern) + "\" k=" + std::to_string(c.errors) + " in \"" +
                     show(c.text) + "\"");
        Options o;
        o.ignoreCase = c.ignoreCase;
        const EditPattern p = compiled(pattern, c.errors, o);
        EditMatch got;
        const bool found = editFind(p, c.text.data(), c.text.size(), 0, got);
        ASSERT_EQ(found, c.start >= 0);
        edit_model::Match model;
        ASSERT_EQ(edit_model::find(pattern, c.errors, o, c.text, 0, model), found);
        if (!found) continue;
        EXPECT_EQ(got.start, static_cast<size_t>(c.start));
        EXPECT_EQ(got.end, static_cast<size_t>(c.end));
        EXPECT_EQ(got.errors, c.found);
        EXPECT_EQ(model.start, got.start);
        EXPECT_EQ(model.end, got.end);
        EXPECT_EQ(model.errors, got.errors);
        // The error count is the distance of the stretch shown.
        EXPECT_EQ(edit_model::distance(pattern, c.text.substr(got.start, got.end - got.start), o),
                  got.errors);
    }
}

TEST(EditReport, ListsNonOverlappingMatches) {
    const EditPattern p = compiled("optimize", 2, Options{});
    const std::string text = "optimise optmize and optimizze, not optimum";
    std::vector<EditMatch> all;
    editFindAll(p, text.data(), text.size(), all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(text.substr(all[0].start, all[0].end - all[0].start), "optimise");
    EXPECT_EQ(text.substr(all[1].start, all[1].end - all[1].start), "optmize");
    EXPECT_EQ(text.substr(all[2].start, all[2].end - all[2].start), "optimizze");
    EXPECT_EQ(all[0].errors, 1);
    EXPECT_EQ(all[1].errors, 1);
    EXPECT_EQ(all[2].errors, 1);
    // A search from a match's end finds the next.
    EditMatch next;
    ASSERT_TRUE(editFind(p, text.data(), text.size(), all[0].end, next));
    EXPECT_EQ(next.start, all[1].start);
    EXPECT_EQ(next.end, all[1].end);
}

TEST(EditCompile, RefusesAndClamps) {
    EditPattern p;
    EXPECT_EQ(editCompile("", 0, 1, 0, p), EDIT_E_EMPTY);
    const std::string longest(EDIT_PATTERN_LIMIT, 'a'), tooLong(EDIT_PATTERN_LIMIT + 1, 'a');
    EXPECT_EQ(editCompile(tooLong.data(), tooLong.size(), 1, 0, p), EDIT_E_TOO_LONG);
    ASSERT_EQ(editCompile(longest.data(), longest.size(), 1, 0, p), EDIT_OK);
    EXPECT_EQ(p.length, 511);
    EXPECT_EQ(p.blocks, 8);
    // More errors than characters count as the pattern's length.
    ASSERT_EQ(editCompile("abc", 3, 99, 0, p), EDIT_OK);
    EXPECT_EQ(p.errors, 3);
    // In UTF-8 the length is in characters.
    ASSERT_EQ(editCompile("na\xC3\xAFve", 6, 9, EDIT_UTF8, p), EDIT_OK);
    EXPECT_EQ(p.length, 5);
    EXPECT_EQ(p.errors, 5);
}

// ---- seeded random cases against the model ---------------------------------------------

std::string randomOver(std::mt19937 &random, size_t length, const std::string &alphabet) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
    return s;
}

// The pattern with a few random edits, set among random filler.
std::string textAround(std::mt19937 &random, const std::string &pattern,
                       const std::string &alphabet, int edits, size_t filler) {
    std::string copy = pattern;
    for (int e = 0; e < edits; ++e) {
        const size_t at = copy.empty() ? 0 : random() % copy.size();
        const char c = alphabet[random() % alphabet.size()];
        switch (random() % 3) {
        case 0:
            if (!copy.empty()) copy[at] = c;
            break;
        case 1: copy.insert(copy.begin() + static_cast<long>(at), c); break;
        default:
            if (!copy.empty()) copy.erase(at, 1);
            break;
        }
    }
    const size_t before = filler ? random() % (filler + 1) : 0;
    return randomOver(random, before, alphabet) + copy +
           randomOver(random, filler - before, alphabet);
}

TEST(EditModel, ShortPatternsOverSmallAlphabets) {
    std::mt19937 random(20240517);
    const std::string alphabets[] = {"ab", "abc", "aAbB", std::string("a\0b\x80\xE9\xC9\xFF", 7)};
    for (int round = 0; round < rounds(2400); ++round) {
        const std::string &alphabet = alphabets[round % 4];
        const size_t m = 1 + random() % 8;
        const std::string pattern = randomOver(random, m, alphabet);
        const int errors = static_cast<int>(random() % (m + 2));
        Options o;
        o.ignoreCase = random() % 2 == 0;
        const std::string text = random() % 2
                                     ? randomOver(random, random() % 24, alphabet)
                                     : textAround(random, pattern, alphabet,
                                                  static_cast<int>(random() % 3), random() % 16);
        expectSameAsModel(pattern, errors, o, text);
        if (!text.empty()) expectSameAsModel(pattern, errors, o, text, random() % text.size());
        if (HasFatalFailure()) return;
    }
}

TEST(EditModel, PatternsAtTheWordLimits) {
    std::mt19937 random(7);
    const std::string alphabet = "abcd";
    const size_t lengths[] = {63, 64, 65, 127, 128, 129, 511};
    for (size_t m : lengths) {
        const int count = m > 200 ? (ROUNDS_SCALE == 1 ? 3 : 1) : rounds(12);
        for (int round = 0; round < count; ++round) {
            const std::string pattern = randomOver(random, m, alphabet);
            // Small k most of the time; now and then up to m.
            const int errors = round % 4 == 3 ? static_cast<int>(random() % (m + 1))
                                              : static_cast<int>(random() % 12);
            Options o;
            o.ignoreCase = round % 2 == 1;
            const std::string text = textAround(random, pattern, round % 2 ? "abcdABCD" : alphabet,
                                                static_cast<int>(random() % 14), 4 + random() % 24);
            // The model's listing searches again from each match: only
            // for the shorter patterns.
            expectSameAsModel(pattern, errors, o, text, 0, m < 200);
            if (HasFatalFailure()) return;
        }
    }
}

// Texts of a few copies of the pattern, each with a few random edits, over
// small alphabets: distances within k come and go along the text, and the
// words of a long pattern that may hold one are taken in and left out.
std::string editedCopies(std::mt19937 &random, const std::string &pattern,
                         const std::string &alphabet, int copies, int edits) {
    std::string text;
    for (int c = 0; c < copies; ++c)
        text += textAround(random, pattern, alphabet, static_cast<int>(random() % (edits + 1)),
                           random() % 10);
    return text;
}

// Prefixes of the pattern, then a copy with a few edits: the words past
// the first come and go at each prefix's end.
std::string prefixesThenCopy(std::mt19937 &random, const std::string &pattern,
                             const std::string &alphabet, int edits) {
    std::string text;
    for (int c = 0, n = 1 + static_cast<int>(random() % 4); c < n; ++c)
        text += pattern.substr(0, random() % pattern.size()) +
                randomOver(random, random() % 3, alphabet);
    return text +
           textAround(random, pattern, alphabet, static_cast<int>(random() % (edits + 1)), 0);
}

TEST(EditModel, FirstEndsOfPatternsOfSeveralWords) {
    std::mt19937 random(65);
    const std::string alphabets[] = {"ab", "abc", "abcd"};
    for (int round = 0; round < rounds(8000); ++round) {
        const std::string &alphabet = alphabets[round % 3];
        std::string pattern, text;
        int errors = 0;
        if (round % 2) {
            pattern = randomOver(random, 65 + random() % 100, alphabet);
            errors =
                static_cast<int>(round % 4 == 1 ? random() % 6 : random() % (pattern.size() / 3));
            text = editedCopies(random, pattern, alphabet, 2, errors + 2);
        } else {
            pattern = randomOver(random, 129 + random() % 120, alphabet);
            errors = static_cast<int>(random() % 3);
            text = prefixesThenCopy(random, pattern, alphabet, errors + 1);
        }
        const EditPattern p = compiled(pattern, errors, Options{});
        const size_t from = round % 8 == 1 ? random() % text.size() : 0;
        ASSERT_EQ(editScan(p, text.data(), text.size(), from),
                  edit_model::firstEnd(pattern, errors, Options{}, text, from))
            << "pattern " << pattern << " k=" << errors << " text " << text << " from " << from;
    }
}

TEST(EditModel, MatchesOfPatternsOfSeveralWords) {
    std::mt19937 random(66);
    const std::string alphabets[] = {"ab", "abc", "abcd"};
    for (int round = 0; round < rounds(150); ++round) {
        const std::string &alphabet = alphabets[round % 3];
        const size_t m = 65 + random() % 40;
        const std::string pattern = randomOver(random, m, alphabet);
        const int errors = static_cast<int>(round % 2 ? random() % 6 : random() % (m / 3));
        Options o;
        o.ignoreCase = round % 5 == 0;
        expectSameAsModel(pattern, errors, o,
                          editedCopies(random, pattern, alphabet, 2, errors + 2), 0, false);
        if (HasFatalFailure()) return;
    }
}

// ---- UTF-8 ---------------------------------------------------------------------------------

TEST(EditUtf8, TableOfLines) {
    struct Case {
        const char *pattern;
        int errors;
        bool ignoreCase;
        const char *text;
        long start, end;
        int found;
    };
    const Case cases[] = {
        {"naive", 1, false, "a na\xC3\xAFve idea", 2, 8, 1},  // ï is one error
        {"na\xC3\xAFve", 0, false, "a na\xC3\xAFve idea", 2, 8, 0},
        {"\xC3\xA9t\xC3\xA9", 0, true, "\xC3\x89T\xC3\x89", 0, 5, 0},  // été, ÉTÉ
        // Greek and Cyrillic letters fold; a match never cuts a character.
        {"\xCE\xB1\xCE\xB2\xCE\xB3", 0, true, "x\xCE\x91\xCE\x92\xCE\x93x", 1, 7, 0},  // αβγ, ΑΒΓ
        {"\xD0\xBC\xD0\xB8\xD1\x80", 1, true, "\xD0\x9C\xD0\x98\xD0\xA0", 0, 6, 0},  // мир, МИР
        {"\xD0\xBC\xD0\xB8\xD1\x80", 1, false, "\xD0\xBC\xD0\xB0\xD1\x80", 0, 6, 1},  // мир, мар
        {"a\xE2\x82\xAC"
         "b",
         1, false, "axb", 0, 3, 1},  // a€b: the euro sign is one substitution
        {"ab", 1, false,
         "a\xE2\x82\xAC"
         "b",
         0, 5, 1},  // or one insertion
        // A malformed byte is a character of its own.
        {"ab", 1, false,
         "a\xC3"
         "b",
         0, 3, 1},
        {"a\xC3"
         "b",
         0, false,
         "xa\xC3"
         "b",
         1, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("\"" + show(c.pattern) + "\" in \"" + show(c.text) + "\"");
        Options o;
        o.utf8 = true;
        o.ignoreCase = c.ignoreCase;
        const std::string pattern = c.pattern, text = c.text;
        const EditPattern p = compiled(pattern, c.errors, o);
        EditMatch got;
        ASSERT_EQ(editFind(p, text.data(), text.size(), 0, got), c.start >= 0);
        if (c.start < 0) continue;
        EXPECT_EQ(got.start, static_cast<size_t>(c.start));
        EXPECT_EQ(got.end, static_cast<size_t>(c.end));
        EXPECT_EQ(got.errors, c.found);
        expectSameAsModel(pattern, c.errors, o, text);
    }
}

TEST(EditUtf8, RandomTextsAgainstTheModel) {
    std::mt19937 random(99);
    // Pieces that join into letters with and without case forms, a sign of
    // three bytes and one of four, and malformed bytes and sequences.
    const std::vector<std::string> pieces = {
        "a",
        "b",
        "A",
        "\xC3\xA9",
        "\xC3\x89",
        "\xCF\x83",
        "\xCE\xA3",
        "\xCF\x82",
        "\xD0\xB6",
        "\xD0\x96",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xC3",
        "\x80",
        "\xE2\x82",
        "\xED\xA0\x80",
        "\xF5",
        "\xC0\xAF",
        std::string(1, '\0'),
    };
    auto randomPieces = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += pieces[random() % pieces.size()];
        return s;
    };
    for (int round = 0; round < rounds(1500); ++round) {
        const std::string pattern = randomPieces(1 + random() % 6);
        Options o;
        o.utf8 = true;
        o.ignoreCase = random() % 2 == 0;
        std::string text = randomPieces(random() % 12);
        if (random() % 2) text += pattern + randomPieces(random() % 4);
        const int errors = static_cast<int>(random() % 5);
        expectSameAsModel(pattern, errors, o, text);
        if (HasFatalFailure()) return;
    }
}

TEST(EditUtf8, LongPatternsOfTwoByteLetters) {
    std::mt19937 random(5);
    const std::vector<std::string> letters = {"\xD0\xB0", "\xD0\x90", "\xD0\xB1", "\xD0\x91", "a"};
    for (int round = 0; round < 12; ++round) {
        const size_t m = round < 6 ? 60 + random() % 10 : 125 + random() % 8;
        std::string pattern, text;
        for (size_t i = 0; i < m; ++i) pattern += letters[random() % letters.size()];
        for (size_t i = 0; i < 8; ++i) text += letters[random() % letters.size()];
        text += pattern;
        text.erase(text.size() / 2, 2);  // a letter fewer
        Options o;
        o.utf8 = true;
        o.ignoreCase = round % 2 == 0;
        expectSameAsModel(pattern, static_cast<int>(random() % 6), o, text);
        if (HasFatalFailure()) return;
    }
}

TEST(EditUtf8, DecodingAgreesWithTheModelForwardsAndBackwards) {
    std::mt19937 random(3);
    // Lead bytes at the edges of their ranges, continuation bytes at the
    // edges of what the leads allow after them.
    const std::string bytes =
        "a\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF";
    for (int round = 0; round < 20000; ++round) {
        const std::string s = randomOver(random, random() % 10, bytes);
        const unsigned char *t = reinterpret_cast<const unsigned char *>(s.data());
        std::vector<size_t> starts;
        std::vector<uint32_t> keys;
        for (size_t at = 0; at < s.size();) {
            starts.push_back(at);
            keys.push_back(editDecode(t, s.size(), at));
        }
        ASSERT_EQ(keys, edit_model::characterKeys(s, true)) << show(s);
        // Backwards from the end lands on the same starts.
        size_t at = s.size();
        for (size_t i = starts.size(); i-- > 0;) {
            at = editCharBefore(t, 0, at);
            ASSERT_EQ(at, starts[i]) << show(s);
        }
    }
}

TEST(EditUtf8, CaseMappingsAreUnicodes) {
    // Latin, Greek and Cyrillic with their extensions, and the full-width forms.
    const uint32_t ranges[][2] = {{0x0000, 0x052F}, {0x1C80, 0x1C8F}, {0x1E00, 0x1FFF},
                                  {0x2C60, 0x2C7F}, {0xA640, 0xA69F}, {0xA720, 0xA7FF},
                                  {0xAB30, 0xAB6F}, {0xFF00, 0xFFEF}};
    for (const auto &r : ranges) {
        for (uint32_t c = r[0]; c <= r[1]; ++c) {
            ASSERT_EQ(editLowerOf(c), edit_model::unicodeLower(c)) << std::hex << c;
            ASSERT_EQ(editUpperOf(c), edit_model::unicodeUpper(c)) << std::hex << c;
        }
    }
}

}  // namespace
