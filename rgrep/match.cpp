// RGREP and its recursive matcher: where a match may begin, and where the
// program, run from one position, makes it end.
#include <cstring>

#include "rgrep/rgrep.h"
#include "wassert/wassert.h"

const char *searchTextStart = nullptr;

namespace {

using Text = const unsigned char *;

// Is c a line-end character of the convention selected in options?
inline bool isLineEnd(unsigned char c) {
    return (c == '\n' && (options & OPT_LINE_LF)) || (c == '\r' && (options & OPT_LINE_CR));
}

// Only the ASCII letters have a case.
inline unsigned char otherCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    return c;
}

// The comparison of RX_CHAR: exact, or either case for a case-insensitive record.
inline bool sameChar(unsigned char t, unsigned char c, int16_t caseSensitive) {
    return t == c || (!caseSensitive && t == otherCase(c));
}

inline bool inClass(const unsigned char *bits, unsigned char c) { return (bits[c >> 3] >> (c & 7)) & 1; }

inline bool isWordChar(unsigned char c) { return wordChars[c] != 0; }

// Size of a closure body element, or 0 for a kind that cannot be one.
inline int bodySize(unsigned char op) {
    switch (op) {
        case RX_CHAR: return RX_CHAR_SIZE;
        case RX_ANY: return RX_ANY_SIZE;
        case RX_SET:
        case RX_NOTSET: return RX_SET_SIZE;
        default: return 0;
    }
}

inline bool validTag(unsigned char n) { return n >= 1 && n <= RX_MAX_TAGS; }

inline const char *chars(Text t) { return reinterpret_cast<const char *>(t); }

// Runs a closure: consume the body as often as allowed, then give back one
// character at a time until the rest of the program matches.
const char *matchClosure(Text t, const unsigned char *pc, const unsigned char *end,
                         int16_t caseSensitive, SearchInfo *record) {
    const unsigned char *body = pc + 1;
    int size = body < end ? bodySize(*body) : 0;
    if (size == 0 || end - body <= size || body[size] != RX_END) return nullptr;
    const unsigned char *rest = body + size + 1;
    const Text start = t;
    if (*pc == RX_STAR) {
        switch (*body) {
            case RX_CHAR: {
                unsigned char c = body[1];
                if (caseSensitive) {
                    while (*t && *t == c) ++t;
                } else {
                    unsigned char o = otherCase(c);
                    while (*t && (*t == c || *t == o)) ++t;
                }
                break;
            }
            case RX_ANY: t += std::strlen(chars(t)); break;
            default:  // a class: one nested call on the body per character
                while (*t && matchProgram(chars(t), body, caseSensitive, record)) ++t;
                break;
        }
    } else if (*t) {
        bool one;
        switch (*body) {
            case RX_CHAR: one = sameChar(*t, body[1], caseSensitive); break;
            case RX_ANY: one = true; break;
            default: one = matchProgram(chars(t), body, caseSensitive, record) != nullptr; break;
        }
        if (one) ++t;
    }
    for (;;) {
        if (const char *e = matchProgram(chars(t), rest, caseSensitive, record)) return e;
        if (t == start) return nullptr;
        --t;
    }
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
        if (o == c) nextO = nextC;
        else if (nextO < from) nextO = find(from, o);
        return nextC < nextO ? nextC : nextO;
    }
};

}  // namespace

const char *matchProgram(const char *text, const unsigned char *program, int16_t caseSensitive,
                         SearchInfo *record) {
    const unsigned char *end = record->program + SEARCHINFO_PROGRAM_BYTES;
    const unsigned char *pc = program;
    Text t = reinterpret_cast<Text>(text);
    Text first = reinterpret_cast<Text>(searchTextStart);
    // Each case checks that its operands lie inside the program area, so a
    // record that was not compiled here cannot send the matcher past it.
    for (;;) {
        if (pc >= end) return nullptr;
        switch (*pc) {
            case RX_END: return chars(t);
            case RX_CHAR:
                if (end - pc < RX_CHAR_SIZE || !*t || !sameChar(*t, pc[1], caseSensitive)) return nullptr;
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
                if (end - pc < RX_SET_SIZE || !*t || inClass(pc + 1, *t) != (*pc == RX_SET)) return nullptr;
                ++t;
                pc += RX_SET_SIZE;
                break;
            case RX_LINESTART:
                if (t != first && !isLineEnd(t[-1])) return nullptr;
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
                if ((t != first && isWordChar(t[-1])) || !isWordChar(*t)) return nullptr;
                ++pc;
                break;
            case RX_WORDEND:
                if (t == first || !isWordChar(t[-1]) || isWordChar(*t)) return nullptr;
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
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = nullptr;
    const unsigned char *program = record->program;
    const int16_t caseSensitive = record->caseSensitive;
    const char *start = nullptr;
    const char *end = nullptr;

    switch (program[0]) {
        case RX_END:
            record->error = ERR_NO_PROGRAM;
            return -1;

        case RX_LINESTART: {
            // Anchored: attempt at the text start, then after each run of
            // line ends; an empty line is skipped with the run it is part of.
            const char *lineEnds = (options & OPT_LINE_LF) ? ((options & OPT_LINE_CR) ? "\n\r" : "\n")
                                                           : ((options & OPT_LINE_CR) ? "\r" : nullptr);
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

        case RX_CHAR: {
            // Quick scan: only a position that holds the leading character (in
            // either case when case is ignored) can begin a match, and an
            // attempt anywhere else fails on the first element before it
            // touches a tag, so skipping to each such position changes nothing.
            QuickScan scan{program[1], caseSensitive ? program[1] : otherCase(program[1]),
                           text + std::strlen(text), nullptr, nullptr};
            scan.start(text);
            for (const char *p = scan.next(text); p != scan.limit; p = scan.next(p + 1)) {
                if ((end = matchProgram(p, program, caseSensitive, record))) {
                    start = p;
                    break;
                }
            }
            break;
        }

        default: {
            // Unanchored: every position up to the terminator, which is tried
            // only when the text is empty.
            const char *p = text;
            for (;;) {
                if ((end = matchProgram(p, program, caseSensitive, record))) {
                    start = p;
                    break;
                }
                if (!*p || !*++p) break;
            }
            break;
        }
    }

    if (!start) return 0;
    record->tagStart[0] = start;
    record->tagEnd[0] = end;
    return 1;
}

}  // extern "C"
