// The tool's approximate search: k mismatches and edit distance with error
// counts, whole words and lines, characters of UTF-8 text. In the process
// against slow models on seeded random lines, then the built tool end to end,
// and its --edits line counts against tre-agrep where that is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "approximate.h"
#include "edit/edit.h"
#include "search/searcher.h"
#include "tool_support.h"

namespace {

// ---- the models -------------------------------------------------------------------------

// A character of the model: its code point, or 0x110000 + byte for each
// byte of a malformed sequence; and where its bytes are.
struct Char {
    // Malformed bytes get keys above the last code point, so 0xFF becomes 0x1100FF and can equal
    // only the same malformed byte, not the character U+00FF.
    uint32_t key;
    // Byte offsets into the text, half open. The tests use them to turn the byte spans of the
    // engine into indexes of characters.
    size_t start;
    size_t end;
};

// UTF-8 as Unicode defines it: shortest forms, no surrogates, at most U+10FFFF.
std::vector<Char> charsOf(const std::string &text, bool utf8) {
    // The loop has no step of its own: each branch moves i by what it consumed, one byte for a
    // plain or malformed byte and the full width for a decoded character.
    std::vector<Char> out;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        // In byte mode a byte from 0x80 up keeps its plain value as key, so keys from 0x110000 on
        // arise in UTF-8 mode alone.
        if (!utf8 || b[i] < 0x80) {
            out.push_back({b[i], i, i + 1});
            ++i;
            continue;
        }
        // The lead byte gives the width. A continuation byte (0x80 to 0xBF) where a lead byte is
        // due gets width 0 and so falls through to the malformed branch.
        size_t width = b[i] >= 0xF0 ? 4 : b[i] >= 0xE0 ? 3 : b[i] >= 0xC0 ? 2 : 0;
        // The mask drops the length bits of the lead byte: for C3 A9 this leaves 3, and the loop
        // below makes 3 << 6 | 0x29 = 0xE9. With width 0 the value is computed but not used.
        uint32_t code = width == 4 ? b[i] & 7u : width == 3 ? b[i] & 15u : b[i] & 31u;
        // No lead byte above 0xF4 can begin a code point within U+10FFFF. The check against n
        // keeps the loop below from reading past the end, so a lone C3 at the end of a line counts
        // as malformed.
        bool ok = width > 0 && b[i] <= 0xF4 && i + width <= n;
        for (size_t j = 1; ok && j < width; ++j) {
            ok = (b[i + j] & 0xC0) == 0x80;
            code = code << 6 | (b[i + j] & 0x3Fu);
        }
        // Indexed by width, the least code point that needs so many bytes. C0 80 decodes to 0,
        // which is below 0x80, and is refused as an overlong form.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && code >= least[width] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!ok) {
            // Only the lead byte is given up and the bytes after it are tried afresh: E2 82
            // followed by 'a' yields two malformed characters and then the 'a'.
            out.push_back({0x110000u + b[i], i, i + 1});
            ++i;
            continue;
        }
        out.push_back({code, i, i + width});
        i += width;
    }
    return out;
}

// One random case, read directly by the models and handed to the engine through settingsOf. The
// field errors is the limit k, not a count that was found.
struct ModelCase {
    std::string pattern;
    std::string line;
    int errors;
    bool edits, utf8, ignoreCase, word, whole;
};

// Only the pattern's key is folded, so text matches when it is the lower or upper form of the
// pattern's character. Two characters that merely share an upper form, such as the two small
// sigmas, stay different.
bool same(const ModelCase &c, uint32_t patternKey, uint32_t textKey) {
    if (patternKey == textKey) return true;
    // Malformed keys leave here, before the case functions, which therefore get no value beyond
    // the last code point from this model.
    if (!c.ignoreCase || patternKey >= 0x110000) return false;
    return textKey == editLowerOf(patternKey) || textKey == editUpperOf(patternKey);
}

// The word characters of the fixtures' alphabet: ASCII letters, digits and
// underscores, and in UTF-8 the letters beyond ASCII.
bool wordKey(const ModelCase &c, uint32_t key) {
    // std::isalnum is defined only for values of unsigned char and EOF; testing the range first
    // keeps larger code points away from it.
    if (key < 0x80) return std::isalnum(static_cast<int>(key)) || key == '_';
    // In byte mode no byte from 0x80 up is part of a word, and neither is a malformed byte in
    // UTF-8 mode. Hence "caf" before the bytes of é is a whole word in bytes but not in
    // characters.
    if (!c.utf8 || key >= 0x110000) return false;
    return key != 0x20AC;  // the euro sign is the one symbol of the alphabet
}

// d[i][j] is the fewest edits that turn the first i characters of the pattern into the first j of
// the stretch. For "fox" against "fx" the corner d[3][2] is 1, the dropped 'o'. Needs from <= to,
// as the width of the table is their difference plus one.
int levenshtein(const ModelCase &c, const std::vector<Char> &p, const std::vector<Char> &t,
                size_t from, size_t to) {
    std::vector<std::vector<int>> d(p.size() + 1, std::vector<int>(to - from + 1));
    // Against an empty stretch each pattern character is one deletion, so a call with from == to
    // returns the length of the pattern.
    for (size_t i = 0; i <= p.size(); ++i) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= to - from; ++j) d[0][j] = static_cast<int>(j);
    // Each cell takes the cheapest of dropping a pattern character, taking in an extra text
    // character, or pairing the two, which is free when same() accepts them. All three neighbours
    // are filled before the cell is reached.
    for (size_t i = 1; i <= p.size(); ++i)
        for (size_t j = 1; j <= to - from; ++j)
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (same(c, p[i - 1].key, t[from + j - 1].key) ? 0 : 1)});
    return d[p.size()][to - from];
}

// The errors of the stretch of characters [from, to) (INT_MAX when the
// k-mismatch engine cannot match it), and whether -w and -x allow it.
int stretchErrors(const ModelCase &c, const std::vector<Char> &p, const std::vector<Char> &t,
                  size_t from, size_t to) {
    if (c.edits) return levenshtein(c, p, t, from, to);
    // INT_MAX loses against any real count in std::min, so modelFewest needs no special case for
    // stretches of the wrong length.
    if (to - from != p.size()) return INT_MAX;
    int e = 0;
    for (size_t i = 0; i < p.size(); ++i) e += same(c, p[i].key, t[from + i].key) ? 0 : 1;
    return e;
}

// Judges only where a stretch lies, not what it holds. With both flags set, whole decides alone,
// since a full line has no neighbours that could spoil a word.
bool allowed(const ModelCase &c, const std::vector<Char> &t, size_t from, size_t to) {
    if (c.whole) return from == 0 && to == t.size();
    // The ends of the line count as word boundaries, and only the characters just outside the
    // stretch are looked at. In "the-fox" the stretch "fox" passes because '-' is no word
    // character; in "foxes" the 'e' after it rules it out.
    if (c.word)
        return (from == 0 || !wordKey(c, t[from - 1].key)) &&
               (to == t.size() || !wordKey(c, t[to].key));
    return true;
}

