// The candidate filter: from the windows that every match must contain, as
// the engines read them from their compiled records, the probes and the
// vector scan that finds them in a block, and the line check.
#include "prefilter/filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "prefilter/scan.h"

FilterCounting filterCounting = FILTER_COUNTING_AUTO;

namespace {

// ---- byte sets -------------------------------------------------------------------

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
        6.5, 1.2, 2.7, 3.0, 10.0, 1.8, 1.6, 4.0, 5.9, 0.1, 0.5, 3.4, 2.1,   // a-m
        5.8, 6.2, 1.7, 0.1, 5.0,  5.3, 7.3, 2.3, 0.8, 1.4, 0.2, 1.4, 0.07,  // n-z
    };
    double percent;
    if (c >= 'a' && c <= 'z')
        percent = LOWER[c - 'a'];
    else if (c >= 'A' && c <= 'Z')
        percent = LOWER[c - 'A'] / 10 + 0.02;
    else if (c >= '0' && c <= '9')
        percent = 0.4;
    else if (c == ' ')
        percent = 15.0;
    else if (c == '.' || c == ',')
        percent = 1.0;
    else if (c == '-')
        percent = 0.7;
    else if (c == '/' || c == '(' || c == ')' || c == ':' || c == '\t' || c == '\n')
        percent = 0.3;
    else if (c == '\'' || c == '"' || c == '_' || c == '*' || c == '=')
        percent = 0.2;
    else if (c > ' ' && c < 127)
        percent = 0.05;
    else if (c >= 128)
        percent = 0.05;
    else
        percent = 0.005;
    return percent / 100;
}

