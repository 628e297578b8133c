// The searcher: the selected lines of a block of whole lines, found with the
// candidate filter (candidate -> engine decision) and handed to a host. It
// knows nothing of printing or files; the host decides lines with its
// engines and takes the lines the searcher hands it.
#ifndef DUZOZI16_SEARCH_SEARCHER_H
#define DUZOZI16_SEARCH_SEARCHER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "prefilter/filter.h"
#include "search/pattern.h"

// What the lines that the filter passes over need from the searcher.
enum PassedLines {
    PASSED_NOTHING,  // nothing: they are not selected and nothing counts them
    PASSED_COUNTED,  // their number: line numbers move on, and with `invert` they are selected
    PASSED_EACH,     // each is taken, as a line that does not match
};

// The state of one scan over consecutive blocks.
struct LineScan {
    uint64_t lineNumber = 0;  // of the last line decided or passed over
    bool stop = false;        // the host asked to stop, or a decision failed
    // Where the stretches of a line were searched candidate by candidate,
    // the first candidate after that line (the block's end: none), found on
    // the way; null when unknown. Within the current block only.
    const char *nextWindow = nullptr;
};

// A host is a type with (the calls are inlined into the loop):
//   static constexpr bool NUL_ORDINARY: a NUL is a byte like any other to
//       its engines, so a line that holds one is always decided; else the
//       engines see a line up to its first NUL.
//   bool invert() const; PassedLines passed() const;
//   int decide(char *from, char *to): the engine's result for the text
//       [from, to), a stretch of a line: > 0 a match, 0 none, < 0 refused.
//       A host may write a terminator at `to` while it searches, and puts
//       back what was there before it returns.
//   void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched):
//       a line decided, or passed over with PASSED_EACH (matched false);
//       `end` is its line feed or the block's end.
//   void takePassed(uint64_t lines): that many lines passed over, with PASSED_COUNTED.
//   void refuse(): a decision failed; the scan stops.
//   bool stopped() const: the host wants no more lines.
namespace searcher {

// The lines of [from, to), which the filter passed over: each is a line
// whose search would have returned 0.
template <typename Host>
void passOver(Host &host, LineScan &state, char *data, size_t length, uint64_t offset, char *from,
              char *to) {
    if (from >= to) return;
    char *const stop = data + length;
    if (host.passed() == PASSED_EACH) {
        for (char *line = from; line < to && !host.stopped();) {
            char *lineFeed =
                static_cast<char *>(std::memchr(line, '\n', static_cast<size_t>(to - line)));
            char *lineEnd = lineFeed ? lineFeed : to;
            host.take(line, lineEnd, offset + static_cast<uint64_t>(line - data),
                      ++state.lineNumber, false);
            line = lineEnd + 1;
        }
        return;
    }
    if (host.passed() == PASSED_NOTHING) return;
    // Every line of the stretch ends with a line feed but perhaps the last of the block.
    const uint64_t lines = countLineFeeds(from, to) + (to == stop && to[-1] != '\n' ? 1 : 0);
    state.lineNumber += lines;
    if (lines) host.takePassed(lines);
}

// The search result of the line [line, lineEnd). When the filter handed it
// over and its window decides, the engine first searches only the window
// the filter found, as a text of its own: a match depends on its own
// characters alone, so a match there is a match of the line, provided the
// engine sees that far. Only when that finds none is the whole line searched.
//
// Where the filter's stretches decide, the engine searches the stretch around
// each candidate of the line in turn, `window` first, and the line matches
// only if one of them does; the candidates after the first are found by the
// scan, to the block's end `stop`; the first found past the line is left
// in `next` for the search of the lines after it.
template <typename Host>
int decideStretches(const FilterScan &scan, Host &host, char *line, char *lineEnd,
                    const char *window, const char *stop, const char *&next) {
    // Where the block's map marks the line's starts, one search of the part
    // of the line that holds the stretch of every start the probes marked
    // from the first candidate on.
    if (const char *last = lastMarkedStart(scan, window, lineEnd)) {
        const char *from, *to;
        candidateStretch(scan.filter, window, line, lineEnd, &from, &to, last);
        if (!Host::NUL_ORDINARY && holdsNul(scan, line, from)) return host.decide(line, lineEnd);
        return to > from ? host.decide(line + (from - line), line + (to - line)) : 0;
    }
    const char *searchedFrom = nullptr, *searchedTo = nullptr;
    const char *at = window;
    for (; at < lineEnd; at = nextCandidate(scan, at + 1, stop)) {
        const char *from, *to;
        candidateStretch(scan.filter, at, line, lineEnd, &from, &to);
        // A host's engine that stops at a NUL sees the line up to its first.
        if (!Host::NUL_ORDINARY && holdsNul(scan, line, from)) return host.decide(line, lineEnd);
        if (to <= from || (from >= searchedFrom && to <= searchedTo)) continue;
        const int result = host.decide(line + (from - line), line + (to - line));
        if (result != 0) return result;
        searchedFrom = from;
        searchedTo = to;
    }
    next = at;
    return 0;
}

// Whether the line check that the line [line, lineEnd) passed decides it
// (LineFilter::outlinesDecide): it holds no NUL, which the engines read as
// the line's end or as a byte and the edge rules as the end, and, where the
// check decides lines of ASCII alone, no byte above 0x7F.
inline bool checkDecides(const FilterScan &scan, const char *line, const char *lineEnd) {
    if (holdsNul(scan, line, lineEnd)) return false;
    return !scan.filter.asciiDecides || asciiBytes(line, static_cast<size_t>(lineEnd - line));
}

// Whether `window` is a mark of the block's map, which the filter's test of
// regions kept (LineFilter::marksDecide); a start past the map's is not.
inline bool markDecides(const FilterScan &scan, const char *window) {
    const CandidateMap &map = scan.map;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(window);
    return map.from && at >= map.from && at < map.from + map.covered;
}

template <typename Host>
int decideLine(const FilterScan *scan, Host &host, char *line, char *lineEnd, const char *window,
               const char *stop, const char *&next) {
    // A line the filter handed over passed its line check.
    if (scan && scan->filter.outlinesDecide && window && window >= line && window < lineEnd &&
        checkDecides(*scan, line, lineEnd))
        return 1;
    // Or its mark passed the engine's own test, which reads a NUL as a byte.
    if (scan && scan->filter.marksDecide && window && window >= line && window < lineEnd &&
        markDecides(*scan, window) && (Host::NUL_ORDINARY || !holdsNul(*scan, line, lineEnd)))
        return 1;
    if (scan && scan->filter.stretchesDecide && window && window >= line && window < lineEnd)
        return decideStretches(*scan, host, line, lineEnd, window, stop, next);
    const size_t reach = scan ? scan->filter.decidingWindow : 0;
    if (reach && window && window >= line && lineEnd - window >= static_cast<ptrdiff_t>(reach) &&
        (Host::NUL_ORDINARY || !holdsNul(*scan, line, window))) {
        char *start = line + (window - line);
        const int result = host.decide(start, start + reach);
        if (result != 0) return result;
    }
    return host.decide(line, lineEnd);
}

// Decides the line at `line`, ended by the line feed at lineFeed (null: the
// block's end) and hands it to the host. False when the block's search must stop.
template <typename Host>
bool searchOneLine(const FilterScan *scan, Host &host, LineScan &state, char *data, size_t length,
                   uint64_t offset, char *line, char *lineFeed, const char *window) {
    char *lineEnd = lineFeed ? lineFeed : data + length;
    ++state.lineNumber;
    state.nextWindow = nullptr;
    const int result =
        decideLine(scan, host, line, lineEnd, window, data + length, state.nextWindow);
    if (result < 0) {
        host.refuse();
        state.stop = true;
        return false;
    }
    host.take(line, lineEnd, offset + static_cast<uint64_t>(line - data), state.lineNumber,
              result >= 1);
    if (host.stopped()) state.stop = true;
    return !state.stop;
}

// The lines of a block whose map marks every candidate start outright,
// where the lines passed over need nothing done: from one marked start to
// the next, line ends read from the map's line feeds. Returns the start of
// the line where the map's marks end, for the search to go on from; the
// block's end when it is done.
template <typename Host>
char *searchMappedLines(const FilterScan &scan, Host &host, LineScan &state, char *data,
                        size_t length, uint64_t offset) {
    const CandidateMap &map = scan.map;
    char *const stop = data + length;
    size_t i = 0;  // the line start, from `data`
    for (;;) {
        const size_t start = nextWholeStart(map, i);
        if (start >= map.covered) return data + i;
        // Its line: from just after the last line feed before it to the
        // first one after it (none: the block's end).
        const uint64_t *lineFeeds = map.lineFeeds.data();
        const size_t before = start > i ? lastBitWithin(lineFeeds, i, start - 1) : SIZE_MAX;
        if (before != SIZE_MAX) i = before + 1;
        const size_t end = std::min(firstBitFrom(lineFeeds, map.lineFeeds.size(), start), length);
        char *lineFeed = end < length ? data + end : nullptr;
        if (!searchOneLine(&scan, host, state, data, length, offset, data + i, lineFeed,
                           data + start) ||
            !lineFeed)
            return stop;
        i = end + 1;
    }
}

}  // namespace searcher

