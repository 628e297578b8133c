// The searcher: the selected lines of a whole buffer, found line by line
// and reported to a callback. It knows nothing of printing or files.
#ifndef DUZOZI16_SEARCH_SEARCHER_H
#define DUZOZI16_SEARCH_SEARCHER_H

#include <cstddef>
#include <cstdint>

#include "search/pattern.h"

struct ScanRequest {
    bool invert = false;   // select the lines that do not match
    bool matches = false;  // list each selected line's matches
    dz_line_callback callback = nullptr;
    void *context = nullptr;
};

// Scans [buffer, buffer + length) with the scratch's pattern. The calling
// thread must be inside a call scope with the pattern's line ends. DZ_OK
// (the callback may have ended the scan early) or DZ_FAILED with error set;
// `selected` counts the lines selected up to there.
int scanBuffer(dz_scratch &scratch, const char *buffer, size_t length, const ScanRequest &request,
               uint64_t &selected, dz_error *error);

#endif  // DUZOZI16_SEARCH_SEARCHER_H
