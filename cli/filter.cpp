// The duzozi tool's candidate filter: the windows a match must contain, read
// from the compiled records, and the vector scan that finds them in a block.
#include "filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "duzozi16.h"
#include "filter_scan.h"

bool filterAvoidsAvx2 = false;
FilterCounting filterCounting = FILTER_COUNTING_AUTO;

namespace {

// ---- byte sets -------------------------------------------------------------------

void addByte(ByteSet &set, unsigned char c) { set.bits[c >> 6] |= uint64_t{1} << (c & 63); }

// A line handed to the engines never holds its line feed or a NUL before its
// end, so no window position can match either.
void dropLineBreaks(ByteSet &set) {
    set.bits[0] &= ~((uint64_t{1} << '\n') | uint64_t{1});
}

ByteSet emptySet() { return ByteSet{{0, 0, 0, 0}}; }

size_t members(const ByteSet &set, unsigned char *first, size_t room) {
    size_t n = 0;
    for (int c = 0; c < 256; ++c) {
        if (!setHolds(set, static_cast<unsigned char>(c))) continue;
        if (n < room) first[n] = static_cast<unsigned char>(c);
        ++n;
    }
    return n;
}

// How often a byte occurs in running text, roughly: English letters by their
// frequency, capitals a tenth as often, blanks most of all, control
// characters and bytes above 127 seldom. Only the order matters: it picks
// the positions the scan tests and tells a useful window from a useless one.
double byteFrequency(unsigned char c) {
    static const double LOWER[26] = {
        6.5, 1.2, 2.7, 3.0, 10.0, 1.8, 1.6, 4.0, 5.9, 0.1, 0.5, 3.4, 2.1,  // a-m
        5.8, 6.2, 1.7, 0.1, 5.0, 5.3, 7.3, 2.3, 0.8, 1.4, 0.2, 1.4, 0.07,  // n-z
    };
    double percent;
    if (c >= 'a' && c <= 'z') percent = LOWER[c - 'a'];
    else if (c >= 'A' && c <= 'Z') percent = LOWER[c - 'A'] / 10 + 0.02;
    else if (c >= '0' && c <= '9') percent = 0.4;
    else if (c == ' ') percent = 15.0;
    else if (c == '.' || c == ',') percent = 1.0;
    else if (c == '-') percent = 0.7;
    else if (c == '/' || c == '(' || c == ')' || c == ':' || c == '\t' || c == '\n') percent = 0.3;
    else if (c == '\'' || c == '"' || c == '_' || c == '*' || c == '=') percent = 0.2;
    else if (c > ' ' && c < 127) percent = 0.05;
    else if (c >= 128) percent = 0.05;
    else percent = 0.005;
    return percent / 100;
}

double setFrequency(const ByteSet &set) {
    double sum = 0;
    for (int c = 0; c < 256; ++c)
        if (setHolds(set, static_cast<unsigned char>(c))) sum += byteFrequency(static_cast<unsigned char>(c));
    return std::min(sum, 1.0);
}

// The ranges of consecutive bytes a set holds; false past three.
bool rangesOf(const ByteSet &set, ProbeByte &probe) {
    probe.count = 0;
    for (int c = 0; c < 256;) {
        if (!setHolds(set, static_cast<unsigned char>(c))) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < 256 && setHolds(set, static_cast<unsigned char>(last + 1))) ++last;
        if (probe.count == 3) return false;
        probe.lows[probe.count] = static_cast<unsigned char>(c);
        probe.spans[probe.count] = static_cast<unsigned char>(last - c);
        ++probe.count;
        c = last + 1;
    }
    return true;
}

// The form in which the vector scan tests a set exactly: up to three ranges
// of bytes, or, for a set that holds every byte together with its twin 32
// apart (a letter in both cases), up to three ranges of bytes with bit 5
// forced. False for a set that needs more.
bool probeByteOf(const ByteSet &set, ProbeByte &probe) {
    probe = ProbeByte{0, 0, {0, 0, 0}, {0, 0, 0}};
    ProbeByte plain = probe;
    bool plainFits = rangesOf(set, plain);
    if (plainFits && plain.count <= 1) {
        probe = plain;
        return true;
    }
    ByteSet folded = emptySet();
    bool paired = true;
    for (int c = 0; c < 256 && paired; ++c) {
        if (!setHolds(set, static_cast<unsigned char>(c))) continue;
        paired = setHolds(set, static_cast<unsigned char>(c ^ 0x20));
        addByte(folded, static_cast<unsigned char>(c | 0x20));
    }
    ProbeByte twins = probe;
    if (paired && rangesOf(folded, twins) && (!plainFits || twins.count < plain.count)) {
        twins.fold = 0x20;
        probe = twins;
        return true;
    }
    if (!plainFits) return false;
    probe = plain;
    return true;
}

bool probeByteHolds(const ProbeByte &probe, unsigned char c) {
    c = static_cast<unsigned char>(c | probe.fold);
    for (unsigned i = 0; i < probe.count; ++i)
        if (static_cast<unsigned char>(c - probe.lows[i]) <= probe.spans[i]) return true;
    return false;
}

// ---- windows from the compiled records ---------------------------------------------------

