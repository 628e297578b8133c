// The tool's approximate search over characters: k mismatches through the
// character-wise Hamming module, edit distance through the edit engine, and
// a table of distances of its own where a match must be a whole word.
#include "approximate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agrep/agrep.h"
#include "duzozi.h"
#include "duzozi16.h"
#include "edit/edit.h"
#include "edit/hamming.h"
#include "rgrep/rgrep.h"
#include "search/plan.h"
#include "search/spans.h"

namespace {

struct ApproximatePattern {
    std::string text;
    size_t length = 0;     // characters
    HammingPattern chars;  // the characters and the keys each matches
    EditPattern edit;      // the edit engine at the search's errors
    // The edit engine at fewer errors, compiled when first needed: index k.
    std::vector<std::unique_ptr<EditPattern>> fewer;
    bool ascii = false;  // every character of the pattern is an ASCII byte
    // k mismatches of an ASCII pattern in UTF-8 text: the library's record,
    // which decides the lines that are ASCII too, where bytes are characters.
    SearchInfo *record = nullptr;

    ApproximatePattern() = default;
    ApproximatePattern(const ApproximatePattern &) = delete;
    ApproximatePattern &operator=(const ApproximatePattern &) = delete;
    ApproximatePattern(ApproximatePattern &&other) noexcept { *this = std::move(other); }
    ApproximatePattern &operator=(ApproximatePattern &&other) noexcept {
        std::swap(text, other.text);
        length = other.length;
        std::swap(chars, other.chars);
        std::swap(edit, other.edit);
        std::swap(fewer, other.fewer);
        ascii = other.ascii;
        std::swap(record, other.record);
        return *this;
    }
    ~ApproximatePattern() {
        if (!record) return;
        AGREPEMPTY(record);
        std::free(record);
    }
};

// A distance and the rightmost start that gives it.
struct Cell {
    int distance;
    size_t start;
};

}  // namespace

struct ApproximateSearch {
    bool edits = false;
    bool utf8 = false;
    bool word = false;         // -w
    bool line = false;         // -x
    bool all = false;          // --all-match
    bool ranked = false;       // --best: a line's fewest errors decide it
    bool nulOrdinary = false;  // -a: a NUL is a byte like any other, else it ends the line
    int errors = 0;
    unsigned flags = 0;  // EDIT_ flags (the HAMMING_ ones have the same values)
    std::vector<ApproximatePattern> patterns;
    // --best: gathering the fewest errors of the input, or selecting at `best`.
    bool gathering = false;
    int fewestSeen = INT_MAX;
    int best = -1;
    // Working space of the line being searched.
    HammingText text;
    std::vector<Cell> column, next;
    std::vector<ErrorSpan> found;
};

