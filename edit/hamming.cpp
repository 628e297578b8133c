// Character-wise k mismatches over keys of bytes or of UTF-8 characters.
#include "edit/hamming.h"

#include "edit/edit.h"
#include "platform/platform.h"

int hammingCompile(const char *pattern, size_t length, int errors, unsigned flags,
                   HammingPattern &out) {
    if (length == 0) return HAMMING_E_EMPTY;
    if (length > HAMMING_PATTERN_LIMIT) return HAMMING_E_TOO_LONG;
    // Both refusals return before this, so a refused pattern leaves `out` as it was; a reused one
    // loses its old keys here.
    out = HammingPattern();
    // Not capped at the pattern's length: with k that large, every stretch of m characters
    // matches.
    out.errors = errors < 0 ? 0 : errors;
    out.flags = flags;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(pattern);
    const bool ignoreCase = (flags & HAMMING_IGNORE_CASE) != 0;
    for (size_t at = 0; at < length;) {
        uint32_t key, lower, upper;
        if (flags & HAMMING_UTF8) {
            key = editDecode(bytes, length, at);
            // Keys from EDIT_MALFORMED up stand for single malformed bytes, not code points, so
            // they skip the case mappings.
            const bool letter = ignoreCase && key < EDIT_MALFORMED;
            lower = letter ? editLowerOf(key) : key;
            upper = letter ? editUpperOf(key) : key;
        } else {
            const unsigned char b = bytes[at++];
            key = b;
            lower = ignoreCase ? AnsiLowerChar(b) : b;
            upper = ignoreCase ? AnsiUpperChar(b) : b;
        }
        // Always three keys, repeats included, since length() and hammingAt step through them in
        // threes.
        out.keys.push_back(key);
        out.keys.push_back(lower);
        out.keys.push_back(upper);
    }
    return HAMMING_OK;
}

void hammingRead(const char *text, size_t length, bool utf8, HammingText &out) {
    out.keys.clear();
    out.offsets.clear();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    for (size_t at = 0; at < length;) {
        out.offsets.push_back(at);
        if (utf8 && bytes[at] >= 0x80) {
            out.keys.push_back(editDecode(bytes, length, at));
        } else {
            out.keys.push_back(bytes[at++]);
        }
    }
    // The closing offset lets hammingFind read offsets[at + m] for a match that ends with the
    // text.
    out.offsets.push_back(length);
}

int hammingAt(const HammingPattern &p, const HammingText &text, size_t at, int limit) {
    const uint32_t *keys = p.keys.data();
    const uint32_t *t = text.keys.data() + at;
    const size_t m = p.length();
    int mismatches = 0;
    for (size_t i = 0; i < m; ++i) {
        const uint32_t c = t[i];
        // A mismatch counts only when all three keys differ; with limit 1 the second one ends the
        // loop and returns 2.
        if (c != keys[3 * i] && c != keys[3 * i + 1] && c != keys[3 * i + 2] &&
            ++mismatches > limit)
            break;
    }
    return mismatches;
}

bool hammingFind(const HammingPattern &p, const HammingText &text, size_t from,
                 HammingMatch &match) {
    const size_t m = p.length(), n = text.keys.size();
    // Written as a sum because n - m would wrap for a text shorter than the pattern.
    for (size_t at = from; at + m <= n; ++at) {
        const int errors = hammingAt(p, text, at, p.errors);
        if (errors <= p.errors) {
            // Character indexes become byte offsets: `naive` on UTF-8 "naïve" (offsets 0, 1, 2, 4,
            // 5, 6) gives [0, 6) with 1 error.
            match = {text.offsets[at], text.offsets[at + m], errors};
            return true;
        }
    }
    return false;
}
