// The library's string table: ids 13 to 27.
#ifndef DUZOZI16_RESOURCES_H
#define DUZOZI16_RESOURCES_H

#include <cstddef>

#include "platform/platform.h"

enum : int {
    IDS_APPROXIMATE_CAPTION = 14,
    IDS_REGEX_CAPTION = 15,
    IDS_SOUNDEX_CAPTION = 27,
};

extern const StringResource resourceStrings[];
extern const size_t resourceStringCount;

#endif  // DUZOZI16_RESOURCES_H
