// Bytes per second of the edit-distance engine deciding whole lines of
// English text (the licenses in /usr/share/common-licenses, repeated to
// 8 MB; the generated corpus where they are missing): m = 8 to 64 and
// k = 1 to 3 as bytes and as UTF-8, the scans for each k side by side, longer
// patterns, the report of the match on every line, and a few through the
// modern interface's buffer scan; and the same text with its letters in
// Cyrillic (two bytes each) as bytes and as UTF-8.
//
// Arguments: m, k, mode (0 bytes, 1 UTF-8, 2 bytes ignoring case), text (0
// English, 1 Cyrillic); for the scans side by side a scan (EDIT_SCAN_ROWS or
// EDIT_SCAN_WORD) in place of the mode. Counters: lines, the lines selected;
// scan, the one the compile chose. m counts characters.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corpus.h"
#include "duzozi.h"
#include "edit/edit.h"
#include "platform/cpu.h"

namespace {

std::string readLicenses() {
    const std::string folder = "/usr/share/common-licenses";
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &name : names) {
        std::ifstream file(folder + "/" + name, std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        text += contents.str();
    }
    return text;
}

std::string englishText() {
    const std::string licenses = readLicenses();
    if (licenses.size() < 100000) return makeCorpus(8u << 20);
    std::string repeated;
    while (repeated.size() < (8u << 20)) repeated += licenses;
    return repeated;
}

// Each ASCII letter as a Cyrillic one of the same case (U+0410 to U+044F).
std::string cyrillic(const std::string &text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
        if (!upper && !lower) {
            out += static_cast<char>(c);
            continue;
        }
        const unsigned code = 0x410 + (upper ? c - 'A' : 32 + c - 'a');
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

struct Line {
    size_t start;
    size_t length;
};

struct Corpus {
    std::string text;
    std::vector<Line> lines;
};

Corpus cut(std::string text) {
    Corpus c{std::move(text), {}};
    for (size_t start = 0; start < c.text.size();) {
        size_t end = c.text.find('\n', start);
        if (end == std::string::npos) end = c.text.size();
        c.lines.push_back({start, end - start});
        start = end + 1;
    }
    return c;
}

const Corpus &corpus(int64_t which) {
    static const Corpus english = cut(englishText()), russian = cut(cyrillic(english.text));
    return which ? russian : english;
}

// The first m characters of a line near the text's middle, from a word's
// start, so that searches find something; for m longer than every line
// there, m characters from a word's start with line feeds as spaces.
std::string patternOf(size_t m, int64_t which) {
    const std::string &text = corpus(0).text;
    const size_t middle = text.find(' ', text.size() / 2 + 12345) + 1;
    size_t start = middle;
    while (start < middle + 100000) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        if (end - start >= m) break;
        start = text.find(' ', end) + 1;
    }
    std::string pattern = text.substr(start < middle + 100000 ? start : middle, m);
    for (char &c : pattern)
        if (c == '\n') c = ' ';
    return which ? cyrillic(pattern) : pattern;
}

unsigned flagsOf(int64_t mode) { return mode == 1 ? EDIT_UTF8 : mode == 2 ? EDIT_IGNORE_CASE : 0; }

bool compile(benchmark::State &state, EditPattern &p, size_t m, int k, int64_t mode,
             int64_t which) {
    const std::string pattern = patternOf(m, which);
    if (editCompile(pattern.data(), pattern.size(), k, flagsOf(mode), p) != EDIT_OK) {
        state.SkipWithError("compile failed");
        return false;
    }
    state.SetLabel("\"" + pattern + "\"");
    return true;
}

long selectLines(const EditPattern &p, const Corpus &c) {
    const char *text = c.text.data();
    long selected = 0;
    for (const Line &line : c.lines) selected += editMatches(p, text + line.start, line.length);
    return selected;
}

void finish(benchmark::State &state, const EditPattern &p, const Corpus &c, long selected) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.text.size()));
    state.counters["lines"] = static_cast<double>(selected);
    state.counters["scan"] = p.scan;
}

void editLines(benchmark::State &state) {
    EditPattern p;
    const Corpus &c = corpus(state.range(3));
    if (!compile(state, p, static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)),
                 state.range(2), state.range(3)))
        return;
    long selected = 0;
    for (auto _ : state) {
        selected = selectLines(p, c);
        benchmark::DoNotOptimize(selected);
    }
    finish(state, p, c, selected);
}

// The same lines through another scan than the compile's choice.
void editLinesScan(benchmark::State &state) {
    EditPattern p;
    const Corpus &c = corpus(0);
    if (!compile(state, p, static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)), 0,
                 0))
        return;
    const EditScan wanted = static_cast<EditScan>(state.range(2));
    if (wanted == EDIT_SCAN_ROWS && p.scan != EDIT_SCAN_ROWS) {
        state.SkipWithError("rows are compiled only where they are chosen");
        return;
    }
    p.scan = wanted;
    long selected = 0;
    for (auto _ : state) {
        selected = selectLines(p, c);
        benchmark::DoNotOptimize(selected);
    }
    finish(state, p, c, selected);
}

