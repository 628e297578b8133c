// The plain road of the byte-code matcher: the obvious reading of every
// element, with no start skipped and no try of a closure's rest left out.
#include "program_model.h"

#include <cstring>

namespace program_model {
namespace {

// Gives a slow but direct matcher for compiled pattern programs, and random input to run it on.
// The search function clears the record's tags, then tries start positions from left to right with
// Matcher::run, which walks the opcodes and passes each closure to Matcher::closure; that calls
// run again for the body and for the rest of the program. Tags live in the SearchInfo record,
// where run writes them and back-references read them. The small byte builders and randomProgram
// assemble programs directly, while randomPattern makes pattern source and randomText the text to
// search.
const int CLASS_BYTES = 32;
// Programs may name tags 1 to 9; tag 0 holds the whole match and is set by search alone.
const int MAX_TAG = 9;

// Only ASCII letters have another case here; a byte from 0x80 up returns itself.
unsigned char otherCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    return c;
}

// Bytes of a closure body element, or 0 for a kind that cannot be one.
int bodyBytes(unsigned char op) {
    // Each kind listed consumes exactly one text byte when it matches. The closure code depends on
    // that, as it moves forward and back one byte at a time.
    switch (op) {
    case RX_CHAR: return 2;
    case RX_ANY: return 1;
    case RX_SET:
    case RX_NOTSET: return 1 + CLASS_BYTES;
    default: return 0;
    }
}

struct Matcher {
    // Needed to tell whether t[-1] may be read.
    const unsigned char *first;  // the text start
    SearchInfo *record;
    uint32_t options;
    const unsigned char *words;
    int16_t caseSensitive;

    // Bounds every read of the program, so one without a final RX_END fails instead of running
    // past its area.
    const unsigned char *areaEnd() const { return record->program + SEARCHINFO_PROGRAM_BYTES; }
    // With neither option set no byte ends a line, and the line anchors then hold only at the
    // text's start and terminator.
    bool lineEnd(unsigned char c) const {
        return (c == '\n' && (options & OPT_LINE_LF)) || (c == '\r' && (options & OPT_LINE_CR));
    }
    bool word(unsigned char c) const { return words[c] != 0; }
    bool same(unsigned char t, unsigned char c) const {
        return t == c || (!caseSensitive && t == otherCase(c));
    }
    // One bit per byte value, lowest bit first: 'a' is 97, so bit 1 of byte 12.
    static bool member(const unsigned char *bits, unsigned char c) {
        return (bits[c >> 3] >> (c & 7)) & 1;
    }
    static const char *chars(const unsigned char *t) { return reinterpret_cast<const char *>(t); }

    // One past the end of the match of the program from pc at t, or null.
    const char *run(const unsigned char *t, const unsigned char *pc) {
        const unsigned char *end = areaEnd();
        for (;;) {
            if (pc >= end) return nullptr;
            switch (*pc) {
            case RX_END: return chars(t);
            case RX_CHAR:
                // The test of *t keeps the terminator from being consumed, whatever the operand
                // is.
                if (end - pc < 2 || !*t || !same(*t, pc[1])) return nullptr;
                ++t;
                pc += 2;
                break;
            case RX_ANY:
                if (!*t) return nullptr;
                ++t;
                ++pc;
                break;
            case RX_SET:
            case RX_NOTSET:
                // Fails a set when the byte is missing from it, and a negated set when the byte is
                // in it. A negated set does not match the terminator either.
                if (end - pc < 1 + CLASS_BYTES || !*t || member(pc + 1, *t) != (*pc == RX_SET))
                    return nullptr;
                ++t;
                pc += 1 + CLASS_BYTES;
                break;
            case RX_LINESTART:
                if (t != first && !lineEnd(t[-1])) return nullptr;
                ++pc;
                break;
            case RX_LINEEND:
                if (*t && !lineEnd(*t)) return nullptr;
                ++pc;
                break;
            case RX_TAGOPEN:
            case RX_TAGCLOSE:
                // Rejecting numbers outside 1 to 9 keeps the tag arrays in bounds and tag 0 out of
                // a program's reach.
                if (end - pc < 2 || pc[1] < 1 || pc[1] > MAX_TAG) return nullptr;
                // The position is stored at once and is not taken back if the rest of the program
                // then fails.
                if (*pc == RX_TAGOPEN)
                    record->tagStart[pc[1]] = chars(t);
                else
                    record->tagEnd[pc[1]] = chars(t);
                pc += 2;
                break;
            case RX_WORDSTART:
                if ((t != first && word(t[-1])) || !word(*t)) return nullptr;
                ++pc;
                break;
            case RX_WORDEND:
                if (t == first || !word(t[-1]) || word(*t)) return nullptr;
                ++pc;
                break;
            case RX_BACKREF: {
                if (end - pc < 2 || pc[1] < 1 || pc[1] > MAX_TAG) return nullptr;
                const char *s = record->tagStart[pc[1]];
                const char *e = record->tagEnd[pc[1]];
                // A tag that is unset, empty or closed before its opening matches the empty
                // string.
                if (s && e && e > s) {
                    size_t n = static_cast<size_t>(e - s);
                    // Compares exactly, even when the search ignores case. The comparison stops at
                    // the terminator, so a text that is too short fails and t cannot move past its
                    // end.
                    if (std::strncmp(chars(t), s, n) != 0) return nullptr;
                    t += n;
                }
                pc += 2;
                break;
            }
            case RX_STAR:
            // The closure also matches everything after itself, so its result is the result of
            // this run.
            case RX_OPTIONAL: return closure(t, pc);
            default: return nullptr;
            }
        }
    }

