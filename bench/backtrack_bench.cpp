// The cost of pathological backtracking: a*a*a*a*a*b against runs of n 'a'.
// Every start position backtracks through all ways of splitting the rest of
// the run among five closures, so the time grows as n to the sixth: 200
// takes about 64 times as long as 100 and is left out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "duzozi16.h"

namespace {

void BM_FiveClosures(benchmark::State &state) {
    SearchInfo *r = static_cast<SearchInfo *>(std::calloc(1, SEARCHINFO_REGEX_SIZE));
    COMPILERGREP("a*a*a*a*a*b", 1, r);
    const std::string run(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) benchmark::DoNotOptimize(RGREP(run.c_str(), r));
    std::free(r);
}
BENCHMARK(BM_FiveClosures)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
