// Candidate filtering: finds in a block the next line that may hold a match,
// so that the engines search only those lines. A line the filter passes over
// is one whose search would return 0; the engines still decide every line
// the filter hands them, but where the line check is the whole pattern
// (LineFilter::outlinesDecide). A NUL is a byte outside every set, and a window
// never spans one: a host that takes a NUL for an ordinary byte decides the
// lines that hold one itself.
#ifndef DUZOZI16_PREFILTER_FILTER_H
#define DUZOZI16_PREFILTER_FILTER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cpu.h"
#include "prefilter/windows.h"

// Two positions of a window that both hold a byte of their sets wherever the
// window can match with no mismatch among them: the scan's cheap first test.
// A window's probes are chosen so that a window within its budget satisfies
// at least one of them: budget + 1 probes on disjoint positions, or every
// pair of its positions. A single-position probe has first == second.
// A probe of disjoint probes may hold up to PROBE_EXTRA_LIMIT more
// positions of its window, none another probe tests: a window within its
// budget still satisfies some probe with them. The 512-bit scan tests them
// too, for fewer hits; the others pass over them.
enum : size_t { PROBE_EXTRA_LIMIT = 2 };
// The most probes the 512-bit scan and map are built for.
enum : size_t { WIDE_PROBE_LIMIT = 6 };
struct FilterProbe {
    size_t window;
    size_t first;
    size_t second;
    ProbeByte a;
    ProbeByte b;
    size_t extraCount = 0;
    size_t extras[PROBE_EXTRA_LIMIT] = {0, 0};
    ProbeByte extraBytes[PROBE_EXTRA_LIMIT] = {};
};

// Bytes of one broadcast lane of the vector scan, and the lanes of one probe
// byte: its fold, three lows and three spans.
enum : size_t { FILTER_LANE_BYTES = 32, PROBE_BYTE_LANES = 7 };

// What the vector scan reads, as plain arrays: the scan is also built for an
// instruction set the processor may lack, and must share no code with the
// rest of the program (prefilter/scan.h).
struct ScanWindow {
    const ByteSet *sets;
    size_t length;
    int budget;
    // The window as rows of byte keys, for a check of all its positions at
    // once: position j holds a byte when it equals keys[r * WINDOW_KEY_BYTES
    // + j] for one of the WINDOW_KEY_ROWS rows, or is any byte but a line
    // feed and NUL where bit j of `anyByte` is set. Null where a set has no
    // such form, holds a line feed or NUL, or the window is longer than a row.
    const unsigned char *keys = nullptr;
    uint64_t anyByte = 0;
    size_t keyRows = 0;  // the rows that differ: the most bytes a set holds, at least 1
};

// The keys of a window: rows of 64 bytes, as many as the most bytes one set
// of such a window holds.
enum : size_t { WINDOW_KEY_BYTES = 64, WINDOW_KEY_ROWS = 3 };

// The positions the probes test, each once, with the probes as pairs of
// them: the scan's form for many probes that share positions.
enum : size_t { SCAN_POSITION_LIMIT = 64 };

// The most positions the counting scan holds in registers (prefilter/scan.h
// builds it for 2 to this many), and the most it maps whole blocks for.
enum : size_t { HELD_COUNT_LIMIT = 8 };

struct ScanPair {
    uint16_t first;
    uint16_t second;
};

