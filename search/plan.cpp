// The filter of a search, from the windows its engine reads from each record.
#include "search/plan.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "agrep/agrep.h"
#include "edit/edit.h"
#include "platform/cpu.h"
#include "platform/platform.h"
#include "rgrep/rgrep.h"
#include "sgrep/sgrep.h"

void planFilter(LineFilter &filter, int engine, const SearchInfo *const *records, size_t count,
                int errors, bool all, uint32_t lineEnds) {
    FilterRequest request;
    request.all = all;
    request.crEndsLines = (lineEnds & OPT_LINE_CR) != 0;
    request.wordChars = defaultWordTable.data();
    for (size_t i = 0; i < count; ++i) {
        FilterPattern pattern;
        bool read = false;
        switch (engine) {
        case DZ_FIXED:
        case DZ_MISMATCH:
            pattern.windows.resize(1);
            pattern.whole = true;
            read = approximateWindow(records[i], errors, pattern.windows[0]);
            break;
        case DZ_REGEX: read = regexWindows(records[i], pattern.windows); break;
        case DZ_SOUNDEX: read = soundexWindows(records[i], pattern.windows); break;
        }
        // A pattern without windows holds nothing every match must contain:
        // with any of several, no line can be passed over for it.
        if (!read) pattern.windows.clear();
        request.patterns.push_back(std::move(pattern));
    }
    // A program that is its one window has its lines decided by the line
    // check, but for anchors under a convention where a CR ends a line.
    if (engine == DZ_REGEX && count > 0) {
        request.outlinesDecide = true;
        for (size_t i = 0; i < count && request.outlinesDecide; ++i) {
            bool anchored = false;
            request.outlinesDecide = request.patterns[i].windows.size() == 1 &&
                                     regexWindowWhole(records[i], &anchored) &&
                                     !(anchored && request.crEndsLines);
        }
    }
    // One Soundex pattern: the engine finds its candidate lines itself.
    if (engine == DZ_SOUNDEX && count == 1) soundexFinder(records[0], request.finder);
    buildFilter(filter, request);
}

