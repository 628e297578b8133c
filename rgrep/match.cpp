// RGREP and its recursive matcher: where a match may begin, and where the
// program, run from one position, makes it end.
#include <cstring>

#include "rgrep/rgrep.h"
#include "wassert/wassert.h"

// One a thread: searches of distinct records may run at once. Read from the
// thread's own block in one load, as the matcher reads it at every call.
thread_local const char *searchTextStart __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

using Text = const unsigned char *;

// Is c a line-end character of the convention selected in options (or by
// the caller's scope)?
inline bool isLineEnd(unsigned char c) {
    const uint32_t ends = lineEndOptions();
    return (c == '\n' && (ends & OPT_LINE_LF)) || (c == '\r' && (ends & OPT_LINE_CR));
}

// The comparison of RX_CHAR: exact, or either case for a case-insensitive record.
inline bool sameChar(unsigned char t, unsigned char c, int16_t caseSensitive) {
    return t == c || (!caseSensitive && t == otherCase(c));
}

inline bool inClass(const unsigned char *bits, unsigned char c) { return classHolds(bits, c); }

// The library-wide table, or the default one inside a caller's scope.
inline bool isWordChar(unsigned char c) {
    return (callScope ? defaultWordTable : wordChars)[c] != 0;
}

inline const char *chars(Text t) { return reinterpret_cast<const char *>(t); }

// Does a closure body (already checked by charElementSize) take the character c,
// which is not the terminator? The same test as matchProgram on the body.
inline bool bodyTakes(const unsigned char *body, unsigned char c, int16_t caseSensitive) {
    switch (*body) {
    case RX_CHAR: return sameChar(c, body[1], caseSensitive);
    case RX_ANY: return true;
    case RX_SET: return inClass(body + 1, c);
    default: return !inClass(body + 1, c);  // RX_NOTSET
    }
}

// The element where matchProgram, run from pc, first looks at the text:
// past the tag elements at pc, which only record the position.
inline const unsigned char *afterTags(const unsigned char *pc, const unsigned char *end) {
    while (end - pc >= 2 && (*pc == RX_TAGOPEN || *pc == RX_TAGCLOSE) && validTag(pc[1])) pc += 2;
    return pc;
}

// What matchProgram does at t with the tag elements from pc up to gate.
inline void recordTags(const unsigned char *pc, const unsigned char *gate, Text t,
                       SearchInfo *record) {
    for (; pc < gate; pc += 2) {
        if (*pc == RX_TAGOPEN)
            record->tagStart[pc[1]] = chars(t);
        else
            record->tagEnd[pc[1]] = chars(t);
    }
}

// False only where matchProgram, run from pc at t, fails on the element at
// pc before it records anything; true where it might get further. A call
// from the tag elements before pc that fails here only records its tags, so
// recordTags may stand in for it. `first` is the text start of the search.
inline bool mayBegin(const unsigned char *pc, const unsigned char *end, Text t, Text first,
                     int16_t caseSensitive) {
    if (pc >= end) return false;
    switch (*pc) {
    case RX_CHAR: return end - pc >= RX_CHAR_SIZE && *t && sameChar(*t, pc[1], caseSensitive);
    case RX_ANY: return *t != 0;
    case RX_SET:
    case RX_NOTSET: return end - pc >= RX_SET_SIZE && *t && inClass(pc + 1, *t) == (*pc == RX_SET);
    case RX_WORDSTART: return (t == first || !isWordChar(t[-1])) && isWordChar(*t);
    case RX_WORDEND: return t != first && isWordChar(t[-1]) && !isWordChar(*t);
    default: return true;
    }
}

// The end of the run of characters from t that a closure body (already
// checked by charElementSize) takes: where the consuming loop of RX_STAR stops.
Text runEnd(Text t, const unsigned char *body, int16_t caseSensitive) {
    switch (*body) {
    case RX_CHAR: {
        const unsigned char c = body[1];
        const unsigned char o = caseSensitive ? c : otherCase(c);
        while (*t && (*t == c || *t == o)) ++t;
        return t;
    }
    case RX_ANY: return t + std::strlen(chars(t));
    case RX_SET: {
        const unsigned char *bits = body + 1;
        while (*t && inClass(bits, *t)) ++t;
        return t;
    }
    default: {
        const unsigned char *bits = body + 1;
        while (*t && !inClass(bits, *t)) ++t;
        return t;
    }
    }
}

