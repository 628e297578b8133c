// The duzozi tool's records: compile the patterns, select lines, list the
// matches of a line and expand a replacement, all through the library's exports.
#ifndef DUZOZI_CLI_SEARCH_H
#define DUZOZI_CLI_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "duzozi16.h"
#include "options.h"
#include "rgrep/rgrep.h"
#include "search/plan.h"

struct Match {
    size_t start;  // offsets in the line
    size_t end;
};

enum EmptyPattern { EMPTY_NONE, EMPTY_LINE, EMPTY_WORD };

struct ApproximateSearch;
struct RegexAutomaton;
struct AutomatonScratch;
struct RegexRepeat;
struct DialectSearch;

struct PatternRecord {
    const char *text;  // the pattern as given
    SearchInfo *record;
    RegexLeftContext leftContext;  // what its first position asks of the character before
    RegexAutomaton *automaton =
        nullptr;  // a regular expression's line decision, where one was built
    AutomatonScratch *scratch = nullptr;  // and the states it has built
    RegexRepeat *repeat = nullptr;  // or, for a tag and its back-reference, their one-pass decision
};

// The largest expansion the substitution calls can build (a 16-bit size).
enum : int16_t { EXPANSION_LIMIT = 32767 };

struct Search {
    Engine engine = ENGINE_REGEX;
    int16_t maxErrors = 0;
    int16_t caseSensitive = 1;
    LineEnd lineEnd = LINE_END_NONE;
    std::vector<PatternRecord> patterns;
    std::vector<std::string> texts;  // the patterns the records hold, as compiled
    bool chained = false;            // several patterns, joined by OR or AND
    bool allMatch = false;           // chained: joined by AND, else by OR
    bool automata = false;           // every pattern has its automaton, which selects the lines
    std::vector<Match> matches;      // reused by findMatches
    std::vector<Match> perPatternMatches;  // findMatches: every pattern's own, before the merge
    char *expansion = nullptr;             // EXPANSION_LIMIT + 1 bytes
    // The tool's own approximate search (cli/approximate.h), where the
    // settings ask for errors, words, lines or characters the records lack.
    ApproximateSearch *approximate = nullptr;
    std::vector<int> matchErrors;  // with it: the errors of each of `matches`
    // A standard dialect (-G, -E, -P) searches with RE2 or PCRE2 in place of
    // the records.
    DialectSearch *dialect = nullptr;
    bool utf8 = false;       // the dialect reads characters of UTF-8 text
    bool everyLine = false;  // an empty pattern selects every line
    // -a: a NUL is a byte like any other for the dialect and the tool's
    // approximate search, which read lengths.
    bool nulOrdinary = false;
    // -a with the records, which stop at a NUL: a line that holds one is
    // searched in a copy where a byte they treat as they treat a NUL stands
    // in for each (standInLine).
    bool standInNuls = false;
    bool standInsKnown = false;
    uint64_t standIns[4] = {0, 0, 0, 0};  // the bytes every record treats so
    bool standInAbsent = false;           // a back-reference: the byte must not be in the line
    std::vector<char> standInCopy;
    // An empty pattern under -x or -w, beside the other patterns (the
    // records): it matches an empty line, or a line with a place that has
    // no word character on either side.
    EmptyPattern emptyPattern = EMPTY_NONE;
    bool wordBytesHigh = false;  // with it, in UTF-8 text: a byte above 0x7F is of a word
    // Soundex with -w: a match is whole words; with -x, the words are the whole line.
    bool soundexWords = false;
    bool soundexLine = false;
    bool tooComplex = false;  // a decision met the backtracking engine's limit
    std::string error;        // why a standard pattern was refused
    // The block being searched, set by the host: a standard pattern looks
    // ahead over its lines for the next match, and the lines before that
    // match's line are known not to match.
    bool lookAhead = false;  // the host sets it where no filter runs
    const char *blockStart = nullptr;
    const char *blockEnd = nullptr;
    const char *aheadFrom = nullptr;   // the lines looked over, from here
    const char *aheadMatch = nullptr;  // to the first match found there (or blockEnd)
    bool aheadValid = false;
    const char *nulAt = nullptr;  // the first NUL from the look ahead's start (or blockEnd)
    bool nulValid = false;
};

// Sets the block the next lines lie in, for the standard dialects' look ahead.
inline void setSearchBlock(Search &search, const char *data, size_t length) {
    search.blockStart = data;
    search.blockEnd = data + length;
    search.aheadValid = false;
    search.nulValid = false;
}

// Compiles every pattern of settings into records of the tool's own, which
// several patterns join by OR or AND as a search chain would (each thread
// compiles a search of its own), or a standard dialect's patterns into one
// RE2/PCRE2 search. False when a pattern was refused: the library has said
// why, or search.error says it.
bool compileSearch(Search &search, const Settings &settings);
// Releases the records.
void releaseSearch(Search &search);

// With search.standInNuls, the line of `length` bytes (NUL at line[length])
// as the records see it: a copy in which a byte that every record treats as
// it treats a NUL stands for each of the line's NULs. The byte is one that
// neither the line nor `avoid` (a replacement template: its bytes and its
// escapes) holds where there is one; *pure is then that byte (else -1), and
// each of it in a match quoted from the copy is a NUL of the line. Null when
// the line holds no NUL or no byte can stand in: the records see the line up
// to its first NUL.
const char *standInLine(Search &search, const char *line, size_t length,
                        const char *avoid = nullptr, int *pure = nullptr);

// The search result of a line of `length` bytes (NUL at line[length]): at
// least 1 when it matches, 0 when not, -1 when the library refused the
// search. A regular expression without back-references is decided by its
// automaton, as the library's search would decide it; the engines run
// otherwise. A standard pattern that meets the backtracking limit gives 0
// and sets search.tooComplex.
int16_t searchLine(Search &search, const char *line, size_t length);

// Every non-empty match of a line of `length` bytes (NUL at line[length]),
// in order and without overlaps: for several patterns the leftmost, then
// longest, match and on after its end.
const std::vector<Match> &findMatches(Search &search, const char *line, size_t length);

// The fewest errors of a match in the line, or -1 (the tool's own
// approximate search only).
int lineErrors(Search &search, const char *line, size_t length);

enum ReplaceOutcome { REPLACE_NO_MATCH, REPLACE_DONE, REPLACE_FAILED };

// Finds the first match of the line of `length` bytes (the leftmost of all
// patterns) and expands templ for it with the engine's substitution call. On
// REPLACE_DONE, match and search.expansion hold the result; REPLACE_FAILED
// means the library refused the expansion (it has said why).
ReplaceOutcome expandFirstMatch(Search &search, const char *line, size_t length, const char *templ,
                                Match &match, size_t &expansionLength);

// The library's line-end option bits of a convention.
int32_t lineEndBits(LineEnd lineEnd);

// Builds the candidate filter of a compiled search (inactive where it gives
// none, or when DUZOZI_NO_FILTER is set to anything but 0).
void planSearchFilter(LineFilter &filter, const Search &search, const Settings &settings);

#endif  // DUZOZI_CLI_SEARCH_H
