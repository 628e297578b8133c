// A test model of the edit-distance engine: every stretch's distance by the
// textbook table, the match read off those distances.
#include "edit_model.h"

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <utility>

namespace edit_model {

namespace {

constexpr uint32_t MALFORMED = 0x110000;

locale_t unicodeLocale() {
    static const locale_t locale =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!locale) std::abort();  // the C library's UTF-8 locale is part of every Debian system
    return locale;
}

// The Unicode character of a Windows-1252 byte (the five bytes it leaves
// undefined stand for themselves, as C1 controls without case).
uint32_t fromWindows1252(unsigned char b) {
    static const uint16_t high[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
}

// One character at s[i]: its key and its length in bytes.
uint32_t readChar(const std::string &s, size_t i, bool utf8, size_t &bytes) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    bytes = 1;
    if (!utf8 || b < 0x80) return b;
    const size_t length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > s.size()) return MALFORMED + b;
    uint32_t c = b & (0x7Fu >> length);
    for (size_t n = 1; n < length; ++n) {
        const unsigned char next = static_cast<unsigned char>(s[i + n]);
        if ((next & 0xC0) != 0x80) return MALFORMED + b;
        c = c << 6 | (next & 0x3Fu);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return MALFORMED + b;
    bytes = length;
    return c;
}

struct Chars {
    std::vector<uint32_t> keys;
    std::vector<size_t> offsets;  // of each character, and the end
};

Chars charsOf(const std::string &s, bool utf8) {
    Chars c;
    for (size_t i = 0; i < s.size();) {
        size_t bytes = 0;
        c.keys.push_back(readChar(s, i, utf8, bytes));
        c.offsets.push_back(i);
        i += bytes;
    }
    c.offsets.push_back(s.size());
    return c;
}

bool same(uint32_t p, uint32_t t, Options o) {
    if (p == t) return true;
    if (!o.ignoreCase) return false;
    if (!o.utf8) {
        p = fromWindows1252(static_cast<unsigned char>(p));
        t = fromWindows1252(static_cast<unsigned char>(t));
    }
    if (p >= MALFORMED || t >= MALFORMED) return false;
    return unicodeCaseMatch(p, t);
}

// Whether pattern character i matches text character j, for all i and j,
// a text character's column of the pattern's characters at a time.
struct Agreement {
    std::vector<char> agrees;
    size_t rows;
    const char *column(size_t j) const { return agrees.data() + j * rows; }
};

Agreement agreementOf(const std::vector<uint32_t> &pattern, const std::vector<uint32_t> &text,
                      Options o) {
    Agreement a{std::vector<char>(pattern.size() * text.size()), pattern.size()};
    for (size_t j = 0; j < text.size(); ++j)
        for (size_t i = 0; i < pattern.size(); ++i)
            a.agrees[j * pattern.size() + i] = same(pattern[i], text[j], o);
    return a;
}

inline int least(int a, int b, int c) {
    const int ab = a < b ? a : b;
    return ab < c ? ab : c;
}

// The distances between pattern characters [first, first + m) and text[s..e)
// for every e from s to the text's end, by the table whose row i, column e is
// the distance between the first i of those characters and text[s..e),
// filled a column at a time.
std::vector<int> distancesFrom(const Agreement &a, size_t first, size_t m, size_t n, size_t s) {
    std::vector<int> columns(2 * (m + 1)), last;
    int *column = columns.data(), *next = column + m + 1;
    for (size_t i = 0; i <= m; ++i) column[i] = static_cast<int>(i);
    last.reserve(n - s + 1);
    last.push_back(column[m]);
    for (size_t e = s; e < n; ++e) {
        const char *agrees = a.column(e) + first;
        next[0] = column[0] + 1;
        for (size_t i = 1; i <= m; ++i) {
            const int substitute = column[i - 1] + (agrees[i - 1] ? 0 : 1);
            next[i] = least(substitute, column[i] + 1, next[i - 1] + 1);
        }
        std::swap(column, next);
        last.push_back(column[m]);
    }
    return last;
}

}  // namespace

std::vector<uint32_t> characterKeys(const std::string &s, bool utf8) {
    return charsOf(s, utf8).keys;
}

uint32_t unicodeLower(uint32_t c) {
    return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), unicodeLocale()));
}
uint32_t unicodeUpper(uint32_t c) {
    return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), unicodeLocale()));
}

bool unicodeCaseMatch(uint32_t p, uint32_t t) {
    return t == p || t == unicodeLower(p) || t == unicodeUpper(p);
}

