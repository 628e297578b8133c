// Bytes per second of AGREP on 8 MB of English-like text, in one call and
// line by line, for pattern lengths 8 to 64 with 0 to 3 errors in both case
// modes, beside a one-word 64-bit shift-add loop of the benchmark's own and
// naive window-by-window mismatch counters on the same text; and the cost of
// longer lists against the longest pattern whose fields fit in two words, in
// one call and line by line.
//
// Counters: vsLoop64 is AGREP's speed over the 64-bit loop's on the same text
// (timed in turn within each iteration; the loop runs on the longest prefix
// of the pattern whose fields fit in 64 bits), loop64MBps the loop's own
// speed; vs2Words is AGREP's time over its time for the two-word pattern of
// the same error count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corpus.h"
#include "duzozi16.h"
#include "platform/platform.h"

namespace {

const std::string &corpus() {
    static const std::string text = makeCorpus(8u << 20);
    return text;
}

const std::vector<std::string> &lines() {
    static const std::vector<std::string> cut = corpusLines(corpus());
    return cut;
}

size_t lineBytes() {
    static const size_t bytes = corpusLineBytes(lines());
    return bytes;
}

// A stretch of the text itself, so that the searches find something.
std::string patternOf(size_t length) {
    const std::string &text = corpus();
    size_t start = text.find(' ', text.size() / 2) + 1;
    std::string pattern = text.substr(start, length);
    for (char &c : pattern)
        if (c == '\n') c = ' ';
    return pattern;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bits per field of a count to k with its overflow bit, as the compile picks them.
unsigned fieldWidth(long k) {
    unsigned bits = 0;
    while ((1L << bits) < k + 1) ++bits;
    return bits + 1;
}

// ---- the yardstick: the textbook one-word k-mismatch shift-add loop ----------------

struct ShiftAdd64 {
    uint64_t mask[256];  // 1 in the low bit of a position's field where c mismatches it
    uint64_t high;       // the top bit of every field
    uint64_t last;       // every bit of the last field
    uint64_t limit;      // k + 1 in the last field
    unsigned width;
};

ShiftAdd64 shiftAdd64(const std::string &pattern, long k, bool caseSensitive) {
    ShiftAdd64 s{};
    s.width = fieldWidth(k);
    const size_t m = pattern.size() < 64 / s.width ? pattern.size() : 64 / s.width;
    for (size_t j = 0; j < m; ++j) s.high |= uint64_t{1} << (j * s.width + s.width - 1);
    const unsigned lastShift = static_cast<unsigned>((m - 1) * s.width);
    s.last = ((uint64_t{1} << s.width) - 1) << lastShift;
    s.limit = static_cast<uint64_t>(k + 1) << lastShift;
    for (int c = 0; c < 256; ++c) {
        for (size_t j = 0; j < m; ++j) {
            const unsigned char p = static_cast<unsigned char>(pattern[j]);
            const bool agrees =
                c == p || (!caseSensitive && (c == AnsiUpperChar(p) || c == AnsiLowerChar(p)));
            if (!agrees) s.mask[c] |= uint64_t{1} << (j * s.width);
        }
    }
    return s;
}

// Matches of the window ending at each character; every field starts marked,
// so that no window shorter than the pattern matches.
template <unsigned WIDTH>
long runShiftAdd64(const ShiftAdd64 &s, const char *text) {
    uint64_t state = 0;
    uint64_t overflow = s.high;
    long count = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        state = (state << WIDTH) + s.mask[*c];
        overflow = (overflow << WIDTH) | (state & s.high);
        state &= ~s.high;
        count += ((state | overflow) & s.last) < s.limit;
    }
    return count;
}

long runShiftAdd64(const ShiftAdd64 &s, const char *text) {
    switch (s.width) {
    case 1: return runShiftAdd64<1>(s, text);
    case 2: return runShiftAdd64<2>(s, text);
    case 3: return runShiftAdd64<3>(s, text);
    default: return runShiftAdd64<4>(s, text);
    }
}

// ---- AGREP -----------------------------------------------------------------------------

// A prepared record compiled from the pattern, or null (and the benchmark
// skipped) when the compile fails.
SearchInfo *compiled(benchmark::State &state, const std::string &pattern, long errors,
                     bool caseSensitive) {
    SearchInfo *record = new SearchInfo();
    AGREPINIT(record);
    if (COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(errors), caseSensitive, record) != 0) {
        state.SkipWithError("compile failed");
        AGREPEMPTY(record);
        delete record;
        return nullptr;
    }
    return record;
}

void release(SearchInfo *record) {
    AGREPEMPTY(record);
    delete record;
}

long agrepText(SearchInfo *record) { return AGREP(corpus().c_str(), record); }

long agrepLines(SearchInfo *record) {
    long count = 0;
    for (const std::string &line : lines()) count += AGREP(line.c_str(), record);
    return count;
}

long loopText(const ShiftAdd64 &s) { return runShiftAdd64(s, corpus().c_str()); }

long loopLines(const ShiftAdd64 &s) {
    long count = 0;
    for (const std::string &line : lines()) count += runShiftAdd64(s, line.c_str());
    return count;
}