namespace {

// The pieces of an edit-distance pattern: errors + 1 stretches of its
// characters, apart, that every match holds one of exactly. Each edit
// changes at most one piece (an insertion between two pieces none), so a
// match within `errors` edits leaves one of them as it is, wherever the
// pieces lie. They are placed for the least expected cost: per text
// position, a piece costs its scan's probe hits (the product of its two
// rarest positions' frequencies) and, for each hit that is the whole piece,
// the search of its stretch. Letters of a word follow one another more
// often than their frequencies alone say, so past the two rarest each
// position counts only half (its frequency's square root).

// The longest piece weighed, in characters: past it a piece is rare enough.
const size_t PIECE_LIMIT = 24;

// The longest pattern whose pieces' marks are tested again (PieceCheck): a
// bit of a word for each of its bytes.
const size_t PIECE_CHECK_LIMIT = 64;

// A search of a stretch costs about this many probe hits for each byte.
const double STRETCH_BYTE_COST = 2;

// The filter is left out where the probes' expected hits times the stretch
// searched for each pass this: the engine alone reads the text faster
// (measured on English text with bench/dz_count edit, k = 3 to 16).
const double STRETCH_COVER_LIMIT = 1.25;

// The characters of a pattern: where each starts, and whether the filter can
// test it as bytes (every form it matches among the sets of its bytes).
struct PatternChars {
    std::vector<size_t> starts;  // and the pattern's length last
    std::vector<bool> testable;
};

PatternChars charactersOf(const unsigned char *pattern, size_t length, unsigned flags) {
    PatternChars chars;
    for (size_t at = 0; at < length;) {
        chars.starts.push_back(at);
        const size_t from = at;
        if (flags & DZ_UTF8) {
            editDecode(pattern, length, at);
            // Ignoring case, the other forms of a letter beyond ASCII are other bytes.
            chars.testable.push_back(!(flags & DZ_IGNORE_CASE) ||
                                     (at == from + 1 && pattern[from] < 0x80));
        } else {
            ++at;
            chars.testable.push_back(true);
        }
    }
    chars.starts.push_back(length);
    return chars;
}

ByteSet pieceSet(unsigned char c, unsigned flags) {
    ByteSet set = emptySet();
    addByte(set, c);
    if (flags & DZ_IGNORE_CASE) {
        // Windows-1252 forms; in UTF-8 text only ASCII bytes come here,
        // whose forms there are the same.
        addByte(set, AnsiLowerChar(c));
        addByte(set, AnsiUpperChar(c));
    }
    dropLineBreaks(set);
    return set;
}

// The pieces' character ranges: errors + 1 of them, apart, chosen for the
// least cost; empty when the pattern has too few characters the filter can
// test.
std::vector<std::pair<size_t, size_t>> choosePieces(const std::vector<ByteSet> &sets,
                                                    const PatternChars &chars, size_t pieces,
                                                    size_t stretchBytes) {
    const size_t n = chars.testable.size();
    std::vector<std::pair<size_t, size_t>> chosen;
    if (n < pieces) return chosen;
    // best[p][j]: the least cost of p pieces among the first j characters;
    // from[p][j]: where the last of them starts, or n + 1 where character
    // j - 1 is in none. A piece's cost is summed from its end back, one
    // character at a time.
    const double NONE = 1e300;
    std::vector<double> frequency;
    for (const ByteSet &set : sets) frequency.push_back(std::max(expectedFrequency(set), 1e-6));
    std::vector<std::vector<double>> best(pieces + 1, std::vector<double>(n + 1, NONE));
    std::vector<std::vector<size_t>> from(pieces + 1, std::vector<size_t>(n + 1, n + 1));
    for (size_t j = 0; j <= n; ++j) best[0][j] = 0;
    for (size_t p = 1; p <= pieces; ++p) {
        for (size_t j = 1; j <= n; ++j) {
            best[p][j] = best[p][j - 1];
            from[p][j] = n + 1;
            double rarest = 1, second = 1, rest = 1;
            for (size_t i = j; i-- > 0 && j - i <= PIECE_LIMIT;) {
                if (!chars.testable[i]) break;  // nor can any longer piece
                for (size_t b = chars.starts[i]; b < chars.starts[i + 1]; ++b) {
                    double f = frequency[b];
                    if (f < rarest) std::swap(f, rarest);
                    if (f < second) std::swap(f, second);
                    rest *= std::sqrt(f);
                }
                if (best[p - 1][i] >= NONE) continue;
                const double probe = rarest * second;
                const double cost =
                    probe + probe * rest * STRETCH_BYTE_COST * static_cast<double>(stretchBytes);
                if (best[p - 1][i] + cost < best[p][j]) {
                    best[p][j] = best[p - 1][i] + cost;
                    from[p][j] = i;
                }
            }
        }
    }
    if (best[pieces][n] >= NONE) return chosen;
    for (size_t p = pieces, j = n; p > 0;) {
        if (from[p][j] == n + 1) {
            --j;
            continue;
        }
        chosen.emplace_back(from[p][j], j);
        j = from[p][j];
        --p;
    }
    std::reverse(chosen.begin(), chosen.end());
    return chosen;
}

bool markEditLines(const void *state, const unsigned char *text, size_t length, uint64_t *marks,
                   uint64_t *lineFeeds) {
    return editMarkLines(*static_cast<const EditPattern *>(state), text, length, marks, lineFeeds);
}

// Without pieces worth scanning for, the engine itself marks the lines of
// each block, several parts of it at once (editMarkLines), where it takes
// the pattern.
void planEditMarker(LineFilter &filter, const char *pattern, size_t length, int errors,
                    unsigned flags) {
    auto compiled = std::make_shared<EditPattern>();
    const unsigned editFlags =
        ((flags & DZ_IGNORE_CASE) ? EDIT_IGNORE_CASE : 0) | ((flags & DZ_UTF8) ? EDIT_UTF8 : 0);
    if (editCompile(pattern, length, errors, editFlags, *compiled) != EDIT_OK ||
        !editMarksLines(*compiled))
        return;
    filter = LineFilter();
    filter.marker = markEditLines;
    filter.markerState = std::move(compiled);
    filter.mapped = true;
    filter.shortest = 1;  // a line within k of the pattern, k below its length, is not empty
    filter.active = true;
}

uint64_t editRegionsOf(const void *state, const unsigned char *const *starts,
                       const unsigned char *marks, size_t count, size_t steps) {
    return editRegionsHold(*static_cast<const EditPattern *>(state), starts, marks, count, steps);
}

// Where the engine tests many stretches at once, it tests the bytes around
// each mark of the pieces in place of their checks: exactly, and faster.
// With `stretches` a match anywhere in a line selects it, and the marks
// kept decide their lines.
void planEditRegions(LineFilter &filter, const char *pattern, size_t length, int errors,
                     unsigned flags, bool stretches) {
    // A match that holds a piece found at a mark starts at most `before`
    // bytes before the mark and ends at most `after` bytes from it.
    size_t before = 0, after = 0;
    for (const PieceCheck &check : filter.pieceChecks) {
        if (!check.used) return;
        before = std::max(before, check.offset + check.shift);
        after = std::max(after, check.length - check.offset + check.shift);
    }
    if (filter.pieceChecks.empty() || (flags & DZ_UTF8) || length > EDIT_WORD_LANES_LIMIT ||
        before + after > std::min(REGION_READ, EDIT_REGION_LIMIT) || !cpuByteShuffles())
        return;
    auto compiled = std::make_shared<EditPattern>();
    const unsigned editFlags = (flags & DZ_IGNORE_CASE) ? EDIT_IGNORE_CASE : 0;
    if (editCompile(pattern, length, errors, editFlags, *compiled) != EDIT_OK ||
        !editRegionsTake(*compiled))
        return;
    filter.regionCheck = editRegionsOf;
    filter.regionState = std::move(compiled);
    filter.regionBefore = before;
    filter.regionSteps = before + after;
    filter.marksDecide = stretches;
}

}  // namespace

