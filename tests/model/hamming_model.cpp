// Test model: a naive Hamming-window counter for the approximate engine.
#include "hamming_model.h"

#include "platform/platform.h"

namespace {

// The two case-blind tests differ: exact folds both characters, while the other folds only p and
// needs t to equal one of the two forms.
bool agrees(unsigned char t, unsigned char p, bool caseSensitive, bool exact) {
    if (t == p) return true;
    if (caseSensitive) return false;
    if (exact) return AnsiUpperChar(t) == AnsiUpperChar(p);
    return t == AnsiLowerChar(p) || t == AnsiUpperChar(p);
}

}  // namespace

int16_t hammingCompileCode(const std::string &pattern, int errors) {
    const long length = static_cast<long>(pattern.size());
    if (length >= 512) return 4;
    if (length == 0) return 6;
    if (errors <= 0) return 0;
    // Bits needed to count to k, plus an overflow bit, per position.
    long k = errors;
    // Past half the length the smaller count, length - errors, sets the size: 10 characters with 7
    // errors give k = 3.
    if (2L * errors > length) k = length - errors > 0 ? length - errors : 0;
    long countBits = 0;
    while ((1L << countBits) < k + 1) ++countBits;
    // At length 128, 3 errors need 2 count bits and 3 * 128 = 384 fits, but 4 errors need 3 bits
    // and 4 * 128 = 512 gives 4.
    return (countBits + 1) * length >= 512 ? 4 : 0;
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