// The fewest errors of an allowed stretch, or -1 when none is within k.
int modelFewest(const ModelCase &c) {
    // Tries every pair of ends by brute force, which is affordable because the lines are short.
    // Both loops include t.size(), so empty stretches are tried too: with edits and k = 2, a
    // pattern of 2 characters fits wherever -w and -x allow an empty stretch.
    const std::vector<Char> p = charsOf(c.pattern, c.utf8), t = charsOf(c.line, c.utf8);
    int fewest = INT_MAX;
    for (size_t from = 0; from <= t.size(); ++from)
        for (size_t to = from; to <= t.size(); ++to)
            if (allowed(c, t, from, to))
                fewest = std::min(fewest, stretchErrors(c, p, t, from, to));
    // When no stretch qualified, as with mismatches on a line shorter than the pattern, fewest is
    // still INT_MAX and the answer is -1.
    return fewest <= c.errors ? fewest : -1;
}

// Carries each field of the case over to the engine's settings. A flag added to ModelCase has to
// be passed on here as well, or model and engine would answer different questions.
Settings settingsOf(const ModelCase &c) {
    Settings s;
    s.engine = ENGINE_APPROXIMATE;
    s.maxErrors = c.errors;
    s.edits = c.edits;
    s.ignoreCase = c.ignoreCase;
    s.wordRegexp = c.word;
    s.lineRegexp = c.whole;
    s.showErrors = true;
    s.encoding = c.utf8 ? ENCODING_UTF8 : ENCODING_BYTES;
    s.patterns = {c.pattern};
    return s;
}

