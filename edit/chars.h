// The edit-distance engine's reading of a text as classes of characters,
// and one column of the distance table over several words; shared by its
// scans and its reports.
#ifndef DUZOZI16_EDIT_CHARS_H
#define DUZOZI16_EDIT_CHARS_H

#include "edit/edit.h"

// The class of a character other than an ASCII byte, at text[at], and
// where the next character starts (returned, not written through a
// reference, so that the scans keep `at` in a register).
struct EditWide {
    size_t cls;
    size_t next;
};
EditWide editWideClass(const EditPattern &p, const unsigned char *text, size_t length, size_t at);

// Bytes: a byte is a character and its own class.
struct EditBytes {
    static unsigned next(const EditPattern &, const unsigned char *text, size_t, size_t &at) {
        return text[at++];
    }
};

// UTF-8: ASCII and two-byte sequences (Latin, Greek, Cyrillic letters) in
// line, the rest out of it.
struct EditUtf8 {
    static unsigned next(const EditPattern &p, const unsigned char *text, size_t length,
                         size_t &at) {
        const unsigned char b = text[at];
        if (b < 0x80) {
            ++at;
            return b;
        }
        if (b >= 0xC2 && b < 0xE0 && length - at >= 2 && (text[at + 1] & 0xC0) == 0x80) {
            const unsigned code = (b & 0x1Fu) << 6 | (text[at + 1] & 0x3Fu);
            at += 2;
            return p.nearClasses[code - 0x80];
        }
        const EditWide wide = editWideClass(p, text, length, at);
        at = wide.next;
        return static_cast<unsigned>(wide.cls);
    }
};

// One column step of one word of the distances' differences (bit i is
// pattern row i of the word). pv and mv hold the rows where the distance is
// one more or one less than in the row before, eq the rows whose character
// matches the text's; hin is the change from the previous column along the
// row before the word's first (-1, 0 or +1), and the result the change along
// its last row. ph and mh receive the rows whose distance grows or falls
// from the previous column.
inline int editStep(uint64_t &pv, uint64_t &mv, uint64_t eq, int hin, uint64_t &ph, uint64_t &mh) {
    const uint64_t neg = hin < 0 ? 1 : 0;
    const uint64_t pos = hin > 0 ? 1 : 0;
    const uint64_t xv = eq | mv;
    eq |= neg;
    const uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    ph = mv | ~(xh | pv);
    mh = pv & xh;
    const int hout = static_cast<int>(ph >> 63) - static_cast<int>(mh >> 63);
    const uint64_t phUp = (ph << 1) | pos;
    const uint64_t mhUp = (mh << 1) | neg;
    pv = mhUp | ~(xv | phUp);
    mv = phUp & xv;
    return hout;
}

// ---- the lines of a block (editMarkLines) -------------------------------------------

// The scans of the differences in words, a few parts at once.
bool editMarkLinesPlain(const EditPattern &p, const unsigned char *text, size_t length,
                        uint64_t *marks, uint64_t *lineFeeds);

// The 64 parts at once in bytes of 512-bit vectors (lanes.cpp, where the
// build has it: DZ_EDIT_LANES): for byte text (or an ASCII pattern in UTF-8
// text) and patterns of at most 8 characters, and in 16-bit words for those
// of at most 16. The marks fall on a byte of some match of each such line.
bool editLanesTake(const EditPattern &p);
bool editMarkLanes(const EditPattern &p, const unsigned char *text, size_t length, uint64_t *marks,
                   uint64_t *lineFeeds);

#endif  // DUZOZI16_EDIT_CHARS_H
