// The bytes that may stand for a NUL of a text searched through the modern
// interface: the engine stops at a NUL, so a search copies the text and puts
// a byte in its place that the compiled pattern treats exactly as it would
// treat a NUL, which agrees with no position of the pattern.
#include <cstring>

#include "agrep/agrep.h"
#include "platform/platform.h"

void approximateStandIns(const SearchInfo *record, uint64_t (&bytes)[4]) {
    for (uint64_t &word : bytes) word = 0;
    for (unsigned b = 1; b < 256; ++b) {
        bool likeNul;
        if (record->mode == MODE_EXACT) {
            // The case-blind search upper-cases its copy before it compares.
            const unsigned char seen = record->caseSensitive
                                           ? static_cast<unsigned char>(b)
                                           : AnsiUpperChar(static_cast<unsigned char>(b));
            likeNul = seen != 0 &&
                      !std::memchr(record->exactPattern, seen, std::strlen(record->exactPattern));
        } else {
            // The same mask as the NUL: the same count at every position.
            const int words = record->state.words;
            likeNul = std::memcmp(record->charMask[b].data, record->charMask[0].data,
                                  static_cast<size_t>(words) * sizeof(uint32_t)) == 0;
        }
        if (likeNul) bytes[b >> 6] |= uint64_t{1} << (b & 63);
    }
}
