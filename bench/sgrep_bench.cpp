// Bytes per second of SGREP over the generated corpus, line by line as the
// file scanner feeds it, and over the whole corpus as one text; and of the
// engine's line finder over the corpus as one block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "duzozi16.h"
#include "prefilter/filter.h"
#include "sgrep/sgrep.h"

namespace {

const std::string &corpus() {
    static const std::string text = makeCorpus(8u << 20);
    return text;
}

const std::vector<std::string> &lines() {
    static const std::vector<std::string> all = corpusLines(corpus());
    return all;
}

const char *const kPatterns[] = {"Smith", "Robert", "the", "John Smith", "Washington"};

void compileOrSkip(benchmark::State &state, SearchInfo *record) {
    const char *pattern = kPatterns[state.range(0)];
    state.SetLabel(pattern);
    if (COMPILESGREP(pattern, 0, record) != 0) state.SkipWithError("compile failed");
}

void BM_SgrepLines(benchmark::State &state) {
    static SearchInfo record;
    compileOrSkip(state, &record);
    long found = 0;
    for (auto _ : state) {
        for (const std::string &line : lines()) found += SGREP(line.c_str(), &record);
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(corpus().size()));
}

// The whole corpus as one text, with a pattern that never matches: the pure
// speed of skipping from word to word.
void BM_SgrepWholeNoMatch(benchmark::State &state) {
    static SearchInfo record;
    COMPILESGREP("Qxyzzy", 0, &record);
    for (auto _ : state) benchmark::DoNotOptimize(SGREP(corpus().c_str(), &record));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(corpus().size()));
}

// The engine's line finder over the corpus as one block, from each line it
// hands over to the next, as the searcher asks it: the candidate lines.
void BM_SoundexFinder(benchmark::State &state) {
    static SearchInfo record;
    compileOrSkip(state, &record);
    LineFinder finder;
    if (!soundexFinder(&record, finder)) state.SkipWithError("no finder");
    const char *const begin = corpus().data(), *const stop = begin + corpus().size();
    long found = 0;
    for (auto _ : state) {
        for (const char *line = finder.find(finder, begin, stop, nullptr); line < stop;
             line = finder.find(finder, line, stop, nullptr)) {
            ++found;
            const void *lineFeed = std::memchr(line, '\n', static_cast<size_t>(stop - line));
            if (!lineFeed) break;
            line = static_cast<const char *>(lineFeed) + 1;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(corpus().size()));
}

BENCHMARK(BM_SgrepLines)->DenseRange(0, 4);
BENCHMARK(BM_SoundexFinder)->DenseRange(0, 4);
BENCHMARK(BM_SgrepWholeNoMatch);

}  // namespace
