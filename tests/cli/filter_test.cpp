// The duzozi tool's candidate filter and its regular-expression automata
// against the engines behind them: on seeded random blocks in the process (a
// line the filter passes over must be a line the engines reject, a line the
// automata decide must be decided as the engines do), and the built tool
// with the filter and without it (DUZOZI_NO_FILTER=1), with the automata and
// without them (DUZOZI_NO_AUTOMATON=1), which must print the same bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../level_limit.h"
#include "duzozi16.h"
#include "platform/cpu.h"
#include "prefilter/filter.h"
#include "search.h"
#include "tool_support.h"

namespace {

// ---- instruction sets ----------------------------------------------------------------------

// The levels a test runs the filter at: AVX2 and SSE2 where the processor
// has them (a level it lacks runs the highest it has), and plain code. A
// filter takes the level when it is made.
const CpuLevel LEVELS[] = {CPU_AVX2, CPU_SSE2, CPU_PLAIN};

const char *levelName(CpuLevel level) {
    return level == CPU_AVX2 ? " (AVX2)" : level == CPU_SSE2 ? " (SSE2)" : " (plain)";
}

// ---- cases and how a failure is shown ----------------------------------------------------

struct Case {
    Engine engine = ENGINE_APPROXIMATE;
    int errors = 0;
    bool ignoreCase = false;
    bool allMatch = false;
    LineEnd lineEnd = LINE_END_NONE;
    std::vector<std::string> patterns;
    RegexDialect dialect = DIALECT_LIBRARY;  // of ENGINE_REGEX
    bool utf8 = false;                       // a standard dialect on characters of UTF-8 text
    bool word = false, line = false;         // -w, -x
};

const char *engineName(Engine engine) {
    switch (engine) {
    case ENGINE_APPROXIMATE: return "approximate";
    case ENGINE_REGEX: return "regex";
    case ENGINE_SOUNDEX: return "soundex";
    }
    return "?";
}

std::string describe(const Case &c) {
    static const char *const DIALECTS[] = {"/basic", "/extended", "/perl", ""};
    std::string text = std::string(engineName(c.engine)) +
                       (c.engine == ENGINE_REGEX ? DIALECTS[c.dialect] : "") +
                       (c.utf8 ? " utf-8" : "") + (c.word ? " -w" : "") + (c.line ? " -x" : "") +
                       " errors=" + std::to_string(c.errors) + (c.ignoreCase ? " -i" : "") +
                       (c.allMatch ? " --all-match" : "") +
                       " line-end=" + std::to_string(c.lineEnd) + " patterns:";
    for (const std::string &p : c.patterns) text += " " + printable(p);
    return text;
}

Settings settingsOf(const Case &c) {
    Settings s;
    s.engine = c.engine;
    s.maxErrors = c.errors;
    s.ignoreCase = c.ignoreCase;
    s.allMatch = c.allMatch;
    s.lineEnd = c.lineEnd;
    s.patterns = c.patterns;
    s.dialect = c.dialect;
    s.utf8 = c.utf8;
    s.wordRegexp = c.word;
    s.lineRegexp = c.line;
    return s;
}

// A compiled search with its filter; the library's messages are off, as a
// random pattern may well be refused.
struct Compiled {
    Search search;
    LineFilter filter;
    FilterScan scan{filter};
    bool ok = false;
    explicit Compiled(const Case &c) {
        TALVOOPTIONS(lineEndBits(c.lineEnd));
        Settings settings = settingsOf(c);
        ok = compileSearch(search, settings);
        if (ok) planSearchFilter(filter, search, settings);
    }
    ~Compiled() { releaseSearch(search); }
};

// ---- random texts and patterns --------------------------------------------------------

using Random = std::mt19937;

size_t below(Random &random, size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
}
bool chance(Random &random, int percent) {
    return below(random, 100) < static_cast<size_t>(percent);
}

// Few distinct bytes, so patterns taken from the text or made up both match
// now and then: both cases of a few letters, the case pairs above 127 of the
// approximate engine, blanks, punctuation and a rare NUL.
const char TEXT_BYTES[] = "aabbcdeeABCDE  \t\r.-_1\xe0\xc0\xff\x9f\x9a\x8a";

std::string randomText(Random &random, size_t lines, bool lastLineFeed) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        size_t length = chance(random, 3) ? below(random, 400) : below(random, 40);
        for (size_t k = 0; k < length; ++k)
            text +=
                below(random, 2000) == 0 ? '\0' : TEXT_BYTES[below(random, sizeof TEXT_BYTES - 1)];
        text += '\n';
    }
    if (!lastLineFeed && !text.empty()) text.pop_back();
    return text;
}

// A stretch of one line of the text, or made-up bytes when the text has too
// little; then a few bytes changed or their case flipped.
std::string randomStretch(Random &random, const std::string &text, size_t length) {
    std::string piece;
    for (int attempt = 0; attempt < 20 && piece.size() < length; ++attempt) {
        size_t at = below(random, text.size() + 1);
        piece.clear();
        while (at < text.size() && text[at] != '\n' && text[at] != '\0' && piece.size() < length)
            piece += text[at++];
    }
    while (piece.size() < length) piece += TEXT_BYTES[below(random, sizeof TEXT_BYTES - 1)];
    for (char &c : piece) {
        if (chance(random, 8)) c = TEXT_BYTES[below(random, sizeof TEXT_BYTES - 1)];
        if (chance(random, 10) && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) c ^= 0x20;
        if (c == '\0') c = 'a';
    }
    return piece;
}

