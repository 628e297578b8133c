// The window every match of an approximate record holds, for the candidate
// filter: the whole pattern, a set per position, its errors as the budget.
#include <cstring>

#include "agrep/agrep.h"
#include "platform/platform.h"
#include "prefilter/windows.h"

// Whether a character mask marks `bit`; for a bit beyond the mask's storage
// the caller's `unknown`, the value it reads as a match, since a wider set
// can only let more lines through.
namespace {

bool maskBit(const BitList &list, long bit, bool unknown) {
    if (!list.data || bit / 32 >= list.words) return unknown;
    return (list.data[bit / 32] >> (bit % 32)) & 1;
}

}  // namespace

// The window of an approximate record: the whole pattern, with one set per
// position. Exact mode matches what its substring search matches (the
// upper-cased text against the upper-cased pattern when case is ignored);
// the counting modes match what the compiled character masks say, so the
// case forms are the compile's own.
bool approximateWindow(const SearchInfo *record, int errors, FilterWindow &window) {
    size_t length = strnlen(record->pattern, SEARCHINFO_PATTERN_BYTES);
    if (length == 0 || length >= SEARCHINFO_PATTERN_BYTES) return false;
    window.sets.assign(length, emptySet());
    if (record->mode == MODE_EXACT) {
        window.budget = 0;
        if (record->caseSensitive) {
            for (size_t j = 0; j < length; ++j)
                addByte(window.sets[j], static_cast<unsigned char>(record->pattern[j]));
        } else {
            // The case-blind search upper-cases the text as the compile did the pattern.
            for (size_t j = 0; j < length; ++j)
                for (int c = 1; c < 256; ++c)
                    if (AnsiUpperChar(static_cast<unsigned char>(c)) ==
                        static_cast<unsigned char>(record->exactPattern[j]))
                        addByte(window.sets[j], static_cast<unsigned char>(c));
        }
    } else if (record->mode == MODE_COUNTING || record->mode == MODE_INVERTED) {
        // Either way at most `errors` positions may differ; a pattern no
        // longer than that matches every window of its length.
        if (errors < 0 || static_cast<size_t>(errors) >= length) return false;
        long width = record->width;
        if (width <= 0 || record->totalBits != width * static_cast<long>(length)) return false;
        window.budget = errors;
        bool agreements = record->mode == MODE_INVERTED;  // a set bit marks a match
        for (int c = 1; c < 256; ++c) {
            const BitList &mask = record->charMask[c];
            if (!mask.data) return false;
            for (size_t j = 0; j < length; ++j)
                if (maskBit(mask, static_cast<long>(j) * width, agreements) == agreements)
                    addByte(window.sets[j], static_cast<unsigned char>(c));
        }
    } else {
        return false;
    }
    for (ByteSet &set : window.sets) dropLineBreaks(set);
    return true;
}