struct ScanView {
    const ScanWindow *windows = nullptr;
    size_t windowCount = 0;
    const FilterProbe *probes = nullptr;
    size_t probeCount = 0;
    const unsigned char *lanes = nullptr;  // per probe: the lanes of a, then of b
    // Per probe: the lanes of each extra position, PROBE_EXTRA_LIMIT of them,
    // a probe with fewer repeating its first position; and their offsets.
    const unsigned char *extraLanes = nullptr;
    const size_t *extraOffsets = nullptr;
    size_t extraMost = 0;   // the most extra positions of a probe
    size_t extraReach = 0;  // the largest offset of a probe or an extra
    // widest, folded and ranged for the probe bytes with the extras'.
    int wideWidest = 1;
    bool wideFolded = false;
    bool wideRanged = false;
    size_t reach = 0;          // the largest probe offset
    int widest = 1;            // the most ranges one probe byte has
    bool folded = false;       // some probe byte forces a bit
    bool ranged = false;       // some range holds more than one byte
    size_t positionCount = 0;  // 0 when there are more than SCAN_POSITION_LIMIT
    const size_t *positionOffsets = nullptr;
    const unsigned char *positionLanes = nullptr;  // per position: the lanes of its probe byte
    const ScanPair *pairs = nullptr;               // per probe
    // The counting scan of a single window with a budget, in place of the
    // probes: per start, the number of tested positions that hold a byte of
    // their set; a start where at least countNeed do is checked whole.
    // 0 positions: the probes.
    size_t countPositions = 0;
    const size_t *countOffsets = nullptr;
    const unsigned char *countLanes = nullptr;  // per position: the lanes of its probe byte
    size_t countReach = 0;                      // the largest tested offset
    int countNeed = 0;
    // The count tests every position of the window exactly as its set does
    // (but for line feeds and NULs): a start the count takes is a candidate
    // once its window is free of those two.
    bool countWhole = false;
    // Each window is one or two positions that its probe tests exactly as
    // their sets (line feeds and NULs refused): a probe's hit is a candidate.
    bool probesWhole = false;
    // Each window is tested exactly by the positions of a probe of its own
    // with its extras, as the 512-bit map tests them: a mark of that map is
    // a candidate.
    bool extrasWhole = false;
};

// The counting scan's candidate starts over a whole block, worked out at
// once: bit i of `bits` for the start from + i, for the first `covered`
// starts (later ones are tested one by one), and the block's line feeds,
// bit i for from[i], all of them. Valid for the block between mapBlock and
// the next, while its bytes stay as they were.
struct CandidateMap {
    const unsigned char *from = nullptr;
    const unsigned char *stop = nullptr;
    size_t covered = 0;
    bool whole = false;  // each start in `bits` is a candidate once its window is free of breaks
    bool nuls = false;   // the block holds a NUL
    size_t reach = 0;    // the last byte of a window, from its start
    std::vector<uint64_t> bits;
    std::vector<uint64_t> lineFeeds;
    const uint64_t *breaks = nullptr;  // line feeds and NULs: lineFeeds, or nulBreaks
    std::vector<uint64_t> nulBreaks;
};

// An engine's own search for candidate lines, in place of the probes and the
// line check: the start of the first line at or after `line` (a line start
// within [line, stop)) that may hold a match, else stop, with *window (when
// given) at the place found in it. Every line it passes over is one whose
// search returns 0; it never looks past a line feed or NUL for a match.
// `data` is the engine's own copy of what it reads.
struct LineFinder;
using LineFind = const char *(*)(const LineFinder &finder, const char *line, const char *stop,
                                 const char **window);
struct LineFinder {
    LineFind find = nullptr;
    std::vector<unsigned char> data;
};

// An engine's own scan of a block, for a filter that is one (LineFilter::marker):
// bit i of `marks` set on one byte of each line of [text, text + length)
// that holds a match, a byte that is neither a line feed nor a NUL, bit i of
// `lineFeeds` for each line feed, (length + 63) / 64 words each; returns
// whether the block holds a NUL. `state` is the engine's compiled pattern.
using LineMarker = bool (*)(const void *state, const unsigned char *text, size_t length,
                            uint64_t *marks, uint64_t *lineFeeds);

// An engine's test of the stretches of `steps` bytes from starts[i], i <
// count <= 64, each read as a line from its start and a line feed ending a
// line: bit i set where the line of the stretch's byte marks[i] holds a
// match there. Each start has REGION_READ bytes after it to read.
constexpr size_t REGION_READ = 48;
using RegionCheck = uint64_t (*)(const void *state, const unsigned char *const *starts,
                                 const unsigned char *marks, size_t count, size_t steps);

