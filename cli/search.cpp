// The duzozi tool's use of the engines: its own records, the search chain for
// several patterns, the enumeration of matches and the replacement.
#include "search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rgrep/automaton.h"
#include "rgrep/rgrep.h"
#include "search/spans.h"

namespace {

size_t recordBytes(const Search &search) {
    if (search.chained) return SEARCHINFO_CHAIN_SIZE;
    return search.engine == ENGINE_APPROXIMATE ? SEARCHINFO_APPROXIMATE_SIZE : SEARCHINFO_REGEX_SIZE;
}

int16_t compileRecord(const Search &search, const char *pattern, SearchInfo *record) {
    switch (search.engine) {
    case ENGINE_APPROXIMATE:
        return COMPILEAGREP(pattern, search.maxErrors, search.caseSensitive, record);
    case ENGINE_REGEX:
        return COMPILERGREP(pattern, search.caseSensitive, record);
    case ENGINE_SOUNDEX:
        return COMPILESGREP(pattern, search.caseSensitive, record);
    }
    return ERR_BAD_STATE;
}

int16_t searchRecord(Engine engine, const char *text, SearchInfo *record) {
    switch (engine) {
    case ENGINE_APPROXIMATE: return AGREP(text, record);
    case ENGINE_REGEX: return RGREP(text, record);
    case ENGINE_SOUNDEX: return SGREP(text, record);
    }
    return -1;
}

void patternMatches(const Search &search, const PatternRecord &p, const char *line, size_t length,
                    std::vector<Match> &out) {
    // A refused search ends the list; the line itself was decided already.
    auto run = [&search, &p, line](size_t from) { return static_cast<int>(searchRecord(search.engine, line + from, p.record)); };
    switch (search.engine) {
    case ENGINE_APPROXIMATE: spans::approximate(p.record, line, length, run, out); break;
    case ENGINE_REGEX:
        spans::regex(p.record, p.leftContext, static_cast<uint32_t>(lineEndBits(search.lineEnd)), line, length, run, out);
        break;
    case ENGINE_SOUNDEX: spans::soundex(p.record, line, length, run, out); break;
    }
}

// Whether DUZOZI_NO_AUTOMATON is set to anything but 0: then every line is
// searched by the engines, for comparison.
bool automataDisabledByEnvironment() {
    const char *value = std::getenv("DUZOZI_NO_AUTOMATON");
    return value && *value && std::strcmp(value, "0") != 0;
}

// Builds the automaton of each regular expression; the lines are decided by
// them when every pattern has one (for several, TALVO's OR and AND answer 1
// or 0, as the automata's do). The tool keeps the library's default word
// characters.
void buildAutomata(Search &search) {
    if (search.engine != ENGINE_REGEX || automataDisabledByEnvironment()) return;
    const uint32_t lineEnds = static_cast<uint32_t>(lineEndBits(search.lineEnd));
    bool every = true;
    for (PatternRecord &p : search.patterns) {
        p.automaton = new RegexAutomaton;
        p.scratch = new AutomatonScratch;
        every = buildAutomaton(p.record, lineEnds, nullptr, *p.automaton) && every;
    }
    search.automata = every;
}

// The automata's answer for a line, as the library's search would give it:
// one pattern's, or for several the OR or AND of theirs. -1 when a scratch
// could not be had.
int decideLine(Search &search, const char *line, size_t length) {
    const int all = search.chained && search.allMatch;
    for (PatternRecord &p : search.patterns) {
        const int found = automatonMatches(*p.automaton, *p.scratch, line, length);
        if (found < 0) return -1;
        if (found != all) return found;
    }
    return all;
}

// Several patterns joined by OR or AND, evaluated as the library's search
// chain evaluates such a chain, but on this search's own records: the
// chain is the process's, and each thread has a search of its own.
int16_t chainLine(Search &search, const char *line) {
    for (PatternRecord &p : search.patterns) {
        const bool found = searchRecord(search.engine, line, p.record) != 0;
        if (found != search.allMatch) return found ? 1 : 0;
    }
    return search.allMatch ? 1 : 0;
}

int16_t expandRecord(Engine engine, const char *templ, char *destination, SearchInfo *record) {
    switch (engine) {
    case ENGINE_APPROXIMATE: return AGREPSUBSBUILD(templ, destination, EXPANSION_LIMIT, record);
    case ENGINE_REGEX: return RGREPSUBSBUILD(templ, destination, EXPANSION_LIMIT, record);
    case ENGINE_SOUNDEX: return SGREPSUBSBUILD(templ, destination, EXPANSION_LIMIT, record);
    }
    return ERR_BAD_STATE;
}

}  // namespace

