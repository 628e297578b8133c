// One text on one scratch: taken in (terminated, its NULs stood in for),
// decided, its first match and its list of matches found through the
// engines' own calls on the scratch's copies of the records.
#include <algorithm>
#include <cstring>
#include <new>

#include "agrep/agrep.h"
#include "rgrep/rgrep.h"
#include "sgrep/sgrep.h"
#include "search/pattern.h"
#include "wassert/wassert.h"

namespace {

bool holds(const uint64_t (&set)[4], unsigned b) { return (set[b >> 6] >> (b & 63)) & 1; }

// The byte that stands for the text's NULs: any the pattern allows, or,
// where it has back-references, one of those the text does not hold.
int standInFor(const dz_pattern &p, const unsigned char *text, size_t length) {
    if (!p.standInAbsent) {
        for (unsigned b = 1; b < 256; ++b)
            if (holds(p.standIns, b)) return static_cast<int>(b);
        return -1;
    }
    bool present[256] = {};
    for (size_t i = 0; i < length; ++i) present[text[i]] = true;
    for (unsigned b = 1; b < 256; ++b)
        if (holds(p.standIns, b) && !present[b]) return static_cast<int>(b);
    return -1;
}

inline const char *textOf(const dz_scratch &s) { return s.text.data(); }

size_t offsetOf(const dz_scratch &s, const char *at) { return static_cast<size_t>(at - textOf(s)); }

int runAt(dz_scratch &s, size_t n, size_t from, dz_error *error) {
    SearchInfo *copy = s.copies[n];
    // A failure leaves its code in the record, which would then refuse every
    // later search; each search starts from the compiled state.
    copy->error = 0;
    CallScope *scope = callScope;
    scope->reports = 0;
    scope->message = nullptr;
    const char *text = textOf(s) + from;
    int result = -1;
    switch (s.pattern->engine) {
        case DZ_FIXED:
        case DZ_MISMATCH: result = AGREP(text, copy); break;
        case DZ_REGEX: result = RGREP(text, copy); break;
        case DZ_SOUNDEX: result = SGREP(text, copy); break;
    }
    if (result < 0) {
        const int code = copy->error > 0 ? copy->error : DZ_E_NO_MEMORY;
        setError(error, code, scope->reports ? scope->message : nullptr);
        return -1;
    }
    return result;
}

bool isLineEnd(uint32_t ends, unsigned char c) {
    return (c == '\n' && (ends & OPT_LINE_LF)) || (c == '\r' && (ends & OPT_LINE_CR));
}

bool isWordChar(unsigned char c) { return defaultWordTable[c] != 0; }

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The windows of an approximate pattern, merged where they overlap. The
// tags hold the first ten windows, so a text with more is searched again
// from one past the start of the tenth; a window depends only on its own
// characters, so the later windows are the same.
int approximateMatches(dz_scratch &s, size_t n, std::vector<dz_span> &out, dz_error *error) {
    const size_t first = out.size();
    const SearchInfo *copy = s.copies[n];
    size_t base = 0;
    while (base < s.textLength) {
        const int count = runAt(s, n, base, error);
        if (count < 0) return -1;
        if (count == 0) break;
        const int shown = std::min(count, static_cast<int>(SEARCHINFO_TAGS));
        for (int i = 0; i < shown; ++i) {
            const size_t start = offsetOf(s, copy->tagStart[i]), end = offsetOf(s, copy->tagEnd[i]);
            if (out.size() > first && start < out.back().end) out.back().end = std::max(out.back().end, end);
            else out.push_back({start, end});
        }
        if (count <= SEARCHINFO_TAGS) break;
        base = offsetOf(s, copy->tagStart[SEARCHINFO_TAGS - 1]) + 1;
    }
    return 0;
}

// The successive matches of a regular expression: each further search runs
// on the rest of the text after the previous match. The rest begins as a
// text of its own, where ^ and \< hold at its first character, so a match
// found right there is kept only when the text itself allows it.
int regexMatches(dz_scratch &s, size_t n, std::vector<dz_span> &out, dz_error *error) {
    const unsigned char *text = reinterpret_cast<const unsigned char *>(textOf(s));
    const size_t length = s.textLength;
    const SearchInfo *copy = s.copies[n];
    const RegexLeftContext left = regexLeftContext(copy);
    const uint32_t ends = s.pattern->lineEnds;
    size_t q = 0;
    while (q < length) {
        const int found = runAt(s, n, q, error);
        if (found < 0) return -1;
        if (found != 1) break;
        const size_t start = offsetOf(s, copy->tagStart[0]), end = offsetOf(s, copy->tagEnd[0]);
        if (start == q && q > 0) {
            if (left == REGEX_LEFT_LINE_START && !isLineEnd(ends, text[q - 1])) {
                // on to the next line start of the convention, past its run
                while (q < length && !isLineEnd(ends, text[q])) ++q;
                while (q < length && isLineEnd(ends, text[q])) ++q;
                continue;
            }
            if (left == REGEX_LEFT_WORD_START && isWordChar(text[q - 1])) {
                // inside a word: no word starts before its end
                ++q;
                while (q < length && isWordChar(text[q])) ++q;
                continue;
            }
        }
        if (end > start) {
            out.push_back({start, end});
            q = end;
        } else {
            q = start + 1;  // an empty match shows nothing; try one further
        }
    }
    return 0;
}

// The successive Soundex matches. The coder of a search begun inside a word
// would take its rest for a word of its own, so each further search begins
// after the word in which the previous match ended.
int soundexMatches(dz_scratch &s, size_t n, std::vector<dz_span> &out, dz_error *error) {
    const unsigned char *text = reinterpret_cast<const unsigned char *>(textOf(s));
    const size_t length = s.textLength;
    const SearchInfo *copy = s.copies[n];
    size_t q = 0;
    while (q < length) {
        const int found = runAt(s, n, q, error);
        if (found < 0) return -1;
        if (found != 1) break;
        const size_t start = offsetOf(s, copy->tagStart[0]), end = offsetOf(s, copy->tagEnd[0]);
        if (end > start) out.push_back({start, end});
        q = std::max(end, q + 1);
        while (q < length && isAsciiLetter(text[q])) ++q;
    }
    return 0;
}

int patternMatches(dz_scratch &s, size_t n, std::vector<dz_span> &out, dz_error *error) {
    switch (s.pattern->engine) {
        case DZ_EDIT: search::editSpans(s, n, out); return 0;
        case DZ_REGEX: return regexMatches(s, n, out, error);
        case DZ_SOUNDEX: return soundexMatches(s, n, out, error);
        default: return approximateMatches(s, n, out, error);
    }
}

bool isEdit(const dz_scratch &s) { return s.pattern->engine == DZ_EDIT; }

// The patterns of the set: records, or DZ_EDIT's own.
size_t patternCount(const dz_scratch &s) { return isEdit(s) ? s.pattern->edits.size() : s.copies.size(); }

// DZ_EDIT's first match over the set: leftmost, then longest.
int editFirstMatch(dz_scratch &s, dz_match *match) {
    const bool all = (s.pattern->flags & DZ_ALL_MATCH) != 0;
    long best = -1;
    EditMatch bestMatch;
    for (size_t n = 0; n < s.pattern->edits.size(); ++n) {
        EditMatch m;
        if (!search::editFirst(s, n, m)) {
            if (all) return 0;
            continue;
        }
        if (best < 0 || m.start < bestMatch.start || (m.start == bestMatch.start && m.end > bestMatch.end)) {
            best = static_cast<long>(n);
            bestMatch = m;
        }
    }
    if (best < 0) return 0;
    if (!match) return 1;
    match->start = bestMatch.start;
    match->end = bestMatch.end;
    match->errors = bestMatch.errors;
    match->pattern = static_cast<int>(best);
    for (int t = 0; t < DZ_TAGS; ++t) match->tag_start[t] = match->tag_end[t] = DZ_NO_TAG;
    match->tag_start[0] = bestMatch.start;
    match->tag_end[0] = bestMatch.end;
    return 1;
}

}  // namespace

