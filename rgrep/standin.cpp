// The bytes that may stand for a NUL of a text searched through the modern
// interface (see agrep/standin.cpp): bytes that no element of the program
// tells apart from a NUL, that end no line and that are no word characters
// of the default table.
#include "rgrep/program.h"
#include "rgrep/rgrep.h"

bool regexStandIns(const SearchInfo *record, uint64_t (&bytes)[4]) {
    bool keep[256];
    for (unsigned b = 0; b < 256; ++b)
        keep[b] = b != 0 && b != '\n' && b != '\r' && !defaultWordTable[b];
    const bool caseSensitive = record->caseSensitive != 0;
    bool backReference = false;
    const unsigned char *const end = programAreaEnd(record);
    for (ProgramElement e = firstElement(record); e.kind != ELEMENT_END; e = nextElement(e, end)) {
        if (e.kind == ELEMENT_INVALID) {
            // Not a program the compile makes: no byte is safe.
            for (bool &k : keep) k = false;
            break;
        }
        if (e.kind == ELEMENT_BACK_REFERENCE) backReference = true;
        // A single-character element, alone or as a closure's body, must
        // take the stand-in exactly when it takes a NUL.
        if (isCharKind(e.kind) || e.kind == ELEMENT_STAR || e.kind == ELEMENT_OPTIONAL) {
            const bool takesNul = charTakes(e.one, 0, caseSensitive);
            for (unsigned b = 1; b < 256; ++b)
                if (charTakes(e.one, static_cast<unsigned char>(b), caseSensitive) != takesNul)
                    keep[b] = false;
        }
    }
    for (uint64_t &word : bytes) word = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (keep[b]) bytes[b >> 6] |= uint64_t{1} << (b & 63);
    return backReference;
}