std::string shown(const std::string &text) {
    std::string out;
    // Read as unsigned char so that the byte C3 prints as \xc3; a negative char would be widened
    // and print more digits than the buffer is meant for.
    for (unsigned char ch : text) {
        if (ch >= 32 && ch < 127) {
            out += static_cast<char>(ch);
        } else {
            // An escape takes four characters and the terminator, which fits in eight.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        }
    }
    return out;
}

std::string describe(const ModelCase &c) {
    return "pattern '" + shown(c.pattern) + "' line '" + shown(c.line) +
           "' k=" + std::to_string(c.errors) + (c.edits ? " edits" : " mismatches") +
           (c.utf8 ? " utf-8" : " bytes") + (c.ignoreCase ? " -i" : "") + (c.word ? " -w" : "") +
           (c.whole ? " -x" : "");
}

// Letters in both cases in and beyond ASCII (é É, Ж ж), a symbol of three
// bytes (€), blanks and punctuation, a malformed byte, and the lead byte of
// é alone.
const char *const PIECES[] = {"a",        "b",        "A",        "B",
                              " ",        "-",        "_",        "\xc3\xa9",
                              "\xc3\x89", "\xd0\x96", "\xd0\xb6", "\xe2\x82\xac",
                              "\xff",     "\xc3"};

// Gives 1 to `most` pieces, so never an empty string, and counts pieces, not bytes: four pieces
// can be twelve bytes. No piece starts with a continuation byte, so a lone \xc3 stays malformed
// whatever follows it here.
std::string randomString(std::mt19937 &random, size_t most) {
    // Both bounds of the distribution are inclusive, hence the minus one for the last index.
    std::uniform_int_distribution<size_t> count(1, most),
        piece(0, sizeof PIECES / sizeof PIECES[0] - 1);
    std::string out;
    for (size_t n = count(random); n > 0; --n) out += PIECES[piece(random)];
    return out;
}

TEST(ApproximateModelTest, FewestErrorsAndSpansAsTheModelsGiveThem) {
    // A fixed seed repeats the same cases from run to run. The standard fixes the numbers of
    // mt19937 but not those of uniform_int_distribution, so another standard library may draw
    // other strings.
    std::mt19937 random(1717);
    for (int round = 0; round < 6000; ++round) {
        ModelCase c;
        c.pattern = randomString(random, 4);
        c.line = randomString(random, 10);
        if (random() % 3 == 0) {
            // The pattern inside the line, with an edit or two of its own.
            std::string inner = c.pattern;
            // Removes one byte, not one character, so a letter such as é can be left as a
            // malformed half. The size test keeps the inner string from becoming empty.
            if (random() % 2 && inner.size() > 1) inner.erase(random() % inner.size(), 1);
            // The offset counts bytes and may split a character of the line. The blank after the
            // pattern is fixed and the one before it is drawn, so with -w the planted copy
            // sometimes has both word boundaries and sometimes lacks the left one.
            c.line.insert(random() % (c.line.size() + 1), (random() % 2 ? " " : "") + inner + " ");
        }
        c.edits = random() % 2;
        c.utf8 = random() % 4 != 0;
        c.ignoreCase = random() % 3 == 0;
        c.word = random() % 3 == 0;
        c.whole = random() % 6 == 0;
        // Limits of 0 to 3 meet patterns of 1 to 4 pieces, so k often reaches the length of the
        // pattern, where even an empty or wholly different stretch is within the limit.
        c.errors = static_cast<int>(random() % 4);
        const Settings settings = settingsOf(c);
        std::string message;
        ApproximateSearch *search = compileApproximate(settings, message);
        ASSERT_NE(search, nullptr) << message << ": " << describe(c);
        const int expected = modelFewest(c);
        // The engine has to name the exact minimum, or -1 where the model finds none, while
        // approximateDecide below has to answer exactly 1 or 0.
        EXPECT_EQ(approximateErrors(*search, c.line.c_str(), c.line.size()), expected)
            << describe(c);
        EXPECT_EQ(approximateDecide(*search, c.line.c_str(), c.line.size()), expected >= 0 ? 1 : 0)
            << describe(c);
        // Every span lies on characters, is allowed, holds its errors and is
        // within k; spans come in order without overlaps.
        std::vector<ErrorSpan> spans;
        approximateMatches(*search, c.line.c_str(), c.line.size(), spans);
        // Only this direction is checked. A line may match by an empty stretch alone, and an empty
        // span would fail the from < to test below, so no spans on a matching line is accepted.
        if (expected < 0) {
            EXPECT_TRUE(spans.empty()) << describe(c);
        }
        const std::vector<Char> p = charsOf(c.pattern, c.utf8), t = charsOf(c.line, c.utf8);
        size_t previousEnd = 0;
        for (const ErrorSpan &span : spans) {
            // Turns a byte offset into the index of the character that starts there, or SIZE_MAX
            // for an offset inside a character. The end of the line starts no character and is
            // mapped to t.size() first.
            auto at = [&t, &c](size_t offset) {
                if (offset == c.line.size()) return t.size();
                for (size_t i = 0; i < t.size(); ++i)
                    if (t[i].start == offset) return i;
                return SIZE_MAX;
            };
            const size_t from = at(span.start), to = at(span.end);
            // Fatal, because the checks below index the characters with from and to.
            ASSERT_TRUE(from != SIZE_MAX && to != SIZE_MAX && from < to) << describe(c);
            // Equality is allowed: one match may begin right where the last one ended.
            EXPECT_GE(span.start, previousEnd) << describe(c);
            previousEnd = span.end;
            EXPECT_LE(span.errors, c.errors) << describe(c);
            // The model's minimum holds for the whole line, so a span that claims fewer errors has
            // been counted wrongly.
            EXPECT_GE(span.errors, expected) << describe(c);
            // Merged k-mismatch stretches are longer than the pattern.
            if (c.edits || to - from == p.size()) {
                EXPECT_TRUE(allowed(c, t, from, to)) << describe(c);
                // The count has to be the one of this very stretch; a number that is merely within
                // k does not pass.
                EXPECT_EQ(stretchErrors(c, p, t, from, to), span.errors) << describe(c);
            }
        }
        releaseApproximate(search);
    }
}

// The reported edit-distance match, with and without -w.
TEST(ApproximateModelTest, ReportedEditMatches) {
    struct Row {
        const char *pattern, *line;
        int errors;
        bool word;
        const char *match;  // the first match shown; null: none
        int matchErrors;
    };
    // "reoptimized" holds "optimize" exactly, but as a whole word it costs 3 edits, the extra 'r',
    // 'e' and 'd': with -w it fails at k = 1 and matches at k = 3. In "foxes fix fox", "foxes"
    // costs 2 and is over the limit, and "fix" with 1 error is reported before the exact "fox"
    // further on. The rows beyond ASCII need characters: 'i' for ï is one error, though ï has two
    // bytes.
    const Row rows[] = {
        {"optimize", "we optimize it", 2, false, "optimize", 0},
        {"optimize", "we optmize it", 2, false, "optmize", 1},
        {"optimize", "we ptimize it", 2, false, "ptimize", 1},
        {"optimize", "optimizze", 2, false, "optimizze", 1},
        {"optimize", "reoptimized", 1, false, "optimize", 0},
        {"optimize", "reoptimized", 1, true, nullptr, 0},
        {"optimize", "reoptimized", 3, true, "reoptimized", 3},
        {"fox", "foxes fix fox", 1, true, "fix", 1},
        {"fox", "foxes the-fox", 0, true, "fox", 0},
        {"na\xc3\xafve", "so naive", 1, true, "naive", 1},
        {"\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82", "\xce\xbb\xce\xbf\xce\xb3\xce\xbf\xcf\x82!", 1,
         true, "\xce\xbb\xce\xbf\xce\xb3\xce\xbf\xcf\x82", 1},  // λόγος, λογος
    };
    for (const Row &row : rows) {
        Settings s;
        s.engine = ENGINE_APPROXIMATE;
        s.maxErrors = row.errors;
        s.edits = true;
        s.wordRegexp = row.word;
        s.encoding = ENCODING_UTF8;
        s.patterns = {row.pattern};
        std::string message;
        ApproximateSearch *search = compileApproximate(s, message);
        ASSERT_NE(search, nullptr) << message;
        const std::string line = row.line;
        ErrorSpan tags[10];
        const int count = approximateTags(*search, line.c_str(), line.size(), tags, 10);
        if (!row.match) {
            EXPECT_EQ(count, 0) << row.pattern << " in " << row.line;
        } else {
            // Fatal, since the first entry of tags is read next and is filled only when a match
            // was reported.
            ASSERT_GT(count, 0) << row.pattern << " in " << row.line;
            EXPECT_EQ(line.substr(tags[0].start, tags[0].end - tags[0].start), row.match)
                << row.line;
            EXPECT_EQ(tags[0].errors, row.matchErrors) << row.line;
        }
        releaseApproximate(search);
    }
}

// The searcher with the tool's approximate search as its host: a line is
// terminated in place while it is decided, as the tool does.
struct DecidingHost {
    static constexpr bool NUL_ORDINARY = false;
    // Held by reference: the search must outlive the host, so it is released only after
    // searchBlock has returned.
    ApproximateSearch &search;
    bool inverted;  // -v: the lines passed over are each taken, as lines that do not match
    std::vector<uint64_t> selected;
    uint64_t taken = 0;
    bool invert() const { return inverted; }
    // Without -v, lines the filter skips arrive only as a count through takePassed. With -v they
    // are part of the output, so each has to come through take.
    PassedLines passed() const { return inverted ? PASSED_EACH : PASSED_COUNTED; }
    int decide(char *from, char *to) {
        // Writes to *to, which is the newline or, for a last line without one, the byte just
        // behind the text. The buffer must therefore be writable and one byte longer than its
        // contents. The old byte is put back so that the rest of the scan still finds the newline.
        const char kept = *to;
        *to = '\0';
        const int result = approximateDecide(search, from, static_cast<size_t>(to - from));
        *to = kept;
        return result;
    }
    void take(char *, char *, uint64_t, uint64_t number, bool matched) {
        // Without -v the expectation compares number with itself and so holds, because lines may
        // have been passed over since the last call.
        EXPECT_EQ(number, inverted ? taken + 1 : number) << "with -v every line is taken, in order";
        taken = number;
        // One test serves both modes: a line counts as selected when it matched without -v, or did
        // not match with it.
        if (matched != inverted) selected.push_back(number);
    }
    void takePassed(uint64_t lines) { taken += lines; }
    void refuse() {}
    // Nothing ends the scan early, which the check that all lines were counted depends on.
    bool stopped() const { return false; }
};

// Letters common and rare, in and beyond ASCII (é É, Ж ж, €), a malformed
// byte: the filter finds its pieces among them.
const char *const FILTER_LETTERS[] = {
    "e",   "t", "a", "o", "n",        "q",        "z",        "x",        "j",
    "k",   "E", "Q", " ", "\xc3\xa9", "\xc3\x89", "\xd0\x96", "\xd0\xb6", "\xe2\x82\xac",
    "\xff"};

// Indexes only the single-byte entries from "e" to the blank. A new ASCII letter must go in before
// the first multi-byte entry and raise this number; one put further back would not be drawn for
// ASCII patterns.
const size_t FILTER_ASCII_LETTERS = 13;  // the first ones

// The count is in entries of the table, that is in characters, so the string may be up to three
// times as long in bytes.
std::string filterWord(std::mt19937 &random, size_t count, bool ascii = false) {
    const size_t letters =
        ascii ? FILTER_ASCII_LETTERS : sizeof FILTER_LETTERS / sizeof FILTER_LETTERS[0];
    std::string s;
    for (size_t i = 0; i < count; ++i) s += FILTER_LETTERS[random() % letters];
    return s;
}

// A copy of `s` with up to `edits` edits of whole characters of UTF-8 text.
std::string editedChars(std::mt19937 &random, const std::string &s, int edits) {
    std::vector<std::string> chars;
    for (size_t at = 0; at < s.size();) {
        size_t next = at;
        // editDecode moves next past the character it reads. The slice from at to next holds that
        // character's bytes, so the edits below work on whole characters and cut none apart.
        editDecode(reinterpret_cast<const unsigned char *>(s.data()), s.size(), next);
        chars.push_back(s.substr(at, next - at));
        at = next;
    }
    // The result may be closer than `edits` says: a letter can be replaced by itself, or a later
    // edit can undo an earlier one. The loop also stops once nothing is left to edit.
    for (int e = 0; e < edits && !chars.empty(); ++e) {
        const size_t at = random() % chars.size();
        switch (random() % 3) {
        case 0: chars.erase(chars.begin() + static_cast<ptrdiff_t>(at)); break;
        case 1:
            chars.insert(chars.begin() + static_cast<ptrdiff_t>(at), filterWord(random, 1));
            break;
        default: chars[at] = filterWord(random, 1); break;
        }
    }
    std::string out;
    for (const std::string &c : chars) out += c;
    return out;
}

// The candidate filter of the tool's approximate search, its pieces and the
// stretches searched around them, against every line decided whole, on
// seeded random patterns and texts: both engines, bytes and characters,
// case ignored, whole words and lines, one pattern or two, lines long and
// short with near-matches planted and NULs, selected and inverted.
TEST(ApproximateModelTest, FilteredLinesAreTheLinesDecidedWhole) {
    std::mt19937 random(1729);
    // Rounds in which the filter ran, split by how it decides. Both are checked at the end, since
    // with an inactive filter a round tests nothing but the plain path.
    int stretched = 0, whole = 0;
    for (int round = 0; round < 1500; ++round) {
        Settings s;
        s.engine = ENGINE_APPROXIMATE;
        s.edits = random() % 2;
        s.encoding = random() % 4 ? ENCODING_UTF8 : ENCODING_BYTES;
        s.ignoreCase = random() % 3 == 0;
        s.wordRegexp = random() % 6 == 0;
        s.lineRegexp = random() % 12 == 0;
        s.maxErrors = static_cast<int>(random() % 4);
        const size_t count = random() % 5 == 0 ? 2 : 1;
        // ASCII patterns too, whose k mismatches in UTF-8 text have a filter of their own.
        const bool ascii = random() % 3 == 0;
        for (size_t i = 0; i < count; ++i)
            s.patterns.push_back(filterWord(random, 3 + random() % 16, ascii));
        std::string buffer;
        const int lines = 1 + static_cast<int>(random() % 50);
        for (int n = 0; n < lines; ++n) {
            std::string line =
                filterWord(random, random() % 4 == 0 ? 60 + random() % 200 : random() % 24);
            if (random() % 2) {
                // The plant gets k or k + 1 edits, so it lands just within or just beyond the
                // limit, where a filter that drops too much or an engine that accepts too much
                // would show.
                const std::string plant =
                    editedChars(random, s.patterns[random() % count],
                                s.maxErrors + 1 - static_cast<int>(random() % 2));
                // At a character's start, or anywhere: a cut character is two malformed ones.
                size_t at = random() % (line.size() + 1);
                line.insert(at, random() % 4 ? (random() % 2 ? " " : "") + plant + " " : plant);
            }
            if (random() % 15 == 0) line.insert(random() % (line.size() + 1), 1, '\0');
            buffer += line;
            // The last line lacks its newline about half the time, which exercises the end of the
            // buffer, where the terminator goes behind the text.
            if (n + 1 < lines || random() % 2) buffer += '\n';
        }
        SCOPED_TRACE("round " + std::to_string(round) + (s.edits ? " edits" : " mismatches") +
                     " k=" + std::to_string(s.maxErrors) +
                     (s.encoding == ENCODING_UTF8 ? " utf-8" : " bytes") +
                     (s.ignoreCase ? " -i" : "") + (s.wordRegexp ? " -w" : "") +
                     (s.lineRegexp ? " -x" : "") + " pattern '" + shown(s.patterns[0]) + "'" +
                     (count > 1 ? " and '" + shown(s.patterns[1]) + "'" : ""));
        std::string message;
        ApproximateSearch *search = compileApproximate(s, message);
        ASSERT_NE(search, nullptr) << message;
        LineFilter filter;
        planApproximateFilter(filter, *search);
        if (filter.active) ++(filter.stretchesDecide ? stretched : whole);
        // Each line on its own, up to its first NUL as the tool's engines see it.
        const bool inverted = random() % 3 == 0;
        std::vector<uint64_t> expected;
        uint64_t number = 0;
        // Mirrors how lines are counted: a newline at the very end starts no further line, because
        // at then equals the size, and an empty buffer has no line at all.
        for (size_t at = 0; at < buffer.size();) {
            size_t end = buffer.find('\n', at);
            if (end == std::string::npos) end = buffer.size();
            ++number;
            std::string line = buffer.substr(at, end - at);
            if ((approximateDecide(*search, line.c_str(), line.size()) != 0) != inverted)
                expected.push_back(number);
            at = end + 1;
        }
        DecidingHost host{*search, inverted, {}};
        FilterScan scan(filter);
        LineScan state;
        std::string block = buffer + '\0';  // room for the terminator after the last line
        // A null scan makes the searcher run without a filter, so rounds with an inactive plan
        // still compare its splitting and numbering of lines with the loop above.
        searchBlock(filter.active ? &scan : nullptr, host, state, &block[0], buffer.size(), 0);
        EXPECT_EQ(host.selected, expected)
            << (inverted ? "-v " : "") << "[" << shown(buffer) << "]";
        EXPECT_EQ(host.taken, number) << "every line is counted";
        releaseApproximate(search);
    }
    // Worth the time only where the filter runs: with stretches, and on whole lines.
    EXPECT_GT(stretched, 400);
    EXPECT_GT(whole, 100);
}

// ---- the built tool -------------------------------------------------------------------------

using Result = ToolResult;

// Filled by SetUpTestSuite and read by run(), so run(), tool() and installed() belong inside tests
// of that fixture.
std::string workDir;

// Runs `program` with args in the work directory under the locale LC_ALL=locale,
// standard input from `input` (or from a pipe, with `piped`).
Result run(const char *program, const std::vector<std::string> &args, const std::string &input,
           const char *locale, bool piped = false, bool unfiltered = false) {
    ToolRun call;
    call.program = program;
    call.args = args;
    call.input = input;
    call.pipedInput = piped;
    call.directory = workDir;
    // LC_ALL outranks LC_CTYPE and LANG, so the locale passed in decides which encoding the tool
    // picks when no option names one. DUZOZI_NO_FILTER is "1" only for unfiltered runs, which
    // FilterKeepsEverySelectedLine compares with ordinary ones.
    call.environment = {{"LC_CTYPE", nullptr},
                        {"LANG", nullptr},
                        {"LC_ALL", locale},
                        {"DUZOZI_NO_FILTER", unfiltered ? "1" : nullptr}};
    return runProgram(call);
}

Result tool(const std::vector<std::string> &args, const std::string &input,
            const char *locale = "C") {
    return run(DZ_DUZOZI, args, input, locale);
}

// Serves failure messages alone; the program itself gets its arguments as a list, so no shell ever
// reads these quotes.
std::string quoted(const std::vector<std::string> &args) {
    std::string text = "duzozi";
    for (const std::string &a : args) text += " '" + shown(a) + "'";
    return text;
}

class ApproximateToolTest : public ::testing::Test {
protected:
    // One directory serves the whole suite and files stay in it between tests. Two tests write
    // typos.txt, which is harmless because typoText gives the same text each time; a new test
    // should otherwise pick names of its own.
    static void SetUpTestSuite() {
        workDir = makeScratchDir("duzozi-approximate");
        ASSERT_FALSE(workDir.empty());
    }
    static void TearDownTestSuite() { removeTree(workDir); }
};

// The lines differ in what the engines see. Under mismatches "we ptimize it" has one error, as "
// ptimize" with its blank lines up with "optimize", but in "we optmize it" the missing 'i' shifts
// all that follows and "optmize " has 5. With edits both cost 1.
const std::string TYPOS =
    "we optimize it\n"
    "we optmize it\n"
    "optimizze twice: optimizze\n"
    "we ptimize it\n"
    "nothing to see\n"
    "OPTIMISE now\n"
    "reoptimized\n";

struct ToolRow {
    const char *name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    // As with grep, 0 means that a line was selected and 1 that none was; the refusals in
    // WarningsAndRefusals end with 2.
    int status;
    const char *locale;
};

// Each option on its own and with the ones it meets most.
TEST_F(ApproximateToolTest, OptionsOnTheTypos) {
    // --best keeps only the lines with the fewest errors of the whole input: with -3 that minimum
    // is 0, held by "we optimize it" and "reoptimized", hence the count 2. With -v it shows all
    // the others, even those within k. The count 3 for "fox" with 3 edits includes the empty line,
    // since deleting the whole pattern costs exactly 3. In the replacement text & is the match
    // itself and \1 the second match, so "fix" and "fax" give "fax/fix".
    const ToolRow rows[] = {
        {"mismatches miss insertions",
         {"-2", "optimize"},
         TYPOS,
         "we optimize it\noptimizze twice: optimizze\nwe ptimize it\nreoptimized\n",
         0,
         "C"},
        {"edits find them",
         {"--edits", "-1", "optimize"},
         TYPOS,
         "we optimize it\nwe optmize it\noptimizze twice: optimizze\nwe ptimize it\nreoptimized\n",
         0,
         "C"},
        {"edits -o",
         {"--edits", "-2", "-o", "optimize"},
         TYPOS,
         "optimize\noptmize\noptimizze\noptimizze\nptimize\noptimize\n",
         0,
         "C"},
        {"show errors",
         {"--edits", "-2", "--show-errors", "-n", "optimize"},
         TYPOS,
         "1:0:we optimize it\n2:1:we optmize it\n3:1:optimizze twice: optimizze\n4:1:we ptimize "
         "it\n"
         "7:0:reoptimized\n",
         0,
         "C"},
        {"show errors per match with -o",
         {"--edits", "-2", "--show-errors", "-o", "-b", "optimize"},
         "we optmize it, optimize it\n",
         "3:1:optmize\n15:0:optimize\n",
         0,
         "C"},
        {"show errors of mismatches",
         {"-2", "-i", "--show-errors", "optimize"},
         TYPOS,
         "0:we optimize it\n1:optimizze twice: optimizze\n1:we ptimize it\n1:OPTIMISE "
         "now\n0:reoptimized\n",
         0,
         "C"},
        {"best", {"--edits", "-2", "--best", "-i", "optimise"}, TYPOS, "OPTIMISE now\n", 0, "C"},
        {"best of mismatches", {"-3", "--best", "-c", "optimize"}, TYPOS, "2\n", 0, "C"},
        {"best with -v",
         {"--edits", "-1", "--best", "-v", "optimize"},
         TYPOS,
         "we optmize it\noptimizze twice: optimizze\nwe ptimize it\nnothing to see\nOPTIMISE now\n",
         0,
         "C"},
        {"best when nothing matches", {"--edits", "-1", "--best", "zebra"}, TYPOS, "", 1, "C"},
        {"word",
         {"--edits", "-1", "-w", "optimize"},
         TYPOS,
         "we optimize it\nwe optmize it\noptimizze twice: optimizze\nwe ptimize it\n",
         0,
         "C"},
        {"word, mismatches", {"-1", "-w", "optimize"}, TYPOS, "we optimize it\n", 0, "C"},
        {"fixed word", {"-F", "-w", "optimize"}, TYPOS, "we optimize it\n", 0, "C"},
        {"line",
         {"--edits", "-2", "-x", "optimize"},
         "optimizze\noptimize it\n optimize\n",
         "optimizze\n optimize\n",
         0,
         "C"},
        {"line, mismatches",
         {"-1", "-x", "-i", "optimise"},
         TYPOS + "optimize\n",
         "optimize\n",
         0,
         "C"},
        {"fixed line", {"-F", "-x", "reoptimized"}, TYPOS, "reoptimized\n", 0, "C"},
        {"replace",
         {"--edits", "-2", "--replace=[&]", "optimize"},
         "we optmize it\nplain\n",
         "we [optmize] it\nplain\n",
         0,
         "C"},
        {"replace with the second match",
         {"--edits", "-1", "-o", "--replace=\\1/&", "fox"},
         "a fix and a fax\n",
         "fax/fix\n",
         0,
         "C"},
        {"color",
         {"--edits", "-1", "--color=always", "fox"},
         "a fx b\n",
         "a \x1b[01;31m\x1b[Kfx\x1b[m\x1b[K b\n",
         0,
         "C"},
        {"every line with 2k >= m", {"--edits", "-3", "-c", "fox"}, "\nab\nxyz\n", "3\n", 0, "C"},
        {"several patterns",
         {"--edits", "-1", "-o", "-e", "fox", "-e", "dog"},
         "a fx and a dg\n",
         "fx\ndg\n",
         0,
         "C"},
        {"all patterns",
         {"--edits", "-1", "--all-match", "-e", "fox", "-e", "dog"},
         "fx\nfx dg\n",
         "fx dg\n",
         0,
         "C"},
    };
    for (const ToolRow &row : rows) {
        const Result r = tool(row.args, row.input, row.locale);
        EXPECT_EQ(r.out, row.out) << row.name << ": " << quoted(row.args) << "\n" << r.err;
        EXPECT_EQ(r.status, row.status) << row.name << ": " << quoted(row.args) << "\n" << r.err;
    }
}

TEST_F(ApproximateToolTest, WarningsAndRefusals) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // The warnings compare k with the length in characters: éé has 2, though it takes 4 bytes. The
    // limit on the pattern's length is in bytes, and 512 is the first size refused. A warning
    // leaves the search running and the status 0, while a refusal ends with 2.
    const Row rows[] = {
        {{"--edits", "-3", "-c", "fox", "f"},
         "duzozi: warning: 3 errors are not fewer than the 3 characters of 'fox': every line "
         "matches\n",
         0},
        {{"--encoding=utf-8", "-2", "-c", "\xc3\xa9\xc3\xa9", "f"},
         "duzozi: warning: 2 errors are not fewer than the 2 characters of '\xc3\xa9\xc3\xa9': "
         "every stretch of 2 "
         "characters matches\n",
         0},
        {{"--edits", "-1", std::string(512, 'a'), "f"},
         "duzozi: Approximative Find Error: pattern too long: '" + std::string(512, 'a') +
             "' (at most 511 bytes)\n",
         2},
        {{"--edits", "fox", "f"},
         "duzozi: --edits needs an approximate search: give -N, --max-errors=N or -F\n",
         2},
        {{"--encoding=latin-1", "-1", "fox", "f"},
         "duzozi: invalid encoding 'latin-1': give utf-8 or bytes\n",
         2},
    };
    // The one line equals "fox", so the searches that only warn select it and end with 0.
    writeFile(workDir + "/f", "fox\n");
    for (const Row &row : rows) {
        const Result r = tool(row.args, "", "C");
        EXPECT_EQ(r.err, row.err) << quoted(row.args);
        EXPECT_EQ(r.status, row.status) << quoted(row.args);
    }
}