// A regular expression grown from a stretch of the text: literals (escaped
// where the language would read them otherwise), dots and classes, closures,
// word boundaries, anchors, tags and back-references. Some do not compile;
// those cases are passed over.
std::string randomRegex(Random &random, const std::string &text) {
    std::string stretch = randomStretch(random, text, 1 + below(random, 8));
    std::string regex;
    if (chance(random, 15)) regex += '^';
    int openTags = 0, tags = 0;
    for (char c : stretch) {
        if (chance(random, 8)) regex += "\\<";
        if (chance(random, 6) && tags < 9) {
            regex += "\\(";
            ++openTags;
            ++tags;
        }
        switch (below(random, 12)) {
        case 0: regex += '.'; break;
        case 1: regex += std::string("[") + c + "a-c]"; break;
        case 2: regex += "[^b]"; break;
        default:
            if (std::string("^$.[*+-\\").find(c) != std::string::npos) regex += '\\';
            regex += c;
        }
        if (chance(random, 15)) regex += "*+-"[below(random, 3)];
        if (openTags > 0 && chance(random, 25)) {
            regex += "\\)";
            --openTags;
        }
        if (tags > openTags && chance(random, 5)) regex += "\\1";
        if (chance(random, 8)) regex += "\\>";
    }
    while (openTags-- > 0) regex += "\\)";
    if (chance(random, 10)) regex += '$';
    return regex;
}

Case randomCase(Random &random, const std::string &text) {
    Case c;
    c.engine = chance(random, 50) ? ENGINE_APPROXIMATE : ENGINE_REGEX;
    c.ignoreCase = chance(random, 50);
    c.lineEnd = static_cast<LineEnd>(below(random, 4));
    size_t count = chance(random, 20) ? 2 + below(random, 2) : 1;
    c.allMatch = count > 1 && chance(random, 50);
    if (c.engine == ENGINE_APPROXIMATE) {
        c.errors = chance(random, 30) ? 0 : static_cast<int>(below(random, 5));
        for (size_t i = 0; i < count; ++i)
            c.patterns.push_back(randomStretch(random, text, 1 + below(random, 14)));
    } else {
        for (size_t i = 0; i < count; ++i) c.patterns.push_back(randomRegex(random, text));
    }
    return c;
}

Case make(Engine engine, int errors, bool ignoreCase, std::vector<std::string> patterns,
          bool allMatch = false);

// A POSIX basic or extended pattern grown from a stretch of the text:
// literals (escaped where the syntax would read them otherwise), dots,
// bracket expressions and classes, repetitions and intervals, groups with
// alternatives, back-references, word edges and anchors. In UTF-8 cases
// some literals are letters beyond ASCII.
std::string randomStandardRegex(Random &random, const std::string &text, bool extended) {
    std::string stretch = randomStretch(random, text, 1 + below(random, 9));
    const std::string open = extended ? "(" : "\\(", close = extended ? ")" : "\\)",
                      bar = extended ? "|" : "\\|";
    std::string regex;
    if (chance(random, 12)) regex += '^';
    int groups = 0, openGroups = 0;
    for (char c : stretch) {
        if (chance(random, 6)) regex += "\\<";
        if (chance(random, 6)) {
            regex += open;
            ++groups;
            ++openGroups;
        }
        switch (below(random, 16)) {
        case 0: regex += '.'; break;
        case 1:
            regex += std::string("[") + (c == ']' || c == '^' || c == '-' || c == '\\' ? 'a' : c) +
                     "a-c]";
            break;
        case 2: regex += "[^b]"; break;
        case 3: regex += "[[:alpha:]]"; break;
        case 4: regex += "\\w"; break;
        case 5: regex += "\xc3\xa9"; break;
        default:
            if (std::string("^$.[*\\+?{}()|").find(c) != std::string::npos) {
                regex += '\\';
                regex +=
                    c == '+' || c == '?' || c == '{' || c == '}' || c == '(' || c == ')' || c == '|'
                        ? 'a'
                        : c;
            } else {
                regex += c;
            }
        }
        switch (below(random, 24)) {
        case 0: regex += '*'; break;
        case 1: regex += extended ? "+" : "\\+"; break;
        case 2: regex += extended ? "?" : "\\?"; break;
        case 3: regex += extended ? "{1,2}" : "\\{1,2\\}"; break;
        case 4: regex += extended ? "{2}" : "\\{2\\}"; break;
        default: break;
        }
        if (openGroups > 0 && chance(random, 10))
            regex += bar + std::string(1, "abE"[below(random, 3)]);
        if (openGroups > 0 && chance(random, 25)) {
            regex += close;
            --openGroups;
        }
        if (groups > openGroups && chance(random, 4)) regex += "\\1";
        if (chance(random, 6)) regex += "\\>";
        if (chance(random, 3)) regex += bar;
    }
    while (openGroups-- > 0) regex += close;
    if (chance(random, 10)) regex += '$';
    return regex;
}

Case randomStandardCase(Random &random, const std::string &text) {
    Case c;
    c.engine = ENGINE_REGEX;
    c.dialect = chance(random, 50) ? DIALECT_BASIC : DIALECT_EXTENDED;
    c.ignoreCase = chance(random, 40);
    c.utf8 = chance(random, 30);
    c.word = chance(random, 10);
    c.line = chance(random, 5);
    size_t count = chance(random, 25) ? 2 + below(random, 2) : 1;
    c.allMatch = count > 1 && chance(random, 50);
    for (size_t i = 0; i < count; ++i)
        c.patterns.push_back(randomStandardRegex(random, text, c.dialect == DIALECT_EXTENDED));
    return c;
}

// ---- the filter in the process -------------------------------------------------------------

// A copy of the text in a buffer of exactly its size, so that a read past
// it is caught by the sanitizers.
std::unique_ptr<char[]> exactBlock(const std::string &text) {
    std::unique_ptr<char[]> block(new char[text.size()]);
    std::copy(text.begin(), text.end(), block.get());
    return block;
}