int distance(const std::string &pattern, const std::string &stretch, Options o) {
    const Chars p = charsOf(pattern, o.utf8), t = charsOf(stretch, o.utf8);
    return distancesFrom(agreementOf(p.keys, t.keys, o), 0, p.keys.size(), t.keys.size(), 0).back();
}

bool find(const std::string &pattern, int errors, Options o, const std::string &text, size_t from,
          Match &match) {
    const Chars p = charsOf(pattern, o.utf8), all = charsOf(text, o.utf8);
    // The characters from `from` on, and their offsets.
    const size_t f = static_cast<size_t>(std::find(all.offsets.begin(), all.offsets.end(), from) -
                                         all.offsets.begin());
    if (f == all.offsets.size()) return false;
    const std::vector<uint32_t> t(all.keys.begin() + static_cast<long>(f), all.keys.end());
    const size_t n = t.size();
    const size_t m = p.keys.size();
    const Agreement a = agreementOf(p.keys, t, o);

    // whole[s][e - s]: the pattern against [s, e); less its last character;
    // less its first.
    std::vector<std::vector<int>> whole(n + 1), withoutLast(n + 1), withoutFirst(n + 1);
    for (size_t s = 0; s <= n; ++s) {
        whole[s] = distancesFrom(a, 0, m, n, s);
        withoutLast[s] = distancesFrom(a, 0, m - 1, n, s);
        withoutFirst[s] = distancesFrom(a, 1, m - 1, n, s);
    }
    auto best = [&](const std::vector<std::vector<int>> &table, size_t e) {
        int d = table[0][e];
        for (size_t s = 0; s <= e; ++s) d = std::min(d, table[s][e - s]);
        return d;
    };
    std::vector<int> d(n + 1);
    for (size_t e = 0; e <= n; ++e) d[e] = best(whole, e);

    size_t e0 = 0;
    while (e0 <= n && d[e0] > errors) ++e0;
    if (e0 > n) return false;
    size_t last = e0;
    while (last < n && d[last + 1] <= d[last]) ++last;
    const int least = d[last];
    size_t plateau = last;
    while (plateau > e0 && d[plateau - 1] == least) --plateau;
    size_t end = plateau;
    for (size_t e = plateau; e <= last; ++e) {
        if (e > 0 && a.column(e - 1)[m - 1] && best(withoutLast, e - 1) == least) {
            end = e;
            break;
        }
    }
    // Starts: the rightmost with the pattern's first character on its own,
    // else the rightmost.
    long start = -1, onFirst = -1;
    for (size_t s = 0; s <= end; ++s) {
        if (whole[s][end - s] != least) continue;
        start = static_cast<long>(s);
        if (s < end && a.column(s)[0] && withoutFirst[s + 1][end - s - 1] == least)
            onFirst = static_cast<long>(s);
    }
    const size_t chosen = static_cast<size_t>(onFirst >= 0 ? onFirst : start);
    match.start = all.offsets[f + chosen];
    match.end = all.offsets[f + end];
    match.errors = least;
    return true;
}

size_t firstEnd(const std::string &pattern, int errors, Options o, const std::string &text,
                size_t from) {
    const Chars p = charsOf(pattern, o.utf8), all = charsOf(text, o.utf8);
    const size_t f = static_cast<size_t>(std::find(all.offsets.begin(), all.offsets.end(), from) -
                                         all.offsets.begin());
    if (f == all.offsets.size()) return SIZE_MAX;
    const size_t m = p.keys.size();
    const Agreement a = agreementOf(p.keys, all.keys, o);
    // Row 0 is 0 in every column: a stretch may start anywhere.
    std::vector<int> column(m + 1), next(m + 1);
    for (size_t i = 0; i <= m; ++i) column[i] = static_cast<int>(i);
    for (size_t e = f;; ++e) {
        if (column[m] <= errors) return all.offsets[e];
        if (e == all.keys.size()) return SIZE_MAX;
        const char *agrees = a.column(e);
        next[0] = 0;
        for (size_t i = 1; i <= m; ++i) {
            const int substitute = column[i - 1] + (agrees[i - 1] ? 0 : 1);
            next[i] = least(substitute, column[i] + 1, next[i - 1] + 1);
        }
        column.swap(next);
    }
}

std::vector<Match> findAll(const std::string &pattern, int errors, Options o,
                           const std::string &text) {
    std::vector<Match> out;
    size_t from = 0;
    Match match;
    while (find(pattern, errors, o, text, from, match)) {
        if (match.end > match.start) {
            out.push_back(match);
            from = match.end;
            continue;
        }
        if (match.end >= text.size()) break;
        size_t bytes = 0;
        readChar(text, match.end, o.utf8, bytes);
        from = match.end + bytes;
    }
    return out;
}

}  // namespace edit_model
