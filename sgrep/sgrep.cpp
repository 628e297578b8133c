// Soundex search: COMPILESGREP codes the words of a pattern, SGREP codes a
// text on the fly from each word start and compares in place.
#include "sgrep/sgrep.h"

#include <cstring>

#include "platform/platform.h"
#include "wassert/wassert.h"

namespace {

constexpr std::array<char, 256> makeSoundexTable() {
    std::array<char, 256> table{};
    for (char &entry : table) entry = SOUNDEX_BLANK;
    struct Group {
        const char *letters;
        char digit;
    };
    constexpr Group groups[] = {{"BFPV", '1'}, {"CGJKQSXZ", '2'}, {"DT", '3'},
                                {"L", '4'},    {"MN", '5'},       {"R", '6'}};
    for (const Group &g : groups) {
        for (const char *l = g.letters; *l; ++l) {
            table[static_cast<unsigned char>(*l)] = g.digit;
            table[static_cast<unsigned char>(*l + 32)] = g.digit;
        }
    }
    table[0] = SOUNDEX_BETWEEN_WORDS;
    return table;
}

constexpr std::array<unsigned char, 256> makeLetterTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c + 32] = 1;
    return table;
}

// One attempt from the first letter of a word, with the coder between words.
// Returns one past the character that gave the code's last character, or
// null when the coding departs from the code or the text ends (at `end`) first.
// The code ends at its terminator or at the end of the engine area, so that
// a record that never held a code is not read past its end.
const unsigned char *matchFrom(const unsigned char *from, const unsigned char *end,
                               const char *code) {
    SoundexCoder coder;
    size_t matched = 0;
    for (const unsigned char *t = from; t < end;) {
        const char given = soundexStep(coder, *t++);
        if (!given) continue;
        if (given != code[matched]) return nullptr;
        if (++matched == SEARCHINFO_PROGRAM_BYTES || code[matched] == '\0') return t;
    }
    return nullptr;
}

// The first byte in [p, end) that is the lower-case letter `lower` or its
// upper case, or null; `begin` <= p is where the text starts. Eight bytes
// at a time: OR-ing 0x20 into every byte folds the two cases together (and
// nothing else onto them), and the usual zero-byte test finds the lowest
// byte equal to `lower`. The last bytes are read as the text's last eight,
// with the bytes before p left out by the exact (slower) zero-byte test,
// in which a byte does not borrow from the one below.
const unsigned char *findEitherCase(const unsigned char *begin, const unsigned char *p,
                                    const unsigned char *end, unsigned char lower) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    const uint64_t wanted = ONES * lower;
    while (end - p >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        const uint64_t x = (chunk | (ONES * 0x20)) ^ wanted;
        const uint64_t zero = (x - ONES) & ~x & HIGHS;
        if (zero) return p + (__builtin_ctzll(zero) >> 3);
        p += 8;
    }
    if (p < end && end - begin >= 8) {
        const unsigned char *last = end - 8;
        uint64_t chunk;
        std::memcpy(&chunk, last, sizeof chunk);
        const uint64_t x = (chunk | (ONES * 0x20)) ^ wanted;
        const uint64_t lows = ~HIGHS;
        uint64_t zero = ~(((x & lows) + lows) | x) & HIGHS;
        zero &= ~uint64_t{0} << (8 * (p - last));
        return zero ? last + (__builtin_ctzll(zero) >> 3) : nullptr;
    }
#else
    (void)begin;
#endif
    for (; p < end; ++p)
        if ((*p | 0x20) == lower) return p;
    return nullptr;
}

// All twenty slots null, as two block stores rather than twenty single ones:
// this runs on every call, once per line.
void clearTags(SearchInfo *record) {
    std::memset(static_cast<void *>(record->tagStart), 0, sizeof record->tagStart);
    std::memset(static_cast<void *>(record->tagEnd), 0, sizeof record->tagEnd);
}

}  // namespace