// The lines the engines select, each searched whole (a copy up to its line
// feed), and the same with the filter in front: its skipped lines unsearched.
// Returns the first line where the two differ, or -1. With `mapped`, the
// block is mapped first, as the tool does.
long firstDifference(Compiled &compiled, const std::string &text, bool mapped,
                     std::string &detail) {
    std::unique_ptr<char[]> block = exactBlock(text);
    const char *const stop = block.get() + text.size();
    mapBlock(compiled.scan, mapped ? block.get() : nullptr, mapped ? stop : nullptr);
    const char *candidate = nullptr;  // the next line the filter hands over
    long number = 0;
    for (const char *line = block.get(); line < stop; ++number) {
        const char *lineEnd = std::find(line, stop, '\n');
        std::string copy(line, lineEnd);
        int16_t result = searchLine(compiled.search, copy.c_str(), copy.size());
        if (!candidate || candidate < line)
            candidate = nextCandidateLine(compiled.scan, line, stop);
        bool skipped = candidate > line;
        if (result >= 1 && skipped) {
            detail = "line " + std::to_string(number) + " " + printable(copy) + " matches (" +
                     std::to_string(result) + ") but the filter skips it";
            return number;
        }
        line = lineEnd + 1;
    }
    return -1;
}

// Both ways the tool reads a block (mapped first or not): the filter never
// skips a line the engines select. `where` names the case for a failure.
void checkBothReadings(Compiled &compiled, const Case &c, const std::string &text,
                       const std::string &where) {
    for (bool mapped : {false, true}) {
        std::string detail;
        ASSERT_EQ(firstDifference(compiled, text, mapped, detail), -1)
            << where << (mapped ? " (mapped)" : "") << ": " << describe(c) << "; text "
            << printable(text) << ": " << detail;
    }
}

// Every level's scan, each with the scan the filter picks and with the
// counting scan wherever it can be had.
TEST(FilterTest, NeverSkipsALineTheEnginesSelect) {
    for (FilterCounting counting : {FILTER_COUNTING_AUTO, FILTER_COUNTING_ALWAYS}) {
        const ScopedSetting<FilterCounting> scan(filterCounting, counting);
        for (CpuLevel level : LEVELS) {
            const LevelLimit limit(level);
            int active = 0, outlined = 0, counted = 0, cases = 0;
            for (unsigned seed = 1; seed <= 4000; ++seed) {
                Random random(seed);
                std::string text = randomText(random, 1 + below(random, 60), chance(random, 50));
                Case c = randomCase(random, text);
                Compiled compiled(c);
                if (!compiled.ok) continue;
                ++cases;
                if (!compiled.filter.active) continue;
                ++active;
                outlined += !compiled.filter.outlines.empty();
                counted += compiled.filter.view.countPositions > 0;
                ASSERT_NO_FATAL_FAILURE(checkBothReadings(
                    compiled, c, text,
                    "seed " + std::to_string(seed) + levelName(level) +
                        (counting == FILTER_COUNTING_ALWAYS ? " (counting)" : "")));
            }
            // Most random cases must exercise a filter, or this test proves little.
            EXPECT_GT(active, cases / 3) << active << " of " << cases << " cases had a filter";
            EXPECT_GT(outlined, cases / 10)
                << outlined << " of " << cases << " cases had a line check";
            if (counting == FILTER_COUNTING_ALWAYS) {
                EXPECT_GT(counted, cases / 10)
                    << counted << " of " << cases << " cases had a counting scan";
            }
        }
    }
}

// The standard dialects' filter, from the literals of the parsed pattern:
// never a line skipped that RE2 or PCRE2 selects, on bytes and on UTF-8 text.
TEST(FilterTest, StandardPatternsNeverSkipALineTheEnginesSelect) {
    for (CpuLevel level : LEVELS) {
        const LevelLimit limit(level);
        int active = 0, cases = 0;
        for (unsigned seed = 1; seed <= 3000; ++seed) {
            Random random(seed);
            std::string text = randomText(random, 1 + below(random, 60), chance(random, 50));
            if (chance(random, 30)) {
                for (size_t n = below(random, 6); n > 0 && !text.empty(); --n)
                    text.insert(below(random, text.size()),
                                chance(random, 50) ? "\xc3\xa9" : "\xc3\x89");
            }
            Case c = randomStandardCase(random, text);
            Compiled compiled(c);
            if (!compiled.ok) continue;
            ++cases;
            if (!compiled.filter.active) continue;
            ++active;
            ASSERT_NO_FATAL_FAILURE(checkBothReadings(
                compiled, c, text, "seed " + std::to_string(seed) + levelName(level)));
        }
        EXPECT_GT(active, cases / 4) << active << " of " << cases << " cases had a filter";
    }
}

// The search's records pushed onto the library's own chain, joined by OR or
// AND nodes as the tool joins them, for TALVO to decide lines with.
struct LibraryChain {
    std::vector<SearchInfo *> nodes;
    explicit LibraryChain(Search &search) {
        if (!search.chained) return;
        PUSHTALVOINFO(nullptr);
        for (size_t i = 0; i < search.patterns.size(); ++i) {
            SearchInfo *record = search.patterns[i].record;
            record->kind = KIND_REGEX;
            if (i > 0) {
                SearchInfo *node = static_cast<SearchInfo *>(std::calloc(1, SEARCHINFO_CHAIN_SIZE));
                node->kind = KIND_OPERATOR;
                node->error = search.allMatch ? OP_AND : OP_OR;
                nodes.push_back(node);
                PUSHTALVOINFO(node);
            }
            PUSHTALVOINFO(record);
        }
    }
    ~LibraryChain() {
        PUSHTALVOINFO(nullptr);
        for (SearchInfo *node : nodes) std::free(node);
    }
};

