// The tool's candidate filter against the engines it stands in front of: a
// fuzzed search of each engine (exact, k mismatches, regular expression,
// Soundex; regular expressions in the library's language and in grep's
// basic and extended syntax, on bytes or UTF-8 text; with or without case;
// one to three patterns) under a fuzzed
// line-end convention, over a fuzzed block with NULs and line ends and a few
// variants of it. The lines selected with the filter in front, read the way
// the tool reads them (the block mapped or not, mark to mark or line to line,
// a deciding window searched first), must be the lines selected when the
// engines search every line. Any difference is printed and aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "duzozi16.h"
#include "guarded.h"
#include "options.h"
#include "platform/cpu.h"
#include "prefilter/filter.h"
#include "search.h"
#include "search/searcher.h"
#include "tests/common.h"

namespace {

// The longest line a regular expression is searched in, and its most
// closures: backtracking costs about the line's length to the power of the
// closures, and that cost is the method's, not the filter's.
constexpr size_t FUZZ_REGEX_LINE = 128;
constexpr int FUZZ_REGEX_CLOSURES = 2;

struct FuzzCase {
    Settings settings;
    FilterCounting counting = FILTER_COUNTING_AUTO;
    bool markToMark = false;  // the tool's road where the map marks every candidate outright
    std::string block;
};

[[noreturn]] void fail(const FuzzCase &c, const LineFilter &filter, const char *variant,
                       const std::string &what) {
    static const char *const ENGINES[] = {"regex", "approximate", "soundex"};
    static const char *const LINE_ENDS[] = {"none", "lf", "cr", "crlf"};
    static const char *const COUNTINGS[] = {"auto", "always", "never"};
    const Settings &s = c.settings;
    std::fprintf(stderr, "filter differs from the engines: %s\n", what.c_str());
    static const char *const DIALECTS[] = {" -G", " -E", " -P", ""};
    std::fprintf(stderr, "  engine %s%s%s%s, errors %d%s%s, line end %s, counting %s, %s\n",
                 ENGINES[s.engine], s.engine == ENGINE_REGEX ? DIALECTS[s.dialect] : "",
                 s.utf8 ? " utf-8" : "", s.wordRegexp ? " -w" : "", s.maxErrors,
                 s.ignoreCase ? ", -i" : "", s.allMatch ? ", --all-match" : "",
                 LINE_ENDS[s.lineEnd], COUNTINGS[c.counting], variant);
    std::fprintf(
        stderr,
        "  filter: %zu windows, %zu line checks, counting positions %zu%s%s, deciding window %zu\n",
        filter.windows.size(), filter.outlines.size(), filter.view.countPositions,
        filter.mapped ? ", mapped" : "", filter.view.countWhole ? ", whole" : "",
        filter.decidingWindow);
    for (const std::string &p : s.patterns)
        std::fprintf(stderr, "  pattern %s\n", printable(p).c_str());
    std::fprintf(stderr, "  block %s\n", printable(c.block).c_str());
    std::abort();
}

// ---- the case from the input ------------------------------------------------------------

// The bytes of a built block: few distinct ones, so that patterns made up
// and taken from the block both match now and then: both cases of a few
// letters, the case pairs above 127 of the approximate engine, blanks,
// punctuation, line ends and a rare NUL.
const char FUZZ_BYTES[] = "aabbcdeeABCDE  \t\r.-_1\xe0\xc0\xff\x9f\x9a\x8a\n\n\n\n";

bool isLetter(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Reads a pattern's bytes from the block at `at` on: neither a line feed
// nor a NUL, which no line searched holds.
struct Cursor {
    const std::string &block;
    size_t at;
    char next() {
        while (at < block.size() && (block[at] == '\n' || block[at] == '\0')) ++at;
        return at < block.size() ? block[at++] : 'a';
    }
};

// A pattern built from its field: two bytes of where in the block it is
// taken from (and of a leading ^ and a closing $ for a regular expression),
// then one byte a character, which says what is made of the block's byte
// there: for a plain pattern the byte, its other case, another byte, or
// nothing; for a regular expression a literal, a dot, a class or a negated
// class, now and then with a closure, a word boundary, a tag or a
// back-reference.
std::string builtPattern(Engine engine, const std::string &field, const std::string &block) {
    if (field.size() < 2) return field;
    const uint8_t where = static_cast<uint8_t>(field[0]);
    Cursor cursor{block, ((static_cast<size_t>(where & 63) << 8) | static_cast<uint8_t>(field[1])) %
                             (block.size() + 1)};
    std::string pattern;
    int openTags = 0, tags = 0;
    if (engine == ENGINE_REGEX && (where & 64)) pattern += '^';
    for (size_t i = 2; i < field.size(); ++i) {
        const uint8_t e = static_cast<uint8_t>(field[i]);
        char c = cursor.next();
        if (engine != ENGINE_REGEX) {
            switch (e & 7) {
            case 5:
                if (isLetter(c)) c ^= 0x20;
                break;
            case 6: c = FUZZ_BYTES[(e >> 3) % (sizeof FUZZ_BYTES - 1)]; break;
            case 7: continue;
            default: break;
            }
            if (c == '\n' || c == '\0') c = 'a';
            pattern += c;
            continue;
        }
        // The low three bits choose the element, the others (most often
        // nothing) what comes with it.
        const int with = e >> 3;
        if (with == 23) pattern += "\\<";
        if (with == 25 && tags < 9) {
            pattern += "\\(";
            ++openTags;
            ++tags;
        }
        switch (e & 7) {
        case 0: pattern += '.'; break;
        case 1: pattern += std::string("[") + c + "a-c]"; break;
        case 2: pattern += "[^b]"; break;
        default:
            if (c == '\n' || c == '\0') c = 'a';
            if (std::strchr("^$.[*+-\\", c)) pattern += '\\';
            pattern += c;
        }
        if (with >= 20 && with <= 22) pattern += "*+-"[with - 20];
        if (with == 24) pattern += "\\>";
        if (with == 26 && openTags > 0) {
            pattern += "\\)";
            --openTags;
        }
        if (with == 27 && tags > openTags) pattern += "\\1";
    }
    while (openTags-- > 0) pattern += "\\)";
    if (engine == ENGINE_REGEX && (where & 128)) pattern += '$';
    return pattern;
}

// Breaks the lines of a block that a regular expression searches where
// they grow longer than FUZZ_REGEX_LINE.
void capLines(std::string &block) {
    size_t run = 0;
    for (char &ch : block) {
        if (ch == '\n')
            run = 0;
        else if (++run > FUZZ_REGEX_LINE)
            ch = '\n', run = 0;
    }
}

// Input: a byte of engine, case, line end, pattern count and --all-match; a
// byte of errors, counting scan, road and whether the block and patterns
// are built or taken as they are; the patterns' fields, each ended by a NUL;
// the rest is the block, or the bytes its bytes are built from.
bool readCase(const uint8_t *data, size_t size, FuzzCase &c) {
    FuzzInput in{data, size};
    const uint8_t flags = in.byte(), more = in.byte();
    Settings &s = c.settings;
    switch (flags & 3) {
    case 0: s.engine = ENGINE_APPROXIMATE; break;  // -F
    case 1:
        s.engine = ENGINE_APPROXIMATE;  // --max-errors
        s.maxErrors = more & 15;
        break;
    case 2:
        // The library's language, or a standard dialect: -G, -E, -G on UTF-8 text.
        s.engine = ENGINE_REGEX;
        s.dialect = (more & 3) == 0   ? DIALECT_LIBRARY
                    : (more & 3) == 2 ? DIALECT_EXTENDED
                                      : DIALECT_BASIC;
        s.utf8 = (more & 3) == 3;
        s.wordRegexp = (more >> 2) & 1;
        break;
    default: s.engine = ENGINE_SOUNDEX; break;  // -S
    }
    s.ignoreCase = (flags >> 2) & 1;
    s.lineEnd = static_cast<LineEnd>((flags >> 3) & 3);
    const bool standard = s.engine == ENGINE_REGEX && s.dialect != DIALECT_LIBRARY;
    if (standard) s.lineEnd = LINE_END_NONE;
    const size_t patterns = 1 + ((flags >> 5) & 3) % 3;
    s.allMatch = (flags >> 7) & 1;
    c.counting = static_cast<FilterCounting>(((more >> 4) & 3) % 3);
    c.markToMark = (more >> 6) & 1;
    const bool built = (more >> 7) & 1;
    std::vector<std::string> fields;
    for (size_t i = 0; i < patterns; ++i) {
        Guarded field = in.field();
        fields.emplace_back(field.chars());
    }
    c.block.assign(reinterpret_cast<const char *>(in.data), in.size);
    // A built block has a rare NUL: where a byte follows 0x01 in the input.
    for (size_t i = 0; built && i < in.size; ++i)
        c.block[i] =
            i > 0 && in.data[i - 1] == 1 ? '\0' : FUZZ_BYTES[in.data[i] % (sizeof FUZZ_BYTES - 1)];
    for (const std::string &field : fields) {
        std::string pattern = built ? builtPattern(s.engine, field, c.block) : field;
        if (s.engine == ENGINE_REGEX && !standard) {
            int closures = 0;
            for (size_t i = 0; i < pattern.size(); ++i) {
                const bool escaped = i > 0 && pattern[i - 1] == '\\';
                char &ch = pattern[i];
                if (!escaped && (ch == '*' || ch == '+' || ch == '-') &&
                    ++closures > FUZZ_REGEX_CLOSURES)
                    ch = 'x';
            }
        }
        s.patterns.push_back(pattern);
    }
    if (s.engine == ENGINE_REGEX && !standard) capLines(c.block);
    // What the tool refuses never reaches a search (Soundex in a chain).
    std::string message;
    return checkCombinations(s, message);
}

// ---- the two selections ---------------------------------------------------------------

// The search result of bytes [from, to) as a text of its own, in a buffer of
// exactly its size with the terminator, so that the sanitizers see a read past it.
int16_t searchCopy(Search &search, const char *from, const char *to) {
    const size_t length = static_cast<size_t>(to - from);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), from, length);
    copy[length] = '\0';
    return searchLine(search, copy.get(), length);
}

