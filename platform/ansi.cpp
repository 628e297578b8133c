// Windows-1252 case mapping: ASCII letters, the accented letters 0xE0-0xFE
// (but 0xF7, the division sign) against 0xC0-0xDE (but 0xD7), and the four
// pairs in the 0x80-0x9F block. Every other byte maps to itself.
#include "platform/platform.h"

namespace {

using Table = std::array<unsigned char, 256>;

// Calls add(lower, upper) for every case pair of the character set.
template <typename Add>
constexpr void forEachCasePair(Add add) {
    for (int c = 'a'; c <= 'z'; ++c) add(c, c - 32);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) add(c, c - 32);
    add(0x9A, 0x8A);
    add(0x9C, 0x8C);
    add(0x9E, 0x8E);
    add(0xFF, 0x9F);
}

constexpr Table makeTable(bool toUpper) {
    Table t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
    forEachCasePair([&](int lower, int upper) {
        if (toUpper)
            t[lower] = static_cast<unsigned char>(upper);
        else
            t[upper] = static_cast<unsigned char>(lower);
    });
    return t;
}

char *convert(char *text, const Table &table) {
    if (!text) return text;
    for (unsigned char *p = reinterpret_cast<unsigned char *>(text); *p; ++p) *p = table[*p];
    return text;
}

}  // namespace

extern constexpr Table ansiUpperTable = makeTable(true);
extern constexpr Table ansiLowerTable = makeTable(false);

char *AnsiUpper(char *text) { return convert(text, ansiUpperTable); }
char *AnsiLower(char *text) { return convert(text, ansiLowerTable); }