// Searches the lines of one block [data, data + length) of whole lines (the
// last may lack its line feed), whose first byte is at `offset` of the
// input. With a filter scan, the filter finds the next line that may match
// and the lines before it are passed over; each line that remains is
// decided by the host's engines. Nothing is allocated per line.
template <typename Host>
void searchBlock(FilterScan *scan, Host &host, LineScan &state, char *data, size_t length,
                 uint64_t offset) {
    using namespace searcher;
    char *line = data;
    char *const stop = data + length;
    if (state.stop) return;
    const bool filtered = scan && scan->filter.active;
    state.nextWindow = nullptr;
    // A host whose engines take a NUL for an ordinary byte decides every line
    // that holds one itself: the filter's windows never span one.
    char *nul = nullptr;
    if (Host::NUL_ORDINARY && filtered) nul = static_cast<char *>(std::memchr(data, '\0', length));
    if (filtered) mapBlock(*scan, data, stop);
    if (filtered && !nul && scan->map.whole && scan->filter.decidingWindow && !host.invert() &&
        host.passed() == PASSED_NOTHING) {
        line = searchMappedLines(*scan, host, state, data, length, offset);
        if (state.stop) return;
    }
    while (line < stop) {
        const char *window = nullptr;
        if (filtered) {
            // The line of the next candidate, or of the one the last line's
            // stretches found already.
            const char *known = state.nextWindow;
            state.nextWindow = nullptr;
            char *candidate;
            if (known && known >= line && scan->filter.outlines.empty()) {
                if (known < stop) {
                    window = known;
                    const char *lineFeed = findLastLineFeed(*scan, line, known);
                    candidate = line + ((lineFeed ? lineFeed + 1 : line) - line);
                } else {
                    candidate = stop;
                }
            } else {
                candidate = line + (nextCandidateLine(*scan, line, stop, &window) - line);
            }
            if (nul && nul < candidate) {
                // The line that holds the NUL comes first.
                if (nul < line)
                    nul = static_cast<char *>(
                        std::memchr(line, '\0', static_cast<size_t>(stop - line)));
                if (nul && nul < candidate) {
                    char *lineFeed =
                        static_cast<char *>(memrchr(line, '\n', static_cast<size_t>(nul - line)));
                    candidate = lineFeed ? lineFeed + 1 : line;
                    window = nullptr;
                }
            }
            if (candidate != line) {
                passOver(host, state, data, length, offset, line, candidate);
                if (host.stopped()) {
                    state.stop = true;
                    return;
                }
                line = candidate;
                if (line == stop) return;
            }
        }
        const char *found = filtered ? findLineFeed(*scan, line, stop)
                                     : static_cast<const char *>(std::memchr(
                                           line, '\n', static_cast<size_t>(stop - line)));
        char *lineFeed = found ? line + (found - line) : nullptr;
        if (!searchOneLine(scan, host, state, data, length, offset, line, lineFeed, window) ||
            !lineFeed)
            return;
        line = lineFeed + 1;
    }
}

// ---- the modern interface's scan ---------------------------------------------------------------

struct ScanRequest {
    bool invert = false;   // select the lines that do not match
    bool matches = false;  // list each selected line's matches
    dz_line_callback callback = nullptr;
    void *context = nullptr;
};

// Scans [buffer, buffer + length) with the scratch's pattern and its filter.
// The calling thread must be inside a call scope with the pattern's line
// ends. DZ_OK (the callback may have ended the scan early) or DZ_FAILED with
// error set; `selected` counts the lines selected up to there.
int scanBuffer(dz_scratch &scratch, const char *buffer, size_t length, const ScanRequest &request,
               uint64_t &selected, dz_error *error);

#endif  // DUZOZI16_SEARCH_SEARCHER_H