// --best reads its input twice: from a pipe, several files and a pipe among them.
TEST_F(ApproximateToolTest, BestOverStandardInputAndFiles) {
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += i == 31000 ? "the optimize line\n" : "an optmize line " + std::to_string(i) + "\n";
    // "optimzie" costs 2, as swapped letters count as two edits, and "optimise" costs 1.
    writeFile(workDir + "/one", "optimzie\noptimise\n");
    // "optimisE" costs 2, but only 1 with -i. The minimum is taken over all inputs together, so
    // without -i this file shows nothing although it has a line within k, and with -i it adds its
    // count of 1.
    writeFile(workDir + "/two", "optimisE\nno\n");
    struct Row {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    };
    const Row rows[] = {
        {{"--edits", "-2", "--best", "-n", "optimize"}, big, "31001:the optimize line\n"},
        {{"--edits", "-2", "--best", "-c", "optimize"}, big, "1\n"},
        {{"-2", "--best", "-n", "optimize"}, big, "31001:the optimize line\n"},
        {{"--edits", "-2", "--best", "--show-errors", "optimize", "one", "-", "two"},
         "xx optimise\n",
         "one:1:optimise\n(standard input):1:xx optimise\n"},
        {{"--edits", "-2", "--best", "-i", "-c", "optimize", "one", "-", "two"},
         "xx optimise\n",
         "one:1\n(standard input):1\ntwo:1\n"},
    };
    for (const Row &row : rows) {
        // A regular file can be read again from its start, a pipe cannot, so the two take
        // different ways to the second reading and must give the same output.
        for (bool piped : {false, true}) {
            const Result r = run(DZ_DUZOZI, row.args, row.input, "C", piped);
            EXPECT_EQ(r.out, row.out) << quoted(row.args) << (piped ? " (pipe)" : " (file)") << "\n"
                                      << r.err;
            EXPECT_EQ(r.status, 0) << quoted(row.args) << "\n" << r.err;
        }
    }
}

