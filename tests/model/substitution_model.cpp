// Test model: template expansion and match substitution built as strings,
// for differential tests.
#include "substitution_model.h"

#include <cstring>

namespace {

// The whole expansion, ignoring size; *zeroInTag is set when a quoted tag
// holds a zero byte, and the expansion stops there.
std::string fullExpansion(const char *templ, const SearchInfo &record, bool *zeroInTag) {
    std::string out;
    *zeroInTag = false;
    // An unset tag adds nothing. Characters before a zero byte are kept, and the flag then ends
    // the outer loop.
    auto quote = [&](int n) {
        const char *from = record.tagStart[n];
        const char *to = record.tagEnd[n];
        if (!from || !to) return;
        for (const char *p = from; p < to; ++p) {
            if (*p == '\0') {
                *zeroInTag = true;
                return;
            }
            out += *p;
        }
    };
    for (const char *t = templ; *t && !*zeroInTag; ++t) {
        if (*t == '&') {
            quote(0);
        } else if (*t == '\\') {
            char e = *++t;
            // A lone backslash at the end is dropped. Leaving here keeps the loop's ++t from
            // stepping past the terminator.
            if (e == '\0') break;
            if (e >= '0' && e <= '9') {
                quote(e - '0');
            } else {
                const char *from = "bfnrt";
                const char *to = "\b\f\n\r\t";
                const char *at = std::strchr(from, e);
                // The two strings run in parallel: n is at index 2 and gives a newline. Other
                // characters stand for themselves, so an escaped & is a plain one.
                out += at ? to[at - from] : e;
            }
        } else {
            out += *t;
        }
    }
    return out;
}

}  // namespace

ModelOutcome modelExpand(const char *templ, int size, const SearchInfo &record) {
    if (!templ || !*templ) return {ERR_NO_PATTERN, ""};
    if (!record.tagStart[0]) return {ERR_NO_PREVIOUS_SEARCH, ""};
    if (size < 0) return {ERR_NO_SPACE, ""};
    bool zeroInTag = false;
    std::string out = fullExpansion(templ, record, &zeroInTag);
    // Tested before the zero byte, so when both apply the result is ERR_NO_SPACE with the first
    // size characters.
    if (static_cast<int>(out.size()) > size)
        return {ERR_NO_SPACE, out.substr(0, static_cast<size_t>(size))};
    if (zeroInTag) return {ERR_BAD_STATE, out};
    return {0, out};
}

ModelOutcome modelSubstitute(const char *text, const char *templ, int size,
                             const SearchInfo &record) {
    if (!templ || !*templ) return {ERR_NO_PATTERN, ""};
    if (!record.tagStart[0]) return {ERR_NO_PREVIOUS_SEARCH, ""};
    if (!record.tagEnd[0]) return {ERR_BAD_STATE, ""};
    // The record's tag 0 must point into this same text, or the difference means nothing.
    const long p = record.tagStart[0] - text;
    // Asks for room for one character beyond the prefix: a match at 4 fails with size 4 and goes
    // on with size 5.
    if (p + 1 > size) return {ERR_NO_SPACE, ""};
    const std::string prefix(text, static_cast<size_t>(p));
    ModelOutcome expansion = modelExpand(templ, size - static_cast<int>(p), record);
    // A failed expansion still leaves its partial output after the prefix.
    if (expansion.code) return {expansion.code, prefix + expansion.destination};
    const std::string rest = record.tagEnd[0];
    // Here the expansion is discarded. Replacing "bc" in "abcd" by "XY" needs 1 + 2 + 1 = 4
    // characters, so size 3 gives ERR_NO_SPACE and just "a".
    if (prefix.size() + expansion.destination.size() + rest.size() > static_cast<size_t>(size))
        return {ERR_NO_SPACE, prefix};
    return {0, prefix + expansion.destination + rest};
}