const std::array<char, 256> soundexTable = makeSoundexTable();
const std::array<unsigned char, 256> soundexLetter = makeLetterTable();

void soundexEncode(const char *text, char *code) {
    SoundexCoder coder;
    char *out = code;
    for (const char *t = text; *t; ++t) {
        const char given = soundexStep(coder, static_cast<unsigned char>(*t));
        if (given) *out++ = given;
    }
    // A pattern that ends with non-letters leaves a separator behind it.
    if (out != code && out[-1] == SOUNDEX_BLANK) --out;
    *out = '\0';
}

int soundexSearch(const char *text, size_t length, SearchInfo *record) {
    clearTags(record);
    const char *code = record->soundexCode;

    // A match may begin at the text's first character, at a non-letter, or
    // at the first letter of a word, and the coder starts between words at
    // each. Non-letters give nothing between words, so every start in a run
    // of non-letters makes the same attempt as the word after the run, and
    // the first character any attempt gives is a word's first letter in
    // upper case: only the words that begin with the code's first letter
    // need an attempt, and the run before such a word is where tag 0 starts.
    const unsigned char first = static_cast<unsigned char>(code[0]);
    if (first < 'A' || first > 'Z') return 0;
    const unsigned char *begin = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = begin + length;
    for (const unsigned char *p = begin;
         const unsigned char *w =
             findEitherCase(begin, p, end, static_cast<unsigned char>(first | 0x20));
         p = w + 1) {
        if (w != begin && soundexLetter[w[-1]]) continue;  // no start inside a word
        const unsigned char *matchEnd = matchFrom(w, end, code);
        if (!matchEnd) continue;
        const unsigned char *start = w;
        while (start != begin && !soundexLetter[start[-1]]) --start;
        record->tagStart[0] = reinterpret_cast<const char *>(start);
        record->tagEnd[0] = reinterpret_cast<const char *>(matchEnd);
        return 1;
    }
    return 0;
}

extern "C" {

DZ_EXPORT int16_t COMPILESGREP(const char *pattern, int16_t /*caseSensitive*/, SearchInfo *record) {
    if (!pattern || !*pattern) {
        record->error = ERR_NO_PATTERN;
        reportError(MSG_NO_REGEX_PROVIDED, SGREP_COMPILE_CAPTION);
        return ERR_NO_PATTERN;
    }
    // `pattern` holds 511 characters and the terminator; a longer one is
    // refused before anything of the record is written but `error`.
    if (strnlen(pattern, SOUNDEX_PATTERN_MAX + 1) > static_cast<size_t>(SOUNDEX_PATTERN_MAX)) {
        record->error = ERR_PATTERN_TOO_LONG;
        reportError(errorMessage(ERR_PATTERN_TOO_LONG), SGREP_COMPILE_CAPTION);
        return ERR_PATTERN_TOO_LONG;
    }
    lstrcpy(record->pattern, pattern);
    // The code is never longer than the pattern, so it fits the engine area.
    soundexEncode(record->pattern, record->soundexCode);
    record->error = 0;
    return 0;
}

DZ_EXPORT int16_t SGREP(const char *text, SearchInfo *record) {
    if (record->error != 0) {
        record->error = ERR_SOUNDEX_INPUT;
        reportError(MSG_SOUNDEX_PREVIOUS_ERROR, soundexCaption);
        return ERR_SOUNDEX_INPUT;
    }
    if (!text) {
        record->error = ERR_SOUNDEX_INPUT;
        reportError(MSG_SOUNDEX_NO_TEXT, soundexCaption);
        return ERR_SOUNDEX_INPUT;
    }
    const char *code = record->soundexCode;
    if (code[0] == '\0') {
        reportError(errorMessage(ERR_NO_PATTERN), soundexCaption);
        record->error = 0;
        return 0;
    }
    return static_cast<int16_t>(soundexSearch(text, std::strlen(text), record));  // 0 or 1
}

}  // extern "C"