// Characters of UTF-8 text: in a UTF-8 locale and with --encoding=utf-8;
// --encoding=bytes and the C locale count bytes.
TEST_F(ApproximateToolTest, CharactersOfUtf8Text) {
    const std::string text =
        "naive\n"
        "na\xc3\xafve\n"  // naïve
        "NA\xc3\x8f"
        "VE\n"                                                 // NAÏVE
        "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82\n"           // λόγος
        "\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3\n"           // ΛΌΓΟΣ
        "\xd0\xbc\xd0\xb8\xd1\x80\n"                           // мир
        "\xd0\x9c\xd0\x98\xd0\xa0 \xd0\xbc\xd1\x8f\xd1\x80\n"  // МИР мяр
        "bad \xff\xfe bytes\n"
        "caf\xc3\xa9 \xe2\x82\xac\n";  // café €
    // With one mismatch "naive" finds "naïve" by characters but not by bytes: ï is two bytes
    // there, and the best stretch of five bytes has 3 mismatches. The small sigma folds to the
    // capital only, so the exact search misses the word with the final sigma and one error finds
    // it. "caf" is no whole word before the letter é, yet it is one in byte mode, where bytes
    // beyond ASCII are not word characters.
    const ToolRow rows[] = {
        {"one error per character", {"-1", "naive"}, text, "naive\nna\xc3\xafve\n", 0, "C.UTF-8"},
        {"bytes in the C locale", {"-1", "naive"}, text, "naive\n", 0, "C"},
        {"the option over the locale",
         {"--encoding=bytes", "-1", "naive"},
         text,
         "naive\n",
         0,
         "C.UTF-8"},
        {"the option in the C locale",
         {"--encoding=utf-8", "--edits", "-1", "na\xc3\xafve"},
         text,
         "naive\nna\xc3\xafve\n",
         0,
         "C"},
        {"folding Latin",
         {"-i", "-F", "--encoding=utf-8", "na\xc3\xafve"},
         text,
         "na\xc3\xafve\nNA\xc3\x8fVE\n",
         0,
         "C"},
        {"folding Greek",
         {"-i", "-F", "--encoding=utf-8", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82"},
         text,
         "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82\n\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3\n",
         0,
         "C"},
        {"the sigma is not the final sigma",
         {"-i", "-F", "--encoding=utf-8", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x83"},
         text,
         "\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3\n",
         0,
         "C"},
        {"but one error from it",
         {"-i", "-1", "--encoding=utf-8", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x83"},
         text,
         "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82\n\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3\n",
         0,
         "C"},
        {"folding Cyrillic",
         {"-i", "-o", "--show-errors", "-1", "--encoding=utf-8", "\xd0\xbc\xd0\xb8\xd1\x80"},
         text,
         "0:\xd0\xbc\xd0\xb8\xd1\x80\n0:\xd0\x9c\xd0\x98\xd0\xa0\n1:\xd0\xbc\xd1\x8f\xd1\x80\n",
         0,
         "C"},
        {"malformed bytes are characters",
         {"--encoding=utf-8", "-o", "-1", "\xff\xfe b"},
         text,
         "\xff\xfe b\n",
         0,
         "C"},
        {"a malformed byte is one error",
         {"--encoding=utf-8", "-o", "-1", "bad x\xfe"},
         text,
         "bad \xff\xfe"
         "\n",
         0,
         "C"},
        {"a wide character is one",
         {"--encoding=utf-8", "-o", "--edits", "-1", "cafe \xe2\x82\xac"},
         text,
         "caf\xc3\xa9 \xe2\x82\xac\n",
         0,
         "C"},
        {"a word of letters beyond ASCII",
         {"--encoding=utf-8", "-w", "-F", "caf"},
         text,
         "",
         1,
         "C"},
        {"a word before a symbol",
         {"--encoding=utf-8", "-w", "-F", "caf\xc3\xa9"},
         text,
         "caf\xc3\xa9 \xe2\x82\xac\n",
         0,
         "C"},
        {"a word in bytes",
         {"--encoding=bytes", "-w", "-F", "caf"},
         text,
         "caf\xc3\xa9 \xe2\x82\xac\n",
         0,
         "C"},
        {"a whole line of characters", {"--encoding=utf-8", "-x", "-1", "mar"}, text, "", 1, "C"},
        {"a whole line of characters, edits",
         {"--encoding=utf-8", "-x", "--edits", "-1", "naive"},
         text,
         "naive\nna\xc3\xafve\n",
         0,
         "C"},
    };
    for (const ToolRow &row : rows) {
        const Result r = tool(row.args, row.input, row.locale);
        // Both sides go through shown so that a failure prints escapes in place of raw or
        // malformed bytes.
        EXPECT_EQ(shown(r.out), shown(row.out)) << row.name << ": " << quoted(row.args) << "\n"
                                                << r.err;
        EXPECT_EQ(r.status, row.status) << row.name << ": " << quoted(row.args) << "\n" << r.err;
    }
}

bool validUtf8(const std::string &text) {
    // Relies on charsOf giving each malformed byte a key from 0x110000 up; a character cut in two
    // shows as at least one such key.
    for (const Char &c : charsOf(text, true))
        if (c.key >= 0x110000) return false;
    return true;
}

// -o and --color never cut a character of valid input, whatever the errors.
TEST_F(ApproximateToolTest, OnlyMatchingKeepsUtf8Valid) {
    std::mt19937 random(99);
    // Valid characters of one to four bytes, with no malformed piece among them, so a malformed
    // byte in the output can only come from a cut.
    const char *const letters[] = {"a",        "e",        "\xc3\xa9",     "\xc3\xaf",
                                   "\xce\xbb", "\xd0\xb6", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                   " "};
    auto word = [&](size_t most) {
        std::string out;
        for (size_t n = 1 + random() % most; n > 0; --n)
            out += letters[random() % (sizeof letters / sizeof letters[0])];
        return out;
    };
    std::string text;
    for (int i = 0; i < 300; ++i) text += word(20) + "\n";
    for (int round = 0; round < 40; ++round) {
        const std::string pattern = word(5);
        const std::string k = std::to_string(random() % 3);
        // The second value only marks the round for the mismatch engine. It is taken off the front
        // of the arguments again before the run, which leaves the real --max-errors=k and no
        // --edits.
        for (const char *engine : {"--edits", "--max-errors=0"}) {
            std::vector<std::string> args = {
                engine, "--max-errors=" + k, "-o", "-i", "--encoding=utf-8", "--", pattern};
            if (std::string(engine) == "--max-errors=0") args.erase(args.begin());
            const Result r = tool(args, text, "C");
            // No match at all (1) is fine for a random pattern; 2 would mean that the tool refused
            // the arguments.
            ASSERT_LE(r.status, 1) << quoted(args) << r.err;
            EXPECT_TRUE(validUtf8(r.out)) << quoted(args) << "\n" << shown(r.out);
            // With edits and k up to 2, a pattern of one or two letters also fits an empty
            // stretch, but -o must not print a line for it.
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);)
                EXPECT_FALSE(line.empty()) << quoted(args);
        }
    }
}

// The candidate filter passes over no line the engines select: the same
// output with and without it, on random text of few characters.
TEST_F(ApproximateToolTest, FilterKeepsEverySelectedLine) {
    std::mt19937 random(4242);
    std::string text;
    for (int i = 0; i < 400; ++i) text += randomString(random, 14) + "\n";
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> args = {"-n", "--show-errors",
                                         "--max-errors=" + std::to_string(random() % 3)};
        if (random() % 2) args.push_back("--edits");
        if (random() % 3 == 0) args.push_back("-i");
        if (random() % 4 == 0) args.push_back("-w");
        args.push_back(random() % 4 ? "--encoding=utf-8" : "--encoding=bytes");
        // A random pattern may begin with '-', which would otherwise be read as an option.
        args.push_back("--");
        args.push_back(randomString(random, 6));
        // Both runs get the same arguments and input and differ only in the environment variable
        // that turns the filter off. Line numbers and error counts are in the output, so a line
        // that is dropped, added or counted differently shows.
        const Result filtered = run(DZ_DUZOZI, args, text, "C"),
                     plain = run(DZ_DUZOZI, args, text, "C", false, true);
        EXPECT_EQ(shown(filtered.out), shown(plain.out)) << quoted(args);
        EXPECT_EQ(filtered.status, plain.status) << quoted(args);
    }
}