// The upper case that the approximate engine's exact search gives every byte:
// one exact compile that ignores case upper-cases a pattern of all 255 byte
// values, so the table is the library's own. The record is a whole one: its
// members are read here through a SearchInfo pointer to this very
// allocation, which must then hold a whole SearchInfo.
bool libraryUpperCase(unsigned char (&upper)[256]) {
    SearchInfo *record = static_cast<SearchInfo *>(std::calloc(1, sizeof(SearchInfo)));
    if (!record) return false;
    AGREPINIT(record);
    char every[256];
    for (int c = 1; c < 256; ++c) every[c - 1] = static_cast<char>(c);
    every[255] = '\0';
    bool ok = COMPILEAGREP(every, 0, 0, record) == 0 && record->mode == MODE_EXACT &&
              std::strlen(record->exactPattern) == 255;
    if (ok) {
        upper[0] = 0;
        for (int c = 1; c < 256; ++c) upper[c] = static_cast<unsigned char>(record->exactPattern[c - 1]);
    }
    AGREPEMPTY(record);
    std::free(record);
    return ok;
}

// Whether a character mask marks `bit`; for a bit beyond the mask's storage
// the caller's `unknown`, the value it reads as a match, since a wider set
// can only let more lines through.
bool maskBit(const BitList &list, long bit, bool unknown) {
    if (!list.data || bit / 32 >= list.words) return unknown;
    return (list.data[bit / 32] >> (bit % 32)) & 1;
}

// The window of an approximate record: the whole pattern, with one set per
// position. Exact mode matches what its substring search matches (the
// upper-cased text against the upper-cased pattern when case is ignored);
// the counting modes match what the compiled character masks say, so the
// case forms are the compile's own.
bool approximateWindow(const SearchInfo *record, int errors, FilterWindow &window) {
    size_t length = strnlen(record->pattern, SEARCHINFO_PATTERN_BYTES);
    if (length == 0 || length >= SEARCHINFO_PATTERN_BYTES) return false;
    window.sets.assign(length, emptySet());
    if (record->mode == MODE_EXACT) {
        window.budget = 0;
        if (record->caseSensitive) {
            for (size_t j = 0; j < length; ++j)
                addByte(window.sets[j], static_cast<unsigned char>(record->pattern[j]));
        } else {
            unsigned char upper[256];
            if (!libraryUpperCase(upper)) return false;
            for (size_t j = 0; j < length; ++j)
                for (int c = 1; c < 256; ++c)
                    if (upper[c] == static_cast<unsigned char>(record->exactPattern[j]))
                        addByte(window.sets[j], static_cast<unsigned char>(c));
        }
    } else if (record->mode == MODE_COUNTING || record->mode == MODE_INVERTED) {
        // Either way at most `errors` positions may differ; a pattern no
        // longer than that matches every window of its length.
        if (errors < 0 || static_cast<size_t>(errors) >= length) return false;
        long width = record->width;
        if (width <= 0 || record->totalBits != width * static_cast<long>(length)) return false;
        window.budget = errors;
        bool agreements = record->mode == MODE_INVERTED;  // a set bit marks a match
        for (int c = 1; c < 256; ++c) {
            const BitList &mask = record->charMask[c];
            if (!mask.data) return false;
            for (size_t j = 0; j < length; ++j)
                if (maskBit(mask, static_cast<long>(j) * width, agreements) == agreements)
                    addByte(window.sets[j], static_cast<unsigned char>(c));
        }
    } else {
        return false;
    }
    for (ByteSet &set : window.sets) dropLineBreaks(set);
    return true;
}

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The library's default word characters; the tool never changes the table.
bool isWordChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

void keepWordChars(ByteSet &set, bool word) {
    for (int c = 0; c < 256; ++c)
        if (isWordChar(static_cast<unsigned char>(c)) != word) set.bits[c >> 6] &= ~(uint64_t{1} << (c & 63));
}

// The zero-width elements met since the last single-character one.
enum : unsigned { PENDING_WORD_START = 1, PENDING_WORD_END = 2, PENDING_LINE_START = 4, PENDING_LINE_END = 8 };