// A second test of a mark of the block's map, for a window that is a piece of
// an approximate pattern: a match within `errors` edits that holds the piece
// exactly keeps at least length - errors of the pattern's bytes, each at most
// `shift` bytes from its place beside the piece (the edits' insertions less
// their deletions between the two). A mark where no piece that holds passes
// has no match in its stretch, and is cleared (checkMarks).
struct PieceCheck {
    bool used = false;
    size_t offset = 0;  // the piece's first byte in the pattern
    size_t length = 0;  // the pattern's bytes, at most 64
    size_t shift = 0;
    size_t need = 0;              // length - errors
    std::vector<uint64_t> bytes;  // 256 words: bit i where the set of pattern byte i holds the byte
    std::vector<uint64_t> masks;  // per byte of the region tested: the pattern bytes it may be
};

// Every window's piece check in one pass over the bytes around a mark: the
// pattern bytes of window w are the bits from base[w] on of one word, each
// byte of the region around the mark (from `before` bytes before it) taking
// the bits of the pattern bytes its value and place allow. A window whose
// piece does not hold there may pass too, which only keeps a mark.
struct PieceLanes {
    bool used = false;
    size_t before = 0;
    std::vector<uint64_t> bytes;      // 256 words
    std::vector<uint64_t> masks;      // per byte of the region
    std::vector<uint64_t> laneMasks;  // per window
    std::vector<size_t> misses;       // per window: the most of its bits left clear
};

struct LineFilter {
    bool active = false;
    LineFinder finder;  // with `find` set, the line's search: the rest is not read
    // The filter is an engine's scan of each block, which marks the lines
    // that hold a match (mapBlock), in place of windows and probes.
    LineMarker marker = nullptr;
    std::shared_ptr<const void> markerState;
    // In place of the pieces' checks (checkMarks), an engine's exact test of
    // the bytes around each mark, many marks at once: from `regionBefore`
    // bytes before the mark, `regionSteps` bytes, of which the test reads
    // REGION_READ. Every match that holds the mark's piece lies there, so a
    // mark kept is a line that matches: with `marksDecide` such a line is
    // selected without the engine.
    RegionCheck regionCheck = nullptr;
    std::shared_ptr<const void> regionState;
    size_t regionBefore = 0;
    size_t regionSteps = 0;
    bool marksDecide = false;
    std::vector<FilterWindow> windows;  // the windows the scan looks for
    std::vector<FilterProbe> probes;
    // The line check after the scan: a regular expression's windows in
    // program order, one list per pattern. A line passes when it holds every
    // window of some list (of every list, with `everyOutline`) one after the
    // other, edge rules included. No lists: every line the scan finds passes.
    std::vector<std::vector<FilterWindow>> outlines;
    bool everyOutline = false;
    // The line check decides: a line without a NUL that passes it matches,
    // and the engines are not asked (with `asciiDecides`, only a line of
    // bytes below 0x80: a word edge beside any other is the engine's).
    bool outlinesDecide = false;
    bool asciiDecides = false;
    // The length of the one window when it is a single approximate pattern's
    // own: a window the scan finds whole within its budget is then a match
    // of the pattern, and a match depends on nothing after its end. Else 0.
    size_t decidingWindow = 0;
    // Every window bounds the matches that hold it (FilterWindow::lead and
    // stretch), and every match holds one of the windows as it is: a line
    // matches exactly when the stretch around one of its candidates holds a
    // match (candidateStretch), so the engine searches those stretches alone.
    bool stretchesDecide = false;
    bool stretchCharacters = false;       // the stretches count characters of UTF-8 text, not bytes
    std::vector<PieceCheck> pieceChecks;  // per window, or none: the map's marks are not tested
    PieceLanes pieceLanes;                // the checks at once, where their patterns fit a word
    size_t stretchBefore = 0;             // the most a window's stretch reaches before its start
    size_t stretchAfter = 0;              // and from it on
    bool crEndsLines = false;             // a CR ends a line for the edge rules of ^ and $
    unsigned char wordChars[256] = {};    // the word characters of the edge rules
    size_t shortest = 0;                  // the shortest window
    double rate = 0;                      // expected probe hits per byte of running text
    std::vector<unsigned char> lanes;
    std::vector<unsigned char> extraLanes;
    std::vector<size_t> extraOffsets;
    std::vector<ScanWindow> scanWindows;
    std::vector<unsigned char> windowKeys;  // WINDOW_KEY_ROWS rows a window, where it has them
    std::vector<size_t> positionOffsets;
    std::vector<unsigned char> positionLanes;
    std::vector<ScanPair> pairs;
    std::vector<size_t> countOffsets;
    std::vector<unsigned char> countLanes;
    ScanView view;        // points into the vectors above
    bool mapped = false;  // the counting scan is run over whole blocks (mapBlock)
    // The instruction set the scan, the map and the line check take, asked
    // once when the filter is made.
    CpuLevel level = cpuLevel();
    bool wide = cpuWideVectors();  // and whether the probe scan takes 512-bit vectors

