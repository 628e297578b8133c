// One text on one scratch: taken in (terminated, its NULs stood in for),
// decided, its first match and its list of matches found through the
// engines' own calls on the scratch's copies of the records.
#include <algorithm>
#include <cstring>
#include <new>

#include "agrep/agrep.h"
#include "rgrep/rgrep.h"
#include "search/pattern.h"
#include "search/spans.h"
#include "sgrep/sgrep.h"
#include "wassert/wassert.h"

namespace {

// Searches one text on one scratch and reports whether, where first and where throughout the
// pattern set matches. takeText has to come first: the match calls read the text and length it
// leaves in the scratch. For the record-based engines, runAt is the step that calls the engine on
// a working copy, and the match's position is then read back from that copy's tag pointers as
// offsets into the scratch's buffer. DZ_EDIT takes its own path through the edit functions and has
// no records. With DZ_ALL_MATCH one pattern that misses settles the answer as no; without it one
// that matches is enough.
bool holds(const uint64_t (&set)[4], unsigned b) { return (set[b >> 6] >> (b & 63)) & 1; }

// The byte that stands for the text's NULs: any the pattern allows, or,
// where it has back-references, one of those the text does not hold.
int standInFor(const dz_pattern &p, const unsigned char *text, size_t length) {
    // The text need not be read here: the lowest allowed byte serves even if the text already
    // holds it.
    if (!p.standInAbsent) {
        for (unsigned b = 1; b < 256; ++b)
            if (holds(p.standIns, b)) return static_cast<int>(b);
        return -1;
    }
    bool present[256] = {};
    for (size_t i = 0; i < length; ++i) present[text[i]] = true;
    // Counting starts at 1 because 0 is the very byte being replaced.
    for (unsigned b = 1; b < 256; ++b)
        if (holds(p.standIns, b) && !present[b]) return static_cast<int>(b);
    return -1;
}

inline const char *textOf(const dz_scratch &s) { return s.text.data(); }

// `at` must point into the scratch's own buffer. The offset counts from the buffer's start, so it
// stays right when the search began further in.
size_t offsetOf(const dz_scratch &s, const char *at) { return static_cast<size_t>(at - textOf(s)); }

// Runs the engine on the terminated text from offset `from`, overwriting the tags that copy n held
// from its previous run. A CallScope must be in force, since it is reset here so that a message
// left by an earlier run is not taken for this one's.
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
        // A failure that left no positive code in the record is reported as lack of memory.
        const int code = copy->error > 0 ? copy->error : DZ_E_NO_MEMORY;
        setError(error, code, scope->reports ? scope->message : nullptr);
        return -1;
    }
    return result;
}

int patternMatches(dz_scratch &s, size_t n, std::vector<dz_span> &out, dz_error *error) {
    // DZ_EDIT has no copies to index, and its case below does not use this pointer.
    const SearchInfo *copy = s.copies.empty() ? nullptr : s.copies[n];
    const char *text = textOf(s);
    // Lets the span collectors restart the same record at a later offset; each restart replaces
    // the copy's tags.
    auto run = [&s, n, error](size_t from) { return runAt(s, n, from, error); };
    switch (s.pattern->engine) {
    case DZ_EDIT: search::editSpans(s, n, out); return 0;
    case DZ_REGEX:
        return spans::regex(copy, regexLeftContext(copy), s.pattern->lineEnds, text, s.textLength,
                            run, out);
    case DZ_SOUNDEX: return spans::soundex(copy, text, s.textLength, run, out);
    default: return spans::approximate(copy, text, s.textLength, run, out);
    }
}

bool isEdit(const dz_scratch &s) { return s.pattern->engine == DZ_EDIT; }

// The patterns of the set: records, or DZ_EDIT's own.
size_t patternCount(const dz_scratch &s) {
    return isEdit(s) ? s.pattern->edits.size() : s.copies.size();
}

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
        // The strict comparisons let the earlier pattern keep a full tie. For matches 3-5, 3-8 and
        // 4-9 in that order, the second wins: same start as the first but longer, and the third
        // starts later. `best < 0` is tested first because bestMatch holds nothing yet.
        if (best < 0 || m.start < bestMatch.start ||
            (m.start == bestMatch.start && m.end > bestMatch.end)) {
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
        // Only the pointer is kept, so the caller's text must stay in place and unchanged while
        // this scratch searches it.
        s.source = text;
        s.textLength = length;
        return true;
    }
    try {
        // The buffer grows but never shrinks, so its size says nothing of the current text;
        // textLength does.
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
    const int standIn =
        standInFor(*s.pattern, reinterpret_cast<const unsigned char *>(copy), length);
    if (standIn < 0) {
        setError(error, DZ_E_EVERY_BYTE);
        return false;
    }
    // Each pass searches just the bytes left, so the terminator at copy[length] survives. For a,
    // NUL, b, NUL (length 4), positions 1 and 3 are replaced; if the last byte was a NUL, `at`
    // ends at copy + 4 with 0 bytes left and memchr returns null.
    for (char *at = copy; (at = static_cast<char *>(
                               std::memchr(at, '\0', length - static_cast<size_t>(at - copy))));)
        *at++ = static_cast<char>(standIn);
    return true;
}