// Drops the errors that --show-errors puts on each line after `before` other fields.
std::string withoutErrors(const std::string &out, size_t before) {
    std::string kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        size_t at = 0;
        // Steps over one colon per field: for "12:0:abc" and before = 1, at becomes 3, the next
        // line cuts "0:" and keeps "12:abc". Each line must have these fields, and colons later in
        // the text stay as they are.
        for (size_t i = 0; i < before; ++i) at = line.find(':', at) + 1;
        kept += line.substr(0, at) + line.substr(line.find(':', at) + 1) + "\n";
    }
    return kept;
}

// The tool's own k-mismatch search over bytes selects and shows what the
// library's records do (Windows-1252 case included); over UTF-8 characters,
// ASCII text gives the same as bytes, for both engines.
TEST_F(ApproximateToolTest, CharacterSearchAgreesWithTheRecords) {
    std::mt19937 random(777);
    // Few letters, in both cases within and beyond ASCII, so near-matches and case pairs are
    // common in short random lines. The uses below take sizeof minus one to leave out the
    // terminator.
    const char bytes[] = "abAB \xe0\xc0\xff\x9f";
    auto textOf = [&](const char *alphabet, size_t size) {
        std::string text;
        for (int line = 0; line < 300; ++line) {
            for (size_t n = random() % 12; n > 0; --n) text += alphabet[random() % size];
            text += "\n";
        }
        return text;
    };
    // The sizes count the letters of each alphabet; a larger number would draw the terminator or
    // read past it.
    const std::string latin = textOf(bytes, sizeof bytes - 1), ascii = textOf("abAB -", 6);
    for (int round = 0; round < 40; ++round) {
        std::string pattern;
        for (size_t n = 1 + random() % 5; n > 0; --n)
            pattern += bytes[random() % (sizeof bytes - 1)];
        const std::string k = "--max-errors=" + std::to_string(random() % 3);
        for (const char *output : {"-n", "-o"}) {
            std::vector<std::string> records = {"--encoding=bytes", k, output, "--", pattern};
            // Options are put at the front because everything after "--" is taken as pattern or
            // file.
            if (random() % 2) records.insert(records.begin(), "-i");
            std::vector<std::string> ours = records;
            // The two commands differ only in --show-errors, which is how this test gets the
            // tool's own search in place of the records. The field it adds has to be cut out
            // before the outputs can be compared.
            ours.insert(ours.begin(), "--show-errors");
            const Result a = tool(records, latin, "C"), b = tool(ours, latin, "C");
            // With -n the line number comes before the error count and has to be stepped over;
            // with -o alone the error count is the first field.
            const size_t before = std::string(output) == "-n" ? 1 : 0;
            EXPECT_EQ(shown(a.out), shown(withoutErrors(b.out, before))) << quoted(ours);
        }
        std::string asciiPattern;
        for (size_t n = 1 + random() % 5; n > 0; --n) asciiPattern += "abAB -"[random() % 6];
        // --edits selects the edit-distance engine, and --show-errors without it the tool's own
        // mismatch search. Here both runs carry the same options apart from the encoding, so the
        // outputs compare unchanged.
        for (const char *engine : {"--edits", "--show-errors"}) {
            std::vector<std::string> args = {engine, k, "-o", "-n", "--", asciiPattern};
            if (random() % 2) args.insert(args.begin(), "-i");
            std::vector<std::string> utf8 = args;
            utf8.insert(utf8.begin(), "--encoding=utf-8");
            args.insert(args.begin(), "--encoding=bytes");
            EXPECT_EQ(tool(args, ascii, "C").out, tool(utf8, ascii, "C").out) << quoted(utf8);
        }
    }
}

