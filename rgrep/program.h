// The regular-expression byte code that COMPILERGREP writes and RGREP runs:
// its layout constants and one reader of it, element by element. Every part
// of the library and the tool that looks into a program reads it here.
#ifndef DUZOZI16_RGREP_PROGRAM_H
#define DUZOZI16_RGREP_PROGRAM_H

#include "duzozi16.h"

enum : int {
    RX_CLASS_BYTES = 32,  // a class bitmap: one bit per character
    RX_MAX_TAGS = 9,      // tags 1..9; tag 0 is the whole match
    RX_CHAR_SIZE = 2,     // element sizes, opcode included
    RX_ANY_SIZE = 1,
    RX_SET_SIZE = 1 + RX_CLASS_BYTES,
    RX_ANCHOR_SIZE = 1,   // line start and end, word start and end
    RX_TAG_SIZE = 2,      // tag opening and closing, back-reference: the opcode and the tag number
    RX_CLOSURE_SIZE = 2,  // a closure's own bytes: its opcode before the body, RX_END after it
};

// The default word characters as a class bitmap: digits, A-Z, underscore,
// a-z; 63 characters, none above 127.
inline constexpr unsigned char defaultWordChars[RX_CLASS_BYTES] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x03, 0xFE, 0xFF, 0xFF, 0x87, 0xFE, 0xFF, 0xFF, 0x07,
};

// What an element does.
enum ElementKind {
    ELEMENT_END,             // the program ends: a match
    ELEMENT_CHAR,            // one character, `c` (in either case when case is ignored)
    ELEMENT_ANY,             // any one character
    ELEMENT_SET,             // one character of the class `bits`
    ELEMENT_NOT_SET,         // one character outside the class `bits`
    ELEMENT_LINE_START,      // the text starts here or a line end comes just before
    ELEMENT_LINE_END,        // the text ends here or a line end comes next
    ELEMENT_TAG_OPEN,        // tag `number` starts here
    ELEMENT_TAG_CLOSE,       // tag `number` ends here
    ELEMENT_WORD_START,      // a word character next, none just before
    ELEMENT_WORD_END,        // a word character just before, none next
    ELEMENT_BACK_REFERENCE,  // the text of tag `number` again
    ELEMENT_STAR,            // the body, as often as it matches, then giving back
    ELEMENT_OPTIONAL,        // the body once or not at all
    ELEMENT_INVALID,         // an element the matcher refuses: the attempt fails there
};

// An element that takes exactly one character: the single-character kinds,
// which are also the only closure bodies.
struct CharElement {
    ElementKind kind =
        ELEMENT_INVALID;  // ELEMENT_CHAR, ELEMENT_ANY, ELEMENT_SET or ELEMENT_NOT_SET
    unsigned char c = 0;  // ELEMENT_CHAR
    const unsigned char *bits = nullptr;  // ELEMENT_SET, ELEMENT_NOT_SET: RX_CLASS_BYTES of bitmap
};

struct ProgramElement {
    ElementKind kind = ELEMENT_INVALID;
    const unsigned char *at = nullptr;  // its first byte
    int size = 0;              // its bytes; a closure's body and end included; 0 when invalid
    unsigned char number = 0;  // tags and back-references: the tag, 1..RX_MAX_TAGS
    CharElement one;           // a single-character element itself, or a closure's body
    const unsigned char *body = nullptr;  // a closure: the body's first byte
    int bodySize = 0;                     // and its bytes
};

// The bytes of a single-character element from its opcode, or 0 for any
// other kind.
inline int charElementSize(unsigned char op) {
    switch (op) {
    case RX_CHAR: return RX_CHAR_SIZE;
    case RX_ANY: return RX_ANY_SIZE;
    case RX_SET:
    case RX_NOTSET: return RX_SET_SIZE;
    default: return 0;
    }
}

inline bool isCharKind(ElementKind kind) {
    return kind == ELEMENT_CHAR || kind == ELEMENT_ANY || kind == ELEMENT_SET ||
           kind == ELEMENT_NOT_SET;
}

inline bool validTag(unsigned char n) { return n >= 1 && n <= RX_MAX_TAGS; }

inline bool classHolds(const unsigned char *bits, unsigned char c) {
    return (bits[c >> 3] >> (c & 7)) & 1;
}