    LineFilter() = default;
    LineFilter(const LineFilter &) = delete;  // the view would point into the original
    LineFilter &operator=(const LineFilter &) = delete;
    LineFilter(LineFilter &&) = default;  // moved vectors keep their storage
    LineFilter &operator=(LineFilter &&) = default;
};

// One scan with a filter: the filter, which the scan never changes, and the
// map of the block being scanned, which belongs to the scan. Any number of
// scans may share one filter, each in a thread of its own.
struct FilterScan {
    const LineFilter &filter;
    CandidateMap map;
    explicit FilterScan(const LineFilter &shared) : filter(shared) {}
};

// What a filter is built from: the windows of each pattern of a search.
struct FilterRequest {
    std::vector<FilterPattern> patterns;
    bool all = false;                          // a line must match every pattern, else any of them
    bool crEndsLines = false;                  // the convention of ^ and $ has CR end a line
    const unsigned char *wordChars = nullptr;  // 256 flags: the word characters of \< and \>
    LineFinder finder;  // an engine's own, taken in place of the windows when `find` is set
    // The windows' stretches decide (LineFilter::stretchesDecide), in bytes
    // or in characters of UTF-8 text.
    bool stretchesDecide = false;
    bool stretchCharacters = false;
    std::vector<PieceCheck>
        pieceChecks;  // per pattern, for its one window (LineFilter::pieceChecks)
    // Each pattern's windows, edge rules included, are the whole of it: a
    // line that holds them matches (LineFilter::outlinesDecide).
    bool outlinesDecide = false;
    bool asciiDecides = false;
};

// Builds the filter of a search. It stays inactive when the patterns give no
// sound and useful filter (a pattern without windows, as a regular
// expression without a literal stretch or an approximate pattern too short
// for its errors, or windows too common to be worth scanning for), or when
// DUZOZI_NO_FILTER is set to anything but 0.
void buildFilter(LineFilter &filter, const FilterRequest &request);

// Where the filter scans by count, runs the scan over the whole block
// [from, stop) now, for the calls of nextCandidate within it; a block must
// not change between this and the last such call. Nothing, otherwise.
void mapBlock(FilterScan &scan, const char *from, const char *stop);

// Lays out the region masks of a piece check whose other fields are set.
void layPieceCheck(PieceCheck &check);

// Lays out the filter's pieceLanes from its pieceChecks, where they fit.
void layPieceLanes(LineFilter &filter);

// Clears the marks of the map's first `covered` starts where no window that
// holds there passes its piece check (LineFilter::pieceChecks).
void checkMarks(const LineFilter &filter, CandidateMap &map);

// nextCandidate and nextCandidateLine where the block's map does not answer.
const char *scanCandidate(const FilterScan &scan, const char *from, const char *stop);
const char *checkedCandidateLine(const FilterScan &scan, const char *line, const char *stop,
                                 const char **window);

// ---- the block's map, read in line: the tool asks it a few times a line ----------------

// The map was made of the block that ends at `stop` and covers `from`.
inline bool mapReaches(const CandidateMap &map, const char *from, const char *stop) {
    const unsigned char *at = reinterpret_cast<const unsigned char *>(from);
    return map.from && map.stop == reinterpret_cast<const unsigned char *>(stop) &&
           at >= map.from && at <= map.stop;
}

