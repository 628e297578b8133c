// The tool's own approximate search: the k-mismatch and edit-distance
// engines with error counts, whole words and whole lines (-w, -x), the
// characters of UTF-8 text, --show-errors and --best. The legacy records
// serve the plain approximate search; this takes over wherever one of those
// is asked for.
#ifndef DUZOZI_CLI_APPROXIMATE_H
#define DUZOZI_CLI_APPROXIMATE_H

#include <cstddef>
#include <string>
#include <vector>

#include "options.h"
#include "prefilter/filter.h"

struct ApproximateSearch;

// A match with its errors: offsets in the line.
struct ErrorSpan {
    size_t start;
    size_t end;
    int errors;
};

// Whether the approximate engines read UTF-8 characters: --encoding, else
// the locale's answer the tool read once (Settings::utf8).
bool approximateUtf8(const Settings &settings);

// Whether settings ask for this search rather than the legacy records.
bool approximateWanted(const Settings &settings);

// Compiles the patterns; null with `message` set when one is refused.
ApproximateSearch *compileApproximate(const Settings &settings, std::string &message);
void releaseApproximate(ApproximateSearch *search);

// Warnings for patterns that every line or every stretch matches.
std::vector<std::string> approximateWarnings(const Settings &settings);

// 1 when the line of `length` bytes is selected by the patterns (with
// --best, only at the fewest errors of the input), else 0. The line is seen
// up to its first NUL byte, unless -a makes a NUL a byte like any other.
int approximateDecide(ApproximateSearch &search, const char *line, size_t length);

// The fewest errors of a match in the line, or -1 without one.
int approximateErrors(ApproximateSearch &search, const char *line, size_t length);

// The matches of the line for -o and --color, in order, without overlaps.
void approximateMatches(ApproximateSearch &search, const char *line, size_t length,
                        std::vector<ErrorSpan> &out);

// The matches that --replace quotes: the first match of the line (the
// leftmost, then longest, of the patterns') and after it the next matches of
// its pattern, at most `limit` in all (k mismatches: every stretch within k,
// overlaps included; edit distance: the matches -o lists). Returns how many
// it stored in `tags`; 0 without a match.
int approximateTags(ApproximateSearch &search, const char *line, size_t length, ErrorSpan *tags,
                    int limit);

// The candidate filter: pieces of the patterns, one of which every match
// holds as it is; inactive where the patterns give none.
void planApproximateFilter(LineFilter &filter, const ApproximateSearch &search);

// --best: the first pass gathers the fewest errors of every line
// (approximateFewestSeen, -1 when nothing matched); the second selects the
// lines that have exactly those.
void startBestGathering(ApproximateSearch &search);
int approximateFewestSeen(const ApproximateSearch &search);
void selectBest(ApproximateSearch &search, int errors);

#endif  // DUZOZI_CLI_APPROXIMATE_H
