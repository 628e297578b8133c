// RGREP line by line over 8 MB of generated English-like text, for the
// shapes of pattern that take different roads through the engine; and the
// automaton's decision of the same lines for the patterns it can take, and
// the one-pass decision for those that repeat a tag.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "duzozi16.h"
#include "rgrep/automaton.h"
#include "rgrep/repeat.h"
#include "rgrep/rgrep.h"

namespace {

// The corpus is generated and cut on the first call and kept for the whole run, so the benchmarks
// here share the same lines. The functions below call this before their timed loops, which keeps
// the generation out of the measured time.
const std::vector<std::string> &lines() {
    static const std::vector<std::string> cut = corpusLines(makeCorpus(8u << 20));
    return cut;
}

// Computed once from the same cached lines; this is the byte count of one pass, the base of the
// throughput figures.
size_t lineBytes() {
    static const size_t bytes = corpusLineBytes(lines());
    return bytes;
}

// Compiles the pattern once, then times whole passes over the lines, adding up what RGREP returns
// for each.
void searchLines(benchmark::State &state, const char *pattern, int16_t caseSensitive) {
    const std::vector<std::string> &text = lines();
    // The record is a view into these zero-filled bytes, so the vector must outlive each use of
    // the record.
    std::vector<unsigned char> storage(SEARCHINFO_REGEX_SIZE);
    SearchInfo *record = reinterpret_cast<SearchInfo *>(storage.data());
    TALVOOPTIONS(0);
    // A nonzero result means failure; returning here keeps the loop from searching with a record
    // that did not compile.
    if (COMPILERGREP(pattern, caseSensitive, record) != 0) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    long matches = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one pass and does not grow with the iteration
        // count.
        matches = 0;
        for (const std::string &line : text) matches += RGREP(line.c_str(), record);
        // Makes the sum count as used, so the compiler cannot drop the searches.
        benchmark::DoNotOptimize(matches);
    }
    // Widened before multiplying: at about 8 MB a pass, a signed 32-bit product would overflow
    // after some 256 passes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(lineBytes()));
    state.counters["lines"] = static_cast<double>(text.size());
    state.counters["matches"] = static_cast<double>(matches);
}

// The lines the automaton of the pattern selects, one scratch for all.
void decideLines(benchmark::State &state, const char *pattern, int16_t caseSensitive) {
    const std::vector<std::string> &text = lines();
    std::vector<unsigned char> storage(SEARCHINFO_REGEX_SIZE);
    SearchInfo *record = reinterpret_cast<SearchInfo *>(storage.data());
    TALVOOPTIONS(0);
    RegexAutomaton automaton;
    // The order matters: the automaton is built from the record, so the short circuit skips that
    // step when compiling failed.
    if (COMPILERGREP(pattern, caseSensitive, record) != 0 ||
        !buildAutomaton(record, 0, nullptr, automaton)) {
        state.SkipWithError("no automaton for the pattern");
        return;
    }
    AutomatonScratch scratch;
    long matches = 0;
    for (auto _ : state) {
        matches = 0;
        // Lines go in by pointer and length here, where RGREP takes a C string.
        for (const std::string &line : text)
            matches += automatonMatches(automaton, scratch, line.data(), line.size());
        benchmark::DoNotOptimize(matches);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(lineBytes()));
    state.counters["lines"] = static_cast<double>(text.size());
    state.counters["matches"] = static_cast<double>(matches);
}

// The lines the one-pass decision of a repeated tag selects.
void repeatLines(benchmark::State &state, const char *pattern, int16_t caseSensitive) {
    const std::vector<std::string> &text = lines();
    std::vector<unsigned char> storage(SEARCHINFO_REGEX_SIZE);
    SearchInfo *record = reinterpret_cast<SearchInfo *>(storage.data());
    TALVOOPTIONS(0);
    RegexRepeat repeat;
    // As above, the repeat is built only from a record that compiled; either failure skips the
    // benchmark.
    if (COMPILERGREP(pattern, caseSensitive, record) != 0 ||
        !buildRepeat(record, nullptr, repeat)) {
        state.SkipWithError("the pattern repeats no tag");
        return;
    }
    long matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const std::string &line : text)
            matches += repeatMatches(repeat, line.data(), line.size());
        benchmark::DoNotOptimize(matches);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(lineBytes()));
    state.counters["lines"] = static_cast<double>(text.size());
    state.counters["matches"] = static_cast<double>(matches);
}

BENCHMARK_CAPTURE(searchLines, literal, "program", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchLines, literal_any_case, "PROGRAM", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchLines, word, "\\<the\\>", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchLines, line_start, "^The", 1)->Unit(benchmark::kMillisecond);
// In "Johnson" the closure can run over "ohnson", but must end after "ohn" for the literal to fit.
BENCHMARK_CAPTURE(searchLines, class_closure, "[A-Z][a-z]*son", 1)->Unit(benchmark::kMillisecond);
// At least one letter in the tag: "the the" matches, "the then" does not, as the copy must end at
// a word end.
BENCHMARK_CAPTURE(searchLines, doubled_word, "\\<\\([a-z][a-z]*\\) \\1\\>", 1)
    ->Unit(benchmark::kMillisecond);
// The same shape, but the closure alone lets the tag be empty.
BENCHMARK_CAPTURE(searchLines, doubled_word_any, "\\<\\([a-z]*\\) \\1\\>", 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchLines, closures, "th.*an.*ing", 1)->Unit(benchmark::kMillisecond);
// Patterns led by a class closure.
BENCHMARK_CAPTURE(searchLines, class_run, "[a-z]+ing\\>", 1)->Unit(benchmark::kMillisecond);
// Each closure may be empty, so "J R Smith" fits too.
BENCHMARK_CAPTURE(searchLines, capitalised_words, "[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*", 1)
    ->Unit(benchmark::kMillisecond);

// Four open gaps in one pattern; "facetious" holds the vowels in this order.
BENCHMARK_CAPTURE(searchLines, vowels, "a.*e.*i.*o.*u", 1)->Unit(benchmark::kMillisecond);

// These names and patterns repeat those of searchLines, so the two timings can be compared pattern
// by pattern.
BENCHMARK_CAPTURE(decideLines, word, "\\<the\\>", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decideLines, class_closure, "[A-Z][a-z]*son", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decideLines, closures, "th.*an.*ing", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decideLines, class_run, "[a-z]+ing\\>", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decideLines, capitalised_words, "[A-Z][a-z]* [A-Z][a-z]* [A-Z][a-z]*", 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decideLines, vowels, "a.*e.*i.*o.*u", 1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(repeatLines, doubled_word, "\\<\\([a-z][a-z]*\\) \\1\\>", 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repeatLines, doubled_word_any, "\\<\\([a-z]*\\) \\1\\>", 1)
    ->Unit(benchmark::kMillisecond);
// The tag may be empty, so a line with a comma and a space is enough; in "yes, yes" it can also
// hold "yes".
BENCHMARK_CAPTURE(repeatLines, repeated_phrase, "\\(.*\\), \\1", 1)->Unit(benchmark::kMillisecond);

}  // namespace