namespace {

// The pieces of `count` patterns as filter patterns: for each pattern,
// errors + 1 of them placed by choosePieces. With `stretches`, each piece
// bounds the matches that hold it: such a match starts at most `slack`
// characters more before the piece than the piece lies from the pattern's
// start, and is at most `extra` characters longer than the pattern. False
// where some pattern gives no pieces.
bool requestPieces(FilterRequest &request, const char *const *patterns, const size_t *lengths,
                   size_t count, int errors, unsigned flags, bool stretches, size_t slack,
                   size_t extra) {
    request.wordChars = defaultWordTable.data();
    request.stretchesDecide = stretches;
    request.stretchCharacters = stretches && (flags & DZ_UTF8) != 0;
    const size_t pieces = static_cast<size_t>(errors) + 1;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char *pattern = reinterpret_cast<const unsigned char *>(patterns[i]);
        const size_t m = lengths[i];
        const PatternChars chars = charactersOf(pattern, m, flags);
        std::vector<ByteSet> sets;
        for (size_t j = 0; j < m; ++j) sets.push_back(pieceSet(pattern[j], flags));
        const size_t stretch = chars.testable.size() + extra;
        const std::vector<std::pair<size_t, size_t>> chosen =
            choosePieces(sets, chars, pieces, stretch);
        if (chosen.empty()) return false;
        for (const auto &piece : chosen) {
            const size_t fromByte = chars.starts[piece.first], toByte = chars.starts[piece.second];
            FilterPattern one;
            one.whole = true;  // the scan's find is the piece itself: no line check
            one.windows.resize(1);
            FilterWindow &window = one.windows[0];
            window.sets.assign(sets.begin() + static_cast<ptrdiff_t>(fromByte),
                               sets.begin() + static_cast<ptrdiff_t>(toByte));
            if (stretches) {
                window.lead = piece.first + slack;
                window.stretch = stretch;
            }
            request.patterns.push_back(std::move(one));
            // Bytes only: in UTF-8 text a character of several bytes moves
            // the others by more than one. Where the errors reach half the
            // pattern, the pieces' marks are mostly matches: the check would
            // only add its cost (bench/compare.sh, `which` with 3 edits).
            PieceCheck check;
            check.used = pieceChecking && stretches && !(flags & DZ_UTF8) &&
                         m <= PIECE_CHECK_LIMIT && m > 2 * static_cast<size_t>(errors);
            if (check.used) {
                check.offset = fromByte;
                check.length = m;
                check.shift = slack;
                check.need = m - static_cast<size_t>(errors);
                check.bytes.assign(256, 0);
                for (size_t j = 0; j < m; ++j)
                    for (int c = 0; c < 256; ++c)
                        if (setHolds(sets[j], static_cast<unsigned char>(c)))
                            check.bytes[static_cast<size_t>(c)] |= uint64_t{1} << j;
                layPieceCheck(check);
            }
            request.pieceChecks.push_back(std::move(check));
        }
    }
    return true;
}

}  // namespace