namespace {

// The shortest pieces, in characters, that the k-mismatch filter of ASCII
// patterns in UTF-8 text takes from 2 errors on; shorter ones are found too
// often, and the windows of bytes with every line beyond ASCII are faster
// (measured on bench/compare.sh's corpus, k = 1 to 4, m = 5 to 32).
const size_t APPROXIMATE_PIECE_SHORTEST = 5;

static_assert(EDIT_IGNORE_CASE == HAMMING_IGNORE_CASE && EDIT_UTF8 == HAMMING_UTF8,
              "one set of flags");

// A word character: the library's word table for bytes and ASCII; in UTF-8
// text every character from U+00C0 on but for the blocks of punctuation and
// symbols, and the letters ª, µ and º.
bool isWordKey(const ApproximateSearch &s, uint32_t key) {
    if (key < 0x80 || !s.utf8) return key < 256 && defaultWordTable[key] != 0;
    if (key >= EDIT_MALFORMED) return false;
    if (key < 0xC0) return key == 0xAA || key == 0xB5 || key == 0xBA;
    if (key == 0xD7 || key == 0xF7) return false;
    if (key >= 0x2000 && key <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
    if (key >= 0x3000 && key <= 0x303F) return false;  // CJK punctuation
    if (key >= 0xFE30 && key <= 0xFE6F) return false;  // compatibility forms
    if (key >= 0xFF00 && key <= 0xFF0F) return false;  // fullwidth punctuation
    return true;
}

bool matchesKey(const HammingPattern &p, size_t i, uint32_t key) {
    const uint32_t *k = p.keys.data() + 3 * i;
    return key == k[0] || key == k[1] || key == k[2];
}

// Whether a stretch may start at character `at`, and end before character `end`, for -w.
bool startsWord(const ApproximateSearch &s, size_t at) {
    return at == 0 || !isWordKey(s, s.text.keys[at - 1]);
}
bool endsWord(const ApproximateSearch &s, size_t end) {
    return end == s.text.keys.size() || !isWordKey(s, s.text.keys[end]);
}

void readLine(ApproximateSearch &s, const char *line, size_t length) {
    hammingRead(line, length, s.utf8, s.text);
}

// ---- k mismatches ---------------------------------------------------------------------

bool hammingPlaceAllowed(const ApproximateSearch &s, size_t at, size_t m) {
    const size_t n = s.text.keys.size();
    if (s.line) return at == 0 && m == n;
    if (s.word) return startsWord(s, at) && endsWord(s, at + m);
    return true;
}

// The fewest mismatches, at most `limit`, of an allowed stretch; -1 without one.
int hammingFewest(ApproximateSearch &s, const ApproximatePattern &p, int limit) {
    const size_t m = p.length, n = s.text.keys.size();
    int fewest = -1;
    for (size_t at = 0; at + m <= n && limit >= 0; ++at) {
        if (!hammingPlaceAllowed(s, at, m)) continue;
        const int e = hammingAt(p.chars, s.text, at, limit);
        if (e <= limit) {
            fewest = e;
            limit = e - 1;
        }
    }
    return fewest;
}

// The allowed stretches within k that do not overlap, leftmost first, as
// grep lists matches.
void hammingSpans(ApproximateSearch &s, const ApproximatePattern &p, std::vector<ErrorSpan> &out) {
    const size_t m = p.length, n = s.text.keys.size();
    if (m == 0) return;
    for (size_t at = 0; at + m <= n; ++at) {
        if (!hammingPlaceAllowed(s, at, m)) continue;
        const int e = hammingAt(p.chars, s.text, at, s.errors);
        if (e > s.errors) continue;
        out.push_back({s.text.offsets[at], s.text.offsets[at + m], e});
        at += m - 1;  // on after the stretch's end
    }
}

// Every allowed stretch within k, overlaps included, at most `limit`.
int hammingTags(ApproximateSearch &s, const ApproximatePattern &p, ErrorSpan *tags, int limit) {
    const size_t m = p.length, n = s.text.keys.size();
    int count = 0;
    for (size_t at = 0; at + m <= n && count < limit; ++at) {
        if (!hammingPlaceAllowed(s, at, m)) continue;
        const int e = hammingAt(p.chars, s.text, at, s.errors);
        if (e <= s.errors) tags[count++] = {s.text.offsets[at], s.text.offsets[at + m], e};
    }
    return count;
}

// ---- edit distance: the table of distances for whole words and lines ----------------

bool better(const Cell &a, const Cell &b) {
    return a.distance < b.distance || (a.distance == b.distance && a.start > b.start);
}

// The distances of the stretches that start at an allowed start from
// character `from` on, for each end from `from` to the line's end: calls
// visit(end, cell) for every allowed end, in order, until it returns false.
// -x allows the line's start and end only; -w word edges.
template <typename Visit>
void editTable(ApproximateSearch &s, const ApproximatePattern &p, size_t from, Visit visit) {
    const size_t m = p.length, n = s.text.keys.size();
    const int INF = static_cast<int>(m + n) + 2;
    auto startAllowed = [&](size_t at) { return s.line ? at == 0 : startsWord(s, at); };
    auto endAllowed = [&](size_t at) { return s.line ? at == n : endsWord(s, at); };
    s.column.assign(m + 1, Cell{INF, from});
    s.next.assign(m + 1, Cell{INF, from});
    if (startAllowed(from))
        for (size_t i = 0; i <= m; ++i) s.column[i] = {static_cast<int>(i), from};
    if (endAllowed(from) && !visit(from, s.column[m])) return;
    for (size_t j = from; j < n; ++j) {
        const uint32_t key = s.text.keys[j];
        Cell *col = s.column.data(), *nx = s.next.data();
        // Row 0: the stretch so far holds no pattern character; it began at
        // an allowed start, here or earlier.
        nx[0] = startAllowed(j + 1) ? Cell{0, j + 1}
                                    : Cell{std::min(col[0].distance + 1, INF), col[0].start};
        for (size_t i = 1; i <= m; ++i) {
            Cell c{col[i - 1].distance + (matchesKey(p.chars, i - 1, key) ? 0 : 1),
                   col[i - 1].start};
            const Cell up{col[i].distance + 1, col[i].start};
            const Cell left{nx[i - 1].distance + 1, nx[i - 1].start};
            if (better(up, c)) c = up;
            if (better(left, c)) c = left;
            if (c.distance > INF) c.distance = INF;
            nx[i] = c;
        }
        std::swap(s.column, s.next);
        if (endAllowed(j + 1) && !visit(j + 1, s.column[m])) return;
    }
}

int tableFewest(ApproximateSearch &s, const ApproximatePattern &p, int limit) {
    int fewest = INT_MAX;
    editTable(s, p, 0, [&](size_t, const Cell &c) {
        fewest = std::min(fewest, c.distance);
        return fewest > 0;
    });
    return fewest <= limit ? fewest : -1;
}

// The reported match from character `from` on: the first allowed end within
// k, then on over the allowed ends while the distance does not rise and the
// stretch overlaps the match so far, to the first end of its lowest value;
// the rightmost start of that distance.
bool tableFind(ApproximateSearch &s, const ApproximatePattern &p, size_t from, size_t &start,
               size_t &end, int &errors) {
    bool found = false;
    Cell best{0, 0};
    editTable(s, p, from, [&](size_t at, const Cell &c) {
        if (!found) {
            if (c.distance > s.errors) return true;
            found = true;
            best = c;
            end = at;
            return true;
        }
        // A stretch that starts at or after the match's end is a match of its own.
        if (c.distance > best.distance || c.start >= end) return false;
        if (c.distance < best.distance) {
            best = c;
            end = at;
        }
        return true;
    });
    if (!found) return false;
    start = best.start;
    errors = best.distance;
    return true;
}

// ---- edit distance: the edit engine ---------------------------------------------------------

const EditPattern &editAt(ApproximateSearch &s, ApproximatePattern &p, int k) {
    if (k >= s.errors) return p.edit;
    if (p.fewer.size() <= static_cast<size_t>(k)) p.fewer.resize(static_cast<size_t>(k) + 1);
    std::unique_ptr<EditPattern> &slot = p.fewer[static_cast<size_t>(k)];
    if (!slot) {
        slot.reset(new EditPattern);
        editCompile(p.text.data(), p.text.size(), k, s.flags, *slot);
    }
    return *slot;
}

// The fewest edits, at most `limit`, of a stretch of the line; -1 without one.
int editFewest(ApproximateSearch &s, ApproximatePattern &p, const char *line, size_t length,
               int limit) {
    // No stretch is more than the pattern's length from it: the empty one is that far.
    limit = std::min(limit, static_cast<int>(p.length));
    if (limit < 0 || !editMatches(editAt(s, p, limit), line, length)) return -1;
    int low = 0, high = limit;  // the answer lies in [low, high]
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (editMatches(editAt(s, p, middle), line, length))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

bool constrained(const ApproximateSearch &s) { return s.word || s.line; }

// The line marker of ASCII k-mismatch patterns in UTF-8 text: the lines
// where the byte filter `state` finds a window, and every line that holds
// a byte of 128 or more.
bool markAsciiLines(const void *state, const unsigned char *text, size_t length, uint64_t *marks,
                    uint64_t *lineFeeds) {
    const LineFilter &bytes = *static_cast<const LineFilter *>(state);
    const size_t words = (length + 63) / 64;
    std::memset(marks, 0, words * sizeof(uint64_t));
    std::memset(lineFeeds, 0, words * sizeof(uint64_t));
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the line feeds, and the bytes whose top bit is set.
    const __m128i feed = _mm_set1_epi8('\n');
    for (; i + 64 <= length; i += 64) {
        uint64_t feeds = 0, high = 0;
        for (size_t j = 0; j < 64; j += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + j));
            feeds |= static_cast<uint64_t>(
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed))))
                     << j;
            high |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << j;
        }
        lineFeeds[i / 64] = feeds;
        marks[i / 64] = high;
    }