// The tool's automata against the library's own call, line by line, on the
// random regular expressions and blocks of the filter's test: RGREP for one
// pattern, TALVO for several joined by OR or AND.
TEST(FilterTest, AutomataDecideLinesAsTheEnginesDo) {
    int cases = 0, decided = 0, selected = 0;
    for (unsigned seed = 1; seed <= 6000; ++seed) {
        Random random(seed);
        std::string text = randomText(random, 1 + below(random, 60), chance(random, 50));
        Case c = randomCase(random, text);
        if (c.engine != ENGINE_REGEX) continue;
        Compiled compiled(c);
        if (!compiled.ok) continue;
        ++cases;
        if (!compiled.search.automata) continue;
        ++decided;
        LibraryChain chain(compiled.search);
        for (size_t at = 0; at < text.size();) {
            size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            Search &search = compiled.search;
            const char *text = line.c_str();
            int16_t want = search.chained ? TALVO(text) : RGREP(text, search.patterns[0].record);
            int16_t got = searchLine(search, text, line.size());
            selected += want == 1;
            ASSERT_EQ(got, want) << "seed " << seed << ": " << describe(c) << "; line "
                                 << printable(line);
            at = end + 1;
        }
    }
    // Most compiled regular expressions have no back-reference.
    EXPECT_GT(decided, cases / 2) << decided << " of " << cases
                                  << " cases were decided by automata";
    EXPECT_GT(selected, 1000);
}

// Windows of classes, whose probes test ranges of bytes, on texts so short
// that most window starts are tested one at a time after the vector scan.
TEST(FilterTest, ClassWindowsOnShortTexts) {
    static const char *const ELEMENTS[] = {"a",     "B",    "q",    "[a-c]", "[A-Z]", "[0-9]",
                                           "[x-z]", "[^a]", "[aA]", "\\<",   "\\>"};
    static const char SHORT_BYTES[] = "abcqxyzABCQXYZ019 _.\r\xe1";
    for (CpuLevel level : LEVELS) {
        const LevelLimit limit(level);
        int ranged = 0;
        for (unsigned seed = 1; seed <= 3000; ++seed) {
            Random random(seed);
            std::string text;
            for (size_t line = 0, lines = 1 + below(random, 3); line < lines; ++line) {
                for (size_t n = below(random, 70); n > 0; --n)
                    text += SHORT_BYTES[below(random, sizeof SHORT_BYTES - 1)];
                text += '\n';
            }
            if (chance(random, 50)) text.pop_back();
            Case c;
            c.engine = ENGINE_REGEX;
            c.ignoreCase = chance(random, 30);
            c.lineEnd = static_cast<LineEnd>(below(random, 4));
            std::string regex;
            for (size_t n = 1 + below(random, 4); n > 0; --n)
                regex += ELEMENTS[below(random, sizeof ELEMENTS / sizeof *ELEMENTS)];
            c.patterns = {regex};
            Compiled compiled(c);
            if (!compiled.ok || !compiled.filter.active) continue;
            ranged += compiled.filter.view.ranged;
            std::string detail;
            long line = firstDifference(compiled, text, false, detail);
            ASSERT_EQ(line, -1) << "seed " << seed << levelName(level) << ": " << describe(c)
                                << "; text " << printable(text) << ": " << detail;
        }
        EXPECT_GT(ranged, 300) << "cases whose probes test ranges";
    }
}

Case make(Engine engine, int errors, bool ignoreCase, std::vector<std::string> patterns,
          bool allMatch) {
    Case c;
    c.engine = engine;
    c.errors = errors;
    c.ignoreCase = ignoreCase;
    c.patterns = std::move(patterns);
    c.allMatch = allMatch;
    return c;
}

// A standard pattern: POSIX basic, or extended.
Case standard(std::vector<std::string> patterns, bool ignoreCase = false, bool extended = false,
              bool allMatch = false) {
    Case c = make(ENGINE_REGEX, 0, ignoreCase, std::move(patterns), allMatch);
    c.dialect = extended ? DIALECT_EXTENDED : DIALECT_BASIC;
    return c;
}

// The case under -w.
Case wordsOnly(Case c) {
    c.word = true;
    return c;
}

// Patterns of the kinds a search is given: exact and approximate words of
// every budget, regular expressions with literals, without any, or with
// optional ones, Soundex, and several patterns joined either way.
struct NamedCase {
    const char *name;
    Case c;
};

const NamedCase NAMED_CASES[] = {
    {"exact", make(ENGINE_APPROXIMATE, 0, false, {"which"})},
    {"exact_ignoring_case", make(ENGINE_APPROXIMATE, 0, true, {"which"})},
    {"one_byte", make(ENGINE_APPROXIMATE, 0, false, {"q"})},
    {"one_mismatch", make(ENGINE_APPROXIMATE, 1, false, {"which"})},
    {"two_mismatches", make(ENGINE_APPROXIMATE, 2, false, {"which"})},
    {"three_mismatches", make(ENGINE_APPROXIMATE, 3, false, {"which"})},
    {"one_mismatch_longer", make(ENGINE_APPROXIMATE, 1, false, {"function"})},
    {"mismatches", make(ENGINE_APPROXIMATE, 3, false, {"function"})},
    {"mismatches_ignoring_case", make(ENGINE_APPROXIMATE, 2, true, {"distribution"})},
    {"mismatches_across_a_blank", make(ENGINE_APPROXIMATE, 3, false, {"the distribution"})},
    {"errors_as_many_as_bytes", make(ENGINE_APPROXIMATE, 4, false, {"word"})},
    {"regex_literal", make(ENGINE_REGEX, 0, false, {"which"})},
    {"regex_anchored_literal", make(ENGINE_REGEX, 0, false, {"^The"})},
    {"regex_word", make(ENGINE_REGEX, 0, true, {"\\<the\\>"})},
    {"regex_literal_after_a_closure", make(ENGINE_REGEX, 0, false, {"[a-z]+ing\\>"})},
    {"regex_classes_only", make(ENGINE_REGEX, 0, false, {"[A-Z][a-z]*"})},
    {"regex_blank_only", make(ENGINE_REGEX, 0, false, {"[a-z]* [a-z]*"})},
    {"regex_optional_literal", make(ENGINE_REGEX, 0, false, {"x-y-z-"})},
    {"soundex", make(ENGINE_SOUNDEX, 0, false, {"Smith"})},
    {"any_of_two", make(ENGINE_REGEX, 0, false, {"which", "whose"})},
    {"any_of_two_one_without", make(ENGINE_REGEX, 0, false, {"which", "[a-z]*"})},
    {"all_of_two_one_without", make(ENGINE_REGEX, 0, false, {"which", "[a-z]*"}, true)},
    {"standard_literal", standard({"which"})},
    {"standard_anchored_literal", standard({"^The"})},
    {"standard_ignoring_case", standard({"however"}, true)},
    {"standard_word", standard({"\\<the\\>"})},
    {"standard_literal_after_a_repeat", standard({"[a-z]+ing\\>"}, false, true)},
    {"standard_doubled_word", standard({"\\<\\([a-z][a-z]*\\) \\1\\>"})},
    {"standard_vowels", standard({"a.*e.*i.*o.*u"})},
    {"standard_common_letters_in_order", standard({"d.*u"})},
    {"standard_common_letters_in_order_ignoring_case", standard({"c.*u"}, true)},
    {"regex_vowels", make(ENGINE_REGEX, 0, false, {"a.*e.*i.*o.*u"})},
    {"standard_alternatives", standard({"which\\|whose"})},
    {"standard_alternative_without", standard({"which\\|[a-z]*"})},
    {"standard_optional_only", standard({"x\\?y\\?"})},
    {"standard_classes_only", standard({"[A-Z][a-z]*"})},
    {"standard_empty", standard({"fox", ""})},
    {"standard_all_of_two_one_alternative", standard({"which", "a|b"}, false, true, true)},
    // A line must also hold a place without word bytes on either side: the
    // word's window alone cannot decide it.
    {"standard_word_beside_an_empty_one", wordsOnly(standard({"", "the"}, false, false, true))},
    {"regex_word_beside_an_empty_one", wordsOnly(make(ENGINE_REGEX, 0, true, {"", "the"}, true))},
};