int runRecord(dz_scratch &s, size_t n, dz_error *error) {
    return isEdit(s) ? editRecord(s, n) : runAt(s, n, 0, error);
}

int decideInPlace(dz_scratch &s, const char *text, size_t length, dz_error *error) {
    const dz_pattern &p = *s.pattern;
    if (p.engine == DZ_EDIT) return editDecide(p, text, length);
    if (p.engine == DZ_SOUNDEX) {
        // Every record holds a code (the compile refuses one without).
        const bool all = (p.flags & DZ_ALL_MATCH) != 0;
        for (SearchInfo *copy : s.copies) {
            const int found = soundexSearch(text, length, copy);
            // Stops at the first pattern that settles the set: a hit when any will do (1), a miss
            // when all must match (0). If none does, the loop ends with every pattern agreeing,
            // and the answer is `all` itself.
            if ((found > 0) != all) return found > 0 ? 1 : 0;
        }
        return all ? 1 : 0;
    }
    // An automaton stops at a NUL, as the matcher does; such a text is
    // decided on a copy with the NULs stood in for.
    if (p.automata.empty() || std::memchr(text, '\0', length)) return -2;
    const bool all = (p.flags & DZ_ALL_MATCH) != 0;
    for (size_t n = 0; n < p.automata.size(); ++n) {
        // `repeats` is either empty or parallel to `automata`; a nonzero length picks the one-pass
        // decision. Otherwise the automaton runs with this scratch's states, so the scratch is
        // written to even though the text is not copied.
        const int found = !p.repeats.empty() && p.repeats[n].length
                              ? repeatMatches(p.repeats[n], text, length)
                              : automatonMatches(p.automata[n], s.states[n], text, length);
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
    // takeText has already replaced the NULs, so -2 here means the pattern has no automata, and
    // the engine has to run record by record.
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
        // The tags are read straight after the run, as pointers into the scratch's buffer.
        const size_t start = offsetOf(s, s.copies[n]->tagStart[0]),
                     end = offsetOf(s, s.copies[n]->tagEnd[0]);
        if (best < 0 || start < bestStart || (start == bestStart && end > bestEnd)) {
            best = static_cast<long>(n);
            bestStart = start;
            bestEnd = end;
        }
    }
    if (best < 0) return 0;
    // Without a `match` to fill, the answer is just that one exists.
    if (!match) return 1;
    // Each pattern searches its own copy, so the best one's tags are still there.
    const size_t n = static_cast<size_t>(best);
    const SearchInfo *copy = s.copies[n];
    match->start = bestStart;
    match->end = bestEnd;
    match->pattern = static_cast<int>(n);
    // The mismatches are counted again at the match's start; the other engines that reach this
    // line report 0.
    match->errors =
        s.pattern->engine == DZ_MISMATCH ? approximateMismatches(copy, copy->tagStart[0]) : 0;
    for (int t = 0; t < DZ_TAGS; ++t) match->tag_start[t] = match->tag_end[t] = DZ_NO_TAG;
    match->tag_start[0] = bestStart;
    match->tag_end[0] = bestEnd;
    if (s.pattern->engine == DZ_REGEX) {
        for (int t = 1; t < DZ_TAGS; ++t) {
            // A tag that took no part has a null pointer, and its entry stays DZ_NO_TAG instead of
            // becoming a meaningless offset.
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
        // A single pattern's matches need no merging, so they go straight into `spans`.
        if (patternCount(s) == 1) return patternMatches(s, 0, s.spans, error);
        s.found.clear();
        for (size_t n = 0; n < patternCount(s); ++n)
            if (patternMatches(s, n, s.found, error) < 0) return -1;
        spans::merge(s.found, s.spans);
    } catch (const std::bad_alloc &) {
        setError(error, DZ_E_NO_MEMORY);
        return -1;
    }
    return 0;
}

}  // namespace search