// The windows of a regular expression: the runs of single-character elements
// at the top level of its program, in program order. The top level matches
// element after element, each of these elements one character, so every
// match holds the runs one after the other, each as one stretch of
// consecutive characters. Closures and back-references have no fixed width
// and end a run. The zero-width elements consume nothing: tags are passed
// over; a word boundary inside a run narrows the sets on both of its sides,
// one at a run's edge narrows the set inside and becomes an edge rule for
// the character outside, as do the line anchors. An element the reader does
// not know ends the whole reading: no windows.
bool regexWindows(const SearchInfo *record, std::vector<FilterWindow> &windows) {
    const unsigned char *program = record->program;
    const size_t size = SEARCHINFO_PROGRAM_BYTES;
    const bool fold = record->caseSensitive == 0;
    FilterWindow run;
    unsigned pending = 0;
    auto endRun = [&] {
        if (!run.sets.empty()) {
            ByteSet &last = run.sets.back();
            if (pending & PENDING_WORD_START) {
                keepWordChars(last, false);
                run.after |= EDGE_WORD;
            }
            if (pending & PENDING_WORD_END) {
                keepWordChars(last, true);
                run.after |= EDGE_NOT_WORD;
            }
            if (pending & PENDING_LINE_END) run.after |= EDGE_LINE_END;
            windows.push_back(run);
        }
        run = FilterWindow();
        pending = 0;
    };
    auto addPosition = [&](ByteSet set) {
        dropLineBreaks(set);
        if (run.sets.empty()) {
            if (pending & PENDING_WORD_START) {
                keepWordChars(set, true);
                run.before |= EDGE_NOT_WORD;
            }
            if (pending & PENDING_WORD_END) {
                keepWordChars(set, false);
                run.before |= EDGE_WORD;
            }
            if (pending & PENDING_LINE_START) run.before |= EDGE_LINE_START;
        } else {
            // Line anchors occur only at the ends of a program, so only the
            // word boundaries can stand between two characters of a run.
            if (pending & PENDING_WORD_START) {
                keepWordChars(run.sets.back(), false);
                keepWordChars(set, true);
            }
            if (pending & PENDING_WORD_END) {
                keepWordChars(run.sets.back(), true);
                keepWordChars(set, false);
            }
        }
        pending = 0;
        run.sets.push_back(set);
    };
    // The set of the single-character element at program[at]; its size in bytes.
    auto element = [&](size_t at, ByteSet &set) -> size_t {
        set = emptySet();
        switch (program[at]) {
        case RX_CHAR: {
            if (at + 1 >= size) return 0;
            unsigned char c = program[at + 1];
            addByte(set, c);
            if (fold && isAsciiLetter(c)) addByte(set, static_cast<unsigned char>(c ^ 0x20));
            return 2;
        }
        case RX_ANY:
            for (int c = 1; c < 256; ++c) addByte(set, static_cast<unsigned char>(c));
            return 1;
        case RX_SET:
        case RX_NOTSET: {
            if (at + 33 > size) return 0;
            bool negated = program[at] == RX_NOTSET;
            for (int c = 1; c < 256; ++c) {
                bool member = (program[at + 1 + c / 8] >> (c % 8)) & 1;
                if (member != negated) addByte(set, static_cast<unsigned char>(c));
            }
            return 33;
        }
        }
        return 0;
    };
    size_t at = 0;
    while (at < size) {
        ByteSet set;
        switch (program[at]) {
        case RX_END:
            endRun();
            return true;
        case RX_CHAR:
        case RX_ANY:
        case RX_SET:
        case RX_NOTSET: {
            size_t length = element(at, set);
            if (length == 0) return false;
            addPosition(set);
            at += length;
            break;
        }
        case RX_LINESTART:
            // It is the first element, so it stands before the first run
            // only when no closure comes between.
            if (at == 0) pending |= PENDING_LINE_START;
            at += 1;
            break;
        case RX_LINEEND:
            pending |= PENDING_LINE_END;
            at += 1;
            break;
        case RX_WORDSTART:
            pending |= PENDING_WORD_START;
            at += 1;
            break;
        case RX_WORDEND:
            pending |= PENDING_WORD_END;
            at += 1;
            break;
        case RX_TAGOPEN:
        case RX_TAGCLOSE:
            at += 2;
            break;
        case RX_BACKREF:
            endRun();
            at += 2;
            break;
        case RX_STAR:
        case RX_OPTIONAL: {
            // opcode, one single-character body element, RX_END
            endRun();
            if (at + 1 >= size) return false;
            size_t body = element(at + 1, set);
            if (body == 0 || at + 1 + body >= size || program[at + 1 + body] != RX_END) return false;
            at += body + 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

// ---- probes -------------------------------------------------------------------------

struct Choice {
    FilterWindow window;
    std::vector<FilterProbe> probes;
    double rate = 0;  // expected probe hits per window start
};

// A position that takes bytes this often is left out of the probes.
const double USELESS_POSITION = 0.5;

// Most probes the scan is given for one window by pairing all its positions.
const size_t PAIR_PROBE_LIMIT = 28;

// Picks the probes of a window, one of two ways, whichever is expected to
// hit less often:
// - budget + 1 probes on disjoint positions: a window within its budget has
//   at least one of them without a mismatch. The rarest positions go alone
//   when there are too few for pairs, the others are paired rarest with
//   commonest, which keeps the sum of the pairs' hit rates small.
// - every pair of usable positions, when a window within its budget has at
//   least two of them without a mismatch: the way for a short pattern with
//   many errors, where the first way would need probes of single bytes.
// False when the window has too few positions the scan can test.
bool chooseProbes(Choice &choice) {
    const FilterWindow &w = choice.window;
    struct Position {
        size_t offset;
        double frequency;
        ProbeByte probe;
    };
    std::vector<Position> usable;
    for (size_t j = 0; j < w.sets.size(); ++j) {
        // A position that takes most bytes (a dot) tells the scan nothing.
        ProbeByte probe;
        double frequency = setFrequency(w.sets[j]);
        if (frequency <= USELESS_POSITION && probeByteOf(w.sets[j], probe)) usable.push_back({j, frequency, probe});
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Position &a, const Position &b) { return a.frequency < b.frequency; });
    choice.probes.clear();
    choice.rate = 0;
    size_t groups = static_cast<size_t>(w.budget) + 1;
    bool disjoint = usable.size() >= groups;
    if (disjoint) {
        size_t used = std::min(usable.size(), 2 * groups);
        size_t singles = 2 * groups - used;
        for (size_t i = 0; i < singles; ++i) {
            const Position &p = usable[i];
            choice.probes.push_back({0, p.offset, p.offset, p.probe, p.probe});
            choice.rate += p.frequency;
        }
        for (size_t i = singles, j = used - 1; i < j; ++i, --j) {
            const Position &a = usable[i], &b = usable[j];
            choice.probes.push_back({0, a.offset, b.offset, a.probe, b.probe});
            choice.rate += a.frequency * b.frequency;
        }
    }
    // A window within its budget agrees at `agreeing` positions or more;
    // when two of them are usable whichever they are, one of the pairs holds.
    size_t unusable = w.sets.size() - usable.size();
    size_t agreeing = w.sets.size() - std::min(w.sets.size(), static_cast<size_t>(w.budget));
    size_t pairs = usable.size() * (usable.size() - 1) / 2;
    if (agreeing >= unusable + 2 && pairs <= PAIR_PROBE_LIMIT) {
        double rate = 0;
        for (size_t i = 0; i < usable.size(); ++i)
            for (size_t j = i + 1; j < usable.size(); ++j) rate += usable[i].frequency * usable[j].frequency;
        if (!disjoint || rate < choice.rate) {
            choice.probes.clear();
            for (size_t i = 0; i < usable.size(); ++i)
                for (size_t j = i + 1; j < usable.size(); ++j)
                    choice.probes.push_back({0, usable[i].offset, usable[j].offset, usable[i].probe, usable[j].probe});
            choice.rate = rate;
            return true;
        }
    }
    return disjoint;
}

double windowFrequency(const FilterWindow &w) {
    double p = 1;
    for (const ByteSet &set : w.sets) p *= setFrequency(set);
    return p;
}

// A regular expression's window is worth scanning for only when it is rare
// enough that most lines lack it; a run such as one blank is in nearly every line.
const double REGEX_WINDOW_LIMIT = 1.0 / 64;
// Past this many probe hits per byte, or this many probes (many errors in a
// long pattern, or many patterns), the scan costs more than it saves.
const double PROBE_RATE_LIMIT = 0.5;
const size_t SCAN_PROBE_LIMIT = 32;
// The counting scan tests every position of its window at every start; the
// probes test two positions each, and each of their hits costs a check of
// its window, about as much as this many position tests per byte of hit
// rate. The scan that tests less is taken. A count stays below 128 in a byte.
const double CHECK_COST = 480;
const size_t COUNT_POSITION_LIMIT = 120;

// The window to scan for in one pattern, and for a regular expression all
// its windows for the line check.
bool choosePattern(const Search &search, const PatternRecord &pattern, Choice &best,
                   std::vector<FilterWindow> &runs) {
    runs.clear();
    if (search.engine == ENGINE_APPROXIMATE) {
        best = Choice();
        return approximateWindow(pattern.record, search.maxErrors, best.window) && chooseProbes(best);
    }
    if (search.engine != ENGINE_REGEX) return false;
    if (!regexWindows(pattern.record, runs)) {
        runs.clear();
        return false;
    }
    bool found = false;
    double bestFrequency = REGEX_WINDOW_LIMIT;
    for (const FilterWindow &run : runs) {
        double frequency = windowFrequency(run);
        if (frequency > bestFrequency) continue;
        Choice choice;
        choice.window = run;
        if (!chooseProbes(choice)) continue;
        if (found && frequency == bestFrequency && choice.window.sets.size() <= best.window.sets.size())
            continue;
        best = std::move(choice);
        bestFrequency = frequency;
        found = true;
    }
    return found;
}

void addChoice(LineFilter &filter, Choice &choice) {
    size_t index = filter.windows.size();
    for (FilterProbe &probe : choice.probes) {
        probe.window = index;
        filter.probes.push_back(probe);
    }
    filter.windows.push_back(std::move(choice.window));
    filter.rate += choice.rate;
}

// ---- the scan -------------------------------------------------------------------------

bool probeHolds(const FilterProbe &probe, const unsigned char *at, const unsigned char *stop) {
    size_t far = std::max(probe.first, probe.second);
    if (far >= static_cast<size_t>(stop - at)) return false;
    return probeByteHolds(probe.a, at[probe.first]) && probeByteHolds(probe.b, at[probe.second]);
}

#if defined(__SSE2__)

struct Sse2 {
    using Vector = __m128i;
    static const size_t WIDTH = 16;
    static Vector load(const unsigned char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }
    static Vector zero() { return _mm_setzero_si128(); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector subtract(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
    static Vector minimum(Vector a, Vector b) { return _mm_min_epu8(a, b); }
    static Vector greater(Vector a, Vector b) { return _mm_cmpgt_epi8(a, b); }
    static Vector broadcast(char c) { return _mm_set1_epi8(c); }
    static uint32_t bits(Vector v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};

#endif  // __SSE2__

#if defined(DZ_FILTER_AVX2)
bool useAvx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available && !filterAvoidsAvx2;
}
#endif

// The lanes of one probe byte: its fold, three lows and three spans. One of
// fewer ranges repeats its first; one of none tests NUL alone, which no
// window holds, so its hits are all turned down by the window check.
unsigned char *layProbeByte(unsigned char *lane, const ProbeByte &p) {
    unsigned char bytes[PROBE_BYTE_LANES] = {p.fold, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        int from = p.count == 0 ? -1 : i < p.count ? i : 0;
        bytes[1 + i] = from < 0 ? 0 : p.lows[from];
        bytes[4 + i] = from < 0 ? 0 : p.spans[from];
    }
    for (unsigned char byte : bytes) {
        std::memset(lane, byte, FILTER_LANE_BYTES);
        lane += FILTER_LANE_BYTES;
    }
    return lane;
}

// Lays out the probes for the vector scan: per probe the bytes of `a`, then
// of `b`; and the distinct positions with the probes as pairs of them.
void layLanes(LineFilter &filter) {
    ScanView &view = filter.view;
    view.widest = 1;
    view.folded = false;
    view.ranged = false;
    filter.lanes.assign(filter.probes.size() * 2 * PROBE_BYTE_LANES * FILTER_LANE_BYTES, 0);
    unsigned char *lane = filter.lanes.data();
    struct Place {
        size_t window, offset;
    };
    std::vector<Place> places;
    filter.positionOffsets.clear();
    filter.positionLanes.clear();
    filter.pairs.clear();
    auto placeOf = [&](size_t window, size_t offset, const ProbeByte &p) {
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i].window == window && places[i].offset == offset) return static_cast<uint16_t>(i);
        places.push_back({window, offset});
        filter.positionOffsets.push_back(offset);
        filter.positionLanes.resize(filter.positionLanes.size() + PROBE_BYTE_LANES * FILTER_LANE_BYTES);
        layProbeByte(filter.positionLanes.data() + filter.positionLanes.size() - PROBE_BYTE_LANES * FILTER_LANE_BYTES, p);
        return static_cast<uint16_t>(places.size() - 1);
    };
    for (const FilterProbe &probe : filter.probes) {
        lane = layProbeByte(lane, probe.a);
        lane = layProbeByte(lane, probe.b);
        for (const ProbeByte *p : {&probe.a, &probe.b}) {
            view.widest = std::max(view.widest, static_cast<int>(p->count));
            view.folded = view.folded || p->fold != 0;
            for (int i = 0; i < p->count; ++i) view.ranged = view.ranged || p->spans[i] != 0;
        }
        uint16_t first = placeOf(probe.window, probe.first, probe.a);
        uint16_t second = placeOf(probe.window, probe.second, probe.b);
        filter.pairs.push_back({first, second});
    }
    bool fits = places.size() <= SCAN_POSITION_LIMIT;
    view.positionCount = fits ? places.size() : 0;
    view.positionOffsets = filter.positionOffsets.data();
    view.positionLanes = filter.positionLanes.data();
    view.pairs = filter.pairs.data();
}

// Each position of the window tests, as its probe byte, the bytes its set
// holds and no others, line feeds and NULs aside.
bool countsEverySet(const FilterWindow &window) {
    for (const ByteSet &set : window.sets) {
        ProbeByte probe;
        if (!probeByteOf(set, probe)) return false;
        for (int c = 1; c < 256; ++c) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte != '\n' && probeByteHolds(probe, byte) != setHolds(set, byte)) return false;
        }
    }
    return true;
}

// Lays out the counting scan of the filter's one window: its positions that
// the vector scan can test, and how many of them a start must hold. False
// when counting cannot be had or tests more than the probes, which then scan.
bool layCounts(LineFilter &filter) {
    ScanView &view = filter.view;
    view.countPositions = 0;
    if (filterCounting == FILTER_COUNTING_NEVER || filter.windows.size() != 1) return false;
    const FilterWindow &window = filter.windows[0];
    if (window.budget <= 0) return false;
    filter.countOffsets.clear();
    filter.countLanes.clear();
    int widest = 1;
    bool folded = false, ranged = false;
    for (size_t j = 0; j < window.sets.size(); ++j) {
        ProbeByte probe;
        // An untested position is one the count takes as held.
        if (setFrequency(window.sets[j]) > USELESS_POSITION || !probeByteOf(window.sets[j], probe)) continue;
        filter.countOffsets.push_back(j);
        filter.countLanes.resize(filter.countLanes.size() + PROBE_BYTE_LANES * FILTER_LANE_BYTES);
        layProbeByte(filter.countLanes.data() + filter.countLanes.size() - PROBE_BYTE_LANES * FILTER_LANE_BYTES, probe);
        widest = std::max(widest, static_cast<int>(probe.count));
        folded = folded || probe.fold != 0;
        for (int i = 0; i < probe.count; ++i) ranged = ranged || probe.spans[i] != 0;
    }
    const size_t tested = filter.countOffsets.size();
    const int need = static_cast<int>(tested) - window.budget;
    if (need < 1 || tested > COUNT_POSITION_LIMIT) return false;
    if (filterCounting == FILTER_COUNTING_AUTO &&
        static_cast<double>(tested) >= 2.0 * static_cast<double>(filter.probes.size()) + CHECK_COST * filter.rate)
        return false;
    view.countPositions = tested;
    view.countOffsets = filter.countOffsets.data();
    view.countLanes = filter.countLanes.data();
    view.countReach = filter.countOffsets.back();
    view.countNeed = need;
    view.countWhole = tested == window.sets.size() && countsEverySet(window);
    // The scan's instantiation must test the count's bytes as well as the probes'.
    view.widest = std::max(view.widest, widest);
    view.folded = view.folded || folded;
    view.ranged = view.ranged || ranged;
    return true;
}

// ---- the line check -----------------------------------------------------------------

// A byte rarer than this is worth a jump with memchr from one occurrence to
// the next; a commoner one is cheaper to test in passing.
const double KEY_BYTE_LIMIT = 0.02;

// The position of a window without mismatches that the line check tests
// first: its rarest. When that position's set is one rare byte, the check
// jumps to its occurrences.
void chooseKey(FilterWindow &window) {
    window.key = 0;
    window.keyByte = -1;
    window.keyProbed = false;
    window.paired = false;
    if (window.budget != 0) return;
    double rarest = 2;
    for (size_t j = 0; j < window.sets.size(); ++j) {
        double frequency = setFrequency(window.sets[j]);
        if (frequency >= rarest) continue;
        rarest = frequency;
        window.key = j;
    }
    unsigned char only = 0;
    if (members(window.sets[window.key], &only, 1) == 1 && byteFrequency(only) < KEY_BYTE_LIMIT)
        window.keyByte = only;
    else
        window.keyProbed = probeByteOf(window.sets[window.key], window.keyProbe);
    if (!window.keyProbed) return;
    // The next rarest position with a probe byte's form goes with the key.
    double next = 2;
    for (size_t j = 0; j < window.sets.size(); ++j) {
        double frequency = setFrequency(window.sets[j]);
        ProbeByte probe;
        if (j == window.key || frequency >= next || frequency > USELESS_POSITION || !probeByteOf(window.sets[j], probe))
            continue;
        next = frequency;
        window.pair = j;
        window.pairProbe = probe;
        window.paired = true;
    }
}

#if defined(__SSE2__)
// A probe byte in broadcast vectors, for the line check's searches.
struct ProbeVectors {
    __m128i fold, lows[3], spans[3];
    int count;
};

ProbeVectors probeVectors(const ProbeByte &probe) {
    ProbeVectors v;
    v.fold = _mm_set1_epi8(static_cast<char>(probe.fold));
    for (int i = 0; i < 3; ++i) {
        int from = i < probe.count ? i : 0;
        v.lows[i] = _mm_set1_epi8(static_cast<char>(probe.lows[from]));
        v.spans[i] = _mm_set1_epi8(static_cast<char>(probe.spans[from]));
    }
    v.count = probe.count;
    return v;
}

// Which of the 16 bytes at `at` the probe byte takes, one bit each.
unsigned probeTakes(const ProbeVectors &v, const unsigned char *at) {
    __m128i bytes = _mm_or_si128(Sse2::load(at), v.fold);
    __m128i taken = _mm_setzero_si128();
    for (int i = 0; i < v.count; ++i) {
        __m128i above = _mm_sub_epi8(bytes, v.lows[i]);  // byte - low, as an unsigned byte
        taken = _mm_or_si128(taken, _mm_cmpeq_epi8(_mm_min_epu8(above, v.spans[i]), above));
    }
    return Sse2::bits(taken);
}
#endif

// The first byte of [from, to) that a probe byte takes, or null.
const unsigned char *findProbeByte(const ProbeByte &probe, const unsigned char *from, const unsigned char *to) {
#if defined(__SSE2__)
    if (to - from >= 16 && probe.count > 0) {
        const ProbeVectors v = probeVectors(probe);
        for (; to - from >= 16; from += 16)
            if (unsigned bits = probeTakes(v, from)) return from + __builtin_ctz(bits);
    }
#endif
    for (; from < to; ++from)
        if (probeByteHolds(probe, *from)) return from;
    return nullptr;
}

// The first start in [from, last] whose key and pair positions both hold a
// byte their probe bytes take, or null. Every byte read lies at or before
// last + the larger offset.
const unsigned char *findProbePair(const FilterWindow &window, const unsigned char *from, const unsigned char *last) {
#if defined(__SSE2__)
    if (last - from >= 16 && window.keyProbe.count > 0 && window.pairProbe.count > 0) {
        const ProbeVectors key = probeVectors(window.keyProbe);
        const ProbeVectors pair = probeVectors(window.pairProbe);
        for (; last - from >= 16; from += 16) {
            unsigned bits = probeTakes(key, from + window.key) & probeTakes(pair, from + window.pair);
            if (bits) return from + __builtin_ctz(bits);
        }
    }
#endif
    for (; from <= last; ++from)
        if (probeByteHolds(window.keyProbe, from[window.key]) && probeByteHolds(window.pairProbe, from[window.pair]))
            return from;
    return nullptr;
}

bool crEndsLines(LineEnd lineEnd) { return lineEnd == LINE_END_CR || lineEnd == LINE_END_CRLF; }

// The edge rules of a window placed at [at, at + length) of the line
// [line, end). The engines see a line up to its first NUL, so a NUL after
// the window is the end of the line to them.
bool edgesHold(const FilterWindow &window, const unsigned char *at, const unsigned char *line,
               const unsigned char *end, LineEnd lineEnd) {
    if (window.before) {
        bool none = at == line;
        unsigned char c = none ? 0 : at[-1];
        if ((window.before & EDGE_LINE_START) && !none && !(crEndsLines(lineEnd) && c == '\r')) return false;
        if ((window.before & EDGE_WORD) && (none || !isWordChar(c))) return false;
        if ((window.before & EDGE_NOT_WORD) && !none && isWordChar(c)) return false;
    }
    if (window.after) {
        const unsigned char *next = at + window.sets.size();
        bool none = next == end || *next == '\0';
        unsigned char c = none ? 0 : *next;
        if ((window.after & EDGE_LINE_END) && !none && !(crEndsLines(lineEnd) && c == '\r')) return false;
        if ((window.after & EDGE_WORD) && (none || !isWordChar(c))) return false;
        if ((window.after & EDGE_NOT_WORD) && !none && isWordChar(c)) return false;
    }
    return true;
}

// The windows occur in the line one after the other. Placing each at its
// earliest place after the one before leaves the most room for the rest, so
// if that fails, every placement does.
bool lineHoldsOutline(const std::vector<FilterWindow> &outline, const unsigned char *line,
                      const unsigned char *end, LineEnd lineEnd) {
    const unsigned char *at = line;
    for (const FilterWindow &window : outline) {
        const size_t length = window.sets.size();
        if (static_cast<size_t>(end - at) < length) return false;
        const unsigned char *const last = end - length;  // the last start that fits
        const ScanWindow plain{window.sets.data(), length, window.budget};
        const ByteSet &keySet = window.sets[window.key];
        for (;; ++at) {
            if (window.keyByte >= 0) {
                // on to the next start whose key position holds the key byte
                const void *hit = std::memchr(at + window.key, window.keyByte, static_cast<size_t>(last - at) + 1);
                if (!hit) return false;
                at = static_cast<const unsigned char *>(hit) - window.key;
            } else if (window.paired) {
                const unsigned char *hit = findProbePair(window, at, last);
                if (!hit) return false;
                at = hit;
            } else if (window.keyProbed) {
                const unsigned char *hit = findProbeByte(window.keyProbe, at + window.key, last + window.key + 1);
                if (!hit) return false;
                at = hit - window.key;
            } else {
                while (at <= last && !setHolds(keySet, at[window.key])) ++at;
                if (at > last) return false;
            }
            if (windowHolds(plain, at) && edgesHold(window, at, line, end, lineEnd)) break;
            if (at == last) return false;
        }
        at += length;
    }
    return true;
}

bool lineHoldsOutlines(const LineFilter &filter, const unsigned char *line, const unsigned char *end) {
    for (const std::vector<FilterWindow> &outline : filter.outlines) {
        bool holds = lineHoldsOutline(outline, line, end, filter.lineEnd);
        if (holds != filter.everyOutline) return holds;
    }
    return filter.everyOutline;
}

}  // namespace