// Lines of the words the named cases look for, whole, a little changed or
// with their case flipped, between random bytes.
std::string wordyText(Random &random) {
    static const char *const WORDS[] = {
        "which",    "Which",        "whose",   "whizh",  "function",
        "funktion", "distribution", "the",     "The",    "the distribution",
        "thing",    "sing",         "word",    "wore",   "q",
        "x-y-z",    "xyz",          "Smith",   "Smyth",  "SMITH",
        "Zebra",    "a b",          "however", "HOWEVER"};
    std::string text;
    for (size_t line = 0, lines = 1 + below(random, 30); line < lines; ++line) {
        for (size_t n = below(random, 6); n > 0; --n) {
            std::string word = WORDS[below(random, sizeof WORDS / sizeof *WORDS)];
            for (char &c : word) {
                if (chance(random, 5)) c = TEXT_BYTES[below(random, sizeof TEXT_BYTES - 1)];
                if (c == '\0' || c == '\n') c = 'h';
                if (chance(random, 5) && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) c ^= 0x20;
            }
            if (chance(random, 30)) text += randomStretch(random, "", below(random, 8));
            text += word + (chance(random, 70) ? " " : "");
        }
        text += '\n';
    }
    return text;
}

void PrintTo(const NamedCase &named, std::ostream *os) { *os << named.name; }

class NamedCaseTest : public ::testing::TestWithParam<NamedCase> {};

// Whatever the filter makes of a pattern (no filter at all, probes, a
// counting scan, a line check), and whichever scan it is held to, it never
// skips a line the engines select, at every level, mapped or not.
TEST_P(NamedCaseTest, NeverSkipsALineTheEnginesSelect) {
    const Case &c = GetParam().c;
    int selected = 0;
    for (FilterCounting counting :
         {FILTER_COUNTING_AUTO, FILTER_COUNTING_ALWAYS, FILTER_COUNTING_NEVER}) {
        const ScopedSetting<FilterCounting> scan(filterCounting, counting);
        for (CpuLevel level : LEVELS) {
            const LevelLimit limit(level);
            Compiled compiled(c);
            ASSERT_TRUE(compiled.ok) << describe(c);
            for (unsigned seed = 1; seed <= 60; ++seed) {
                Random random(seed);
                const std::string text = wordyText(random);
                for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
                    const std::string line = text.substr(at, text.find('\n', at) - at);
                    selected += searchLine(compiled.search, line.c_str(), line.size()) >= 1;
                }
                // Without a filter the tool searches every line: nothing to skip.
                if (!compiled.filter.active) continue;
                ASSERT_NO_FATAL_FAILURE(checkBothReadings(compiled, c, text,
                                                          "seed " + std::to_string(seed) +
                                                              levelName(level) + " counting " +
                                                              std::to_string(counting)));
            }
        }
    }
    // The texts hold lines that every named case selects, or this proves little.
    EXPECT_GT(selected, 30) << describe(c);
}

INSTANTIATE_TEST_SUITE_P(Patterns, NamedCaseTest, ::testing::ValuesIn(NAMED_CASES),
                         [](const ::testing::TestParamInfo<NamedCase> &info) {
                             return info.param.name;
                         });