#endif
    for (; i < length; ++i) {
        if (text[i] == '\n') lineFeeds[i / 64] |= uint64_t{1} << (i % 64);
        if (text[i] >= 0x80) marks[i / 64] |= uint64_t{1} << (i % 64);
    }
    FilterScan scan(bytes);
    const char *const from = reinterpret_cast<const char *>(text), *const stop = from + length;
    mapBlock(scan, from, stop);
    for (const char *at = nextCandidate(scan, from, stop); at < stop;) {
        const size_t offset = static_cast<size_t>(at - from);
        marks[offset / 64] |= uint64_t{1} << (offset % 64);
        const void *lineFeed = std::memchr(at, '\n', static_cast<size_t>(stop - at));
        if (!lineFeed) break;
        at = nextCandidate(scan, static_cast<const char *>(lineFeed) + 1, stop);
    }
    return std::memchr(text, '\0', length) != nullptr;
}

// ---- one pattern ---------------------------------------------------------------------------

int patternFewest(ApproximateSearch &s, ApproximatePattern &p, const char *line, size_t length,
                  int limit) {
    if (limit < 0) return -1;
    if (!s.edits) return hammingFewest(s, p, limit);
    // A whole word or line within k is a stretch within k: the bit-parallel
    // engine rules out most lines before the table is worked out.
    if (constrained(s)) return editMatches(p.edit, line, length) ? tableFewest(s, p, limit) : -1;
    return editFewest(s, p, line, length, limit);
}