// The map's block holds all of [from, to).
inline bool mapSpans(const CandidateMap &map, const char *from, const char *to) {
    return mapReaches(map, from, reinterpret_cast<const char *>(map.stop)) &&
           reinterpret_cast<const unsigned char *>(to) <= map.stop;
}

// A line feed or NUL lies among the bytes i to i + map.reach of the block.
inline bool mapBreaksWindow(const CandidateMap &map, size_t i) {
    const size_t word = i / 64, shift = i % 64;
    uint64_t ahead = map.breaks[word] >> shift;
    if (shift) ahead |= map.breaks[word + 1] << (64 - shift);
    return (ahead & ((uint64_t{2} << map.reach) - 1)) != 0;
}

// The first start at or after i that the map marks and `accept` takes, or
// map.covered when none does (or i lies past it).
template <typename Accept>
inline size_t nextMarkedStart(const CandidateMap &map, size_t i, Accept accept) {
    const uint64_t *const bits = map.bits.data();
    const size_t covered = map.covered;
    while (i < covered) {
        const uint64_t word = bits[i / 64] >> (i % 64);
        if (!word) {
            i = (i / 64 + 1) * 64;
            continue;
        }
        i += static_cast<size_t>(__builtin_ctzll(word));
        if (i >= covered) break;
        if (accept(i)) return i;
        ++i;
    }
    return covered;
}

// The same for a map that marks every candidate outright: the first whose
// window does not break.
inline size_t nextWholeStart(const CandidateMap &map, size_t i) {
    return nextMarkedStart(map, i, [&map](size_t start) { return !mapBreaksWindow(map, start); });
}

// The first set bit at or after i of `count` words, or count * 64.
inline size_t firstBitFrom(const uint64_t *bits, size_t count, size_t i) {
    for (; i / 64 < count; i = (i / 64 + 1) * 64) {
        const uint64_t word = bits[i / 64] >> (i % 64);
        if (word) return i + static_cast<size_t>(__builtin_ctzll(word));
    }
    return count * 64;
}

// The last set bit in [first, last] of `bits`, or SIZE_MAX.
inline size_t lastBitWithin(const uint64_t *bits, size_t first, size_t last) {
    size_t w = last / 64;
    uint64_t word = bits[w] & (~uint64_t{0} >> (63 - last % 64));
    while (!word && w > first / 64) word = bits[--w];
    if (!word) return SIZE_MAX;
    const size_t bit = w * 64 + 63 - static_cast<size_t>(__builtin_clzll(word));
    return bit >= first ? bit : SIZE_MAX;
}

// The start of the first window in [from, stop) that lies within one line
// and passes its budget; stop when there is none. `from` is a line start.
inline const char *nextCandidate(const FilterScan &scan, const char *from, const char *stop) {
    const CandidateMap &map = scan.map;
    if (map.whole && mapReaches(map, from, stop)) {
        const size_t i =
            static_cast<size_t>(reinterpret_cast<const unsigned char *>(from) - map.from);
        if (i <= map.covered) {
            const size_t start = nextWholeStart(map, i);
            if (start < map.covered) return reinterpret_cast<const char *>(map.from + start);
            from = reinterpret_cast<const char *>(map.from +
                                                  map.covered);  // the starts the map leaves
        }
    }
    return scanCandidate(scan, from, stop);
}

// The first line feed in [at, stop), or null; from the block's map where
// mapBlock has mapped [.., stop).
inline const char *findLineFeed(const FilterScan &scan, const char *at, const char *stop) {
    const CandidateMap &map = scan.map;
    if (!mapReaches(map, at, stop) || at >= stop)
        return static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(stop - at)));
    // The bits past the block's last byte are clear.
    const size_t words = map.lineFeeds.size();
    const size_t i =
        firstBitFrom(map.lineFeeds.data(), words,
                     static_cast<size_t>(reinterpret_cast<const unsigned char *>(at) - map.from));
    return i < words * 64 ? reinterpret_cast<const char *>(map.from + i) : nullptr;
}