// Single letters in order (u.*m, [fp].*g.*u), whose scanned window is a
// letter as common as u or m and whose line check asks for the others: on
// texts of those letters, in both dialects and the library's language,
// never a line skipped that the engines select.
TEST(FilterTest, LettersInOrderNeverSkipALineTheEnginesSelect) {
    static const char LETTERS[] = "ufmpgaeo";
    static const char LETTER_BYTES[] = "ufmpgaeoUFMPG  .\r\xc3\xa9";
    for (CpuLevel level : LEVELS) {
        const LevelLimit limit(level);
        int outlined = 0, cases = 0;
        for (unsigned seed = 1; seed <= 1500; ++seed) {
            Random random(seed);
            std::string text;
            for (size_t line = 0, lines = 1 + below(random, 40); line < lines; ++line) {
                for (size_t n = below(random, 30); n > 0; --n)
                    text += LETTER_BYTES[below(random, sizeof LETTER_BYTES - 1)];
                text += '\n';
            }
            if (chance(random, 30)) text.pop_back();
            std::string regex;
            for (size_t n = 2 + below(random, 3); n > 0; --n) {
                if (!regex.empty()) regex += chance(random, 80) ? ".*" : "[^e]*";
                if (chance(random, 20))
                    regex += std::string("[") + LETTERS[below(random, 5)] +
                             LETTERS[below(random, 5)] + "]";
                else
                    regex += LETTERS[below(random, sizeof LETTERS - 1)];
            }
            Case c = below(random, 3) == 0
                         ? make(ENGINE_REGEX, 0, chance(random, 30), {regex})
                         : standard({regex}, chance(random, 30), chance(random, 50));
            c.utf8 = c.dialect != DIALECT_LIBRARY && chance(random, 30);
            Compiled compiled(c);
            ASSERT_TRUE(compiled.ok) << describe(c);
            ++cases;
            if (!compiled.filter.active) continue;
            outlined += !compiled.filter.outlines.empty();
            ASSERT_NO_FATAL_FAILURE(checkBothReadings(
                compiled, c, text, "seed " + std::to_string(seed) + levelName(level)));
        }
        // Most of them scan for one letter and check the rest.
        EXPECT_GT(outlined, cases / 2) << outlined << " of " << cases << " cases had a line check";
    }
}

// Exact cases: where the filter stops, at the line of the first candidate.
TEST(FilterTest, StopsAtTheLineOfTheFirstCandidate) {
    Compiled compiled(make(ENGINE_APPROXIMATE, 1, true, {"SMITH"}));
    ASSERT_TRUE(compiled.filter.active);
    const std::string text = "none here\nno smi th\nsay smyth.\nlast\n";
    const char *stop = text.data() + text.size();
    EXPECT_EQ(nextCandidateLine(compiled.scan, text.data(), stop) - text.data(), 20);
    EXPECT_EQ(nextCandidateLine(compiled.scan, text.data() + 31, stop), stop);
    // A window never runs over a line feed, nor past the end of the block.
    const std::string split = "smi\nth smit";
    EXPECT_EQ(nextCandidateLine(compiled.scan, split.data(), split.data() + split.size()),
              split.data() + split.size());
}

TEST(FilterTest, CountsLineFeeds) {
    for (CpuLevel level : LEVELS) {
        const LevelLimit limit(level);
        Random random(7);
        std::string text = randomText(random, 3000, true);
        for (int i = 0; i < 200; ++i) {
            size_t from = below(random, text.size()),
                   to = from + below(random, text.size() - from + 1);
            EXPECT_EQ(countLineFeeds(text.data() + from, text.data() + to),
                      static_cast<size_t>(std::count(text.begin() + from, text.begin() + to, '\n')))
                << from << ".." << to << levelName(level);
        }
    }
}

// The candidate starts nextCandidate gives one after another over a block
// held in a buffer of exactly its size.
std::vector<long> candidateStarts(const LineFilter &shared, const std::string &text, bool mapped) {
    FilterScan filter(shared);
    std::unique_ptr<char[]> block = exactBlock(text);
    const char *const stop = block.get() + text.size();
    mapBlock(filter, mapped ? block.get() : nullptr, mapped ? stop : nullptr);
    std::vector<long> starts;
    for (const char *at = block.get();;) {
        const char *start = nextCandidate(filter, at, stop);
        if (start == stop) break;
        starts.push_back(start - block.get());
        at = start + 1;
    }
    mapBlock(filter, nullptr, nullptr);
    return starts;
}

// Texts long enough for whole words of the map, with NULs now and then.
std::string mappableText(Random &random) {
    std::string text = randomText(random, 1 + below(random, 200), chance(random, 50));
    if (chance(random, 30))
        for (size_t n = below(random, 6); n > 0 && !text.empty(); --n)
            text[below(random, text.size())] = '\0';
    return text;
}

// A mapped block yields the very starts the scan finds, window check and
// all, also where the map stands in for the check (every position tested
// exactly, line feeds and NULs taken from the map).
TEST(FilterTest, MappedBlocksYieldTheScansCandidates) {
    const ScopedSetting<FilterCounting> scan(filterCounting, FILTER_COUNTING_ALWAYS);
    for (CpuLevel level : LEVELS) {
        const LevelLimit limit(level);
        int mapped = 0, whole = 0;
        for (unsigned seed = 1; seed <= 3000; ++seed) {
            Random random(seed);
            std::string text = mappableText(random);
            Case c;
            c.ignoreCase = chance(random, 50);
            c.errors = 1 + static_cast<int>(below(random, 4));
            c.patterns = {randomStretch(random, text, 2 + below(random, 8))};
            Compiled compiled(c);
            if (!compiled.ok || !compiled.filter.active || !compiled.filter.mapped) continue;
            ++mapped;
            whole += compiled.filter.view.countWhole;
            const std::vector<long> scanned = candidateStarts(compiled.filter, text, false);
            // Also with the window checked after the map, as where a position is left untested.
            for (bool checked : {false, true}) {
                if (checked) compiled.filter.view.countWhole = false;
                ASSERT_EQ(candidateStarts(compiled.filter, text, true), scanned)
                    << "seed " << seed << levelName(level) << (checked ? " (checked)" : "") << ": "
                    << describe(c) << "; text " << printable(text);
            }
        }
        EXPECT_GT(mapped, 1000) << "mapped cases";
        EXPECT_GT(whole, mapped / 2) << "cases whose map stands in for the window check";
    }
}

