// The error messages, one table indexed by code.
#include <cstddef>
#include <cstring>

#include "wassert/wassert.h"

namespace {

// Pairs error codes with their fixed message texts and finds a text by scanning the pairs for an
// equal code, so the order of the rows carries no meaning and a code without a row yields null.
struct ErrorText {
    int code;
    const char *message;
};

constexpr ErrorText errorTexts[] = {
    {ERR_BAD_STATE, "bad state in automaton"},
    {ERR_NO_MEMORY, "not enough memory"},
    {ERR_NO_SPACE, "not enough space in destination string"},
    {ERR_PATTERN_TOO_LONG, "pattern too long"},
    {ERR_NO_PREVIOUS_SEARCH, "no previous search"},
    {ERR_NO_PATTERN, "no pattern"},
    {ERR_MISSING_BRACKET, "Missing ]"},
    {ERR_EMPTY_CLOSURE, "Empty closure in beginning of pattern"},
    {ERR_ILLEGAL_CLOSURE, "Illegal closure after special character"},
    {ERR_TOO_MANY_TAGS, "Too many \\(\\) pairs"},
    {ERR_EMPTY_TAG, "Null pattern inside \\(\\)"},
    {ERR_UNMATCHED_CLOSE, "Unmatched \\)"},
    {ERR_EMPTY_WORD, "Null pattern inside \\<\\>"},
    {ERR_CYCLIC_REFERENCE, "Cyclical reference in tag \\number"},
    {ERR_UNDEFINED_REFERENCE, "Undetermined reference"},
    {ERR_UNMATCHED_OPEN, "Unmatched \\("},
};

}  // namespace

// These arrays have external linkage only because the included header declares them extern; a
// const array at namespace scope would otherwise be private to its file.
const char MSG_NO_PATTERN_PROVIDED[] = "no pattern provided";
const char MSG_NO_REGEX_PROVIDED[] = "No regular expression provided";
const char MSG_SOUNDEX_PREVIOUS_ERROR[] = "previous error in CompileSGrep";
const char MSG_SOUNDEX_NO_TEXT[] = "no string to search";
const char SGREP_COMPILE_CAPTION[] = "SGrep";

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed.
const char *errorMessage(int code) {
    for (const ErrorText &e : errorTexts)
        if (e.code == code) return e.message;
    return nullptr;
}
