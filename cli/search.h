// The duzozi tool's records: compile the patterns, select lines, list the
// matches of a line and expand a replacement, all through the library's exports.
#ifndef DUZOZI_CLI_SEARCH_H
#define DUZOZI_CLI_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "duzozi16.h"
#include "options.h"
#include "rgrep/rgrep.h"
#include "search/plan.h"

struct Match {
    size_t start;  // offsets in the line
    size_t end;
};


struct RegexAutomaton;
struct AutomatonScratch;

struct PatternRecord {
    const char *text;  // the pattern as given
    SearchInfo *record;
    RegexLeftContext leftContext;  // what its first position asks of the character before
    RegexAutomaton *automaton = nullptr;  // a regular expression's line decision, where one was built
    AutomatonScratch *scratch = nullptr;  // and the states it has built
};

// The largest expansion the substitution calls can build (a 16-bit size).
enum : int16_t { EXPANSION_LIMIT = 32767 };

struct Search {
    Engine engine = ENGINE_REGEX;
    int16_t maxErrors = 0;
    int16_t caseSensitive = 1;
    LineEnd lineEnd = LINE_END_NONE;
    std::vector<PatternRecord> patterns;
    bool chained = false;                 // several patterns, joined by OR or AND
    bool allMatch = false;                // chained: joined by AND, else by OR
    bool automata = false;                // every pattern has its automaton, which selects the lines
    std::vector<Match> matches;           // reused by findMatches
    std::vector<Match> candidates;
    char *expansion = nullptr;            // EXPANSION_LIMIT + 1 bytes
};

// Compiles every pattern of settings into records of the tool's own, which
// several patterns join by OR or AND as a search chain would. Each thread
// compiles a search of its own. False when the library refused a pattern (it has said why).
bool compileSearch(Search &search, const Settings &settings);
// Releases the records.
void releaseSearch(Search &search);

// The search result of a line of `length` bytes (NUL at line[length]): at
// least 1 when it matches, 0 when not, -1 when the library refused the
// search. A regular expression without back-references is decided by its
// automaton, as the library's search would decide it; the engines run
// otherwise.
int16_t searchLine(Search &search, const char *line, size_t length);

// Every non-empty match of a line of `length` bytes (NUL at line[length]),
// in order and without overlaps: for several patterns the leftmost, then
// longest, match and on after its end.
const std::vector<Match> &findMatches(Search &search, const char *line, size_t length);

enum ReplaceOutcome { REPLACE_NO_MATCH, REPLACE_DONE, REPLACE_FAILED };

// Finds the first match of the line (the leftmost of all patterns) and
// expands templ for it with the engine's substitution call. On
// REPLACE_DONE, match and search.expansion hold the result; REPLACE_FAILED
// means the library refused the expansion (it has said why).
ReplaceOutcome expandFirstMatch(Search &search, const char *line, const char *templ,
                                Match &match, size_t &expansionLength);

// The library's line-end option bits of a convention.
int32_t lineEndBits(LineEnd lineEnd);

// Builds the candidate filter of a compiled search (inactive where it gives
// none, or when DUZOZI_NO_FILTER is set to anything but 0).
void planSearchFilter(LineFilter &filter, const Search &search, const Settings &settings);

#endif  // DUZOZI_CLI_SEARCH_H