// A k-mismatch pattern too long for a record's counters (the library
// refuses it) is searched by the tool's own engine: each line holds the
// pattern with j mismatches at random places, and exactly those with j <= k
// are selected, each shown with its j, in either encoding.
TEST_F(ApproximateToolTest, PatternsLongerThanARecord) {
    std::mt19937 random(128);
    for (const size_t m : {128, 200, 400}) {
        std::string pattern;
        // The alphabet has no 'Z', so each 'Z' written into a copy below is a sure mismatch.
        for (size_t i = 0; i < m; ++i) pattern += "abcdefgh "[random() % 9];
        for (const int k : {4, 8}) {
            std::string text, selected, shownErrors;
            // Goes two past k, so each text ends with two lines that must not be selected.
            for (int j = 0; j <= k + 2; ++j) {
                std::string line = pattern;
                std::vector<size_t> places(m);
                for (size_t i = 0; i < m; ++i) places[i] = i;
                // Shuffling all places and taking the first j gives j different ones; drawing j
                // random places could hit one twice and leave fewer mismatches than j.
                std::shuffle(places.begin(), places.end(), random);
                for (int e = 0; e < j; ++e) line[places[static_cast<size_t>(e)]] = 'Z';
                text += "x " + line + " y\n";
                if (j <= k) {
                    // Line j + 1 holds j mismatches, because the lines are written in the order of
                    // j from 0. The second list leaves out the "x " and " y" around the copy, as
                    // -o shows the match alone.
                    selected += std::to_string(j + 1) + ":x " + line + " y\n";
                    shownErrors += std::to_string(j) + ":" + line + "\n";
                }
            }
            const std::string errors = "--max-errors=" + std::to_string(k);
            // The text is pure ASCII, so bytes and characters must agree.
            for (const char *locale : {"C", "C.UTF-8"}) {
                const std::vector<std::string> lines = {"-n", errors, pattern};
                const Result a = tool(lines, text, locale);
                EXPECT_EQ(a.out, selected) << "m=" << m << " k=" << k << " " << locale;
                // An empty error output shows that the long pattern brought neither a warning nor
                // a refusal.
                EXPECT_EQ(a.err, "");
                const std::vector<std::string> spans = {"-o", "--show-errors", errors, pattern};
                EXPECT_EQ(tool(spans, text, locale).out, shownErrors)
                    << "m=" << m << " k=" << k << " " << locale;
            }
        }
    }
}

