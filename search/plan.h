// The candidate filter of compiled records: each engine reads the windows
// that every match holds from its own records, and the filter is planned
// from them.
#ifndef DUZOZI16_SEARCH_PLAN_H
#define DUZOZI16_SEARCH_PLAN_H

#include <cstddef>
#include <cstdint>

#include "duzozi.h"
#include "duzozi16.h"
#include "prefilter/filter.h"

// Builds the filter of `count` records of one engine (DZ_FIXED, DZ_MISMATCH,
// DZ_REGEX, DZ_SOUNDEX) compiled with `errors`, searched together (every
// one must match with `all`, else any), with the line-end bits of the
// regular expressions (OPT_LINE_LF, OPT_LINE_CR). The filter stays
// inactive where the records give none.
void planFilter(LineFilter &filter, int engine, const SearchInfo *const *records, size_t count, int errors,
                bool all, uint32_t lineEnds);

#endif  // DUZOZI16_SEARCH_PLAN_H