bool compileSearch(Search &search, const Settings &settings) {
    search.engine = settings.engine;
    search.maxErrors = static_cast<int16_t>(settings.maxErrors);
    search.caseSensitive = settings.ignoreCase ? 0 : 1;
    search.lineEnd = settings.lineEnd;
    search.chained = settings.patterns.size() > 1;
    search.allMatch = settings.allMatch;
    search.expansion = static_cast<char *>(std::malloc(static_cast<size_t>(EXPANSION_LIMIT) + 1));
    if (!search.expansion) return false;
    for (const std::string &text : settings.patterns) {
        SearchInfo *record = static_cast<SearchInfo *>(std::calloc(1, recordBytes(search)));
        if (!record) return false;
        search.patterns.push_back({text.c_str(), record, REGEX_LEFT_ANY});
        if (search.engine == ENGINE_APPROXIMATE) AGREPINIT(record);
        if (compileRecord(search, text.c_str(), record) != 0) return false;
        if (search.engine == ENGINE_REGEX) search.patterns.back().leftContext = regexLeftContext(record);
        if (search.engine == ENGINE_SOUNDEX && record->soundexCode[0] == '\0') {
            // A pattern without letters: the search reports it and would
            // report it again on every line, so it is refused here.
            SGREP("", record);
            return false;
        }
    }
    buildAutomata(search);
    return true;
}

void releaseSearch(Search &search) {
    for (PatternRecord &p : search.patterns) {
        if (search.engine == ENGINE_APPROXIMATE) AGREPEMPTY(p.record);
        std::free(p.record);
        delete p.automaton;
        delete p.scratch;
    }
    search.automata = false;
    search.patterns.clear();
    std::free(search.expansion);
    search.expansion = nullptr;
}

int16_t searchLine(Search &search, const char *line, size_t length) {
    if (search.automata) {
        const int found = decideLine(search, line, length);
        if (found >= 0) return static_cast<int16_t>(found);
    }
    if (search.chained) return chainLine(search, line);
    return searchRecord(search.engine, line, search.patterns[0].record);
}

const std::vector<Match> &findMatches(Search &search, const char *line, size_t length) {
    search.matches.clear();
    length = strnlen(line, length);  // the engines see the line up to a NUL byte
    if (search.patterns.size() == 1) {
        patternMatches(search, search.patterns[0], line, length, search.matches);
        return search.matches;
    }
    search.candidates.clear();
    for (const PatternRecord &p : search.patterns) patternMatches(search, p, line, length, search.candidates);
    spans::merge(search.candidates, search.matches);
    return search.matches;
}

ReplaceOutcome expandFirstMatch(Search &search, const char *line, const char *templ, Match &match,
                                size_t &expansionLength) {
    PatternRecord *best = nullptr;
    for (PatternRecord &p : search.patterns) {
        if (searchRecord(search.engine, line, p.record) < 1) continue;
        Match m = {static_cast<size_t>(p.record->tagStart[0] - line),
                   static_cast<size_t>(p.record->tagEnd[0] - line)};
        if (!best || m.start < match.start || (m.start == match.start && m.end > match.end)) {
            best = &p;
            match = m;
        }
    }
    if (!best) return REPLACE_NO_MATCH;
    if (expandRecord(search.engine, templ, search.expansion, best->record) != 0) {
        // A failed expansion leaves its code in the record, which then
        // refuses to search until it is compiled again.
        compileRecord(search, best->text, best->record);
        return REPLACE_FAILED;
    }
    expansionLength = std::strlen(search.expansion);
    return REPLACE_DONE;
}

int32_t lineEndBits(LineEnd lineEnd) {
    switch (lineEnd) {
    case LINE_END_NONE: return 0;
    case LINE_END_LF: return OPT_LINE_LF;
    case LINE_END_CR: return OPT_LINE_CR;
    case LINE_END_CRLF: return OPT_LINE_LF | OPT_LINE_CR;
    }
    return 0;
}

void planSearchFilter(LineFilter &filter, const Search &search, const Settings &settings) {
    std::vector<const SearchInfo *> records;
    for (const PatternRecord &p : search.patterns) records.push_back(p.record);
    const int engine = search.engine == ENGINE_APPROXIMATE ? DZ_MISMATCH
                       : search.engine == ENGINE_REGEX     ? DZ_REGEX
                                                           : DZ_SOUNDEX;
    planFilter(filter, engine, records.data(), records.size(), search.maxErrors, search.chained && settings.allMatch,
               static_cast<uint32_t>(lineEndBits(search.lineEnd)));
}