// A closure's giving back: tries the rest at t, t-1, ... down to start and
// returns the first success, or null. Where the rest fails on its first
// element after its leading tags (`gate`), the call would only record those
// tags, so it is left out. Every later call records the same tags first,
// before anything reads them, so only the last position, start, needs its
// tags recorded when its call is left out.
const char *giveBack(Text t, Text start, const unsigned char *rest, const unsigned char *gate,
                     const unsigned char *end, int16_t caseSensitive, SearchInfo *record) {
    if (end - gate >= RX_CHAR_SIZE && *gate == RX_CHAR) {
        // The commonest rest: a literal first. Only its positions are tried.
        const unsigned char c = gate[1];
        const unsigned char o = caseSensitive ? c : otherCase(c);
        if (c == o && c != 0) {
            // One byte to look for, which the terminator never is.
            for (;;) {
                while (t != start && *t != c) --t;
                if (*t != c) {
                    recordTags(rest, gate, t, record);
                    return nullptr;
                }
                if (const char *e = matchProgram(chars(t), rest, caseSensitive, record)) return e;
                if (t == start) return nullptr;
                --t;
            }
        }
        for (;;) {
            if (*t && (*t == c || *t == o)) {
                if (const char *e = matchProgram(chars(t), rest, caseSensitive, record)) return e;
            } else if (t == start) {
                recordTags(rest, gate, t, record);
            }
            if (t == start) return nullptr;
            --t;
        }
    }
    const Text first = reinterpret_cast<Text>(searchTextStart);
    for (;;) {
        if (mayBegin(gate, end, t, first, caseSensitive)) {
            if (const char *e = matchProgram(chars(t), rest, caseSensitive, record)) return e;
        } else if (t == start) {
            recordTags(rest, gate, t, record);
        }
        if (t == start) return nullptr;
        --t;
    }
}

// Runs a closure: consume the body as often as allowed, then give back one
// character at a time until the rest of the program matches.
const char *matchClosure(Text t, const unsigned char *pc, const unsigned char *end,
                         int16_t caseSensitive, SearchInfo *record) {
    const unsigned char *body = pc + 1;
    int size = body < end ? charElementSize(*body) : 0;
    if (size == 0 || end - body <= size || body[size] != RX_END) return nullptr;
    const unsigned char *rest = body + size + 1;
    const Text start = t;
    // A class body is tested in place, as any body: a nested call of
    // matchProgram on it would record nothing.
    if (*pc == RX_STAR)
        t = runEnd(t, body, caseSensitive);
    else if (*t && bodyTakes(body, *t, caseSensitive))
        ++t;
    return giveBack(t, start, rest, afterTags(rest, end), end, caseSensitive, record);
}

// Finds the next position from p that holds c or, when it differs, o;
// `limit` is the text's terminator. Keeps the next position of each in
// nextC and nextO so that each is scanned for only once.
struct QuickScan {
    unsigned char c, o;
    const char *limit;
    const char *nextC, *nextO;

    const char *find(const char *from, unsigned char x) const {
        const void *q = std::memchr(from, x, static_cast<size_t>(limit - from));
        return q ? static_cast<const char *>(q) : limit;
    }
    void start(const char *text) {
        nextC = find(text, c);
        nextO = o == c ? nextC : find(text, o);
    }
    // The first candidate at or after `from`, given that none lies between
    // the previous candidate and `from`.
    const char *next(const char *from) {
        if (nextC < from) nextC = find(from, c);
        if (o == c)
            nextO = nextC;
        else if (nextO < from)
            nextO = find(from, o);
        return nextC < nextO ? nextC : nextO;
    }
};

// Walks a program from pc as matchProgram reads it and tells whether its
// outcome from a position depends on that position alone: every
// back-reference comes after both the opening and the closing of its tag, so
// it repeats what the same run recorded, never what an earlier attempt left
// behind. `recordsTags` tells whether the walk met a tag. An element that
// matchProgram would refuse makes the answer no.
bool positionalRest(const unsigned char *pc, const unsigned char *end, bool &recordsTags) {
    bool opened[RX_MAX_TAGS + 1] = {}, closed[RX_MAX_TAGS + 1] = {};
    recordsTags = false;
    for (ProgramElement e = readElement(pc, end);; e = nextElement(e, end)) {
        switch (e.kind) {
        case ELEMENT_END: return true;
        case ELEMENT_INVALID: return false;
        case ELEMENT_TAG_OPEN: opened[e.number] = recordsTags = true; break;
        case ELEMENT_TAG_CLOSE: closed[e.number] = recordsTags = true; break;
        case ELEMENT_BACK_REFERENCE:
            if (!opened[e.number] || !closed[e.number]) return false;
            break;
        default: break;
        }
    }
}

