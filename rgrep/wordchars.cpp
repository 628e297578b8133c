// The word-character table behind \< and \>, one for the whole library, and
// the three exports that change it.
#include "rgrep/rgrep.h"

namespace {

constexpr std::array<unsigned char, 256> defaultTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = (defaultWordChars[c >> 3] >> (c & 7)) & 1;
    return table;
}

constexpr int memberCount(const std::array<unsigned char, 256> &table) {
    int n = 0;
    for (unsigned char flag : table) n += flag;
    return n;
}

static_assert(memberCount(defaultTable()) == 63, "63 default word characters");
static_assert(defaultTable()[0] == 0, "the terminator is never a word character");

}  // namespace

// Initialised by a constant expression, so it holds the default set before
// any code of the library runs.
std::array<unsigned char, 256> wordChars = defaultTable();
const std::array<unsigned char, 256> defaultWordTable = defaultTable();

extern "C" {

DZ_EXPORT int16_t INITWORDCHARTABLE(void) {
    wordChars = defaultTable();
    return 0;
}

DZ_EXPORT void ADDWORDCHAR(const char *chars) {
    if (!chars) return;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(chars); *p; ++p)
        wordChars[*p] = 1;
}

DZ_EXPORT void REMOVEWORDCHAR(const char *chars) {
    if (!chars) return;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(chars); *p; ++p)
        wordChars[*p] = 0;
}

}  // extern "C"