// Whether the line holds a match of the pattern; `read` says whether the
// line's characters are in s.text already, and is set once they are.
bool patternMatches(ApproximateSearch &s, ApproximatePattern &p, const char *line, size_t length,
                    bool &read) {
    if (s.edits && !constrained(s)) return editMatches(p.edit, line, length);
    if (p.record && !constrained(s) && asciiBytes(line, length) &&
        (!s.nulOrdinary || !std::memchr(line, '\0', length)))
        return AGREP(line, p.record) > 0;
    if (!read) {
        readLine(s, line, length);
        read = true;
    }
    if (!s.edits) {
        ErrorSpan first{0, 0, 0};
        return hammingTags(s, p, &first, 1) > 0;
    }
    return patternFewest(s, p, line, length, s.errors) >= 0;
}

void patternSpans(ApproximateSearch &s, ApproximatePattern &p, const char *line, size_t length,
                  std::vector<ErrorSpan> &out) {
    if (!s.edits) {
        hammingSpans(s, p, out);
        return;
    }
    if (!constrained(s)) {
        std::vector<EditMatch> matches;
        editFindAll(p.edit, line, length, matches);
        for (const EditMatch &m : matches) out.push_back({m.start, m.end, m.errors});
        return;
    }
    const size_t n = s.text.keys.size();
    for (size_t from = 0; from <= n;) {
        size_t start = 0, end = 0;
        int errors = 0;
        if (!tableFind(s, p, from, start, end, errors)) break;
        if (end > start) out.push_back({s.text.offsets[start], s.text.offsets[end], errors});
        from = end > from ? end : from + 1;
    }
}