// A program that begins with a run: a closure over a class, a literal or
// `.` (X*), or such an element followed by its own closure (X X*, which is
// how X+ is compiled), with a positional rest. Later starts inside a run that
// a failed attempt covered fail as well; see attemptRun.
struct RunStart {
    const unsigned char *body = nullptr;  // the closure's body; null for every other program
    const unsigned char *rest = nullptr;  // the element after the body's end
    const unsigned char *gate = nullptr;  // the rest's first element after its leading tags
    bool leading = false;                 // X X*: one X before the closure
    bool recordsTags = false;             // the rest records tags
};

// Most programs have no closure at their start or after their first
// element; this test keeps the search of those from looking further.
inline bool closureNearStart(const unsigned char *program) {
    const int lead = charElementSize(*program);
    return *program == RX_STAR || (lead && program[lead] == RX_STAR);
}

// Fills run when the program begins with a run; leaves it as it is else.
void findRunStart(const unsigned char *program, const unsigned char *end, RunStart &run) {
    ProgramElement closure = readElement(program, end);
    bool leading = false;
    if (isCharKind(closure.kind)) {
        const ProgramElement after = nextElement(closure, end);
        if (after.kind != ELEMENT_STAR || after.bodySize != closure.size ||
            std::memcmp(after.body, closure.at, static_cast<size_t>(closure.size)) != 0)
            return;
        leading = true;
        closure = after;
    }
    if (closure.kind != ELEMENT_STAR) return;
    const unsigned char *rest = closure.at + closure.size;
    bool recordsTags = false;
    if (!positionalRest(rest, end, recordsTags)) return;
    run.body = closure.body;
    run.rest = rest;
    run.gate = afterTags(rest, end);
    run.leading = leading;
    run.recordsTags = recordsTags;
}

// An attempt at p of a program that begins with a run, made here with the
// steps that matchProgram and matchClosure would take: the leading X, the
// run, the giving back. Returns the end of the match, or null.
//
// After a failure, `next` is the first start worth an attempt, or null for
// p + 1. The closure of the attempt at s reached the end e of the run and
// tried the rest at e, e-1, ... down to its own first position. A later
// start inside the run reaches the same e and tries a part of those
// positions, every one of which failed, and the rest's outcome depends on
// the position alone: those starts fail too.
//
// A failed try of the rest still records tags. When the rest records any,
// the positions that the left-out starts would try are tried once more, in
// the order that leaves every tag as the last of those attempts to record
// it would have: upwards to just below the lowest position of the last
// left-out start, then from e down to that position, as that start does.
const char *attemptRun(const RunStart &run, const char *p, const unsigned char *end,
                       int16_t caseSensitive, SearchInfo *record, const char *&next) {
    next = nullptr;
    const Text s = reinterpret_cast<Text>(p);
    Text from = s;  // the closure's first position
    if (run.leading) {
        if (!*s || !bodyTakes(run.body, *s, caseSensitive)) return nullptr;
        ++from;
    }
    const Text e = runEnd(from, run.body, caseSensitive);
    const char *matched = giveBack(e, from, run.rest, run.gate, end, caseSensitive, record);
    if (matched) return matched;
    // The left-out starts run from s + 1 to the last one that a search of
    // every start attempts: with a leading X the last character of the run (e
    // itself fails on X); without, e, unless e is the terminator.
    const long after = run.leading || !*e ? e - s - 1 : e - s;  // starts after s
    if (after <= 0) return nullptr;
    const Text last = s + after;
    if (run.recordsTags) {
        const Text low = run.leading ? last + 1 : last;  // the last start's lowest position
        const Text first = reinterpret_cast<Text>(searchTextStart);
        // Each of these tries fails, as the attempt at s showed. A try left
        // out records only the leading tags, which the next try records again:
        // only the last, at low, must record them.
        auto retry = [&](Text t) {
            if (mayBegin(run.gate, end, t, first, caseSensitive))
                matchProgram(chars(t), run.rest, caseSensitive, record);
            else if (t == low)
                recordTags(run.rest, run.gate, t, record);
        };
        for (Text t = from + 1; t < low; ++t) retry(t);
        for (Text t = e;; --t) {
            retry(t);
            if (t == low) break;
        }
    }
    next = chars(last + 1);
    return nullptr;
}