double setFrequency(const ByteSet &set) {
    double sum = 0;
    for (int c = 0; c < 256; ++c)
        if (setHolds(set, static_cast<unsigned char>(c)))
            sum += byteFrequency(static_cast<unsigned char>(c));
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

// ---- probes -------------------------------------------------------------------------

struct Choice {
    FilterWindow window;
    std::vector<FilterProbe> probes;
    double rate = 0;  // expected probe hits per window start
};

// A position that takes bytes this often is left out of the probes.
const double USELESS_POSITION = 0.5;

// A probe expected to hit more often than this per start takes an extra
// position in the 512-bit scan: a hit costs about a mispredicted branch and
// a window check, some 2,000 times an extra compare for each start.
const double EXTRA_HIT_RATE = 3e-4;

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
        if (frequency <= USELESS_POSITION && probeByteOf(w.sets[j], probe))
            usable.push_back({j, frequency, probe});
    }
    std::stable_sort(usable.begin(), usable.end(), [](const Position &a, const Position &b) {
        return a.frequency < b.frequency;
    });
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
        std::vector<double> rates(choice.probes.size(), 0);
        for (size_t i = 0; i < singles; ++i) rates[i] = usable[i].frequency;
        for (size_t i = singles, j = used - 1; i < j; ++i, --j) {
            const Position &a = usable[i], &b = usable[j];
            choice.probes.push_back({0, a.offset, b.offset, a.probe, b.probe});
            choice.rate += a.frequency * b.frequency;
            rates.push_back(a.frequency * b.frequency);
        }
        // The positions left, rarest first, as extras of the probe that hits
        // most, while one hits often enough to pay for the compare, or all
        // of a window without errors that they complete: its probe then
        // tests it whole (extrasTestWhole). The rate stays the pairs': the
        // other scans test no extras.
        const bool wholeByExtras = w.budget == 0 && usable.size() == w.sets.size() &&
                                   w.sets.size() <= 2 + PROBE_EXTRA_LIMIT;
        for (size_t i = used; i < usable.size(); ++i) {
            size_t most = choice.probes.size();
            for (size_t p = 0; p < choice.probes.size(); ++p)
                if (choice.probes[p].extraCount < PROBE_EXTRA_LIMIT &&
                    (rates[p] > EXTRA_HIT_RATE || wholeByExtras) &&
                    (most == choice.probes.size() || rates[p] > rates[most]))
                    most = p;
            if (most == choice.probes.size()) break;
            FilterProbe &probe = choice.probes[most];
            probe.extras[probe.extraCount] = usable[i].offset;
            probe.extraBytes[probe.extraCount] = usable[i].probe;
            ++probe.extraCount;
            rates[most] *= usable[i].frequency;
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
            for (size_t j = i + 1; j < usable.size(); ++j)
                rate += usable[i].frequency * usable[j].frequency;
        if (!disjoint || rate < choice.rate) {
            choice.probes.clear();
            for (size_t i = 0; i < usable.size(); ++i)
                for (size_t j = i + 1; j < usable.size(); ++j)
                    choice.probes.push_back(
                        {0, usable[i].offset, usable[j].offset, usable[i].probe, usable[j].probe});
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
// Where the line check asks for several windows in order, a line that holds
// the scanned one is still turned down by the check without the engine, so
// a commoner window pays: a single letter as common as `u` (a.*e.*i.*o.*u
// runs at about twice the speed of the engine on every line).
const double REGEX_OUTLINED_WINDOW_LIMIT = 1.0 / 40;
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
// The probe hits per byte from which a filter whose stretches decide maps
// its probes over whole blocks; below, the scan goes from hit to hit, which
// reads fewer instructions there (callgrind, bench/dz_count edit, k = 1 and 2).
const double STRETCH_MAP_RATE = 1.0 / 600;

// The window to scan for in one pattern, and for a pattern whose windows
// are not the whole of it all its windows for the line check.
bool choosePattern(const FilterPattern &pattern, Choice &best, std::vector<FilterWindow> &runs) {
    runs.clear();
    if (pattern.windows.empty()) return false;
    if (pattern.whole) {
        best = Choice();
        best.window = pattern.windows[0];
        return chooseProbes(best);
    }
    runs = pattern.windows;
    bool found = false;
    double bestFrequency = runs.size() > 1 ? REGEX_OUTLINED_WINDOW_LIMIT : REGEX_WINDOW_LIMIT;
    for (const FilterWindow &run : runs) {
        double frequency = windowFrequency(run);
        if (frequency > bestFrequency) continue;
        Choice choice;
        choice.window = run;
        if (!chooseProbes(choice)) continue;
        if (found && frequency == bestFrequency &&
            choice.window.sets.size() <= best.window.sets.size())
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
            if (places[i].window == window && places[i].offset == offset)
                return static_cast<uint16_t>(i);
        places.push_back({window, offset});
        filter.positionOffsets.push_back(offset);
        filter.positionLanes.resize(filter.positionLanes.size() +
                                    PROBE_BYTE_LANES * FILTER_LANE_BYTES);
        layProbeByte(filter.positionLanes.data() + filter.positionLanes.size() -
                         PROBE_BYTE_LANES * FILTER_LANE_BYTES,
                     p);
        return static_cast<uint16_t>(places.size() - 1);
    };
    filter.extraLanes.assign(
        filter.probes.size() * PROBE_EXTRA_LIMIT * PROBE_BYTE_LANES * FILTER_LANE_BYTES, 0);
    filter.extraOffsets.assign(filter.probes.size() * PROBE_EXTRA_LIMIT, 0);
    view.extraMost = 0;
    view.wideWidest = 1;
    view.wideFolded = view.wideRanged = false;
    unsigned char *extraLane = filter.extraLanes.data();
    for (size_t p = 0; p < filter.probes.size(); ++p) {
        const FilterProbe &probe = filter.probes[p];
        view.extraMost = std::max(view.extraMost, probe.extraCount);
        for (size_t e = 0; e < PROBE_EXTRA_LIMIT; ++e) {
            const bool own = e < probe.extraCount;
            const ProbeByte &byte = own ? probe.extraBytes[e] : probe.a;
            extraLane = layProbeByte(extraLane, byte);
            filter.extraOffsets[p * PROBE_EXTRA_LIMIT + e] = own ? probe.extras[e] : probe.first;
            if (!own) continue;
            view.wideWidest = std::max(view.wideWidest, static_cast<int>(byte.count));
            view.wideFolded = view.wideFolded || byte.fold != 0;
            for (int i = 0; i < byte.count; ++i)
                view.wideRanged = view.wideRanged || byte.spans[i] != 0;
        }
    }
    view.extraLanes = filter.extraLanes.data();
    view.extraOffsets = filter.extraOffsets.data();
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
    view.wideWidest = std::max(view.wideWidest, view.widest);
    view.wideFolded = view.wideFolded || view.folded;
    view.wideRanged = view.wideRanged || view.ranged;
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

// Whether every window is tested whole by a probe of its own: one or two
// positions, both probed, whose probe bytes take the bytes of their sets and
// no others (no line feed, no NUL).
bool probesTestWhole(const LineFilter &filter) {
    for (size_t w = 0; w < filter.windows.size(); ++w) {
        const FilterWindow &window = filter.windows[w];
        if (window.budget != 0 || window.sets.size() > 2) return false;
        bool whole = false;
        for (const FilterProbe &probe : filter.probes) {
            if (probe.window != w) continue;
            const size_t last = window.sets.size() - 1;
            if (!((probe.first == 0 && probe.second == last) ||
                  (probe.first == last && probe.second == 0)))
                continue;
            bool exact = true;
            for (int c = 0; c < 256 && exact; ++c) {
                const unsigned char byte = static_cast<unsigned char>(c);
                exact = probeByteHolds(probe.a, byte) == setHolds(window.sets[probe.first], byte) &&
                        probeByteHolds(probe.b, byte) == setHolds(window.sets[probe.second], byte);
            }
            whole = whole || exact;
        }
        if (!whole) return false;
    }
    return !filter.windows.empty();
}

// Whether every window is tested whole by a probe of its own with its
// extras, as the 512-bit map tests them: every position probed, by a probe
// byte that takes the bytes of its set and no others.
bool extrasTestWhole(const LineFilter &filter) {
    for (size_t w = 0; w < filter.windows.size(); ++w) {
        const FilterWindow &window = filter.windows[w];
        if (window.budget != 0) return false;
        bool whole = false;
        for (const FilterProbe &probe : filter.probes) {
            if (probe.window != w) continue;
            std::vector<bool> tested(window.sets.size(), false);
            bool exact = true;
            auto test = [&](size_t offset, const ProbeByte &byte) {
                tested[offset] = true;
                for (int c = 0; c < 256 && exact; ++c) {
                    const unsigned char b = static_cast<unsigned char>(c);
                    exact = probeByteHolds(byte, b) == setHolds(window.sets[offset], b);
                }
            };
            test(probe.first, probe.a);
            test(probe.second, probe.b);
            for (size_t e = 0; e < probe.extraCount; ++e)
                test(probe.extras[e], probe.extraBytes[e]);
            for (bool t : tested) exact = exact && t;
            whole = whole || exact;
        }
        if (!whole) return false;
    }
    return !filter.windows.empty();
}

// The rows of byte keys of each window that has them (ScanWindow::keys).
void layWindowKeys(LineFilter &filter) {
    const size_t rows = WINDOW_KEY_ROWS, row = WINDOW_KEY_BYTES;
    filter.windowKeys.assign(filter.windows.size() * rows * row, 0);
    for (size_t w = 0; w < filter.windows.size(); ++w) {
        const FilterWindow &window = filter.windows[w];
        unsigned char *keys = filter.windowKeys.data() + w * rows * row;
        bool fits = window.sets.size() <= row;
        uint64_t anyByte = 0;
        size_t used = 1;
        for (size_t j = 0; j < window.sets.size() && fits; ++j) {
            const ByteSet &set = window.sets[j];
            unsigned char held[WINDOW_KEY_ROWS];
            const size_t n = members(set, held, rows);
            if (setHolds(set, '\n') || setHolds(set, '\0')) {
                fits = false;
            } else if (n == 254) {
                anyByte |= uint64_t{1} << j;
            } else if (n > rows) {
                fits = false;
            } else {
                used = std::max(used, n);
                // An empty set keeps NUL, a break that no window holds.
                for (size_t r = 0; r < rows && n > 0; ++r)
                    keys[r * row + j] = held[std::min(r, n - 1)];
            }
        }
        filter.scanWindows[w].keys = fits ? keys : nullptr;
        filter.scanWindows[w].anyByte = fits ? anyByte : 0;
        filter.scanWindows[w].keyRows = used;
    }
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
        if (setFrequency(window.sets[j]) > USELESS_POSITION || !probeByteOf(window.sets[j], probe))
            continue;
        filter.countOffsets.push_back(j);
        filter.countLanes.resize(filter.countLanes.size() + PROBE_BYTE_LANES * FILTER_LANE_BYTES);
        layProbeByte(filter.countLanes.data() + filter.countLanes.size() -
                         PROBE_BYTE_LANES * FILTER_LANE_BYTES,
                     probe);
        widest = std::max(widest, static_cast<int>(probe.count));
        folded = folded || probe.fold != 0;
        for (int i = 0; i < probe.count; ++i) ranged = ranged || probe.spans[i] != 0;
    }
    const size_t tested = filter.countOffsets.size();
    const int need = static_cast<int>(tested) - window.budget;
    if (need < 1 || tested > COUNT_POSITION_LIMIT) return false;
    if (filterCounting == FILTER_COUNTING_AUTO &&
        static_cast<double>(tested) >=
            2.0 * static_cast<double>(filter.probes.size()) + CHECK_COST * filter.rate)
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
    window.find = FIND_BY_SET;
    if (window.budget != 0) return;
    double rarest = 2;
    for (size_t j = 0; j < window.sets.size(); ++j) {
        double frequency = setFrequency(window.sets[j]);
        if (frequency >= rarest) continue;
        rarest = frequency;
        window.key = j;
    }
    unsigned char only = 0;
    if (members(window.sets[window.key], &only, 1) == 1 && byteFrequency(only) < KEY_BYTE_LIMIT) {
        window.find = FIND_BY_BYTE;
        window.keyByte = only;
        return;
    }
    if (!probeByteOf(window.sets[window.key], window.keyProbe)) return;
    window.find = FIND_BY_PROBE;
    // The next rarest position with a probe byte's form goes with the key.
    double next = 2;
    for (size_t j = 0; j < window.sets.size(); ++j) {
        double frequency = setFrequency(window.sets[j]);
        ProbeByte probe;
        if (j == window.key || frequency >= next || frequency > USELESS_POSITION ||
            !probeByteOf(window.sets[j], probe))
            continue;
        next = frequency;
        window.pairAt = j;
        window.pairProbe = probe;
        window.find = FIND_BY_PAIR;
    }
}

// The first byte of [from, to) that a probe byte takes, or null; 16 at a
// time with SSE2 at `level` and above, where the target has it.
const unsigned char *findProbeByte(CpuLevel level, const ProbeByte &probe,
                                   const unsigned char *from, const unsigned char *to) {
#if defined(DZ_FILTER_SSE2)
    if (level >= CPU_SSE2 && to - from >= 16 && probe.count > 0)
        if (const unsigned char *found = probeByteSse2(probe, from, to)) return found;
#else
    (void)level;
#endif
    for (; from < to; ++from)
        if (probeByteHolds(probe, *from)) return from;
    return nullptr;
}

// The first start in [from, last] whose key and pair positions both hold a
// byte their probe bytes take, or null. Every byte read lies at or before
// last + the larger offset.
const unsigned char *findProbePair(CpuLevel level, const FilterWindow &window,
                                   const unsigned char *from, const unsigned char *last) {
#if defined(DZ_FILTER_SSE2)
    if (level >= CPU_SSE2 && last - from >= 16 && window.keyProbe.count > 0 &&
        window.pairProbe.count > 0)
        if (const unsigned char *found = probePairSse2(window.keyProbe, window.key,
                                                       window.pairProbe, window.pairAt, from, last))
            return found;
#else
    (void)level;
#endif
    for (; from <= last; ++from)
        if (probeByteHolds(window.keyProbe, from[window.key]) &&
            probeByteHolds(window.pairProbe, from[window.pairAt]))
            return from;
    return nullptr;
}

// The edge rules of a window placed at [at, at + length) of the line
// [line, end). The engines see a line up to its first NUL, so a NUL after
// the window is the end of the line to them.
bool edgesHold(const LineFilter &filter, const FilterWindow &window, const unsigned char *at,
               const unsigned char *line, const unsigned char *end) {
    const bool crEnds = filter.crEndsLines;
    auto isWordChar = [&filter](unsigned char c) { return filter.wordChars[c] != 0; };
    if (window.before) {
        bool none = at == line;
        unsigned char c = none ? 0 : at[-1];
        if ((window.before & EDGE_LINE_START) && !none && !(crEnds && c == '\r')) return false;
        if ((window.before & EDGE_WORD) && (none || !isWordChar(c))) return false;
        if ((window.before & EDGE_NOT_WORD) && !none && isWordChar(c)) return false;
    }
    if (window.after) {
        const unsigned char *next = at + window.sets.size();
        bool none = next == end || *next == '\0';
        unsigned char c = none ? 0 : *next;
        if ((window.after & EDGE_LINE_END) && !none && !(crEnds && c == '\r')) return false;
        if ((window.after & EDGE_WORD) && (none || !isWordChar(c))) return false;
        if ((window.after & EDGE_NOT_WORD) && !none && isWordChar(c)) return false;
    }
    return true;
}

// The windows occur in the line one after the other. Placing each at its
// earliest place after the one before leaves the most room for the rest, so
// if that fails, every placement does.
bool lineHoldsOutline(const LineFilter &filter, const std::vector<FilterWindow> &outline,
                      const unsigned char *line, const unsigned char *end) {
    const unsigned char *at = line;
    for (const FilterWindow &window : outline) {
        const size_t length = window.sets.size();
        if (static_cast<size_t>(end - at) < length) return false;
        const unsigned char *const last = end - length;  // the last start that fits
        const ScanWindow plain{window.sets.data(), length, window.budget};
        const ByteSet &keySet = window.sets[window.key];
        for (;; ++at) {
            switch (window.find) {
            case FIND_BY_BYTE: {
                // on to the next start whose key position holds the key byte
                const void *hit = std::memchr(at + window.key, window.keyByte,
                                              static_cast<size_t>(last - at) + 1);
                if (!hit) return false;
                at = static_cast<const unsigned char *>(hit) - window.key;
                break;
            }
            case FIND_BY_PAIR: {
                const unsigned char *hit = findProbePair(filter.level, window, at, last);
                if (!hit) return false;
                at = hit;
                break;
            }
            case FIND_BY_PROBE: {
                const unsigned char *hit = findProbeByte(filter.level, window.keyProbe,
                                                         at + window.key, last + window.key + 1);
                if (!hit) return false;
                at = hit - window.key;
                break;
            }
            case FIND_BY_SET:
                while (at <= last && !setHolds(keySet, at[window.key])) ++at;
                if (at > last) return false;
                break;
            }
            if (windowHolds(plain, at) && edgesHold(filter, window, at, line, end)) break;
            if (at == last) return false;
        }
        at += length;
    }
    return true;
}

bool lineHoldsOutlines(const LineFilter &filter, const unsigned char *line,
                       const unsigned char *end) {
    for (const std::vector<FilterWindow> &outline : filter.outlines) {
        bool holds = lineHoldsOutline(filter, outline, line, end);
        if (holds != filter.everyOutline) return holds;
    }
    return filter.everyOutline;
}

}  // namespace

double expectedFrequency(const ByteSet &set) { return setFrequency(set); }

// True when the environment asks for the filter to be left out.
bool filterDisabledByEnvironment() {
    static const bool disabled = [] {
        const char *value = std::getenv("DUZOZI_NO_FILTER");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return disabled;
}

void buildFilter(LineFilter &filter, const FilterRequest &request) {
    filter = LineFilter();
    if (filterDisabledByEnvironment() || request.patterns.empty()) return;
    if (request.finder.find) {
        filter.finder = request.finder;
        filter.active = true;
        return;
    }
    std::vector<FilterWindow> runs;
    if (request.patterns.size() > 1 && request.all) {
        // Every pattern must match: the rarest one that can be filtered will
        // do for the scan, and the line check asks for all of them.
        Choice best;
        bool found = false;
        for (const FilterPattern &pattern : request.patterns) {
            Choice choice;
            bool chosen = choosePattern(pattern, choice, runs);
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
        for (const FilterPattern &pattern : request.patterns) {
            Choice choice;
            if (!choosePattern(pattern, choice, runs)) {
                filter = LineFilter();
                return;
            }
            addChoice(filter, choice);
            if (runs.empty()) outlined = false;
            filter.outlines.push_back(runs);
        }
        if (!outlined) filter.outlines.clear();  // some pattern has no line check
        // One window a pattern: the patterns' checks are the windows', where
        // some check is used (the marks are tested only then).
        bool checked = false;
        for (const PieceCheck &check : request.pieceChecks) checked = checked || check.used;
        if (checked && request.pieceChecks.size() == filter.windows.size()) {
            filter.pieceChecks = request.pieceChecks;
            layPieceLanes(filter);
        }
    }
    filter.crEndsLines = request.crEndsLines;
    filter.outlinesDecide = request.outlinesDecide && !filter.outlines.empty();
    filter.asciiDecides = filter.outlinesDecide && request.asciiDecides;
    filter.stretchesDecide = request.stretchesDecide;
    filter.stretchCharacters = request.stretchCharacters;
    for (const FilterWindow &window : filter.windows)
        filter.stretchBefore = std::max(filter.stretchBefore, window.lead);
    for (const FilterWindow &window : filter.windows)
        filter.stretchAfter = std::max(
            filter.stretchAfter, window.stretch > window.lead ? window.stretch - window.lead : 0);
    for (int c = 0; c < 256; ++c)
        filter.wordChars[c] = request.wordChars ? request.wordChars[c] : 0;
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
    layWindowKeys(filter);
    ScanView &view = filter.view;
    view.windows = filter.scanWindows.data();
    view.windowCount = filter.scanWindows.size();
    view.probes = filter.probes.data();
    view.probeCount = filter.probes.size();
    view.lanes = filter.lanes.data();
    for (const FilterProbe &probe : filter.probes)
        view.reach = std::max({view.reach, probe.first, probe.second});
    view.extraReach = view.reach;
    for (const FilterProbe &probe : filter.probes)
        for (size_t e = 0; e < probe.extraCount; ++e)
            view.extraReach = std::max(view.extraReach, probe.extras[e]);
    filter.shortest = filter.windows[0].sets.size();
    for (const FilterWindow &window : filter.windows)
        filter.shortest = std::min(filter.shortest, window.sets.size());
    // The stretches' filter maps its probes too where its candidates come
    // close together: a scan begun again after each would lay out its
    // lanes as often.
    view.probesWhole =
        filter.stretchesDecide && view.countPositions == 0 && probesTestWhole(filter);
    view.extrasWhole = filter.stretchesDecide && view.countPositions == 0 &&
                       view.probeCount <= WIDE_PROBE_LIMIT && extrasTestWhole(filter);
    // The 512-bit scan tests as many extras of every probe: a probe with
    // fewer repeats a position. Unless the extras make the map's marks
    // candidates, the most are tested where at least half the probes have
    // them (2 mismatches of `function`: two probes of three), else as many
    // as every probe has (3 edits of a 32-byte sentence: one of four).
    if (!view.extrasWhole) {
        size_t fewest = view.extraMost, full = 0;
        for (const FilterProbe &probe : filter.probes) {
            fewest = std::min(fewest, probe.extraCount);
            full += probe.extraCount == view.extraMost;
        }
        if (2 * full < view.probeCount) view.extraMost = fewest;
    }
    filter.mapped =
        (view.countPositions >= 2 && view.countPositions <= HELD_COUNT_LIMIT) ||
        (filter.stretchesDecide && view.countPositions == 0 && filter.rate >= STRETCH_MAP_RATE &&
         (view.probeCount <= 6 || view.positionCount > 0));
    if (request.patterns.size() == 1 && request.patterns[0].whole && filter.windows.size() == 1 &&
        filter.outlines.empty())
        filter.decidingWindow = filter.windows[0].sets.size();
    filter.active = true;
}

void mapBlock(FilterScan &scan, const char *from, const char *stop) {
    const LineFilter &filter = scan.filter;
    CandidateMap &map = scan.map;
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
    if (filter.marker) {
        // The engine marks the lines, each a candidate outright on a byte
        // that is no break.
        map.nuls = filter.marker(filter.markerState.get(), at, length, map.bits.data(),
                                 map.lineFeeds.data());
        for (size_t w = (length + 63) / 64; w < words; ++w) map.bits[w] = map.lineFeeds[w] = 0;
        map.covered = length;
        map.breaks = map.lineFeeds.data();
        map.whole = true;
        map.reach = 0;
        map.from = at;
        map.stop = end;
        return;
    }
    const MapBits bits{map.bits.data(), map.lineFeeds.data(), &map.nuls};
    bool wideMap = false;
#if defined(DZ_FILTER_AVX512)
    if (filter.wide) map.covered = mapAvx512(filter.view, at, end, bits);
    wideMap = map.covered > 0;
#endif
#if defined(DZ_FILTER_AVX2)
    if (filter.level >= CPU_AVX2 && !wideMap) map.covered = mapAvx2(filter.view, at, end, bits);
#endif
#if defined(DZ_FILTER_SSE2)
    if (filter.level == CPU_SSE2) map.covered = mapSse2(filter.view, at, end, bits);
#endif
    // Without vectors there is no map: the scan goes start by start.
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
    if (!filter.pieceChecks.empty()) {
        map.from = at;
        map.stop = end;
        checkMarks(filter, map);
    }
    map.whole = filter.view.countWhole;
    map.reach = filter.view.countReach;
    if (filter.view.countPositions == 0 &&
        (filter.view.probesWhole || (wideMap && filter.view.extrasWhole))) {
        // A mark is a window whole, whose probe refuses breaks itself.
        map.whole = true;
        map.reach = 0;
    }
    map.from = at;
    map.stop = end;
}

namespace {

// The first candidate at or after `at` among the starts the block's map
// covers, or null with `at` on the first start it does not cover.
const unsigned char *mappedCandidate(const FilterScan &scan, const unsigned char *&at,
                                     const unsigned char *end) {
    const LineFilter &filter = scan.filter;
    const CandidateMap &map = scan.map;
    const size_t start = nextMarkedStart(map, static_cast<size_t>(at - map.from), [&](size_t i) {
        return candidateAt(filter.view, map.from + i, end);
    });
    if (start < map.covered) return map.from + start;
    at = map.from + map.covered;
    return nullptr;
}

}  // namespace

const char *scanCandidate(const FilterScan &scan, const char *from, const char *stop) {
    const LineFilter &filter = scan.filter;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(from);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(stop);
    if (static_cast<size_t>(end - at) < filter.shortest) return stop;
    const CandidateMap &map = scan.map;
    if (filter.marker) {
        // The marks answer for the block they were made of, whose unmarked
        // rest this is; elsewhere every line is a candidate.
        if (map.stop == end && at >= map.from + map.covered) return stop;
        return from;
    }
    if (map.stop == end && at >= map.from && at <= map.from + map.covered) {
        if (const unsigned char *found = mappedCandidate(scan, at, end))
            return reinterpret_cast<const char *>(found);
    } else {
#if defined(DZ_FILTER_AVX512)
        if (filter.wide) {
            const unsigned char *found = scanAvx512(filter.view, at, end);
            if (found) return reinterpret_cast<const char *>(found);
        }
#endif
#if defined(DZ_FILTER_AVX2)
        if (filter.level >= CPU_AVX2) {
            const unsigned char *found = scanAvx2(filter.view, at, end);
            if (found) return reinterpret_cast<const char *>(found);
        }
#endif
#if defined(DZ_FILTER_SSE2)
        if (filter.level >= CPU_SSE2) {
            const unsigned char *found = scanSse2(filter.view, at, end);
            if (found) return reinterpret_cast<const char *>(found);
        }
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

const char *checkedCandidateLine(const FilterScan &scan, const char *line, const char *stop,
                                 const char **window) {
    const LineFilter &filter = scan.filter;
    for (;;) {
        const char *start = nextCandidate(scan, line, stop);
        if (start == stop) return stop;
        if (window) *window = start;
        const char *lineFeed = findLastLineFeed(scan, line, start);
        const char *lineStart = lineFeed ? lineFeed + 1 : line;
        lineFeed = findLineFeed(scan, start, stop);
        const char *lineEnd = lineFeed ? lineFeed : stop;
        if (lineHoldsOutlines(filter, reinterpret_cast<const unsigned char *>(lineStart),
                              reinterpret_cast<const unsigned char *>(lineEnd)))
            return lineStart;
        if (lineEnd == stop) return stop;
        line = lineEnd + 1;
    }
}

namespace {

// The start of the character of UTF-8 text that holds the byte at `at`, for
// a text read from `first`: the byte itself where three continuation bytes
// come before it (no sequence reaches it), else the first byte before it
// that is no continuation byte (every such byte starts a character), or
// `first`.
const unsigned char *characterStart(const unsigned char *at, const unsigned char *first) {
    const unsigned char *p = at;
    for (int i = 0; i < 3 && p > first && (*p & 0xC0) == 0x80; ++i) --p;
    return (*p & 0xC0) != 0x80 || p == first ? p : at;
}

// `count` characters of UTF-8 text back from the start of the one at `at`,
// not before `first`.
const unsigned char *charactersBack(const unsigned char *at, const unsigned char *first,
                                    size_t count) {
    at = characterStart(at, first);
    for (; count > 0 && at > first; --count) at = characterStart(at - 1, first);
    return at;
}

// `count` characters on from `at`, not past `end`: a step passes over up to
// three continuation bytes, to a byte where a character starts (one that is
// no continuation byte, or has three before it), so a character or more.
const unsigned char *charactersOn(const unsigned char *at, const unsigned char *end, size_t count) {
    for (; count > 0 && at < end; --count) {
        ++at;
        for (int i = 0; i < 3 && at < end && (*at & 0xC0) == 0x80; ++i) ++at;
    }
    return at;
}

}  // namespace

void candidateStretch(const LineFilter &filter, const char *start, const char *line,
                      const char *lineEnd, const char **from, const char **to, const char *last) {
    const unsigned char *at = reinterpret_cast<const unsigned char *>(start);
    const unsigned char *first = reinterpret_cast<const unsigned char *>(line);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(lineEnd);
    const unsigned char *stop =
        reinterpret_cast<const unsigned char *>(last && last > start ? last : start);
    const size_t after = static_cast<size_t>(end - at);
    const bool characters = filter.stretchCharacters;
    // The hull: the most characters or bytes before the start and after it.
    size_t lo = 0, hi = 0;
    bool held = false, whole = false;
    for (size_t w = 0; w < filter.windows.size(); ++w) {
        const FilterWindow &window = filter.windows[w];
        if (window.sets.size() > after || !windowHolds(filter.scanWindows[w], at)) continue;
        held = true;
        if (window.stretch == 0) {  // no bound: the whole line
            whole = true;
            break;
        }
        lo = std::max(lo, window.lead);
        hi = std::max(hi, window.stretch > window.lead ? window.stretch - window.lead : 0);
    }
    if (!held) {  // no window holds: nothing to search
        *from = *to = start;
        return;
    }
    const unsigned char *low = first, *high = end;
    if (!whole) {
        // From a later start, any window's stretch.
        if (stop > at) lo = std::max(lo, filter.stretchBefore);
        if (characters) {
            low = charactersBack(at, first, lo);
            high = std::max(charactersOn(at, end, hi),
                            stop > at ? charactersOn(stop, end, filter.stretchAfter) : at);
        } else {
            low = at - std::min(lo, static_cast<size_t>(at - first));
            const size_t reach = std::max(
                hi, static_cast<size_t>(stop - at) + (stop > at ? filter.stretchAfter : 0));
            high = at + std::min(after, reach);
        }
    }
    *from = reinterpret_cast<const char *>(low);
    *to = reinterpret_cast<const char *>(high);
}

size_t countLineFeeds(const char *from, const char *stop) {
    size_t count = 0;
#if defined(DZ_FILTER_SSE2)
    if (cpuLevel() >= CPU_SSE2) {
        const unsigned char *at = reinterpret_cast<const unsigned char *>(from);
        count = lineFeedsSse2(at, reinterpret_cast<const unsigned char *>(stop));
        from = reinterpret_cast<const char *>(at);
    }
#endif
    return count + static_cast<size_t>(std::count(from, stop, '\n'));
}