int patternTags(ApproximateSearch &s, ApproximatePattern &p, const char *line, size_t length,
                ErrorSpan *tags, int limit) {
    if (!s.edits) return hammingTags(s, p, tags, limit);
    std::vector<ErrorSpan> spans;
    patternSpans(s, p, line, length, spans);
    if (spans.empty()) {
        // Only an empty match: k is at least the pattern's length.
        EditMatch m;
        if (constrained(s) || !editFind(p.edit, line, length, 0, m)) return 0;
        tags[0] = {m.start, m.end, m.errors};
        return 1;
    }
    const int count = static_cast<int>(std::min(spans.size(), static_cast<size_t>(limit)));
    std::copy(spans.begin(), spans.begin() + count, tags);
    return count;
}

// The fewest errors of the line over the patterns, at most `limit`; -1
// without one (with --all-match, also when some pattern has none within k).
int lineFewest(ApproximateSearch &s, const char *line, size_t length, int limit) {
    int fewest = -1;
    bool read = true;
    for (ApproximatePattern &p : s.patterns) {
        if (s.all && !patternMatches(s, p, line, length, read)) return -1;
        const int e =
            patternFewest(s, p, line, length, fewest >= 0 ? std::min(limit, fewest - 1) : limit);
        if (e >= 0) fewest = e;
    }
    return fewest;
}

// The part of a line of `length` bytes that the search reads: up to its
// first NUL unless -a makes a NUL a byte like any other.
size_t searchedLength(const ApproximateSearch &s, const char *line, size_t length) {
    return s.nulOrdinary ? length : strnlen(line, length);
}

// The characters of a pattern, as the search reads them.
size_t characters(const std::string &pattern, bool utf8) {
    HammingText text;
    hammingRead(pattern.data(), pattern.size(), utf8, text);
    return text.keys.size();
}

}  // namespace

bool approximateUtf8(const Settings &settings) {
    if (settings.encoding == ENCODING_UTF8) return true;
    if (settings.encoding == ENCODING_BYTES) return false;
    return settings.utf8;  // the locale's, as the tool read it once
}

bool approximateWanted(const Settings &s) {
    if (s.engine != ENGINE_APPROXIMATE) return false;
    if (s.edits || s.wordRegexp || s.lineRegexp || s.showErrors || s.best) return true;
    // A pattern too long for a record's counters is searched here.
    for (const std::string &p : s.patterns)
        if (!agrepHolds(static_cast<long>(p.size()), s.maxErrors)) return true;
    if (!approximateUtf8(s)) return false;
    // Exact search of well-formed text finds the same bytes in either mode;
    // only errors, and case forms beyond ASCII, read characters.
    if (s.maxErrors > 0) return true;
    for (const std::string &p : s.patterns) {
        HammingText text;
        hammingRead(p.data(), p.size(), true, text);
        for (uint32_t key : text.keys)
            if (key >= EDIT_MALFORMED || (s.ignoreCase && key >= 0x80)) return true;
    }
    return false;
}

ApproximateSearch *compileApproximate(const Settings &settings, std::string &message) {
    std::unique_ptr<ApproximateSearch> s(new ApproximateSearch);
    s->edits = settings.edits;
    s->utf8 = approximateUtf8(settings);
    s->word = settings.wordRegexp;
    s->line = settings.lineRegexp;
    s->all = settings.allMatch && settings.patterns.size() > 1;
    s->ranked = settings.best;
    s->nulOrdinary = settings.binaryFiles == BINARY_FILES_TEXT;
    s->errors = settings.maxErrors;
    s->flags = (settings.ignoreCase ? EDIT_IGNORE_CASE : 0) | (s->utf8 ? EDIT_UTF8 : 0);
    for (const std::string &text : settings.patterns) {
        ApproximatePattern p;
        p.text = text;
        const int code = hammingCompile(text.data(), text.size(), s->errors, s->flags, p.chars);
        if (code != HAMMING_OK) {
            message = code == HAMMING_E_EMPTY
                          ? "no pattern"
                          : "pattern too long: '" + text + "' (at most 511 bytes)";
            return nullptr;
        }
        p.length = p.chars.length();
        p.ascii = true;
        for (unsigned char c : text) p.ascii = p.ascii && c < 0x80;
        if (!s->edits && s->utf8 && p.ascii &&
            agrepHolds(static_cast<long>(text.size()), s->errors)) {
            p.record = static_cast<SearchInfo *>(std::calloc(1, SEARCHINFO_APPROXIMATE_SIZE));
            if (!p.record) {
                message = "not enough memory";
                return nullptr;
            }
            AGREPINIT(p.record);
            if (COMPILEAGREP(text.c_str(), static_cast<int16_t>(std::min(s->errors, 32767)),
                             settings.ignoreCase ? 0 : 1, p.record) != 0) {
                AGREPEMPTY(p.record);
                std::free(p.record);
                p.record = nullptr;
            }
        }
        if (s->edits &&
            editCompile(text.data(), text.size(), s->errors, s->flags, p.edit) != EDIT_OK) {
            message = "pattern too long: '" + text + "' (at most 511 bytes)";
            return nullptr;
        }
        s->patterns.push_back(std::move(p));
    }
    return s.release();
}