// The first position from t, or the terminator, where the element at pc
// might match: mayBegin, with one loop for each common kind.
Text nextStart(Text t, const unsigned char *pc, const unsigned char *end, Text first,
               int16_t caseSensitive) {
    if (pc < end && (*pc == RX_SET || *pc == RX_NOTSET) && end - pc >= RX_SET_SIZE) {
        const unsigned char *bits = pc + 1;
        if (*pc == RX_SET) {
            while (*t && !inClass(bits, *t)) ++t;
        } else {
            while (*t && inClass(bits, *t)) ++t;
        }
        return t;
    }
    if (pc < end && *pc == RX_WORDSTART) {
        while (*t && !((t == first || !isWordChar(t[-1])) && isWordChar(*t))) ++t;
        return t;
    }
    while (*t && !mayBegin(pc, end, t, first, caseSensitive)) ++t;
    return t;
}

// The searches below return where the first match begins and set `end`
// to where it ends, or return null.

// Attempts of a program that begins with a run at the starts that `next`
// gives, from `from`: the candidates of the search, past the starts that
// attemptRun shows to fail.
template <typename Next>
const char *runSearch(const RunStart &run, const char *from, int16_t caseSensitive,
                      SearchInfo *record, const char *&end, Next next) {
    const unsigned char *programEnd = record->program + SEARCHINFO_PROGRAM_BYTES;
    for (const char *p = from; p;) {
        const char *after = nullptr;
        if ((end = attemptRun(run, p, programEnd, caseSensitive, record, after))) return p;
        if (!after && !*p) return nullptr;  // an empty text has its one attempt
        p = next(after ? after : p + 1);
    }
    return nullptr;
}

// Quick scan: only a position that holds the leading character (in either
// case when case is ignored) can begin a match, and an attempt anywhere else
// fails on the first element before it touches a tag, so skipping to each
// such position changes nothing.
const char *quickSearch(const char *text, const unsigned char *program, int16_t caseSensitive,
                        SearchInfo *record, const char *&end) {
    QuickScan scan{program[1], caseSensitive ? program[1] : otherCase(program[1]),
                   text + std::strlen(text), nullptr, nullptr};
    scan.start(text);
    if (closureNearStart(program)) {
        RunStart run;
        findRunStart(program, record->program + SEARCHINFO_PROGRAM_BYTES, run);
        if (run.body) {
            auto next = [&scan](const char *from) -> const char * {
                const char *p = scan.next(from);
                return p == scan.limit ? nullptr : p;
            };
            return runSearch(run, next(text), caseSensitive, record, end, next);
        }
    }
    for (const char *p = scan.next(text); p != scan.limit; p = scan.next(p + 1)) {
        if ((end = matchProgram(p, program, caseSensitive, record))) return p;
    }
    return nullptr;
}

// Unanchored: every position up to the terminator, which is tried only when
// the text is empty. An attempt where the program fails on its first element
// after its leading tags only records those tags: such positions are passed
// over, the last of them leaving its tags.
const char *unanchoredSearch(const char *text, const unsigned char *program, int16_t caseSensitive,
                             SearchInfo *record, const char *&end) {
    const unsigned char *programEnd = record->program + SEARCHINFO_PROGRAM_BYTES;
    const Text first = reinterpret_cast<Text>(text);
    const unsigned char *gate = afterTags(program, programEnd);
    // The next start from `from` that is worth an attempt, or null.
    auto next = [&](const char *from) -> const char * {
        const Text at = reinterpret_cast<Text>(from);
        const Text candidate = nextStart(at, gate, programEnd, first, caseSensitive);
        if (candidate != at) recordTags(program, gate, candidate - 1, record);
        return *candidate || candidate == first ? chars(candidate) : nullptr;
    };
    if (closureNearStart(program)) {
        RunStart run;
        findRunStart(program, programEnd, run);
        if (run.body) return runSearch(run, next(text), caseSensitive, record, end, next);
    }
    for (const char *p = next(text); p; p = *p ? next(p + 1) : nullptr) {
        if ((end = matchProgram(p, program, caseSensitive, record))) return p;
    }
    return nullptr;
}

}  // namespace