// Line feeds and NULs looked up in a mapped block, at every place, agree
// with reading the bytes; so do they without a map.
TEST(FilterTest, MappedLineFeedsAndNulsAgreeWithTheBytes) {
    Compiled compiled(make(ENGINE_APPROXIMATE, 3, false, {"which"}));
    ASSERT_TRUE(compiled.filter.active && compiled.filter.mapped);
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Random random(seed);
        const std::string text = mappableText(random);
        std::unique_ptr<char[]> block = exactBlock(text);
        const char *const begin = block.get(), *const stop = begin + text.size();
        for (bool mapped : {true, false}) {
            mapBlock(compiled.scan, mapped ? begin : nullptr, mapped ? stop : nullptr);
            for (const char *at = begin; at <= stop; ++at) {
                const char *from = begin + below(random, static_cast<size_t>(at - begin) + 1);
                const size_t before = static_cast<size_t>(at - from);
                const char *feed = static_cast<const char *>(
                    std::memchr(at, '\n', static_cast<size_t>(stop - at)));
                const char *lastFeed = static_cast<const char *>(memrchr(from, '\n', before));
                const bool nul = std::memchr(from, '\0', before) != nullptr;
                const std::string where =
                    "seed " + std::to_string(seed) + (mapped ? " mapped" : "") + " at " +
                    std::to_string(at - begin) + " from " + std::to_string(from - begin);
                ASSERT_EQ(findLineFeed(compiled.scan, at, stop), feed) << where;
                ASSERT_EQ(findLastLineFeed(compiled.scan, from, at), lastFeed) << where;
                ASSERT_EQ(holdsNul(compiled.scan, from, at), nul) << where;
            }
        }
        mapBlock(compiled.scan, nullptr, nullptr);
    }
}

// ---- the built tool with the filter and without it --------------------------------------------

class FilterToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        workDir = makeScratchDir("duzozi-filter");
        ASSERT_FALSE(workDir.empty());
    }
    static void TearDownTestSuite() { removeTree(workDir); }

    // The tool with the filter or without it, with its automata or without them.
    static ToolResult run(const std::vector<std::string> &args, bool filtered,
                          bool automata = true) {
        return runTool(workDir, args, "",
                       {{"DUZOZI_NO_FILTER", filtered ? nullptr : "1"},
                        {"DUZOZI_NO_AUTOMATON", automata ? nullptr : "1"}});
    }

    // The engine's and the case's options, then the output options, then the patterns.
    static std::vector<std::string> argumentsOf(const Case &c,
                                                const std::vector<std::string> &output) {
        std::vector<std::string> args;
        if (c.engine == ENGINE_APPROXIMATE)
            args.push_back("--max-errors=" + std::to_string(c.errors));
        if (c.engine == ENGINE_SOUNDEX) args.push_back("-S");
        static const char *const DIALECT_OPTIONS[] = {"-G", "-E", "-P", "--library-regex"};
        if (c.engine == ENGINE_REGEX) args.push_back(DIALECT_OPTIONS[c.dialect]);
        if (c.ignoreCase) args.push_back("-i");
        if (c.word) args.push_back("-w");
        if (c.line) args.push_back("-x");
        if (c.allMatch) args.push_back("--all-match");
        static const char *const LINE_ENDS[] = {"none", "lf", "cr", "crlf"};
        if (c.engine != ENGINE_REGEX || c.dialect == DIALECT_LIBRARY)
            args.push_back(std::string("--line-end=") + LINE_ENDS[c.lineEnd]);
        args.insert(args.end(), output.begin(), output.end());
        for (const std::string &p : c.patterns) {
            args.push_back("-e");
            args.push_back(p);
        }
        args.push_back("text");
        return args;
    }

    // The tool's output with the filter and without it, or with `automata`
    // with its automata and without them.
    static void compare(const Case &c, const std::vector<std::string> &output,
                        const std::string &where, bool automata = false) {
        std::vector<std::string> args = argumentsOf(c, output);
        ToolResult with = automata ? run(args, true, true) : run(args, true);
        ToolResult without = automata ? run(args, true, false) : run(args, false);
        std::string shown;
        for (const std::string &a : args) shown += " " + printable(a);
        EXPECT_TRUE(with.out == without.out) << where << ":" << shown << "\nfiltered:\n"
                                             << with.out << "\nunfiltered:\n"
                                             << without.out;
        EXPECT_EQ(with.err, without.err) << where << ":" << shown;
        EXPECT_EQ(with.status, without.status) << where << ":" << shown;
    }

    static std::string workDir;
};

std::string FilterToolTest::workDir;

// The output options the tool combines with a filtered search.
const std::vector<std::vector<std::string>> OUTPUTS = {
    {"-c"},
    {"-c", "-v"},
    {"-n", "-b"},
    {"-n", "-v"},
    {"-o", "-b"},
    {"-n", "--color=always"},
    {"-v", "--color=always"},
    {"--replace=<&>"},
    {"-n", "-o", "--replace=[\\0]"},
    {"-q"},
    {"-q", "-v"},
};

TEST_F(FilterToolTest, SamePrintedBytesOnRandomTexts) {
    for (unsigned seed = 1; seed <= 120; ++seed) {
        Random random(seed);
        std::string text = randomText(random, 20 + below(random, 300), chance(random, 50));
        writeFile(workDir + "/text", text);
        Case c = randomCase(random, text);
        if (!Compiled(c).filter.active) continue;  // both runs take the same road
        const std::vector<std::string> &output = OUTPUTS[seed % OUTPUTS.size()];
        compare(c, output, "seed " + std::to_string(seed) + ": " + describe(c));
        if (HasFailure()) return;
    }
}

// The same for standard patterns, on bytes and in a UTF-8 locale.
TEST_F(FilterToolTest, StandardPatternsSamePrintedBytesOnRandomTexts) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 300 && compared < 100; ++seed) {
        Random random(seed);
        std::string text = randomText(random, 20 + below(random, 300), chance(random, 50));
        Case c = randomStandardCase(random, text);
        {
            Compiled compiled(c);
            if (!compiled.ok || !compiled.filter.active) continue;
        }
        ++compared;
        writeFile(workDir + "/text", text);
        setenv("LC_ALL", c.utf8 ? "C.UTF-8" : "C", 1);
        compare(c, OUTPUTS[seed % OUTPUTS.size()],
                "seed " + std::to_string(seed) + ": " + describe(c));
        unsetenv("LC_ALL");
        if (HasFailure()) return;
    }
    EXPECT_GT(compared, 50);
}