void releaseApproximate(ApproximateSearch *search) { delete search; }

std::vector<std::string> approximateWarnings(const Settings &s) {
    std::vector<std::string> warnings;
    if (s.engine != ENGINE_APPROXIMATE) return warnings;
    const bool utf8 = approximateUtf8(s);
    for (const std::string &p : s.patterns) {
        const size_t m = characters(p, utf8);
        if (m == 0 || static_cast<size_t>(s.maxErrors) < m) continue;
        const std::string n = std::to_string(m), k = std::to_string(s.maxErrors);
        if (s.edits)
            warnings.push_back("warning: " + k + " errors are not fewer than the " + n +
                               " characters of '" + p + "': every line matches");
        else
            warnings.push_back("warning: " + k + " errors are not fewer than the " + n +
                               " characters of '" + p + "': every stretch of " + n +
                               " characters matches");
    }
    return warnings;
}

int approximateDecide(ApproximateSearch &s, const char *line, size_t length) {
    // The filter's stretches are short: a loop of their own is quicker than a call.
    if (s.nulOrdinary) {
        // -a: the whole line
    } else if (length <= 32) {
        size_t n = 0;
        while (n < length && line[n] != '\0') ++n;
        length = n;
    } else {
        length = strnlen(line, length);
    }
    if (!s.gathering && s.best < 0) {
        bool read = false;
        if (s.all) {
            for (ApproximatePattern &p : s.patterns)
                if (!patternMatches(s, p, line, length, read)) return 0;
            return 1;
        }
        for (ApproximatePattern &p : s.patterns)
            if (patternMatches(s, p, line, length, read)) return 1;
        return 0;
    }
    if (!s.edits || constrained(s)) readLine(s, line, length);
    if (s.gathering) {
        // Only a line with fewer errors than any before it changes the answer.
        const int limit = std::min(s.errors, s.fewestSeen - 1);
        const int e = lineFewest(s, line, length, limit);
        if (e >= 0) s.fewestSeen = e;
        return e >= 0 ? 1 : 0;
    }
    return lineFewest(s, line, length, s.best) >= 0 ? 1 : 0;
}

int approximateErrors(ApproximateSearch &s, const char *line, size_t length) {
    length = searchedLength(s, line, length);
    readLine(s, line, length);
    return lineFewest(s, line, length, s.errors);
}

void approximateMatches(ApproximateSearch &s, const char *line, size_t length,
                        std::vector<ErrorSpan> &out) {
    out.clear();
    length = searchedLength(s, line, length);
    readLine(s, line, length);
    if (s.patterns.size() == 1) {
        patternSpans(s, s.patterns[0], line, length, out);
        return;
    }
    s.found.clear();
    for (ApproximatePattern &p : s.patterns) patternSpans(s, p, line, length, s.found);
    spans::merge(s.found, out);
}