namespace search {

bool takeText(dz_scratch &s, const char *text, size_t length, dz_error *error) {
    if (isEdit(s)) {
        s.source = text;
        s.textLength = length;
        return true;
    }
    try {
        if (s.text.size() < length + 1) s.text.resize(length + 1);
    } catch (const std::bad_alloc &) {
        setError(error, DZ_E_NO_MEMORY);
        return false;
    }
    char *copy = s.text.data();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    s.textLength = length;
    if (!std::memchr(copy, '\0', length)) return true;
    const int standIn = standInFor(*s.pattern, reinterpret_cast<const unsigned char *>(copy), length);
    if (standIn < 0) {
        setError(error, DZ_E_EVERY_BYTE);
        return false;
    }
    for (char *at = copy; (at = static_cast<char *>(std::memchr(at, '\0', length - static_cast<size_t>(at - copy))));)
        *at++ = static_cast<char>(standIn);
    return true;
}

int runRecord(dz_scratch &s, size_t n, dz_error *error) {
    return isEdit(s) ? editRecord(s, n) : runAt(s, n, 0, error);
}

int decideInPlace(dz_scratch &s, const char *text, size_t length, dz_error *error) {
    const dz_pattern &p = *s.pattern;
    if (p.engine == DZ_SOUNDEX) {
        // Every record holds a code (the compile refuses one without).
        const bool all = (p.flags & DZ_ALL_MATCH) != 0;
        for (SearchInfo *copy : s.copies) {
            const int found = soundexSearch(text, length, copy);
            if ((found > 0) != all) return found > 0 ? 1 : 0;
        }
        return all ? 1 : 0;
    }
    // An automaton stops at a NUL, as the matcher does; such a text is
    // decided on a copy with the NULs stood in for.
    if (p.automata.empty() || std::memchr(text, '\0', length)) return -2;
    const bool all = (p.flags & DZ_ALL_MATCH) != 0;
    for (size_t n = 0; n < p.automata.size(); ++n) {
        const int found = automatonMatches(p.automata[n], s.states[n], text, length);
        if (found < 0) {
            setError(error, DZ_E_NO_MEMORY);
            return -1;
        }
        if ((found > 0) != all) return found > 0 ? 1 : 0;
    }
    return all ? 1 : 0;
}

int textMatches(dz_scratch &s, dz_error *error) {
    const int decided = decideInPlace(s, textOf(s), s.textLength, error);
    if (decided != -2) return decided;
    const bool all = (s.pattern->flags & DZ_ALL_MATCH) != 0;
    for (size_t n = 0; n < patternCount(s); ++n) {
        const int result = runRecord(s, n, error);
        if (result < 0) return -1;
        if (result > 0 && !all) return 1;
        if (result == 0 && all) return 0;
    }
    return all ? 1 : 0;
}

int firstMatch(dz_scratch &s, dz_match *match, dz_error *error) {
    if (isEdit(s)) return editFirstMatch(s, match);
    const bool all = (s.pattern->flags & DZ_ALL_MATCH) != 0;
    long best = -1;
    size_t bestStart = 0, bestEnd = 0;
    for (size_t n = 0; n < s.copies.size(); ++n) {
        const int result = runAt(s, n, 0, error);
        if (result < 0) return -1;
        if (result == 0) {
            if (all) return 0;
            continue;
        }
        const size_t start = offsetOf(s, s.copies[n]->tagStart[0]), end = offsetOf(s, s.copies[n]->tagEnd[0]);
        if (best < 0 || start < bestStart || (start == bestStart && end > bestEnd)) {
            best = static_cast<long>(n);
            bestStart = start;
            bestEnd = end;
        }
    }
    if (best < 0) return 0;
    if (!match) return 1;
    // Each pattern searches its own copy, so the best one's tags are still there.
    const size_t n = static_cast<size_t>(best);
    const SearchInfo *copy = s.copies[n];
    match->start = bestStart;
    match->end = bestEnd;
    match->pattern = static_cast<int>(n);
    match->errors = s.pattern->engine == DZ_MISMATCH ? approximateMismatches(copy, copy->tagStart[0]) : 0;
    for (int t = 0; t < DZ_TAGS; ++t) match->tag_start[t] = match->tag_end[t] = DZ_NO_TAG;
    match->tag_start[0] = bestStart;
    match->tag_end[0] = bestEnd;
    if (s.pattern->engine == DZ_REGEX) {
        for (int t = 1; t < DZ_TAGS; ++t) {
            if (!copy->tagStart[t] || !copy->tagEnd[t]) continue;
            match->tag_start[t] = offsetOf(s, copy->tagStart[t]);
            match->tag_end[t] = offsetOf(s, copy->tagEnd[t]);
        }
    }
    return 1;
}

int listMatches(dz_scratch &s, dz_error *error) {
    s.spans.clear();
    try {
        if (patternCount(s) == 1) return patternMatches(s, 0, s.spans, error);
        s.found.clear();
        for (size_t n = 0; n < patternCount(s); ++n)
            if (patternMatches(s, n, s.found, error) < 0) return -1;
        std::sort(s.found.begin(), s.found.end(), [](const dz_span &a, const dz_span &b) {
            return a.start != b.start ? a.start < b.start : a.end > b.end;
        });
        for (const dz_span &m : s.found)
            if (s.spans.empty() || m.start >= s.spans.back().end) s.spans.push_back(m);
    } catch (const std::bad_alloc &) {
        setError(error, DZ_E_NO_MEMORY);
        return -1;
    }
    return 0;
}

}  // namespace search