// A file of several 256 KiB blocks, with long lines among short ones, under
// each output option and each engine's filter.
TEST_F(FilterToolTest, SamePrintedBytesAcrossBlocks) {
    Random random(99);
    std::string text = randomText(random, 30000, false);
    text += std::string(300000, 'b') + "aBcd" + std::string(1000, 'e') + "\nabcd\n";
    writeFile(workDir + "/text", text);
    const Case cases[] = {
        make(ENGINE_APPROXIMATE, 0, false, {"abc"}),
        make(ENGINE_APPROXIMATE, 0, true,
             {"\xe0"
              "bc"}),
        make(ENGINE_APPROXIMATE, 1, true, {"abcd"}),
        make(ENGINE_APPROXIMATE, 2, false, {"a_b.c-d"}),
        make(ENGINE_REGEX, 0, true, {"\\<ab[a-e]"}),
        make(ENGINE_REGEX, 0, false, {"c\\(d*\\)e_", "^E"}),
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Compiled(c).filter.active) << describe(c);
        for (const std::vector<std::string> &output : OUTPUTS) compare(c, output, describe(c));
        if (HasFailure()) return;
    }
}

// Regular expressions decided by the tool's automata: the same bytes as the
// engines' own decisions give, under every output option, on random texts
// and on a file of several blocks with long lines.
TEST_F(FilterToolTest, SamePrintedBytesWithAndWithoutTheAutomata) {
    int decided = 0;
    for (unsigned seed = 1; seed <= 200 && decided < 60; ++seed) {
        Random random(seed);
        std::string text = randomText(random, 20 + below(random, 300), chance(random, 50));
        Case c = randomCase(random, text);
        if (c.engine != ENGINE_REGEX) continue;
        {
            Compiled compiled(c);
            if (!compiled.ok || !compiled.search.automata) continue;
        }
        ++decided;
        writeFile(workDir + "/text", text);
        const std::string where = "seed " + std::to_string(seed) + ": " + describe(c);
        compare(c, OUTPUTS[seed % OUTPUTS.size()], where, true);
        if (HasFailure()) return;
    }
    EXPECT_GT(decided, 30);
    Random random(7);
    std::string text = randomText(random, 30000, true);
    text += std::string(300000, 'a') + "bcde\r\n" + std::string(200000, 'e') + "\nEa\n";
    writeFile(workDir + "/text", text);
    Case cases[] = {
        make(ENGINE_REGEX, 0, false, {"a.*b.*c.*d"}),
        make(ENGINE_REGEX, 0, true, {"\\<ab[a-e]*\\>"}),
        make(ENGINE_REGEX, 0, false, {"c\\(d*\\)e$", "^E"}),
        make(ENGINE_REGEX, 0, true, {"a+b", "e-a"}, true),
    };
    cases[1].lineEnd = cases[2].lineEnd = LINE_END_CRLF;
    for (const Case &c : cases) {
        ASSERT_TRUE(Compiled(c).search.automata) << describe(c);
        for (const std::vector<std::string> &output : OUTPUTS)
            compare(c, output, describe(c), true);
        if (HasFailure()) return;
    }
}

// A tag and its back-reference decided in one pass (doubled words) where
// the automaton cannot: the same bytes as the engines' own decisions give,
// under every output option, alone and beside a pattern the automaton decides.
TEST_F(FilterToolTest, SamePrintedBytesForRepeatedTags) {
    Random random(23);
    static const char *const WORDS[] = {"the", "he",  "then", "The", "a",      "an",
                                        "9a",  "x_y", ",",    "\r",  "the the"};
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        text += WORDS[below(random, sizeof WORDS / sizeof *WORDS)];
        text += chance(random, 15) ? "\n" : " ";
    }
    writeFile(workDir + "/text", text);
    const Case cases[] = {
        make(ENGINE_REGEX, 0, false, {"\\<\\([a-z]*\\) \\1\\>"}),
        make(ENGINE_REGEX, 0, true, {"\\<\\([a-z][a-z]*\\) \\1\\>"}),
        make(ENGINE_REGEX, 0, false, {"\\(.*\\) \\1"}),
        make(ENGINE_REGEX, 0, false, {"\\<\\(t*\\)he \\1\\>", "^a"}),
        make(ENGINE_REGEX, 0, true, {"\\<\\([a-z]*\\) \\1\\>", "an\\>"}, true),
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Compiled(c).search.automata) << describe(c);
        for (const std::vector<std::string> &output : OUTPUTS)
            compare(c, output, describe(c), true);
        if (HasFailure()) return;
    }
}

// Patterns with more errors than half their length, whose block map marks
// every candidate outright: the tool then goes from mark to mark, reading
// line ends from the map. Blocks of short lines, some NULs, one very long
// line, and lines of a single window at the block's end.
TEST_F(FilterToolTest, SamePrintedBytesFromMarkToMark) {
    Random random(17);
    std::string text = randomText(random, 40000, true);
    text += std::string(200000, 'c') + "abde\nab\nabcd\nxxbcd";
    writeFile(workDir + "/text", text);
    const Case cases[] = {
        make(ENGINE_APPROXIMATE, 2, false, {"abcd"}),
        make(ENGINE_APPROXIMATE, 3, true, {"Abcde"}),
        make(ENGINE_APPROXIMATE, 2, false, {"e.A"}),
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Compiled(c).filter.mapped && Compiled(c).filter.view.countWhole) << describe(c);
        for (const std::vector<std::string> &output : OUTPUTS) compare(c, output, describe(c));
        if (HasFailure()) return;
    }
}

}  // namespace
