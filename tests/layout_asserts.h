/* Byte positions of the search record, checked for both pointer widths. Built
 * by C and C++ translation units (and with -m32 where the compiler can). */
#ifndef DUZOZI16_LAYOUT_ASSERTS_H
#define DUZOZI16_LAYOUT_ASSERTS_H

#include <stddef.h>

#include "duzozi16.h"

#ifdef __cplusplus
/* Stops the build when a field of the search record moves, with one table of offsets for 32-bit
   pointers and one for other widths. The record is packed: tagStart sits at 514, not a multiple of
   four. Its pointers take 40 or 80 bytes, which shifts all later fields between the tables. */
#define DZ_LAYOUT_ASSERT(e) static_assert(e, #e)
#else
#define DZ_LAYOUT_ASSERT(e) _Static_assert(e, #e)
#endif

DZ_LAYOUT_ASSERT(offsetof(SearchInfo, error) == 0);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, pattern) == 2);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, tagStart) == 514);

#if UINTPTR_MAX == 0xFFFFFFFFu
DZ_LAYOUT_ASSERT(sizeof(BitList) == 12);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, tagEnd) == 554);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, caseSensitive) == 594);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, reserved) == 596);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, program) == 598);
/* The three kinds of search overlay their data at one offset, so writing one overwrites the
   others. */
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, soundexCode) == 598);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, validMask) == 598);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, charMask) == 670);
/* charMask fills 3072 bytes, 256 BitLists of 12. */
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, width) == 3742);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, totalBits) == 3744);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, mode) == 3746);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, exactPattern) == 3748);
DZ_LAYOUT_ASSERT(SEARCHINFO_APPROXIMATE_SIZE == 4260);
/* A record of this size ends before width at 3742, so the approximate fields do not exist in it. */
DZ_LAYOUT_ASSERT(SEARCHINFO_REGEX_SIZE == 1654);
DZ_LAYOUT_ASSERT(SEARCHINFO_SOUNDEX_SIZE == 1654);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, next) == 4260);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, kind) == 4264);
DZ_LAYOUT_ASSERT(SEARCHINFO_CHAIN_SIZE == 4266);
#else
DZ_LAYOUT_ASSERT(sizeof(BitList) == 16);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, tagEnd) == 594);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, caseSensitive) == 674);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, reserved) == 676);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, program) == 678);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, soundexCode) == 678);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, validMask) == 678);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, charMask) == 774);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, width) == 4870);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, totalBits) == 4872);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, mode) == 4874);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, exactPattern) == 4876);
DZ_LAYOUT_ASSERT(SEARCHINFO_APPROXIMATE_SIZE == 5388);
DZ_LAYOUT_ASSERT(SEARCHINFO_REGEX_SIZE == 1734);
DZ_LAYOUT_ASSERT(SEARCHINFO_SOUNDEX_SIZE == 1734);
/* The chain fields start exactly where the approximate record ends, 4876 + 512 = 5388, and kind
   follows the 8-byte pointer at 5396. */
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, next) == 5388);
DZ_LAYOUT_ASSERT(offsetof(SearchInfo, kind) == 5396);
DZ_LAYOUT_ASSERT(SEARCHINFO_CHAIN_SIZE == 5398);
#endif

#endif /* DUZOZI16_LAYOUT_ASSERTS_H */