int approximateTags(ApproximateSearch &s, const char *line, size_t length, ErrorSpan *tags,
                    int limit) {
    length = searchedLength(s, line, length);
    readLine(s, line, length);
    int count = 0;
    std::vector<ErrorSpan> candidate(static_cast<size_t>(limit));
    for (ApproximatePattern &p : s.patterns) {
        const int found = patternTags(s, p, line, length, candidate.data(), limit);
        if (found == 0) continue;
        const ErrorSpan &m = candidate[0];
        if (count == 0 || m.start < tags[0].start ||
            (m.start == tags[0].start && m.end > tags[0].end)) {
            std::copy(candidate.begin(), candidate.begin() + found, tags);
            count = found;
        }
    }
    return count;
}

void planApproximateFilter(LineFilter &filter, const ApproximateSearch &s) {
    filter = LineFilter();
    if (s.all) return;
    bool asciiPatterns = !s.edits && s.utf8;
    bool shortPieces = false;
    const size_t pieces = static_cast<size_t>(s.errors) + 1;
    for (const ApproximatePattern &p : s.patterns) {
        shortPieces =
            shortPieces || (s.errors >= 2 && p.length < APPROXIMATE_PIECE_SHORTEST * pieces);
        for (size_t i = 0; i < 3 * p.length && asciiPatterns; ++i)
            asciiPatterns = p.chars.keys[i] < 0x80;
    }
    asciiPatterns = asciiPatterns && shortPieces;
    if ((!s.edits && !s.utf8) || asciiPatterns) {
        // k mismatches of bytes: the pattern is a window with a budget of k.
        FilterRequest request;
        request.wordChars = defaultWordTable.data();
        for (const ApproximatePattern &p : s.patterns) {
            if (p.length <= static_cast<size_t>(s.errors)) return;
            FilterPattern pattern;
            pattern.whole = true;  // the scan counts the window's budget
            pattern.windows.resize(1);
            FilterWindow &window = pattern.windows[0];
            window.budget = s.errors;
            window.sets.assign(p.length, emptySet());
            for (size_t i = 0; i < p.length; ++i) {
                for (size_t f = 0; f < 3; ++f)
                    addByte(window.sets[i], static_cast<unsigned char>(p.chars.keys[3 * i + f]));
                dropLineBreaks(window.sets[i]);
            }
            request.patterns.push_back(std::move(pattern));
        }
        buildFilter(filter, request);
        filter.decidingWindow = 0;
        if (asciiPatterns && filter.active) {
            // ASCII patterns in UTF-8 text: on a line of ASCII bytes
            // characters are bytes and the windows find its matches; a line
            // that holds another byte is a candidate of its own.
            auto marker = std::make_shared<LineFilter>(std::move(filter));
            filter = LineFilter();
            filter.marker = markAsciiLines;
            filter.markerState = std::move(marker);
            filter.mapped = true;
            filter.shortest = 1;
            filter.active = true;
        }
        return;
    }
    // errors + 1 pieces of whole characters, one of which every match holds
    // as it is. A match of either engine that holds a piece lies in the
    // stretch around it, so the engine searches only that stretch, but for
    // whole words and lines and the fewest errors of a line (--best), which
    // depend on the rest of the line: those lines are searched whole.
    std::vector<const char *> texts;
    std::vector<size_t> lengths;
    for (const ApproximatePattern &p : s.patterns) {
        texts.push_back(p.text.data());
        lengths.push_back(p.text.size());
    }
    const unsigned flags =
        ((s.flags & EDIT_IGNORE_CASE) ? DZ_IGNORE_CASE : 0) | (s.utf8 ? DZ_UTF8 : 0);
    const bool stretches = !constrained(s) && !s.ranked;
    if (s.edits)
        planEditPieces(filter, texts.data(), lengths.data(), texts.size(), s.errors, flags,
                       stretches);
    else
        planMismatchPieces(filter, texts.data(), lengths.data(), texts.size(), s.errors, flags,
                           stretches);
}

void startBestGathering(ApproximateSearch &search) {
    search.gathering = true;
    search.fewestSeen = INT_MAX;
}

int approximateFewestSeen(const ApproximateSearch &search) {
    return search.fewestSeen == INT_MAX ? -1 : search.fewestSeen;
}

void selectBest(ApproximateSearch &search, int errors) {
    search.gathering = false;
    search.best = errors;
}
