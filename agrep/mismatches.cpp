// The number of pattern positions a match's characters disagree with, by
// the rule the compile marks agreements with.
#include <cstring>

#include "agrep/agrep.h"
#include "platform/platform.h"

int approximateMismatches(const SearchInfo *record, const char *at) {
    if (record->mode == MODE_EXACT) return 0;
    int differ = 0;
    const unsigned char *text = reinterpret_cast<const unsigned char *>(at);
    const size_t length = std::strlen(record->pattern);
    for (size_t j = 0; j < length; ++j) {
        const unsigned char p = static_cast<unsigned char>(record->pattern[j]);
        const unsigned char t = text[j];
        // A case-blind compile marks the lower and the upper form of each character.
        const bool agrees =
            record->caseSensitive ? t == p : (t == AnsiLowerChar(p) || t == AnsiUpperChar(p));
        if (!agrees) ++differ;
    }
    return differ;
}