void planEditPieces(LineFilter &filter, const char *const *patterns, const size_t *lengths,
                    size_t count, int errors, unsigned flags, bool stretches) {
    filter = LineFilter();
    if ((flags & DZ_ALL_MATCH) && count > 1) return;
    // A match holding a piece that starts at character c of the pattern
    // starts at most c + errors characters before it (the characters of
    // the pattern before it, and the insertions), and ends at most errors
    // characters after the pattern's end would: characters of UTF-8 text,
    // else bytes.
    // Where the errors reach half a short pattern of bytes (a quarter of one
    // of 9 to 16 bytes, whose lanes are words; in UTF-8 text, of ASCII), its
    // pieces are too short to be worth scanning for, and the engine marks the
    // lines of 64 parts of a block at once faster than their stretches are
    // searched.
    if (count == 1 && lengths[0] <= EDIT_WORD_LANES_LIMIT &&
        (!(flags & DZ_UTF8) || asciiBytes(patterns[0], lengths[0])) &&
        static_cast<size_t>(errors) * (lengths[0] <= EDIT_LANES_LIMIT ? 2 : 4) >= lengths[0] &&
        cpuByteShuffles() && !filterDisabledByEnvironment()) {
        planEditMarker(filter, patterns[0], lengths[0], errors, flags);
        if (filter.active) return;
    }
    FilterRequest request;
    const size_t slack = static_cast<size_t>(errors);
    if (!requestPieces(request, patterns, lengths, count, errors, flags, stretches, slack,
                       2 * slack))
        return;
    buildFilter(filter, request);
    // Without stretches the engine reads whole lines: a piece found is no match of its own.
    if (!stretches) filter.decidingWindow = 0;
    // Where the stretches searched would cover most of the text, the engine
    // alone is faster than the scan and the searches of the stretches.
    size_t widest = 0;
    for (const FilterWindow &window : filter.windows) widest = std::max(widest, window.stretch);
    if (filter.active && filter.rate * static_cast<double>(widest) > STRETCH_COVER_LIMIT)
        filter = LineFilter();
    if (!filter.active && count == 1 && !filterDisabledByEnvironment())
        planEditMarker(filter, patterns[0], lengths[0], errors, flags);
    else if (filter.active && count == 1)
        planEditRegions(filter, patterns[0], lengths[0], errors, flags, stretches);
}

void planEditFilter(LineFilter &filter, const char *const *patterns, const size_t *lengths,
                    size_t count, int errors, unsigned flags) {
    planEditPieces(filter, patterns, lengths, count, errors, flags, true);
}

void planMismatchPieces(LineFilter &filter, const char *const *patterns, const size_t *lengths,
                        size_t count, int errors, unsigned flags, bool stretches) {
    filter = LineFilter();
    if ((flags & DZ_ALL_MATCH) && count > 1) return;
    // A match is exactly the pattern's length: one holding a piece that
    // starts at character c of the pattern starts c characters before it.
    FilterRequest request;
    if (!requestPieces(request, patterns, lengths, count, errors, flags, stretches, 0, 0)) return;
    buildFilter(filter, request);
    if (!stretches) filter.decidingWindow = 0;
}
