// The duzozi tool's use of the engines: its own records, the search chain for
// several patterns, the enumeration of matches and the replacement.
#include "search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// A program that opens with the line anchor or a word start, perhaps behind
// tag openings, depends on the character before the position it is tried at.
LeftContext leftContextOf(const SearchInfo *record) {
    size_t i = 0;
    while (i + 1 < SEARCHINFO_PROGRAM_BYTES && record->program[i] == RX_TAGOPEN) i += 2;
    if (record->program[i] == RX_LINESTART) return LEFT_LINE_START;
    if (record->program[i] == RX_WORDSTART) return LEFT_WORD_START;
    return LEFT_ANY;
}

bool isLineEnd(LineEnd convention, char c) {
    switch (convention) {
    case LINE_END_NONE: return false;
    case LINE_END_LF: return c == '\n';
    case LINE_END_CR: return c == '\r';
    case LINE_END_CRLF: return c == '\n' || c == '\r';
    }
    return false;
}

// The library's default word characters; the tool never changes the table.
bool isWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends the windows of an approximate pattern, merged where they
// overlap. The tags hold the first ten windows, so a line with more is
// searched again from one past the start of the tenth; a window depends
// only on its own characters, so the later windows are the same.
void approximateMatches(const PatternRecord &p, const char *line, size_t length,
                        std::vector<Match> &out) {
    size_t first = out.size();
    size_t base = 0;
    while (base < length) {
        int16_t count = AGREP(line + base, p.record);
        if (count <= 0) break;
        int shown = std::min<int>(count, SEARCHINFO_TAGS);
        for (int i = 0; i < shown; ++i) {
            size_t s = static_cast<size_t>(p.record->tagStart[i] - line);
            size_t e = static_cast<size_t>(p.record->tagEnd[i] - line);
            if (out.size() > first && s < out.back().end)
                out.back().end = std::max(out.back().end, e);
            else
                out.push_back({s, e});
        }
        if (count <= SEARCHINFO_TAGS) break;
        base = static_cast<size_t>(p.record->tagStart[SEARCHINFO_TAGS - 1] - line) + 1;
    }
}

// Appends the successive matches of a regular expression: each further
// search runs on the rest of the line after the previous match. The rest
// begins as a text of its own, where ^ and \< hold at its first character,
// so a match found right there is kept only when the line itself allows it.
void regexMatches(const Search &search, const PatternRecord &p, const char *line, size_t length,
                  std::vector<Match> &out) {
    size_t q = 0;
    while (q < length) {
        if (RGREP(line + q, p.record) != 1) break;
        size_t s = static_cast<size_t>(p.record->tagStart[0] - line);
        size_t e = static_cast<size_t>(p.record->tagEnd[0] - line);
        if (s == q && q > 0) {
            if (p.leftContext == LEFT_LINE_START && !isLineEnd(search.lineEnd, line[q - 1])) {
                // on to the next line start of the convention, past its run
                while (q < length && !isLineEnd(search.lineEnd, line[q])) ++q;
                while (q < length && isLineEnd(search.lineEnd, line[q])) ++q;
                continue;
            }
            if (p.leftContext == LEFT_WORD_START && isWordChar(line[q - 1])) {
                // inside a word: no word starts before its end
                ++q;
                while (q < length && isWordChar(line[q])) ++q;
                continue;
            }
        }
        if (e > s) {
            out.push_back({s, e});
            q = e;
        } else {
            q = s + 1;  // an empty match prints nothing; try one further
        }
    }
}

// Appends the successive Soundex matches. The coder of a search that began
// inside a word would take its rest for a word of its own, so each further
// search begins after the word in which the previous match ended.
void soundexMatches(const PatternRecord &p, const char *line, size_t length, std::vector<Match> &out) {
    size_t q = 0;
    while (q < length) {
        if (SGREP(line + q, p.record) != 1) break;
        size_t s = static_cast<size_t>(p.record->tagStart[0] - line);
        size_t e = static_cast<size_t>(p.record->tagEnd[0] - line);
        if (e > s) out.push_back({s, e});
        q = std::max(e, q + 1);
        while (q < length && isAsciiLetter(line[q])) ++q;
    }
}

void patternMatches(const Search &search, const PatternRecord &p, const char *line, size_t length,
                    std::vector<Match> &out) {
    switch (search.engine) {
    case ENGINE_APPROXIMATE: approximateMatches(p, line, length, out); break;
    case ENGINE_REGEX: regexMatches(search, p, line, length, out); break;
    case ENGINE_SOUNDEX: soundexMatches(p, line, length, out); break;
    }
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
    search.expansion = static_cast<char *>(std::malloc(static_cast<size_t>(EXPANSION_LIMIT) + 1));
    if (!search.expansion) return false;
    for (const std::string &text : settings.patterns) {
        SearchInfo *record = static_cast<SearchInfo *>(std::calloc(1, recordBytes(search)));
        if (!record) return false;
        search.patterns.push_back({text.c_str(), record, LEFT_ANY});
        if (search.engine == ENGINE_APPROXIMATE) AGREPINIT(record);
        if (compileRecord(search, text.c_str(), record) != 0) return false;
        if (search.engine == ENGINE_REGEX) search.patterns.back().leftContext = leftContextOf(record);
        if (search.engine == ENGINE_SOUNDEX && record->soundexCode[0] == '\0') {
            // A pattern without letters: the search reports it and would
            // report it again on every line, so it is refused here.
            SGREP("", record);
            return false;
        }
    }
    if (!search.chained) return true;
    int16_t op = settings.allMatch ? OP_AND : OP_OR;
    for (size_t i = 0; i < search.patterns.size(); ++i)
        search.patterns[i].record->kind = search.engine == ENGINE_APPROXIMATE ? KIND_APPROXIMATE
                                                                               : KIND_REGEX;
    PUSHTALVOINFO(nullptr);
    PUSHTALVOINFO(search.patterns[0].record);
    for (size_t i = 1; i < search.patterns.size(); ++i) {
        SearchInfo *node = static_cast<SearchInfo *>(std::calloc(1, SEARCHINFO_CHAIN_SIZE));
        if (!node) return false;
        node->kind = KIND_OPERATOR;
        node->error = op;
        search.operators.push_back(node);
        PUSHTALVOINFO(node);
        PUSHTALVOINFO(search.patterns[i].record);
    }
    return true;
}

void releaseSearch(Search &search) {
    if (search.chained) PUSHTALVOINFO(nullptr);
    for (PatternRecord &p : search.patterns) {
        if (search.engine == ENGINE_APPROXIMATE) AGREPEMPTY(p.record);
        std::free(p.record);
    }
    for (SearchInfo *node : search.operators) std::free(node);
    search.patterns.clear();
    search.operators.clear();
    std::free(search.expansion);
    search.expansion = nullptr;
}

int16_t searchLine(Search &search, const char *line) {
    if (search.chained) return TALVO(line);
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
    std::sort(search.candidates.begin(), search.candidates.end(), [](const Match &a, const Match &b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    for (const Match &m : search.candidates)
        if (search.matches.empty() || m.start >= search.matches.back().end) search.matches.push_back(m);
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