    // A closure: the body taken as often as it matches (once at most for
    // RX_OPTIONAL), each character by a nested run of the body, then the
    // rest tried at every position from there back to the first.
    const char *closure(const unsigned char *t, const unsigned char *pc) {
        const unsigned char *end = areaEnd();
        const unsigned char *body = pc + 1;
        int size = body < end ? bodyBytes(*body) : 0;
        // The body must be a single known element followed by its own RX_END inside the area; the
        // nested run stops at that RX_END.
        if (size == 0 || end - body <= size || body[size] != RX_END) return nullptr;
        const unsigned char *rest = body + size + 1;
        const unsigned char *start = t;
        if (*pc == RX_STAR) {
            while (*t && run(t, body)) ++t;
        } else if (*t && run(t, body)) {
            ++t;
        }
        // Longest first: for a* followed by a on "aaa", t reaches 3 and the rest fails there, then
        // succeeds from 2. The rest is tried at start too before giving up, which covers zero
        // repeats.
        for (;;) {
            if (const char *e = run(t, rest)) return e;
            if (t == start) return nullptr;
            --t;
        }
    }
};

// Repeated letters weight the draw: a and b each take 3 of the 14 places.
const char kTextAlphabet[] = "aaabbbAB _\n\rxq";

// Patterns that often begin with a run or with tags, followed by pieces that
// reach every element: tags, back-references, anchors, word boundaries.
const char *const kLeads[] = {
    "a+",       "a*",
    "[ab]+",    "[ab]*",
    "[^b ]+",   "[^b]*",
    ".+",       ".*",
    "A+",       "b",
    "[ab]",     "\\<",
    "\\>",      "\\(",
    "\\([ab]*", "\\(a\\)",
    "^",        "a-",
    "",         "[a-b][ab]*",
    "a[a]*",    "a+\\(.\\(.\\1\\)\\)",
};
// Pieces are joined without regard to pairing, so a pattern can hold a \) or a \1 with no tag
// opened before it.
const char *const kPieces[] = {
    "a",   "b",       "A",       " ",           ".",        "[ab]", "[^a]",
    "x",   "q",       "*",       "+",           "-",        "*",    "\\(",
    "\\)", "\\(a\\)", "\\(.\\)", "\\([ab]*\\)", "\\(b*\\)", "\\1",  "\\2",
    "\\3", "\\<",     "\\>",     "$",           "\\n",      "\\r",  "\\(.\\(\\1\\)\\)",
};

}  // namespace

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes chr(unsigned char c) { return {RX_CHAR, c}; }
Bytes any() { return {RX_ANY}; }
// Uses the bit order that Matcher::member reads, shifted by the opcode byte: 'a' sets bit 1 of
// b[13].
Bytes cls(const std::string &members, unsigned char op) {
    Bytes b(1 + CLASS_BYTES, 0);
    b[0] = op;
    for (unsigned char m : members)
        b[1 + m / 8] = static_cast<unsigned char>(b[1 + m / 8] | 1 << (m % 8));
    return b;
}
// Adds the inner RX_END that Matcher::closure insists on; a closure over one character is 4 bytes
// long.
Bytes closure(const Bytes &body, unsigned char op) { return Bytes{op} + body + Bytes{RX_END}; }
Bytes tag(unsigned char op, unsigned char n) { return {op, n}; }
Bytes one(unsigned char op) { return {op}; }
const Bytes END = {RX_END};

std::string randomText(std::mt19937 &random) {
    std::string t;
    int length = static_cast<int>(random() % 21);
    while (static_cast<int>(t.size()) < length) {
        char c = kTextAlphabet[random() % (sizeof kTextAlphabet - 1)];
        // Runs of one character, so that closures meet long runs.
        t.append(random() % 4 == 0 ? 1 + random() % 5 : 1, c);
    }
    // The last run may overshoot: with length 5 and 4 characters present, a run of 5 makes 9, cut
    // back to 5.
    return t.substr(0, static_cast<size_t>(length));
}