// The last line feed in [from, at), or null; likewise.
inline const char *findLastLineFeed(const FilterScan &scan, const char *from, const char *at) {
    const CandidateMap &map = scan.map;
    if (from >= at) return nullptr;
    if (!mapSpans(map, from, at))
        return static_cast<const char *>(memrchr(from, '\n', static_cast<size_t>(at - from)));
    const size_t bit = lastBitWithin(
        map.lineFeeds.data(),
        static_cast<size_t>(reinterpret_cast<const unsigned char *>(from) - map.from),
        static_cast<size_t>(reinterpret_cast<const unsigned char *>(at) - map.from) - 1);
    return bit != SIZE_MAX ? reinterpret_cast<const char *>(map.from + bit) : nullptr;
}

// Whether [from, at) holds a NUL; from the block's map where it covers that.
inline bool holdsNul(const FilterScan &scan, const char *from, const char *at) {
    const CandidateMap &map = scan.map;
    if (from >= at) return false;
    if (!map.nuls && mapSpans(map, from, at)) return false;
    return std::memchr(from, '\0', static_cast<size_t>(at - from)) != nullptr;
}

// Whether the `length` bytes at `text` are all ASCII (none above 0x7F),
// eight at a time.
inline bool asciiBytes(const char *text, size_t length) {
    size_t i = 0;
    uint64_t high = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        high |= word;
    }
    for (; i < length; ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080u) == 0;
}

// The start of the first line at or after `line` (a line start within
// [line, stop)) that holds a candidate and passes the line check; stop when
// no line does. `window`, when given, receives the start of that line's
// first candidate window.
inline const char *nextCandidateLine(const FilterScan &scan, const char *line, const char *stop,
                                     const char **window = nullptr) {
    if (scan.filter.finder.find)
        return scan.filter.finder.find(scan.filter.finder, line, stop, window);
    if (!scan.filter.outlines.empty()) return checkedCandidateLine(scan, line, stop, window);
    const char *start = nextCandidate(scan, line, stop);
    if (start == stop) return stop;
    if (window) *window = start;
    const char *lineFeed = findLastLineFeed(scan, line, start);
    return lineFeed ? lineFeed + 1 : line;
}

// For a filter whose stretches decide: the part [*from, *to) of the line
// [line, lineEnd) to search for the candidate at `start` (a start the scan
// found in that line), the hull of the stretches of the windows that hold
// there, within the line; for characters of UTF-8 text, counted in
// characters from the start and so made of whole ones.
// With `last`, a later start of the same line, the stretch also holds that
// of any window at any start from `start` to `last`.
void candidateStretch(const LineFilter &filter, const char *start, const char *line,
                      const char *lineEnd, const char **from, const char **to,
                      const char *last = nullptr);

// The last start in [first, to) that the block's map marks, first itself
// when it marks none after it, or null where the map does not cover those
// starts.
inline const char *lastMarkedStart(const FilterScan &scan, const char *first, const char *to) {
    const CandidateMap &map = scan.map;
    if (!mapSpans(map, first, to) || first >= to) return nullptr;
    const size_t i = static_cast<size_t>(reinterpret_cast<const unsigned char *>(first) - map.from);
    const size_t end = static_cast<size_t>(reinterpret_cast<const unsigned char *>(to) - map.from);
    if (end > map.covered) return nullptr;
    const size_t last = lastBitWithin(map.bits.data(), i, end - 1);
    return last == SIZE_MAX ? first : reinterpret_cast<const char *>(map.from + last);
}

// How often a byte of running text lies in `set`, roughly (the filter's own
// estimate, by which it picks its probes).
double expectedFrequency(const ByteSet &set);

// True when the environment (DUZOZI_NO_FILTER set, and not to 0) asks for
// the filter to be left out.
bool filterDisabledByEnvironment();

// The line feeds in [from, stop).
size_t countLineFeeds(const char *from, const char *stop);

// For tests and measurements: how a window with a budget is scanned for.
enum FilterCounting { FILTER_COUNTING_AUTO, FILTER_COUNTING_ALWAYS, FILTER_COUNTING_NEVER };
extern FilterCounting filterCounting;

// For tests and measurements: whether filters built from now on test their
// pieces' marks again (PieceCheck); on unless turned off.
extern bool pieceChecking;

#endif  // DUZOZI16_PREFILTER_FILTER_H
