// Test model: template expansion and match substitution built as strings,
// for differential tests.
#ifndef DUZOZI16_TESTS_MODEL_SUBSTITUTION_MODEL_H
#define DUZOZI16_TESTS_MODEL_SUBSTITUTION_MODEL_H

#include <string>

#include "duzozi16.h"

struct ModelOutcome {
    int code;                 // 0, 1, 3, 5 or 6
    std::string destination;  // the destination's string (it may hold zero bytes from a prefix)
};

// Expands templ (null allowed) against the tags of record into at most size characters.
ModelOutcome modelExpand(const char *templ, int size, const SearchInfo &record);

// Replaces tag 0 of text by the expansion of templ, in at most size characters.
ModelOutcome modelSubstitute(const char *text, const char *templ, int size,
                             const SearchInfo &record);

#endif  // DUZOZI16_TESTS_MODEL_SUBSTITUTION_MODEL_H