// The line starts of the block and their results, every line searched.
struct Line {
    size_t start;
    size_t end;  // its line feed, or the block's end
    int16_t result;
};

std::vector<Line> searchEveryLine(Search &search, const std::string &block) {
    std::vector<Line> lines;
    const char *const begin = block.data(), *const stop = begin + block.size();
    for (const char *line = begin; line < stop;) {
        const char *end = std::find(line, stop, '\n');
        lines.push_back({static_cast<size_t>(line - begin), static_cast<size_t>(end - begin),
                         searchCopy(search, line, end)});
        line = end + 1;
    }
    return lines;
}

// The searcher's selection of a block, with a host that checks every line
// it is handed against the lines searched one by one.
struct FuzzHost {
    static constexpr bool NUL_ORDINARY = false;
    const FuzzCase &c;
    Search &search;
    const LineFilter &filter;
    const std::vector<Line> &lines;
    const char *variant;
    const char *begin;
    PassedLines passing;
    size_t next = 0;  // the index of the next line not yet handed over

    [[noreturn]] void fail(const std::string &text) const { ::fail(c, filter, variant, text); }

    bool invert() const { return false; }
    PassedLines passed() const { return passing; }
    int decide(char *from, char *to) { return searchCopy(search, from, to); }
    // Each line handed over is the next line start of the block, or, where
    // passed-over lines go unreported, a later one: those skipped must fail.
    void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched) {
        const size_t at = static_cast<size_t>(line - begin);
        if (offset != at)
            fail("line at " + std::to_string(at) + " handed over with offset " +
                 std::to_string(offset));
        for (; next < lines.size() && lines[next].start < at; ++next) {
            if (passing == PASSED_EACH)
                fail("the line at " + std::to_string(lines[next].start) + " is left out");
            if (lines[next].result >= 1)
                fail("line at " + std::to_string(lines[next].start) + " matches (" +
                     std::to_string(lines[next].result) + ") but the filter passes over it");
        }
        if (next >= lines.size() || lines[next].start != at)
            fail("the searcher hands over " + std::to_string(at) + ", which is no line start");
        const Line &expected = lines[next];
        if (static_cast<size_t>(end - begin) != expected.end)
            fail("the line at " + std::to_string(at) + " ends at " + std::to_string(end - begin) +
                 ", not at " + std::to_string(expected.end));
        if (passing != PASSED_NOTHING && number != next + 1)
            fail("the line at " + std::to_string(at) + " is numbered " + std::to_string(number));
        if (matched != (expected.result >= 1))
            fail("the line at " + std::to_string(at) + " is decided " + std::to_string(matched) +
                 ", searched alone " + std::to_string(expected.result));
        ++next;
    }
    void takePassed(uint64_t) {}
    void refuse() { fail("a search was refused"); }
    bool stopped() const { return false; }

    // After the block: the lines never handed over must fail.
    void finish() {
        for (; next < lines.size(); ++next) {
            if (passing == PASSED_EACH)
                fail("the line at " + std::to_string(lines[next].start) + " is left out");
            if (lines[next].result >= 1)
                fail("line at " + std::to_string(lines[next].start) +
                     " matches but the filter passes over it");
        }
    }
};

