// Test model: a naive Hamming-window counter for the approximate engine.
// It keeps its own case pairs and its own rule for the lists' size, so that a
// fault in the library's case mapping or in the compile's sizing shows.
#include "hamming_model.h"

#include <algorithm>
#include <array>

namespace {

// The case pairs of Windows-1252, lower then upper: the ASCII letters, the
// Latin-1 letters (the multiplication and division signs have no case),
// and the four pairs of the 0x80-0x9F block.
const char CASE_PAIRS[] =
    "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ"
    "\xe0\xc0\xe1\xc1\xe2\xc2\xe3\xc3\xe4\xc4\xe5\xc5\xe6\xc6\xe7\xc7"
    "\xe8\xc8\xe9\xc9\xea\xca\xeb\xcb\xec\xcc\xed\xcd\xee\xce\xef\xcf"
    "\xf0\xd0\xf1\xd1\xf2\xd2\xf3\xd3\xf4\xd4\xf5\xd5\xf6\xd6\xf8\xd8"
    "\xf9\xd9\xfa\xda\xfb\xdb\xfc\xdc\xfd\xdd\xfe\xde"
    "\x9a\x8a\x9c\x8c\x9e\x8e\xff\x9f";

struct CaseTables {
    std::array<unsigned char, 256> upper, lower;
};

const CaseTables &caseTables() {
    static const CaseTables tables = [] {
        CaseTables t;
        for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<unsigned char>(c);
        for (size_t i = 0; i + 1 < sizeof CASE_PAIRS; i += 2) {
            const unsigned char lower = static_cast<unsigned char>(CASE_PAIRS[i]);
            const unsigned char upper = static_cast<unsigned char>(CASE_PAIRS[i + 1]);
            t.upper[lower] = upper;
            t.lower[upper] = lower;
        }
        return t;
    }();
    return tables;
}

bool agrees(unsigned char t, unsigned char p, bool caseSensitive, bool exact) {
    if (t == p) return true;
    if (caseSensitive) return false;
    const CaseTables &cases = caseTables();
    if (exact) return cases.upper[t] == cases.upper[p];
    return t == cases.lower[p] || t == cases.upper[p];
}

}  // namespace

int16_t hammingCompileCode(const std::string &pattern, int errors) {
    const long length = static_cast<long>(pattern.size());
    if (length >= 512) return 4;
    if (length == 0) return 6;
    if (errors <= 0) return 0;
    // Each position gets a field that counts the mismatches, or where those
    // are more than half the pattern the agreements still needed, whichever
    // is fewer, with one bit above for the mark; the lists hold fewer than
    // 512 bits.
    const long counted = std::max(0L, std::min<long>(errors, length - errors));
    long width = 1;
    for (long rest = counted; rest > 0; rest >>= 1) ++width;
    return width * length < 512 ? 0 : 4;
}

std::vector<long> hammingMatches(const std::string &pattern, int errors, bool caseSensitive,
                                 const std::string &text) {
    std::vector<long> starts;
    const size_t m = pattern.size();
    // Without the test for 0, an empty pattern would match at every offset.
    if (m == 0 || text.size() < m) return starts;
    const bool exact = errors <= 0;
    for (size_t i = 0; i + m <= text.size(); ++i) {
        long mismatches = 0;
        for (size_t j = 0; j < m; ++j)
            if (!agrees(static_cast<unsigned char>(text[i + j]),
                        static_cast<unsigned char>(pattern[j]), caseSensitive, exact))
                ++mismatches;
        if (mismatches <= (exact ? 0 : errors)) starts.push_back(static_cast<long>(i));
    }
    return starts;
}
