// The bytes that may stand for a NUL of a text searched through the modern
// interface (see agrep/standin.cpp): bytes that no element of the program
// tells apart from a NUL, that end no line and that are no word characters
// of the default table.
#include "rgrep/rgrep.h"

namespace {

inline bool inClass(const unsigned char *bits, unsigned c) { return (bits[c >> 3] >> (c & 7)) & 1; }

inline unsigned otherCase(unsigned c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 'a' && c <= 'z') return c - 32;
    return c;
}

}  // namespace

bool regexStandIns(const SearchInfo *record, uint64_t (&bytes)[4]) {
    bool keep[256];
    for (unsigned b = 0; b < 256; ++b) keep[b] = b != 0 && b != '\n' && b != '\r' && !defaultWordTable[b];
    bool backReference = false;
    const unsigned char *program = record->program;
    // A closure is its opcode, one body element and an RX_END of its own.
    bool inClosure = false;
    for (int pc = 0; pc < SEARCHINFO_PROGRAM_BYTES;) {
        const unsigned char op = program[pc];
        if (op == RX_END) {
            if (!inClosure) break;
            inClosure = false;
            pc += 1;
            continue;
        }
        switch (op) {
            case RX_CHAR:
                if (pc + 1 < SEARCHINFO_PROGRAM_BYTES) {
                    const unsigned c = program[pc + 1];
                    keep[c] = false;
                    if (!record->caseSensitive) keep[otherCase(c)] = false;
                }
                pc += RX_CHAR_SIZE;
                break;
            case RX_SET:
            case RX_NOTSET:
                if (pc + RX_SET_SIZE > SEARCHINFO_PROGRAM_BYTES) {
                    pc = SEARCHINFO_PROGRAM_BYTES;
                    break;
                }
                for (unsigned b = 1; b < 256; ++b)
                    if (inClass(program + pc + 1, b) != inClass(program + pc + 1, 0)) keep[b] = false;
                pc += RX_SET_SIZE;
                break;
            case RX_BACKREF: backReference = true; pc += 2; break;
            case RX_TAGOPEN:
            case RX_TAGCLOSE: pc += 2; break;
            case RX_STAR:
            case RX_OPTIONAL:
                inClosure = true;
                pc += 1;
                break;
            case RX_ANY:
            case RX_LINESTART:
            case RX_LINEEND:
            case RX_WORDSTART:
            case RX_WORDEND: pc += 1; break;
            default:  // not a program the compile makes: no byte is safe
                for (bool &k : keep) k = false;
                pc = SEARCHINFO_PROGRAM_BYTES;
                break;
        }
    }
    for (uint64_t &word : bytes) word = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (keep[b]) bytes[b >> 6] |= uint64_t{1} << (b & 63);
    return backReference;
}