// The case partner that RX_CHAR accepts when case is ignored: only the
// ASCII letters have one.
inline unsigned char otherCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    return c;
}

// Does the single-character element take the character c, which is not the
// text's terminator? A class is tested as it is, whatever the case flag.
inline bool charTakes(const CharElement &e, unsigned char c, bool caseSensitive) {
    switch (e.kind) {
    case ELEMENT_CHAR: return c == e.c || (!caseSensitive && c == otherCase(e.c));
    case ELEMENT_ANY: return true;
    case ELEMENT_SET: return classHolds(e.bits, c);
    case ELEMENT_NOT_SET: return !classHolds(e.bits, c);
    default: return false;
    }
}

// The single-character element at pc, when one starts there and fits before end.
inline bool readCharElement(const unsigned char *pc, const unsigned char *end, CharElement &e) {
    const int size = pc < end ? charElementSize(*pc) : 0;
    if (size == 0 || end - pc < size) return false;
    switch (*pc) {
    case RX_CHAR: e = {ELEMENT_CHAR, pc[1], nullptr}; break;
    case RX_ANY: e = {ELEMENT_ANY, 0, nullptr}; break;
    case RX_SET: e = {ELEMENT_SET, 0, pc + 1}; break;
    default: e = {ELEMENT_NOT_SET, 0, pc + 1}; break;
    }
    return true;
}

// Reads the element at pc of a program area that ends at `end`, exactly as
// far as the matcher trusts it: an element whose operands run past the area,
// a tag number out of range, a closure whose body is not one
// single-character element followed by RX_END, and an unknown opcode are
// ELEMENT_INVALID. So is pc at or past `end`.
inline ProgramElement readElement(const unsigned char *pc, const unsigned char *end) {
    ProgramElement e;
    e.at = pc;
    if (pc >= end) return e;
    switch (*pc) {
    case RX_END:
        e.kind = ELEMENT_END;
        e.size = 1;
        return e;
    case RX_CHAR:
    case RX_ANY:
    case RX_SET:
    case RX_NOTSET:
        if (readCharElement(pc, end, e.one)) {
            e.kind = e.one.kind;
            e.size = charElementSize(*pc);
        }
        return e;
    case RX_LINESTART: e.kind = ELEMENT_LINE_START; break;
    case RX_LINEEND: e.kind = ELEMENT_LINE_END; break;
    case RX_WORDSTART: e.kind = ELEMENT_WORD_START; break;
    case RX_WORDEND: e.kind = ELEMENT_WORD_END; break;
    case RX_TAGOPEN:
    case RX_TAGCLOSE:
    case RX_BACKREF:
        if (end - pc < RX_TAG_SIZE || !validTag(pc[1])) return e;
        e.kind = *pc == RX_TAGOPEN
                     ? ELEMENT_TAG_OPEN
                     : (*pc == RX_TAGCLOSE ? ELEMENT_TAG_CLOSE : ELEMENT_BACK_REFERENCE);
        e.number = pc[1];
        e.size = RX_TAG_SIZE;
        return e;
    case RX_STAR:
    case RX_OPTIONAL: {
        const unsigned char *body = pc + 1;
        const int size = body < end ? charElementSize(*body) : 0;
        if (size == 0 || end - body <= size || body[size] != RX_END) return e;
        readCharElement(body, end, e.one);
        e.kind = *pc == RX_STAR ? ELEMENT_STAR : ELEMENT_OPTIONAL;
        e.body = body;
        e.bodySize = size;
        e.size = size + RX_CLOSURE_SIZE;
        return e;
    }
    default: return e;
    }
    e.size = RX_ANCHOR_SIZE;
    return e;
}

// The element after e, which is neither ELEMENT_END nor ELEMENT_INVALID.
inline ProgramElement nextElement(const ProgramElement &e, const unsigned char *end) {
    return readElement(e.at + e.size, end);
}

// The end of a record's program area.
inline const unsigned char *programAreaEnd(const SearchInfo *record) {
    return record->program + SEARCHINFO_PROGRAM_BYTES;
}

// The first element of a record's program.
inline ProgramElement firstElement(const SearchInfo *record) {
    return readElement(record->program, programAreaEnd(record));
}

#endif  // DUZOZI16_RGREP_PROGRAM_H