// The match reported on every line, found or not.
void editFindLines(benchmark::State &state) {
    EditPattern p;
    const Corpus &c = corpus(state.range(3));
    if (!compile(state, p, static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)),
                 state.range(2), state.range(3)))
        return;
    const char *text = c.text.data();
    long found = 0;
    for (auto _ : state) {
        found = 0;
        EditMatch match;
        for (const Line &line : c.lines)
            found += editFind(p, text + line.start, line.length, 0, match);
        benchmark::DoNotOptimize(found);
    }
    finish(state, p, c, found);
}

// The same lines through the modern interface's buffer scan.
void editBufferScan(benchmark::State &state) {
    const Corpus &c = corpus(state.range(3));
    const std::string pattern = patternOf(static_cast<size_t>(state.range(0)), state.range(3));
    const unsigned flags = state.range(2) == 1 ? DZ_UTF8 : state.range(2) == 2 ? DZ_IGNORE_CASE : 0;
    dz_pattern *p = nullptr;
    dz_scratch *scratch = nullptr;
    if (dz_compile(pattern.data(), pattern.size(), DZ_EDIT, static_cast<int>(state.range(1)), flags,
                   &p, nullptr) != DZ_OK ||
        dz_scratch_new(p, &scratch, nullptr) != DZ_OK) {
        state.SkipWithError("compile failed");
        dz_free(p);
        return;
    }
    uint64_t selected = 0;
    for (auto _ : state) {
        dz_scan(p, scratch, c.text.data(), c.text.size(), 0, nullptr, nullptr, &selected, nullptr);
        benchmark::DoNotOptimize(selected);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.text.size()));
    state.counters["lines"] = static_cast<double>(selected);
    dz_scratch_free(scratch);
    dz_free(p);
}

// The marks of the lines that match, block by block of 256 KiB as the
// tool's reads hand them over: the 512-bit parts (range 2 is 1) or the
// scans in words (0).
void editMarkBlocks(benchmark::State &state) {
    EditPattern p;
    const Corpus &c = corpus(0);
    if (!compile(state, p, static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)), 0,
                 0))
        return;
    if (!editMarksLines(p)) {
        state.SkipWithError("the pattern is not marked by lines");
        return;
    }
    const bool wide = platform_test::allowWideVectors(state.range(2) != 0);
    const size_t block = 256 << 10;
    std::vector<uint64_t> marks(block / 64 + 2), lineFeeds(block / 64 + 2);
    const unsigned char *text = reinterpret_cast<const unsigned char *>(c.text.data());
    long marked = 0;
    for (auto _ : state) {
        marked = 0;
        for (size_t at = 0; at < c.text.size();) {
            // Blocks end after a line feed, as the tool's do.
            size_t end = std::min(c.text.size(), at + block);
            if (end < c.text.size()) end = c.text.rfind('\n', end - 1) + 1;
            editMarkLines(p, text + at, end - at, marks.data(), lineFeeds.data());
            for (size_t w = 0; w < (end - at + 63) / 64; ++w) marked += marks[w] != 0;
            at = end;
        }
        benchmark::DoNotOptimize(marked);
    }
    platform_test::allowWideVectors(wide);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(c.text.size()));
    state.counters["words"] = static_cast<double>(marked);
}

void lengthsAndErrors(benchmark::internal::Benchmark *b) {
    for (int64_t mode : {0, 1, 2})
        for (int64_t m : {8, 16, 32, 64})
            for (int64_t k : {1, 2, 3}) b->Args({m, k, mode, 0});
    for (int64_t mode : {0, 1})
        for (int64_t m : {8, 32})
            for (int64_t k : {1, 3}) b->Args({m, k, mode, 1});
}

}  // namespace

BENCHMARK(editLines)->Apply(lengthsAndErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(editLines)
    ->Args({4, 2, 0, 0})
    ->Args({6, 3, 0, 0})
    ->Args({16, 6, 0, 0})
    ->Args({64, 8, 0, 0})
    ->Args({128, 3, 0, 0})
    ->Args({128, 12, 0, 0})
    ->Args({511, 3, 0, 0})
    ->Args({511, 40, 0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editLinesScan)
    ->ArgsProduct({{8, 32, 64}, {1, 2, 3, 4}, {EDIT_SCAN_ROWS, EDIT_SCAN_WORD}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editMarkBlocks)
    ->ArgsProduct({{5, 8, 12, 16}, {1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editBufferScan)
    ->Args({8, 1, 0, 0})
    ->Args({32, 2, 0, 0})
    ->Args({8, 1, 1, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editFindLines)
    ->Args({8, 2, 0, 0})
    ->Args({32, 3, 0, 0})
    ->Args({8, 2, 1, 0})
    ->Args({8, 2, 1, 1})
    ->Unit(benchmark::kMillisecond);
