// The duzozi tool's use of the engines: its own records, the search chain for
// several patterns, the enumeration of matches and the replacement.
#include "search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "agrep/agrep.h"
#include "approximate.h"
#include "dialect/matcher.h"
#include "rgrep/automaton.h"
#include "rgrep/repeat.h"
#include "rgrep/rgrep.h"
#include "search/spans.h"
#include "sgrep/sgrep.h"
#include "substitution/substitution.h"
#include "wassert/wassert.h"

namespace {

size_t recordBytes(const Search &search) {
    if (search.chained) return SEARCHINFO_CHAIN_SIZE;
    return search.engine == ENGINE_APPROXIMATE ? SEARCHINFO_APPROXIMATE_SIZE
                                               : SEARCHINFO_REGEX_SIZE;
}

int16_t compileRecord(const Search &search, const char *pattern, SearchInfo *record) {
    switch (search.engine) {
    case ENGINE_APPROXIMATE:
        return COMPILEAGREP(pattern, search.maxErrors, search.caseSensitive, record);
    case ENGINE_REGEX: return COMPILERGREP(pattern, search.caseSensitive, record);
    case ENGINE_SOUNDEX: return COMPILESGREP(pattern, search.caseSensitive, record);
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
    auto run = [&search, &p, line](size_t from) {
        return static_cast<int>(searchRecord(search.engine, line + from, p.record));
    };
    switch (search.engine) {
    case ENGINE_APPROXIMATE: spans::approximate(p.record, line, length, run, out); break;
    case ENGINE_REGEX:
        spans::regex(p.record, p.leftContext, static_cast<uint32_t>(lineEndBits(search.lineEnd)),
                     line, length, run, out);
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

// Builds the automaton of each regular expression, or for a tag repeated by
// its back-reference the one-pass decision; the lines are decided by them
// when every pattern has one (for several, TALVO's OR and AND answer 1 or 0,
// as the automata's do). The tool keeps the library's default word characters.
void buildAutomata(Search &search) {
    if (search.engine != ENGINE_REGEX || automataDisabledByEnvironment()) return;
    const uint32_t lineEnds = static_cast<uint32_t>(lineEndBits(search.lineEnd));
    bool every = true;
    for (PatternRecord &p : search.patterns) {
        p.automaton = new RegexAutomaton;
        p.scratch = new AutomatonScratch;
        bool built = buildAutomaton(p.record, lineEnds, nullptr, *p.automaton);
        if (!built) {
            p.repeat = new RegexRepeat;
            built = buildRepeat(p.record, nullptr, *p.repeat);
            if (!built) {
                delete p.repeat;
                p.repeat = nullptr;
            }
        }
        every = built && every;
    }
    search.automata = every;
}

// The automata's answer for a line, as the library's search would give it:
// one pattern's, or for several the OR or AND of theirs. -1 when a scratch
// could not be had.
int decideLine(Search &search, const char *line, size_t length) {
    const int all = search.chained && search.allMatch;
    for (PatternRecord &p : search.patterns) {
        const int found = p.repeat ? repeatMatches(*p.repeat, line, length)
                                   : automatonMatches(*p.automaton, *p.scratch, line, length);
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

// The substitution member of an engine's calls.
int substitutionMember(Engine engine) {
    switch (engine) {
    case ENGINE_APPROXIMATE: return SUBSTITUTION_APPROXIMATE;
    case ENGINE_REGEX: return SUBSTITUTION_REGEX;
    case ENGINE_SOUNDEX: return SUBSTITUTION_SOUNDEX;
    }
    return SUBSTITUTION_REGEX;
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tool shows a Soundex match as the whole words it covers: the span the
// engine reports (its tag 0) may begin with the non-letters before the first
// word and end inside the last one.
Match wholeWords(const char *line, size_t length, Match m) {
    size_t start = m.start, end = std::min(m.end, length);
    while (start < end && !asciiLetter(line[start])) ++start;
    while (end > start && !asciiLetter(line[end - 1])) --end;
    if (start == end) return m;
    while (start > 0 && asciiLetter(line[start - 1])) --start;
    while (end < length && asciiLetter(line[end])) ++end;
    return {start, end};
}

// The tool's own approximate search, and a record that holds the tags of
// its matches for the substitution calls.
bool compileToolApproximate(Search &search, const Settings &settings) {
    search.chained = false;
    if (!settings.edits) {
        // The k-mismatch patterns are refused as the library's records refuse
        // them, but for those too long for a record's counters: the tool's
        // own search holds them.
        SearchInfo *probe = static_cast<SearchInfo *>(std::calloc(1, SEARCHINFO_APPROXIMATE_SIZE));
        if (!probe) return false;
        bool refused = false;
        for (const std::string &text : settings.patterns) {
            if (!agrepHolds(static_cast<long>(text.size()), settings.maxErrors)) continue;
            AGREPINIT(probe);
            refused = compileRecord(search, text.c_str(), probe) != 0;
            AGREPEMPTY(probe);
            if (refused) break;
        }
        std::free(probe);
        if (refused) return false;
    }
    std::string message;
    search.approximate = compileApproximate(settings, message);
    if (!search.approximate) {
        reportError(message.c_str(), approximateCaption);
        return false;
    }
    SearchInfo *record = static_cast<SearchInfo *>(std::calloc(1, SEARCHINFO_APPROXIMATE_SIZE));
    if (!record) return false;
    search.texts = settings.patterns;
    search.patterns.push_back({search.texts[0].c_str(), record, REGEX_LEFT_ANY});
    return true;
}

// Whether the pattern ends with a $ that is not escaped.
bool endsWithAnchor(const std::string &text) {
    if (text.empty() || text.back() != '$') return false;
    size_t slashes = 0;
    for (size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++slashes;
    return slashes % 2 == 0;
}

// A pattern of the library's language with -w (word edges around it) and
// -x (anchored at both ends), as the language writes them.
std::string libraryWrapped(const std::string &text, const Settings &settings) {
    if (text.empty() || (!settings.wordRegexp && !settings.lineRegexp)) return text;
    std::string core = text;
    const bool start = core[0] == '^',
               end = endsWithAnchor(core) && core.size() > (start ? 1u : 0u);
    if (start) core.erase(0, 1);
    if (end) core.pop_back();
    if (settings.wordRegexp && !settings.lineRegexp) core = "\\<" + core + "\\>";
    const bool anchor = settings.lineRegexp;
    return std::string(start || anchor ? "^" : "") + core + (end || anchor ? "$" : "");
}

// The replacement template expanded for a standard dialect's match: & and
// \0 the match, \1 to \9 its groups, the escapes of the library's templates.
ReplaceOutcome expandDialectMatch(Search &search, const char *line, size_t length,
                                  const char *templ, Match &match, size_t &expansionLength) {
    DialectSpan groups[DIALECT_GROUPS];
    if (!dialectFirstMatch(*search.dialect, line,
                           search.nulOrdinary ? length : strnlen(line, length), groups))
        return REPLACE_NO_MATCH;
    match = {groups[0].start, groups[0].end};
    std::string out;
    auto group = [&](int g) {
        if (groups[g].start != SIZE_MAX)
            out.append(line + groups[g].start, groups[g].end - groups[g].start);
    };
    for (const char *p = templ; *p; ++p) {
        if (*p == '&') {
            group(0);
            continue;
        }
        if (*p != '\\' || p[1] == '\0') {
            out += *p;
            continue;
        }
        const char c = *++p;
        if (c >= '0' && c <= '9')
            group(c - '0');
        else if (c == 'b')
            out += '\b';
        else if (c == 'f')
            out += '\f';
        else if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else
            out += c;
    }
    if (out.size() > EXPANSION_LIMIT) out.resize(EXPANSION_LIMIT);
    std::memcpy(search.expansion, out.data(), out.size());
    search.expansion[out.size()] = '\0';
    expansionLength = out.size();
    return REPLACE_DONE;
}

bool compileDialectSearch(Search &search, const Settings &settings) {
    DialectSettings d;
    d.syntax = settings.dialect == DIALECT_EXTENDED ? SYNTAX_EXTENDED
               : settings.dialect == DIALECT_PERL   ? SYNTAX_PERL
                                                    : SYNTAX_BASIC;
    d.utf8 = settings.utf8;
    d.ignoreCase = settings.ignoreCase;
    d.wordRegexp = settings.wordRegexp;
    d.lineRegexp = settings.lineRegexp;
    d.allMatch = settings.allMatch;
    d.onePass = !automataDisabledByEnvironment();
    search.utf8 = settings.utf8;
    search.nulOrdinary = settings.binaryFiles == BINARY_FILES_TEXT;
    search.dialect = compileDialect(settings.patterns, d, search.error);
    return search.dialect != nullptr;
}

bool holdsByte(const uint64_t (&set)[4], unsigned b) { return (set[b >> 6] >> (b & 63)) & 1; }

// The bytes that every record of the search treats as it treats a NUL.
void learnStandIns(Search &search) {
    search.standInsKnown = true;
    for (uint64_t &word : search.standIns) word = ~uint64_t{0};
    for (const PatternRecord &p : search.patterns) {
        uint64_t bytes[4] = {0, 0, 0, 0};
        switch (search.engine) {
        case ENGINE_APPROXIMATE: approximateStandIns(p.record, bytes); break;
        case ENGINE_REGEX:
            if (regexStandIns(p.record, bytes)) search.standInAbsent = true;
            break;
        case ENGINE_SOUNDEX:
            for (unsigned b = 1; b < 256; ++b)
                if (!soundexLetter[b]) bytes[b >> 6] |= uint64_t{1} << (b & 63);
            break;
        }
        for (int i = 0; i < 4; ++i) search.standIns[i] &= bytes[i];
    }
}

// Of the bytes `allowed`, the first that neither the text nor `avoid` holds
// (nor the control bytes a template's escapes write); else the first the
// text lacks, else, unless it must lack it, the first allowed; -1 for none.
int chooseStandIn(const uint64_t (&allowed)[4], bool lineMustLack, const char *text, size_t length,
                  const char *avoid, bool &pure) {
    bool inText[256] = {}, inAvoid[256] = {};
    for (size_t i = 0; i < length; ++i) inText[static_cast<unsigned char>(text[i])] = true;
    if (avoid) {
        for (const char *a = avoid; *a; ++a) inAvoid[static_cast<unsigned char>(*a)] = true;
        for (unsigned char c : {'\b', '\f', '\n', '\r', '\t'}) inAvoid[c] = true;
    }
    int lacking = -1, first = -1;
    for (unsigned b = 1; b < 256; ++b) {
        if (!holdsByte(allowed, b)) continue;
        if (!inText[b] && !inAvoid[b]) {
            pure = true;
            return static_cast<int>(b);
        }
        if (lacking < 0 && !inText[b]) lacking = static_cast<int>(b);
        if (first < 0) first = static_cast<int>(b);
    }
    pure = false;
    return lacking >= 0 ? lacking : lineMustLack ? -1 : first;
}

// The line in search.standInCopy, `b` for each of its NULs, NUL-terminated.
const char *copyWithStandIn(Search &search, const char *line, size_t length, int b) {
    std::vector<char> &copy = search.standInCopy;
    copy.assign(line, line + length);
    copy.push_back('\0');
    for (char *at = copy.data(); (at = static_cast<char *>(std::memchr(
                                      at, '\0', length - static_cast<size_t>(at - copy.data()))));)
        *at++ = static_cast<char>(b);
    return copy.data();
}

// What a quoted match of the copy holds for the line's NULs, made NULs again.
void restoreNuls(char *text, size_t length, int b) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] == static_cast<char>(b)) text[i] = '\0';
}

}  // namespace

const char *standInLine(Search &search, const char *line, size_t length, const char *avoid,
                        int *pure) {
    if (pure) *pure = -1;
    if (!search.standInNuls || !std::memchr(line, '\0', length)) return nullptr;
    if (!search.standInsKnown) learnStandIns(search);
    bool clean = false;
    const int b = chooseStandIn(search.standIns, search.standInAbsent, line, length, avoid, clean);
    if (b < 0) return nullptr;
    if (pure && clean) *pure = b;
    return copyWithStandIn(search, line, length, b);
}

namespace {

// A line of a standard pattern, up to its first NUL as the engines see it.
// Where the line lies in the host's block, a line the last look ahead
// passed over is known not to match; after a line that does not match, the
// lines after it are looked over in one search, up to the next match.
int16_t dialectLine(Search &search, const char *line, size_t length) {
    const bool inBlock = search.lookAhead && search.blockStart && line >= search.blockStart &&
                         line + length <= search.blockEnd &&
                         (line == search.blockStart || line[-1] == '\n') &&
                         dialectLooksAhead(*search.dialect);
    if (inBlock && search.aheadValid && line >= search.aheadFrom &&
        line + length < search.aheadMatch)
        return 0;
    const int found =
        dialectDecide(*search.dialect, line, search.nulOrdinary ? length : strnlen(line, length));
    if (found == DIALECT_TOO_COMPLEX) {
        search.tooComplex = true;
        return 0;
    }
    if (found == 0 && inBlock && line + length < search.blockEnd) {
        // The engines see a line up to its first NUL: the look ahead stops
        // there, where a line may end for them (the first NUL after here is
        // kept, so that each is found once a block).
        const char *next = line + length + 1;
        if (!search.nulOrdinary && (!search.nulValid || search.nulAt < next)) {
            const void *nul = std::memchr(next, '\0', static_cast<size_t>(search.blockEnd - next));
            search.nulAt = nul ? static_cast<const char *>(nul) : search.blockEnd;
            search.nulValid = true;
        }
        const char *limit = search.nulOrdinary ? search.blockEnd : search.nulAt;
        const size_t at =
            dialectNextMatch(*search.dialect, next, static_cast<size_t>(limit - next));
        search.aheadFrom = next;
        search.aheadMatch = at == SIZE_MAX ? limit : next + at;
        search.aheadValid = true;
    }
    return static_cast<int16_t>(found);
}

}  // namespace

bool compileSearch(Search &search, const Settings &settings) {
    search.engine = settings.engine;
    search.maxErrors = static_cast<int16_t>(settings.maxErrors);
    search.caseSensitive = settings.ignoreCase ? 0 : 1;
    search.lineEnd = settings.lineEnd;
    search.allMatch = settings.allMatch;
    search.expansion = static_cast<char *>(std::malloc(static_cast<size_t>(EXPANSION_LIMIT) + 1));
    if (!search.expansion) return false;
    if (settings.engine == ENGINE_REGEX && settings.dialect != DIALECT_LIBRARY) {
        search.chained = false;
        return compileDialectSearch(search, settings);
    }
    // The records take no empty pattern. Under -x or -w it is a test of the
    // line of its own, beside the other patterns; else it selects every
    // line, among patterns of which any may match, and asks nothing among
    // patterns that must all match. The others still show their matches.
    Settings own = settings;
    own.patterns.clear();
    for (const std::string &text : settings.patterns)
        if (!text.empty()) own.patterns.push_back(text);
    if (own.patterns.size() < settings.patterns.size()) {
        if (settings.lineRegexp || settings.wordRegexp) {
            search.emptyPattern = settings.lineRegexp ? EMPTY_LINE : EMPTY_WORD;
            search.wordBytesHigh = settings.utf8;
        } else if (!settings.allMatch || own.patterns.empty()) {
            search.everyLine = true;
        }
    }
    // With -a, the tool's approximate search reads a NUL as a byte; the
    // records see a stand-in for it, and the empty pattern's test the whole line.
    const bool asText = settings.binaryFiles == BINARY_FILES_TEXT;
    search.standInNuls = asText;
    if (own.patterns.empty()) return true;
    search.soundexWords =
        settings.engine == ENGINE_SOUNDEX && (settings.wordRegexp || settings.lineRegexp);
    search.soundexLine = settings.engine == ENGINE_SOUNDEX && settings.lineRegexp;
    if (approximateWanted(own)) {
        search.standInNuls = false;
        search.nulOrdinary = asText;
        return compileToolApproximate(search, own);
    }
    search.texts.clear();
    for (const std::string &text : own.patterns)
        search.texts.push_back(search.engine == ENGINE_REGEX ? libraryWrapped(text, settings)
                                                             : text);
    search.chained = search.texts.size() > 1;
    for (const std::string &text : search.texts) {
        SearchInfo *record = static_cast<SearchInfo *>(std::calloc(1, recordBytes(search)));
        if (!record) return false;
        search.patterns.push_back({text.c_str(), record, REGEX_LEFT_ANY});
        if (search.engine == ENGINE_APPROXIMATE) AGREPINIT(record);
        if (compileRecord(search, text.c_str(), record) != 0) return false;
        if (search.engine == ENGINE_REGEX)
            search.patterns.back().leftContext = regexLeftContext(record);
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
    freeDialect(search.dialect);
    search.dialect = nullptr;
    search.everyLine = false;
    search.emptyPattern = EMPTY_NONE;
    for (PatternRecord &p : search.patterns) {
        if (search.engine == ENGINE_APPROXIMATE && !search.approximate) AGREPEMPTY(p.record);
        std::free(p.record);
        delete p.automaton;
        delete p.scratch;
        delete p.repeat;
    }
    search.automata = false;
    search.patterns.clear();
    search.nulOrdinary = search.standInNuls = search.standInsKnown = search.standInAbsent = false;
    releaseApproximate(search.approximate);
    search.approximate = nullptr;
    std::free(search.expansion);
    search.expansion = nullptr;
}

namespace {

// Whether the empty pattern matches the line under -x or -w.
bool emptyMatches(const Search &search, const char *line, size_t length) {
    if (!search.standInNuls && !search.nulOrdinary) length = strnlen(line, length);
    if (search.emptyPattern == EMPTY_LINE) return length == 0;
    auto word = [&search, line](size_t i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        return defaultWordTable[c] != 0 || (search.wordBytesHigh && c >= 0x80);
    };
    for (size_t i = 0; i <= length; ++i)
        if ((i == 0 || !word(i - 1)) && (i == length || !word(i))) return true;
    return false;
}

// A Soundex match under -w or -x: the whole words it covers have the
// pattern's own code (the engine's match may end inside a word: "Smithson"
// begins with the code of "Smith", but its own is longer), and with -x they
// are the whole line.
bool soundexWhole(const Search &search, const char *line, size_t length, Match m) {
    const Match whole = wholeWords(line, length, m);
    if (search.soundexLine && (whole.start != 0 || whole.end != length)) return false;
    const std::string words(line + whole.start, whole.end - whole.start);
    std::vector<char> code(words.size() + 1);
    soundexEncode(words.c_str(), code.data());
    return std::strcmp(code.data(), search.patterns[0].record->soundexCode) == 0;
}

// The Soundex matches of a line as whole words, those -w and -x keep.
void soundexMatches(const Search &search, const char *line, size_t length,
                    std::vector<Match> &out) {
    std::vector<Match> found;
    patternMatches(search, search.patterns[0], line, length, found);
    for (const Match &m : found)
        if (!search.soundexWords || soundexWhole(search, line, length, m))
            out.push_back(wholeWords(line, length, m));
}

}  // namespace

int16_t searchLine(Search &search, const char *line, size_t length) {
    if (search.everyLine) return 1;
    if (search.dialect) return dialectLine(search, line, length);
    if (search.emptyPattern != EMPTY_NONE) {
        const bool holds = emptyMatches(search, line, length);
        if (holds != search.allMatch) return holds ? 1 : 0;
        if (search.patterns.empty()) return search.allMatch ? 1 : 0;
    }
    if (search.patterns.empty()) return 0;
    if (search.soundexWords) {
        std::vector<Match> found;
        soundexMatches(search, line, strnlen(line, length), found);
        return found.empty() ? 0 : 1;
    }
    if (search.approximate)
        return static_cast<int16_t>(approximateDecide(*search.approximate, line, length));
    if (search.automata) {
        const int found = decideLine(search, line, length);
        if (found >= 0) return static_cast<int16_t>(found);
    }
    if (search.chained) return chainLine(search, line);
    return searchRecord(search.engine, line, search.patterns[0].record);
}

const std::vector<Match> &findMatches(Search &search, const char *line, size_t length) {
    search.matches.clear();
    if (search.approximate) {
        static thread_local std::vector<ErrorSpan> found;
        approximateMatches(*search.approximate, line, length, found);
        search.matchErrors.clear();
        for (const ErrorSpan &m : found) {
            search.matches.push_back({m.start, m.end});
            search.matchErrors.push_back(m.errors);
        }
        return search.matches;
    }
    if (search.dialect) {
        std::vector<DialectSpan> spans;
        dialectMatches(*search.dialect, line, search.nulOrdinary ? length : strnlen(line, length),
                       spans);
        for (const DialectSpan &m : spans) search.matches.push_back({m.start, m.end});
        return search.matches;
    }
    if (search.patterns.empty()) return search.matches;
    // The records see the line up to its first NUL; with -a, a copy of it
    // with a stand-in for each, at the same offsets.
    if (const char *copy = standInLine(search, line, length))
        line = copy;
    else
        length = strnlen(line, length);
    if (search.patterns.size() == 1) {
        if (search.engine == ENGINE_SOUNDEX) {
            soundexMatches(search, line, length, search.matches);
            return search.matches;
        }
        patternMatches(search, search.patterns[0], line, length, search.matches);
        return search.matches;
    }
    search.perPatternMatches.clear();
    for (const PatternRecord &p : search.patterns)
        patternMatches(search, p, line, length, search.perPatternMatches);
    spans::merge(search.perPatternMatches, search.matches);
    return search.matches;
}

int lineErrors(Search &search, const char *line, size_t length) {
    return search.approximate ? approximateErrors(*search.approximate, line, length) : -1;
}

ReplaceOutcome expandFirstMatch(Search &search, const char *line, size_t length, const char *templ,
                                Match &match, size_t &expansionLength) {
    if (search.dialect)
        return expandDialectMatch(search, line, length, templ, match, expansionLength);
    // The substitution calls quote a match up to a NUL: with -a the records
    // search, and the tags point into, a copy where a byte that neither the
    // line nor the template holds stands for each NUL, made a NUL again in
    // the expansion. `text` is the line the tags point into.
    const char *text = line;
    int restore = -1;
    SearchInfo *record = nullptr;
    if (search.approximate) {
        ErrorSpan tags[SEARCHINFO_TAGS];
        const int count = approximateTags(*search.approximate, line, length, tags, SEARCHINFO_TAGS);
        if (count == 0) return REPLACE_NO_MATCH;
        match = {tags[0].start, tags[0].end};
        if (search.nulOrdinary && std::memchr(line, '\0', length)) {
            const uint64_t any[4] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
            bool pure = false;
            const int b = chooseStandIn(any, true, line, length, templ, pure);
            if (pure) {
                text = copyWithStandIn(search, line, length, b);
                restore = b;
            }
        }
        record = search.patterns[0].record;
        for (int i = 0; i < SEARCHINFO_TAGS; ++i) {
            record->tagStart[i] = i < count ? text + tags[i].start : nullptr;
            record->tagEnd[i] = i < count ? text + tags[i].end : nullptr;
        }
    } else {
        if (const char *copy = standInLine(search, line, length, templ, &restore))
            text = copy;
        else
            length = strnlen(line, length);
        PatternRecord *best = nullptr;
        for (PatternRecord &p : search.patterns) {
            if (searchRecord(search.engine, text, p.record) < 1) continue;
            Match m = {static_cast<size_t>(p.record->tagStart[0] - text),
                       static_cast<size_t>(p.record->tagEnd[0] - text)};
            if (!best || m.start < match.start || (m.start == match.start && m.end > match.end)) {
                best = &p;
                match = m;
            }
        }
        if (!best) return REPLACE_NO_MATCH;
        if (search.engine == ENGINE_SOUNDEX) {
            // & expands to the whole words, as -o shows them; under -w or -x,
            // the first match that they keep.
            if (search.soundexWords) {
                std::vector<Match> found;
                soundexMatches(search, text, length, found);
                if (found.empty()) return REPLACE_NO_MATCH;
                match = found[0];
            }
            match = wholeWords(text, length, match);
            best->record->tagStart[0] = text + match.start;
            best->record->tagEnd[0] = text + match.end;
        }
        record = best->record;
    }
    long written = 0;
    if (expandTemplate(substitutionMembers[substitutionMember(search.engine)], templ,
                       search.expansion, EXPANSION_LIMIT, record, &written) != 0) {
        // A failed expansion leaves its code in a record, which then refuses
        // to search until it is compiled again.
        if (!search.approximate) {
            for (PatternRecord &p : search.patterns)
                if (p.record == record) compileRecord(search, p.text, p.record);
        }
        return REPLACE_FAILED;
    }
    expansionLength = static_cast<size_t>(written);
    if (restore >= 0) restoreNuls(search.expansion, expansionLength, restore);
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

namespace {

// The filter of the search's patterns, as each engine plans it.
void planPatternsFilter(LineFilter &filter, const Search &search, const Settings &settings) {
    if (search.everyLine || (!search.dialect && search.patterns.empty()) ||
        (search.emptyPattern != EMPTY_NONE && !settings.allMatch)) {
        filter = LineFilter();
        return;
    }
    if (search.dialect) {
        FilterRequest request;
        request.all = settings.allMatch;
        request.wordChars = defaultWordTable.data();
        request.patterns = dialectFilterPatterns(*search.dialect);
        // With -z the engines see a record's line feeds where the filter
        // sees other bytes: they decide every record.
        request.outlinesDecide = dialectWindowsDecide(*search.dialect) && !settings.nullData;
        request.asciiDecides = search.utf8;
        // A pattern the filter cannot read leaves every line to the engine.
        if (request.patterns.empty()) {
            filter = LineFilter();
            return;
        }
        buildFilter(filter, request);
        return;
    }
    if (search.approximate) {
        planApproximateFilter(filter, *search.approximate);
        return;
    }
    std::vector<const SearchInfo *> records;
    for (const PatternRecord &p : search.patterns) records.push_back(p.record);
    const int engine = search.engine == ENGINE_APPROXIMATE ? DZ_MISMATCH
                       : search.engine == ENGINE_REGEX     ? DZ_REGEX
                                                           : DZ_SOUNDEX;
    planFilter(filter, engine, records.data(), records.size(), search.maxErrors,
               search.chained && settings.allMatch,
               static_cast<uint32_t>(lineEndBits(search.lineEnd)));
}

}  // namespace

void planSearchFilter(LineFilter &filter, const Search &search, const Settings &settings) {
    planPatternsFilter(filter, search, settings);
    // An empty pattern beside the others under -w or -x is asked by the
    // tool, not by the filter's windows: they cannot decide a line alone.
    if (search.emptyPattern != EMPTY_NONE) filter.outlinesDecide = filter.asciiDecides = false;
    // With -z a line's line feeds are other bytes to the filter than to the engines.
    if (settings.nullData) filter.marksDecide = false;
}