std::string randomPattern(std::mt19937 &random) {
    std::string p = kLeads[random() % (sizeof kLeads / sizeof kLeads[0])];
    for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n)
        p += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    // At most four closures, so that plain backtracking stays short.
    int closures = 0;
    // Counts the characters alone, so the hyphen in [a-b] uses up one of the four as well.
    for (char &c : p)
        if ((c == '*' || c == '+' || c == '-') && ++closures > 4) c = 'x';
    return p;
}

Bytes randomProgram(std::mt19937 &random, bool backReferences) {
    static const char *const kMembers[] = {"a", "ab", "b ", "aAbB", "x\n\r", "abq_"};
    auto element = [&]() -> Bytes {
        switch (random() % 4) {
        case 0:
            return chr(
                static_cast<unsigned char>(kTextAlphabet[random() % (sizeof kTextAlphabet - 1)]));
        case 1: return any();
        default: return cls(kMembers[random() % 6], random() % 3 ? RX_SET : RX_NOTSET);
        }
    };
    auto tagNumber = [&]() -> unsigned char {
        // Nine times in ten a tag from 1 to 3, so that opens, closes and references often meet;
        // otherwise 0 or 10, which run rejects.
        return static_cast<unsigned char>(random() % 10 ? 1 + random() % 3
                                                        : (random() % 2 ? 0 : 10));
    };
    Bytes p;
    // A leading run half the time: X X* or X*.
    if (random() % 2) {
        Bytes x = element();
        if (random() % 2) p = x;
        p = p + closure(x);
    }
    // Starts at 1 whether or not a leading run was made, so at most two more closures follow and
    // backtracking stays short.
    int closures = 1;
    for (int n = static_cast<int>(random() % 7); n > 0; --n) {
        switch (random() % 14) {
        case 0:
        case 1:
        case 2: p = p + element(); break;
        case 3: p = p + tag(RX_TAGOPEN, tagNumber()); break;
        case 4: p = p + tag(RX_TAGCLOSE, tagNumber()); break;
        case 5: {
            const unsigned char n = tagNumber();
            const bool valid = n >= 1 && n <= MAX_TAG;
            // Without back-references a valid number becomes a tag close. An invalid one stays a
            // back-reference, since run fails on it before reading any tag.
            p = p + tag(backReferences || !valid ? RX_BACKREF : RX_TAGCLOSE, n);
            break;
        }
        case 6: p = p + one(random() % 2 ? RX_WORDSTART : RX_WORDEND); break;
        case 7: p = p + one(random() % 2 ? RX_LINESTART : RX_LINEEND); break;
        case 8:
        case 9:
        case 10:
            if (++closures <= 3) p = p + closure(element(), random() % 3 ? RX_STAR : RX_OPTIONAL);
            break;
        case 11:
            if (++closures <= 3) p = p + closure(tag(RX_TAGOPEN, 1));  // a body of the wrong kind
            break;
        case 12: p = p + chr('a') + tag(RX_TAGCLOSE, tagNumber()); break;
        default:  // mostly `.`, now and then an opcode that never matches
            p = p +
                one(static_cast<unsigned char>(random() % 8 ? RX_ANY : (random() % 2 ? 13 : 200)));
        }
    }
    // When nothing was drawn the program is a lone RX_END, which search reports as ERR_NO_PROGRAM.
    return p + END;
}

int16_t search(const char *text, SearchInfo *record, uint32_t options,
               const unsigned char *wordFlags) {
    // An error already in the record blocks the search and is left there, along with the old tags.
    if (!text || record->error) return -1;
    // Cleared once per search, not per start, so a tag set during a failed start is still visible
    // to later ones.
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = nullptr;
    const unsigned char *program = record->program;
    if (program[0] == RX_END) {
        record->error = ERR_NO_PROGRAM;
        return -1;
    }
    const unsigned char *first = reinterpret_cast<const unsigned char *>(text);
    Matcher m{first, record, options, wordFlags, record->caseSensitive};
    // With OPT_LINE_LF, an anchored program on "a\n\nb" is tried at 0 and 3 only; position 2 is
    // itself a line end.
    const bool anchored = program[0] == RX_LINESTART;
    const size_t length = std::strlen(text);
    // The test for p == 0 gives an empty text its one try, so a program that can match nothing
    // succeeds there.
    for (size_t p = 0; p < length || p == 0; ++p) {
        // An anchored search tries the text start and each position after a
        // run of line ends, never the terminator.
        if (anchored && p > 0 && !(m.lineEnd(first[p - 1]) && !m.lineEnd(first[p]))) continue;
        if (const char *end = m.run(first + p, program)) {
            // The leftmost start that matches wins. Tags point into the caller's text, so they are
            // usable only as long as that text is.
            record->tagStart[0] = text + p;
            record->tagEnd[0] = end;
            return 1;
        }
    }
    return 0;
}

}  // namespace program_model
