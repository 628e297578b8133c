// COMPILERGREP: one pass from a regular expression to the byte-coded program
// that RGREP runs.
#include <cstring>

#include "rgrep/rgrep.h"
#include "wassert/wassert.h"

namespace {

// What one compile call keeps while it walks the pattern.
struct Compiler {
    unsigned char *program;
    int pos;                    // write position in program
    int previous;               // start of the element completed last; -1 before the first
    int nextTag;                // number of the next \(
    int openTags[RX_MAX_TAGS];  // numbers of the open tags, innermost last
    int depth;                  // open tags
};

// True when n more bytes fit and still leave room for the final RX_END, so
// that nothing is ever written past the program area.
bool fits(const Compiler &c, int n) { return c.pos + n < SEARCHINFO_PROGRAM_BYTES; }

bool appendOp(Compiler &c, unsigned char op) {
    if (!fits(c, 1)) return false;
    c.previous = c.pos;
    c.program[c.pos++] = op;
    return true;
}

bool appendOp(Compiler &c, unsigned char op, unsigned char operand) {
    if (!fits(c, 2)) return false;
    c.previous = c.pos;
    c.program[c.pos++] = op;
    c.program[c.pos++] = operand;
    return true;
}

unsigned char controlChar(unsigned char c) {
    switch (c) {
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    default: return c;
    }
}

void addMember(unsigned char *bits, unsigned c) {
    bits[c >> 3] |= static_cast<unsigned char>(1u << (c & 7));
}

// Reads the class that starts after the '[' at p[i] and appends it. On return
// i is past the ']'. 0 or an error code.
int compileClass(Compiler &c, const unsigned char *p, int &i) {
    unsigned char bits[RX_CLASS_BYTES] = {};
    unsigned char op = RX_SET;
    if (p[i] == '^') {
        op = RX_NOTSET;
        ++i;
    }
    // A leading '-', then a ']' (also after that '-'), are members.
    if (p[i] == '-') addMember(bits, p[i++]);
    if (p[i] == ']') addMember(bits, p[i++]);
    while (p[i] != ']' && p[i] != 0) {
        if (p[i] == '-' && p[i + 1] != ']' && p[i + 1] != 0) {
            // A range starts one above the pattern character before the '-'
            // (that character added itself) and takes its upper end raw.
            for (unsigned m = p[i - 1] + 1u; m <= p[i + 1]; ++m) addMember(bits, m);
            i += 2;
        } else if (p[i] == '\\' && p[i + 1] != 0) {
            addMember(bits, controlChar(p[i + 1]));
            i += 2;
        } else {
            addMember(bits, p[i++]);
        }
    }
    if (p[i] == 0) return ERR_MISSING_BRACKET;
    ++i;
    if (!fits(c, RX_SET_SIZE)) return ERR_PATTERN_TOO_LONG;
    c.previous = c.pos;
    c.program[c.pos++] = op;
    std::memcpy(c.program + c.pos, bits, RX_CLASS_BYTES);
    c.pos += RX_CLASS_BYTES;
    return 0;
}

// Turns the previous element into the body of a closure: '*' and '-' take it
// as it is, '+' copies it and takes the copy, so that the original stays in
// front as one required occurrence. 0 or an error code.
int compileClosure(Compiler &c, unsigned char closure) {
    if (c.previous < 0) return ERR_EMPTY_CLOSURE;
    switch (c.program[c.previous]) {
    case RX_STAR:
    case RX_OPTIONAL: return 0;  // a closure after a closure adds nothing
    case RX_LINESTART:
    case RX_TAGOPEN:
    case RX_TAGCLOSE:
    case RX_WORDSTART:
    case RX_WORDEND:
    case RX_BACKREF: return ERR_ILLEGAL_CLOSURE;
    default: break;
    }
    int size = c.pos - c.previous;
    int body = c.previous;
    if (closure == '+') {
        if (!fits(c, size + 2)) return ERR_PATTERN_TOO_LONG;
        std::memcpy(c.program + c.pos, c.program + c.previous, static_cast<size_t>(size));
        body = c.pos;
    } else if (!fits(c, 2)) {
        return ERR_PATTERN_TOO_LONG;
    }
    // Shift the body one byte up to free a byte for the closure opcode.
    std::memmove(c.program + body + 1, c.program + body, static_cast<size_t>(size));
    c.program[body] = closure == '-' ? RX_OPTIONAL : RX_STAR;
    c.program[body + 1 + size] = RX_END;
    c.pos = body + size + 2;
    c.previous = body;
    return 0;
}

// Appends the element of the escape whose backslash is at p[i]; on return i
// is past it. 0 or an error code.
int compileEscape(Compiler &c, const unsigned char *p, int &i) {
    unsigned char e = p[i + 1];
    if (e == 0) {  // a trailing backslash stands for itself
        ++i;
        return appendOp(c, RX_CHAR, '\\') ? 0 : ERR_PATTERN_TOO_LONG;
    }
    i += 2;
    unsigned char before =
        c.previous < 0 ? static_cast<unsigned char>(RX_END) : c.program[c.previous];
    bool ok;
    switch (e) {
    case '(':
        if (c.nextTag > RX_MAX_TAGS) return ERR_TOO_MANY_TAGS;
        if (!appendOp(c, RX_TAGOPEN, static_cast<unsigned char>(c.nextTag)))
            return ERR_PATTERN_TOO_LONG;
        c.openTags[c.depth++] = c.nextTag++;
        return 0;
    case ')':
        if (c.previous >= 0 && before == RX_TAGOPEN) return ERR_EMPTY_TAG;
        if (c.depth == 0) return ERR_UNMATCHED_CLOSE;
        if (!appendOp(c, RX_TAGCLOSE, static_cast<unsigned char>(c.openTags[c.depth - 1])))
            return ERR_PATTERN_TOO_LONG;
        --c.depth;
        return 0;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        int n = e - '0';
        if (c.depth > 0 && c.openTags[c.depth - 1] == n) return ERR_CYCLIC_REFERENCE;
        if (n >= c.nextTag) return ERR_UNDEFINED_REFERENCE;
        ok = appendOp(c, RX_BACKREF, static_cast<unsigned char>(n));
        break;
    }
    case '<': ok = appendOp(c, RX_WORDSTART); break;
    case '>':
        if (c.previous >= 0 && before == RX_WORDSTART) return ERR_EMPTY_WORD;
        ok = appendOp(c, RX_WORDEND);
        break;
    default: ok = appendOp(c, RX_CHAR, controlChar(e)); break;
    }
    return ok ? 0 : ERR_PATTERN_TOO_LONG;
}