// ---- peers ------------------------------------------------------------------------------------

bool installed(const char *program) {
    // `command -v` is part of the shell, so it has to run through sh, and its status is 0 only
    // when the name is found. The name is pasted in unquoted, so pass plain program names.
    const Result r = run("sh", {"-c", std::string("command -v ") + program}, "", "C");
    return r.status == 0;
}

std::string typoText() {
    std::mt19937 random(2024);
    const char *const words[] = {
        "optimize",     "optmize",     "optimizze",    "ptimize",  "opitmize", "the",
        "distribution", "distrbution", "distributoin", "function", "fnuction", "functions",
        "fun",          "ction",       "Optimise",     "of",       "and",      "a"};
    std::string text;
    for (int line = 0; line < 3000; ++line) {
        // Draws 0 to 8 words, so empty lines occur as well.
        for (size_t n = random() % 9; n > 0; --n) {
            text += words[random() % (sizeof words / sizeof words[0])];
            // About one word in five runs into the next without a blank, so "fun" and "ction" can
            // form "function", and words also appear inside longer runs.
            text += random() % 5 ? " " : "";
        }
        text += "\n";
    }
    return text;
}

// The line counts of --edits are tre-agrep's with its default costs of 1.
TEST_F(ApproximateToolTest, EditCountsAgreeWithTreAgrep) {
    if (!installed("tre-agrep"))
        GTEST_SKIP() << "tre-agrep is not installed: the comparison is skipped";
    writeFile(workDir + "/typos.txt", typoText());
    for (const char *pattern : {"optimize", "distribution", "function", "the", "fun ction"}) {
        // At k = 3 the limit reaches the length of "the", where every line matches, so this end of
        // the range is compared too.
        for (int k = 0; k <= 3; ++k) {
            for (bool ignoreCase : {false, true}) {
                std::vector<std::string> ours = {"-c", "--edits",
                                                 "--max-errors=" + std::to_string(k)};
                std::vector<std::string> theirs = {"-c", "-k", "-" + std::to_string(k)};
                if (ignoreCase) {
                    ours.push_back("-i");
                    theirs.push_back("-i");
                }
                // Both commands get the same tail through pointers to the two lists, so they
                // cannot come to differ in pattern or file.
                for (auto *args : {&ours, &theirs}) {
                    args->push_back("--");
                    args->push_back(pattern);
                    args->push_back("typos.txt");
                }
                const Result a = tool(ours, "", "C"), b = run("tre-agrep", theirs, "", "C");
                EXPECT_EQ(a.out, b.out) << quoted(ours) << " against tre-agrep";
            }
        }
    }
}

// The same on seeded random text of long and short lines with near-matches
// planted, patterns of 5 to 32 letters and errors from 1 to past half the
// pattern, where the filter's pieces, their stretches and the engine's own
// marks of the lines each take their turn. tre-agrep is given its errors as
// -E K, which reads more than one digit.
TEST_F(ApproximateToolTest, EditCountsAgreeWithTreAgrepOnRandomText) {
    if (!installed("tre-agrep"))
        GTEST_SKIP() << "tre-agrep is not installed: the comparison is skipped";
    std::mt19937 random(1618);
    const std::string letters = "etaoinshrdlucmfwyp";
    auto word = [&](size_t count) {
        std::string w;
        for (size_t i = 0; i < count; ++i) w += letters[random() % letters.size()];
        return w;
    };
    for (int round = 0; round < 16; ++round) {
        // 5 to 32 letters, without blanks or capitals, as the alphabet above has none.
        const size_t m = 5 + random() % 28;
        const std::string pattern = word(m);
        // Every fourth round takes half the pattern or one more, so m = 20 gives k = 10 or 11; the
        // other rounds take 1 to 3.
        const int k = static_cast<int>(round % 4 == 3 ? m / 2 + random() % 2 : 1 + random() % 3);
        std::string text;
        for (int line = 0; line < 1500; ++line) {
            // One line in five has 100 to 399 letters, the rest 0 to 39.
            std::string l = word(random() % 5 == 0 ? 100 + random() % 300 : random() % 40);
            if (random() % 3 == 0) {
                std::string plant = pattern;
                // Makes 0 to k + 1 edits, so some plants fall just outside the limit and must not
                // be counted for themselves.
                for (int e = static_cast<int>(random() % static_cast<unsigned>(k + 2));
                     e > 0 && !plant.empty(); --e) {
                    const size_t at = random() % plant.size();
                    switch (random() % 3) {
                    case 0: plant.erase(at, 1); break;
                    case 1: plant.insert(at, 1, letters[random() % letters.size()]); break;
                    default: plant[at] = letters[random() % letters.size()]; break;
                    }
                }
                l.insert(random() % (l.size() + 1), plant);
            }
            text += l + "\n";
        }
        writeFile(workDir + "/random.txt", text);
        const bool ignoreCase = round % 5 == 4;
        std::vector<std::string> ours = {"-c", "--edits", "--max-errors=" + std::to_string(k)};
        std::vector<std::string> theirs = {"-c", "-k", "-E", std::to_string(k)};
        if (ignoreCase) {
            ours.push_back("-i");
            theirs.push_back("-i");
        }
        for (auto *args : {&ours, &theirs}) {
            args->push_back("--");
            // Subtracting 32 makes a lower-case ASCII letter a capital, which holds for all
            // letters drawn here. The text has no capitals, so in these rounds the first letter
            // can match only if -i works.
            args->push_back(ignoreCase ? std::string(1, static_cast<char>(pattern[0] - 32)) +
                                             pattern.substr(1)
                                       : pattern);
            args->push_back("random.txt");
        }
        const Result a = tool(ours, "", "C"), b = run("tre-agrep", theirs, "", "C");
        EXPECT_EQ(a.out, b.out) << quoted(ours) << " against tre-agrep";
    }
}

// -w and -x of an exact search select GNU grep's lines.
TEST_F(ApproximateToolTest, WordsAndLinesAgreeWithGrep) {
    if (!installed("grep")) GTEST_SKIP() << "grep is not installed: the comparison is skipped";
    writeFile(workDir + "/typos.txt", typoText());
    // "fun" also stands inside "function", so a line such as "function fun" is selected by -w only
    // if the search goes on past the first, unfit occurrence. "of and" tests the boundaries of a
    // phrase with a blank inside.
    for (const char *pattern : {"optimize", "fun", "the", "of and", "a"}) {
        for (const char *flag : {"-w", "-x", "-wi"}) {
            // With -n the whole output is compared, numbers and lines, not just a count, so two
            // errors that cancel out in a total would still show.
            const std::vector<std::string> ours = {"-n", "-F", flag, "--", pattern, "typos.txt"};
            const Result a = tool(ours, "", "C"),
                         b = run("grep", {"-n", "-F", flag, "--", pattern, "typos.txt"}, "", "C");
            EXPECT_EQ(a.out, b.out) << quoted(ours) << " against grep";
        }
    }
}

}  // namespace
