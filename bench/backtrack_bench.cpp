// The cost of pathological backtracking: a*a*a*a*a*b against runs of n 'a'.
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
BENCHMARK(BM_FiveClosures)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