// Compiles the pattern of `length` characters at p into record->program.
// 0 or an error code.
int compileProgram(const unsigned char *p, int length, SearchInfo *record) {
    Compiler c{record->program, 0, -1, 1, {}, 0};
    int i = 0;
    while (p[i]) {
        unsigned char ch = p[i];
        int code = 0;
        bool ok = true;
        switch (ch) {
        case '^':
            ok = i == 0 ? appendOp(c, RX_LINESTART) : appendOp(c, RX_CHAR, ch);
            ++i;
            break;
        case '$':
            ok = i == length - 1 ? appendOp(c, RX_LINEEND) : appendOp(c, RX_CHAR, ch);
            ++i;
            break;
        case '.':
            ok = appendOp(c, RX_ANY);
            ++i;
            break;
        case '[':
            ++i;
            code = compileClass(c, p, i);
            break;
        case '*':
        case '+':
        case '-':
            code = i == 0 ? ERR_EMPTY_CLOSURE : compileClosure(c, ch);
            ++i;
            break;
        case '\\': code = compileEscape(c, p, i); break;
        default:
            ok = appendOp(c, RX_CHAR, ch);
            ++i;
            break;
        }
        if (!ok) code = ERR_PATTERN_TOO_LONG;
        if (code) return code;
    }
    if (c.depth > 0) return ERR_UNMATCHED_OPEN;
    c.program[c.pos] = RX_END;  // every append left room for it
    return 0;
}

int16_t failCompile(SearchInfo *record, int16_t code, const char *message) {
    record->program[0] = RX_END;
    record->error = code;
    reportError(message, regexCaption);
    return code;
}

}  // namespace

extern "C" {

DZ_EXPORT int16_t COMPILERGREP(const char *pattern, int16_t caseSensitive, SearchInfo *record) {
    if (!pattern || !pattern[0]) return failCompile(record, ERR_NO_PATTERN, MSG_NO_REGEX_PROVIDED);
    // Measure without reading more than one character past the limit; an
    // over-long pattern leaves `pattern` and `caseSensitive` as they were.
    int length = 0;
    while (length <= RX_PATTERN_LIMIT && pattern[length]) ++length;
    if (length > RX_PATTERN_LIMIT)
        return failCompile(record, ERR_PATTERN_TOO_LONG, errorMessage(ERR_PATTERN_TOO_LONG));
    // memmove: a host may pass the record's own pattern field.
    std::memmove(record->pattern, pattern, static_cast<size_t>(length) + 1);
    record->caseSensitive = caseSensitive;
    int code =
        compileProgram(reinterpret_cast<const unsigned char *>(record->pattern), length, record);
    if (code) return failCompile(record, static_cast<int16_t>(code), errorMessage(code));
    record->error = 0;
    return 0;
}

}  // extern "C"