// AGREP in one call or line by line, timed in turn with the 64-bit loop.
template <bool LINES>
void agrepSearch(benchmark::State &state) {
    const std::string pattern = patternOf(static_cast<size_t>(state.range(0)));
    const long errors = state.range(1);
    const bool caseSensitive = state.range(2) != 0;
    SearchInfo *record = compiled(state, pattern, errors, caseSensitive);
    if (!record) return;
    const ShiftAdd64 loop = shiftAdd64(pattern, errors, caseSensitive);
    long count = 0;
    long loopCount = 0;
    double agrepSeconds = 0;
    double loopSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        count = LINES ? agrepLines(record) : agrepText(record);
        benchmark::DoNotOptimize(count);
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        agrepSeconds += seconds;
        start = std::chrono::steady_clock::now();
        loopCount = LINES ? loopLines(loop) : loopText(loop);
        benchmark::DoNotOptimize(loopCount);
        loopSeconds += secondsSince(start);
    }
    const size_t bytes = LINES ? lineBytes() : corpus().size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["matches"] = static_cast<double>(count);
    state.counters["loopMatches"] = static_cast<double>(loopCount);
    state.counters["words"] = record->mode == MODE_EXACT ? 0 : record->state.words;
    state.counters["vsLoop64"] = agrepSeconds > 0 ? loopSeconds / agrepSeconds : 0;
    state.counters["loop64MBps"] = loopSeconds > 0
                                       ? static_cast<double>(state.iterations()) *
                                             static_cast<double>(bytes) / loopSeconds / 1e6
                                       : 0;
    release(record);
}

// Every window of the pattern's length, all its characters compared; or,
// with EARLY_EXIT, compared only until its mismatches pass k.
template <bool EARLY_EXIT>
void naiveHamming(benchmark::State &state) {
    const std::string pattern = patternOf(static_cast<size_t>(state.range(0)));
    const long errors = state.range(1);
    const bool caseSensitive = state.range(2) != 0;
    const std::string &text = corpus();
    const size_t m = pattern.size();
    std::string folded = pattern;
    if (!caseSensitive)
        for (char &c : folded) c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
    long count = 0;
    for (auto _ : state) {
        count = 0;
        for (size_t i = 0; i + m <= text.size(); ++i) {
            long mismatches = 0;
            for (size_t j = 0; j < m && (!EARLY_EXIT || mismatches <= errors); ++j) {
                unsigned char c = static_cast<unsigned char>(text[i + j]);
                if (!caseSensitive) c = AnsiUpperChar(c);
                mismatches += c != static_cast<unsigned char>(folded[j]);
            }
            count += mismatches <= errors;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["matches"] = static_cast<double>(count);
}

// AGREP in one call or line by line with a pattern of m characters, timed in
// turn with the longest pattern of the same error count whose fields fit in
// two words.
template <bool LINES>
void agrepLength(benchmark::State &state) {
    const long errors = state.range(1);
    const size_t twoWords = 64 / fieldWidth(errors);
    SearchInfo *record =
        compiled(state, patternOf(static_cast<size_t>(state.range(0))), errors, true);
    if (!record) return;
    SearchInfo *shorter = compiled(state, patternOf(twoWords), errors, true);
    if (!shorter) {
        release(record);
        return;
    }
    long count = 0;
    double seconds = 0;
    double twoWordSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        count = LINES ? agrepLines(record) : agrepText(record);
        benchmark::DoNotOptimize(count);
        const double elapsed = secondsSince(start);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        start = std::chrono::steady_clock::now();
        long shorterCount = LINES ? agrepLines(shorter) : agrepText(shorter);
        benchmark::DoNotOptimize(shorterCount);
        twoWordSeconds += secondsSince(start);
    }
    const size_t bytes = LINES ? lineBytes() : corpus().size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["matches"] = static_cast<double>(count);
    state.counters["words"] = record->state.words;
    state.counters["vs2Words"] = twoWordSeconds > 0 ? seconds / twoWordSeconds : 0;
    release(shorter);
    release(record);
}

void lengthsAndErrors(benchmark::internal::Benchmark *b) {
    b->ArgNames({"m", "k", "case"});
    for (int caseSensitive : {1, 0})
        for (int m : {8, 16, 32, 64})
            for (int k = 0; k <= 3; ++k) b->Args({m, k, caseSensitive});
    b->Unit(benchmark::kMillisecond);
}

// From two words up to the 16-word limit (totalBits < 512) for 1 to 3 errors.
void longerLists(benchmark::internal::Benchmark *b) {
    b->ArgNames({"m", "k"});
    for (int k = 1; k <= 3; ++k) {
        const int width = static_cast<int>(fieldWidth(k));
        for (int m : {64 / width, 96 / width, 128 / width, 256 / width, 384 / width, 511 / width})
            b->Args({m, k});
    }
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace

BENCHMARK(agrepSearch<false>)->Name("agrepSearch")->Apply(lengthsAndErrors)->UseManualTime();
BENCHMARK(agrepSearch<true>)->Name("agrepLines")->Apply(lengthsAndErrors)->UseManualTime();
BENCHMARK(agrepLength<false>)->Name("agrepLength")->Apply(longerLists);
BENCHMARK(agrepLength<true>)->Name("agrepLengthLines")->Apply(longerLists);
BENCHMARK(naiveHamming<false>)->Name("naiveHamming")->Apply(lengthsAndErrors);
BENCHMARK(naiveHamming<true>)->Name("naiveHammingEarlyExit")->Apply(lengthsAndErrors);
