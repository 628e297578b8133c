// Internal operations of the approximate engine: the compile's width helper,
// the check of a record's lists, and the searches that AGREP hands over to.
#ifndef DUZOZI16_AGREP_H
#define DUZOZI16_AGREP_H

#include <cstdint>

#include "duzozi16.h"

// Largest count AGREP returns; more matches still report only this.
constexpr long AGREP_MAX_COUNT = 32767;

// The smallest c >= 0 with 2^c >= a: 0 for a <= 1, 1 for 2, 2 for 3 and 4.
int16_t CeilLog2(long a);

// Sets match slot count - 1 when count is 1 to 10.
void recordMatch(SearchInfo *record, long count, const char *start, const char *end);

// Overlapping occurrences of the exact pattern; -1 (error 2 stored and
// reported) when the upper-cased copy of the text cannot be had.
long exactSearch(const char *text, SearchInfo *record);

// True when every list the bit-parallel search reads and writes holds
// storage: the six working lists of one length, the masks at least as long.
bool bitListsReady(const SearchInfo *record);

// True, for a record whose lists are ready, when they are exactly of the form
// a compile leaves them in: `totalBits` bits in fields of `width` (1 to 31)
// bits, `validMask` bits 0 to totalBits - 1, `highBits` the top bit of every
// field, `threshold` a value of at most 2^(width - 1) in the last field, and
// every character's mask (its first words) only the lowest bits of fields.
// Then no addition carries out of a field, which the fast searches rely on.
bool bitListsRegular(const SearchInfo *record);

// What the bit-parallel search may assume of a record.
struct ListReadiness {
    bool ready;                // bitListsReady
    bool regular;              // and bitListsRegular
    const uint64_t *lowMasks;  // regular: the low 64 bits of every character's mask
};

// The readiness of a record's lists, from a small library-wide cache of the
// records found ready since their last compile, AGREPINIT or AGREPEMPTY (the
// only calls that change a record's lists); a record not in it, or whose
// lists are no longer the blocks they were, is walked again.
ListReadiness listReadiness(const SearchInfo *record);

// Drops the record from that cache; every call that changes its lists first
// does so.
void forgetListReadiness(const SearchInfo *record);

// The bit-parallel search of a record whose lists are ready: the fused path
// where one exists for the record's word count, else the step-by-step one.
long bitParallelSearch(const char *text, SearchInfo *record, const ListReadiness &readiness);

// The ten list operations per character, one call each.
long bitParallelSearchStepwise(const char *text, SearchInfo *record);

// The same steps fused into one pass per character over whole words, for
// 1 to 16 words and a width below 32; false when the record has no such path.
// Regular lists take the faster paths that rely on their form. Leaves the
// lists, tags and count exactly as the step-by-step search does.
bool bitParallelSearchFused(const char *text, SearchInfo *record, const ListReadiness &readiness,
                            long *count);

#endif  // DUZOZI16_AGREP_H