const char *matchProgram(const char *text, const unsigned char *program, int16_t caseSensitive,
                         SearchInfo *record) {
    const unsigned char *end = record->program + SEARCHINFO_PROGRAM_BYTES;
    const unsigned char *pc = program;
    Text t = reinterpret_cast<Text>(text);
    // The text start, read only by the elements that look behind t.
    auto first = [] { return reinterpret_cast<Text>(searchTextStart); };
    // Each case checks that its operands lie inside the program area, so a
    // record that was not compiled here cannot send the matcher past it.
    for (;;) {
        if (pc >= end) return nullptr;
        switch (*pc) {
        case RX_END: return chars(t);
        case RX_CHAR:
            if (end - pc < RX_CHAR_SIZE || !*t || !sameChar(*t, pc[1], caseSensitive))
                return nullptr;
            ++t;
            pc += RX_CHAR_SIZE;
            break;
        case RX_ANY:
            if (!*t) return nullptr;
            ++t;
            pc += RX_ANY_SIZE;
            break;
        case RX_SET:
        case RX_NOTSET:
            if (end - pc < RX_SET_SIZE || !*t || inClass(pc + 1, *t) != (*pc == RX_SET))
                return nullptr;
            ++t;
            pc += RX_SET_SIZE;
            break;
        case RX_LINESTART:
            if (t != first() && !isLineEnd(t[-1])) return nullptr;
            ++pc;
            break;
        case RX_LINEEND:
            if (*t && !isLineEnd(*t)) return nullptr;
            ++pc;
            break;
        case RX_TAGOPEN:
            if (end - pc < 2 || !validTag(pc[1])) return nullptr;
            record->tagStart[pc[1]] = chars(t);
            pc += 2;
            break;
        case RX_TAGCLOSE:
            if (end - pc < 2 || !validTag(pc[1])) return nullptr;
            record->tagEnd[pc[1]] = chars(t);
            pc += 2;
            break;
        case RX_WORDSTART:
            if ((t != first() && isWordChar(t[-1])) || !isWordChar(*t)) return nullptr;
            ++pc;
            break;
        case RX_WORDEND:
            if (t == first() || !isWordChar(t[-1]) || isWordChar(*t)) return nullptr;
            ++pc;
            break;
        case RX_BACKREF: {
            if (end - pc < 2 || !validTag(pc[1])) return nullptr;
            const char *s = record->tagStart[pc[1]];
            const char *e = record->tagEnd[pc[1]];
            // A stretch that is unset or not after its start is empty. The
            // stretch holds no terminator, so strncmp stops at the text's.
            if (s && e && e > s) {
                size_t n = static_cast<size_t>(e - s);
                if (std::strncmp(chars(t), s, n) != 0) return nullptr;
                t += n;
            }
            pc += 2;
            break;
        }
        case RX_STAR:
        case RX_OPTIONAL: return matchClosure(t, pc, end, caseSensitive, record);
        default: return nullptr;  // 13 and anything above 14
        }
    }
}

extern "C" {

DZ_EXPORT int16_t RGREP(const char *text, SearchInfo *record) {
    if (!text || record->error) return -1;  // refused; nothing changes
    searchTextStart = text;
    // All twenty slots null, as two block stores rather than twenty single
    // ones: this runs on every call, once per line.
    std::memset(static_cast<void *>(record->tagStart), 0, sizeof record->tagStart);
    std::memset(static_cast<void *>(record->tagEnd), 0, sizeof record->tagEnd);
    const unsigned char *program = record->program;
    const int16_t caseSensitive = record->caseSensitive;
    const char *start = nullptr;
    const char *end = nullptr;

    switch (program[0]) {
    case RX_END: record->error = ERR_NO_PROGRAM; return -1;

    case RX_LINESTART: {
        // Anchored: attempt at the text start, then after each run of
        // line ends; an empty line is skipped with the run it is part of.
        const uint32_t ends = lineEndOptions();
        const char *lineEnds = (ends & OPT_LINE_LF) ? ((ends & OPT_LINE_CR) ? "\n\r" : "\n")
                                                    : ((ends & OPT_LINE_CR) ? "\r" : nullptr);
        const char *p = text;
        for (;;) {
            if ((end = matchProgram(p, program, caseSensitive, record))) {
                start = p;
                break;
            }
            if (!lineEnds) break;
            p += std::strcspn(p, lineEnds);
            p += std::strspn(p, lineEnds);
            if (!*p) break;
        }
        break;
    }

    case RX_CHAR: start = quickSearch(text, program, caseSensitive, record, end); break;
    default: start = unanchoredSearch(text, program, caseSensitive, record, end); break;
    }

    if (!start) return 0;
    record->tagStart[0] = start;
    record->tagEnd[0] = end;
    return 1;
}

}  // extern "C"