bool filterDisabledByEnvironment() {
    static const bool disabled = [] {
        const char *value = std::getenv("DUZOZI_NO_FILTER");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return disabled;
}

void buildFilter(LineFilter &filter, const Search &search, const Settings &settings) {
    filter = LineFilter();
    if (filterDisabledByEnvironment() || search.patterns.empty()) return;
    std::vector<FilterWindow> runs;
    if (search.chained && settings.allMatch) {
        // Every pattern must match: the rarest one that can be filtered will
        // do for the scan, and the line check asks for all of them.
        Choice best;
        bool found = false;
        for (const PatternRecord &pattern : search.patterns) {
            Choice choice;
            bool chosen = choosePattern(search, pattern, choice, runs);
            if (!runs.empty()) filter.outlines.push_back(runs);
            if (!chosen || (found && choice.rate >= best.rate)) continue;
            best = std::move(choice);
            found = true;
        }
        if (!found) {
            filter = LineFilter();
            return;
        }
        addChoice(filter, best);
        filter.everyOutline = true;
    } else {
        // One pattern, or any of several: a window for each, or no filter.
        bool outlined = true;
        for (const PatternRecord &pattern : search.patterns) {
            Choice choice;
            if (!choosePattern(search, pattern, choice, runs)) {
                filter = LineFilter();
                return;
            }
            addChoice(filter, choice);
            if (runs.empty()) outlined = false;
            filter.outlines.push_back(runs);
        }
        if (!outlined) filter.outlines.clear();  // some pattern has no line check
    }
    filter.lineEnd = search.lineEnd;
    for (std::vector<FilterWindow> &outline : filter.outlines)
        for (FilterWindow &window : outline) chooseKey(window);
    if (filter.rate > PROBE_RATE_LIMIT || filter.probes.size() > SCAN_PROBE_LIMIT) {
        filter = LineFilter();
        return;
    }
    layLanes(filter);
    layCounts(filter);
    filter.scanWindows.clear();
    for (const FilterWindow &window : filter.windows)
        filter.scanWindows.push_back({window.sets.data(), window.sets.size(), window.budget});
    ScanView &view = filter.view;
    view.windows = filter.scanWindows.data();
    view.windowCount = filter.scanWindows.size();
    view.probes = filter.probes.data();
    view.probeCount = filter.probes.size();
    view.lanes = filter.lanes.data();
    for (const FilterProbe &probe : filter.probes) view.reach = std::max({view.reach, probe.first, probe.second});
    filter.shortest = filter.windows[0].sets.size();
    for (const FilterWindow &window : filter.windows) filter.shortest = std::min(filter.shortest, window.sets.size());
    filter.mapped = view.countPositions >= 2 && view.countPositions <= HELD_COUNT_LIMIT;
    if (search.engine == ENGINE_APPROXIMATE && !search.chained && search.patterns.size() == 1 &&
        filter.windows.size() == 1 && filter.outlines.empty())
        filter.decidingWindow = filter.windows[0].sets.size();
    filter.active = true;
}

void mapBlock(const LineFilter &filter, const char *from, const char *stop) {
    CandidateMap &map = filter.map;
    map.from = map.stop = nullptr;
    map.covered = 0;
    map.whole = false;
    if (!filter.active || !filter.mapped || !from || from >= stop) return;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(from);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(stop);
    const size_t length = static_cast<size_t>(end - at);
    // A word to spare past the last, read when windows are checked for breaks.
    const size_t words = length / 64 + 2;
    map.bits.resize(words);
    map.lineFeeds.resize(words);
    map.nuls = false;
    const MapBits bits{map.bits.data(), map.lineFeeds.data(), &map.nuls};
#if defined(DZ_FILTER_AVX2)
    if (useAvx2()) {
        map.covered = mapAvx2(filter.view, at, end, bits);
    } else
#endif
    {
#if defined(__SSE2__)
        map.covered = mapVector<Sse2>(filter.view, at, end, bits);
#endif
    }
    if (map.covered == 0) return;
    // The words past the vectors' are written here, the bytes they leave one by one.
    for (size_t w = map.covered / 64; w < words; ++w) map.bits[w] = map.lineFeeds[w] = 0;
    for (size_t i = map.covered; i < length; ++i) {
        if (at[i] == '\n') map.lineFeeds[i / 64] |= uint64_t{1} << (i % 64);
        if (at[i] == '\0') map.nuls = true;
    }
    // The breaks of a window are its line feeds, and its NULs where the block has any.
    map.breaks = map.lineFeeds.data();
    if (map.nuls) {
        map.nulBreaks.assign(map.lineFeeds.begin(), map.lineFeeds.end());
        for (const void *nul = std::memchr(at, '\0', length); nul;) {
            const size_t i = static_cast<size_t>(static_cast<const unsigned char *>(nul) - at);
            map.nulBreaks[i / 64] |= uint64_t{1} << (i % 64);
            nul = i + 1 < length ? std::memchr(at + i + 1, '\0', length - i - 1) : nullptr;
        }
        map.breaks = map.nulBreaks.data();
    }
    map.whole = filter.view.countWhole;
    map.reach = filter.view.countReach;
    map.from = at;
    map.stop = end;
}

namespace {

// The first candidate at or after `at` among the starts the block's map
// covers, or null with `at` on the first start it does not cover.
const unsigned char *mappedCandidate(const LineFilter &filter, const unsigned char *&at, const unsigned char *end) {
    const CandidateMap &map = filter.map;
    const size_t start = nextMarkedStart(map, static_cast<size_t>(at - map.from),
                                         [&](size_t i) { return candidateAt(filter.view, map.from + i, end); });
    if (start < map.covered) return map.from + start;
    at = map.from + map.covered;
    return nullptr;
}

}  // namespace

const char *scanCandidate(const LineFilter &filter, const char *from, const char *stop) {
    const unsigned char *at = reinterpret_cast<const unsigned char *>(from);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(stop);
    if (static_cast<size_t>(end - at) < filter.shortest) return stop;
    const CandidateMap &map = filter.map;
    if (map.stop == end && at >= map.from && at <= map.from + map.covered) {
        if (const unsigned char *found = mappedCandidate(filter, at, end)) return reinterpret_cast<const char *>(found);
    } else {
#if defined(DZ_FILTER_AVX2)
        if (useAvx2()) {
            const unsigned char *found = scanAvx2(filter.view, at, end);
            if (found) return reinterpret_cast<const char *>(found);
        }
#endif
#if defined(__SSE2__)
        const unsigned char *found = scanVector<Sse2>(filter.view, at, end);
        if (found) return reinterpret_cast<const char *>(found);
#endif
    }
    // The last starts, whose probe bytes would reach past the block for a whole vector.
    for (; at < end && static_cast<size_t>(end - at) >= filter.shortest; ++at) {
        for (const FilterProbe &probe : filter.probes) {
            if (probeHolds(probe, at, end) && candidateAt(filter.view, at, end))
                return reinterpret_cast<const char *>(at);
        }
    }
    return stop;
}

const char *checkedCandidateLine(const LineFilter &filter, const char *line, const char *stop, const char **window) {
    for (;;) {
        const char *start = nextCandidate(filter, line, stop);
        if (start == stop) return stop;
        if (window) *window = start;
        const char *lineFeed = findLastLineFeed(filter, line, start);
        const char *lineStart = lineFeed ? lineFeed + 1 : line;
        lineFeed = findLineFeed(filter, start, stop);
        const char *lineEnd = lineFeed ? lineFeed : stop;
        if (lineHoldsOutlines(filter, reinterpret_cast<const unsigned char *>(lineStart),
                              reinterpret_cast<const unsigned char *>(lineEnd)))
            return lineStart;
        if (lineEnd == stop) return stop;
        line = lineEnd + 1;
    }
}

size_t countLineFeeds(const char *from, const char *stop) {
    size_t count = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const unsigned char *at = reinterpret_cast<const unsigned char *>(from);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(stop);
    while (at + 16 <= end) {
        unsigned bits = Sse2::bits(Sse2::equal(Sse2::load(at), lineFeed));
        count += static_cast<size_t>(__builtin_popcount(bits));
        at += 16;
    }
    from = reinterpret_cast<const char *>(at);
#endif
    return count + static_cast<size_t>(std::count(from, stop, '\n'));
}
