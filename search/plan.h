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
void planFilter(LineFilter &filter, int engine, const SearchInfo *const *records, size_t count,
                int errors, bool all, uint32_t lineEnds);

// Builds the filter of `count` edit-distance patterns (DZ_EDIT) of `lengths`
// bytes with `errors` edits and the compile `flags`: errors + 1 pieces of
// each pattern, apart, one of which every match holds exactly, placed where
// they are rarest; the engine then searches only the stretch around each
// piece found, where a match holding it must lie. Inactive where the pattern
// has fewer characters than pieces (for characters of UTF-8 text that
// ignore case, fewer ASCII ones: the case forms of the others are other
// bytes), and for several patterns that must all match.
void planEditFilter(LineFilter &filter, const char *const *patterns, const size_t *lengths,
                    size_t count, int errors, unsigned flags);

// planEditFilter where `stretches` is true; without it the same pieces
// hand over whole lines, for an engine that reads more of a line than the
// stretch (whole words, the fewest errors of a line).
void planEditPieces(LineFilter &filter, const char *const *patterns, const size_t *lengths,
                    size_t count, int errors, unsigned flags, bool stretches);

// The filter of `count` k-mismatch patterns of characters (bytes, or with
// DZ_UTF8 characters of UTF-8 text) with `errors` substitutions and the
// compile `flags`: errors + 1 pieces of each, apart, one of which every
// match holds exactly. With `stretches` the engine searches only the
// pattern's length of characters around each piece found, where a match
// holding it lies; else the lines that hold a piece. Inactive where a
// pattern has fewer characters the filter can test than pieces.
void planMismatchPieces(LineFilter &filter, const char *const *patterns, const size_t *lengths,
                        size_t count, int errors, unsigned flags, bool stretches);

#endif  // DUZOZI16_SEARCH_PLAN_H
