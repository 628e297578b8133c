// Bytes per second of AGREP on 8 MB of English-like text, for pattern
// lengths 8 to 64 with 0 to 3 errors in both case modes, beside naive
// window-by-window mismatch counters on the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "corpus.h"
#include "duzozi16.h"
#include "platform/platform.h"

namespace {

const std::string &corpus() {
    static const std::string text = makeCorpus(8u << 20);
    return text;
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

void agrepSearch(benchmark::State &state) {
    const std::string pattern = patternOf(static_cast<size_t>(state.range(0)));
    const int16_t errors = static_cast<int16_t>(state.range(1));
    const int16_t caseSensitive = static_cast<int16_t>(state.range(2));
    SearchInfo *record = new SearchInfo();
    AGREPINIT(record);
    if (COMPILEAGREP(pattern.c_str(), errors, caseSensitive, record) != 0) {
        state.SkipWithError("compile failed");
        delete record;
        return;
    }
    const char *text = corpus().c_str();
    int16_t count = 0;
    for (auto _ : state) {
        count = AGREP(text, record);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(corpus().size()));
    state.counters["matches"] = count;
    state.counters["words"] = record->mode == MODE_EXACT ? 0 : record->state.words;
    AGREPEMPTY(record);
    delete record;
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

void lengthsAndErrors(benchmark::internal::Benchmark *b) {
    b->ArgNames({"m", "k", "case"});
    for (int caseSensitive : {1, 0})
        for (int m : {8, 16, 32, 64})
            for (int k = 0; k <= 3; ++k) b->Args({m, k, caseSensitive});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(agrepSearch)->Apply(lengthsAndErrors);
BENCHMARK(naiveHamming<false>)->Name("naiveHamming")->Apply(lengthsAndErrors);
BENCHMARK(naiveHamming<true>)->Name("naiveHammingEarlyExit")->Apply(lengthsAndErrors);