// The block with about one byte in eight changed to another byte of a built
// block, at random but the same for the same input.
std::string variantOf(const std::string &block, std::mt19937 &random) {
    std::string variant = block;
    for (char &ch : variant)
        if (random() % 8 == 0) ch = FUZZ_BYTES[random() % (sizeof FUZZ_BYTES - 1)];
    return variant;
}

// The filter on one block, through the searcher: every passed-over line
// reported, and none (where the mark-to-mark walk may run).
void checkBlock(const FuzzCase &c, Search &search, const LineFilter &filter, const char *level) {
    const std::vector<Line> lines = searchEveryLine(search, c.block);
    // The block in a buffer of exactly its size but for the terminator the
    // host writes past its last line: the filter reads no byte past it.
    std::unique_ptr<char[]> block(new char[c.block.size() + 1]);
    std::memcpy(block.get(), c.block.data(), c.block.size());
    block[c.block.size()] = '\0';
    for (PassedLines passing : {PASSED_EACH, PASSED_NOTHING}) {
        FuzzHost host{c, search, filter, lines, level, block.get(), passing};
        FilterScan scan(filter);
        LineScan state;
        searchBlock(&scan, host, state, block.get(), c.block.size(), 0);
        host.finish();
    }
}

// Blocks tried besides the input's own for each compiled search: building
// the filter costs more than searching a block, so one build serves several.
constexpr int FUZZ_BLOCK_VARIANTS = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = (TALVOSETMESSAGEBOX([](const char *, const char *) {}), true);
    (void)quiet;
    FuzzCase c;
    if (!readCase(data, size, c)) return 0;
    TALVOOPTIONS(lineEndBits(c.settings.lineEnd));  // and no messages for refused patterns
    filterCounting = c.counting;
    Search search;
    if (compileSearch(search, c.settings)) {
        // The filter at the processor's own level and at SSE2's, each made
        // with its level as a filter takes it.
        for (CpuLevel level : {CPU_AVX2, CPU_SSE2}) {
            const CpuLevel before = platform_test::limitCpuLevel(level);
            LineFilter filter;
            planSearchFilter(filter, search, c.settings);
            platform_test::limitCpuLevel(before);
            if (!filter.active) break;
            uint32_t hash = 2166136261u;
            for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
            std::mt19937 random(hash);
            const std::string block = c.block;
            for (int v = 0; v <= FUZZ_BLOCK_VARIANTS; ++v) {
                if (v > 0) {
                    c.block = variantOf(block, random);
                    if (c.settings.engine == ENGINE_REGEX) capLines(c.block);
                }
                checkBlock(c, search, filter, level == CPU_AVX2 ? "own level" : "SSE2");
            }
            c.block = block;
        }
    }
    releaseSearch(search);
    filterCounting = FILTER_COUNTING_AUTO;
    return 0;
}
