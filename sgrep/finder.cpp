// The Soundex engine's own candidate search for the filter. Every attempt
// of the search starts at a word start and gives the word's first letter
// first, so only the word starts with the code's first letter (that letter
// in either case, at the line start or after a non-letter) can begin a
// match. A vector scan finds those, and each is tried in place with the
// coder up to the end of its line: the lines the scan hands over hold a
// match, and the engine's decision of them is left to confirm it.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu.h"
#include "prefilter/filter.h"
#include "sgrep/sgrep.h"

namespace {

using Bytes = const unsigned char *;

inline Bytes bytes(const char *p) { return reinterpret_cast<Bytes>(p); }

// Whether the coder, started between words at the word start w, gives the
// whole code before a line feed, a NUL or stop. The same steps as the
// search's attempt, on a text that ends at the line's end.
bool codedFrom(Bytes w, Bytes stop, Bytes code) {
    SoundexCoder coder;
    size_t matched = 0;
    for (Bytes t = w; t < stop && *t != '\n' && *t != '\0'; ++t) {
        const char given = soundexStep(coder, *t);
        if (!given) continue;
        if (static_cast<unsigned char>(given) != code[matched]) return false;
        if (code[++matched] == '\0') return true;
    }
    return false;
}

// The line of the match found at w, with w as its window.
const char *lineOf(const char *line, const char *w, const char **window) {
    if (window) *window = w;
    const void *lineFeed = w > line ? memrchr(line, '\n', static_cast<size_t>(w - line)) : nullptr;
    return lineFeed ? static_cast<const char *>(lineFeed) + 1 : line;
}

// The word starts of [p, stop) with the first letter in `lower`'s case or
// its capital, one at a time; p - 1 is inside the text.
const char *findPlain(Bytes code, const char *line, const char *p, const char *stop,
                      const char **window) {
    const unsigned char lower = static_cast<unsigned char>(code[0] | 0x20);
    for (Bytes q = bytes(p); q < bytes(stop); ++q) {
        if ((*q | 0x20) != lower || soundexLetter[q[-1]]) continue;
        if (codedFrom(q, bytes(stop), code))
            return lineOf(line, reinterpret_cast<const char *>(q), window);
    }
    return stop;
}

#if defined(__SSE2__)
// Sixteen starts at a time: a byte that is the letter once bit 5 is set,
// after a byte that is no letter (bit 5 set, then 'a' to 'z').
const char *findSse2(Bytes code, const char *line, const char *p, const char *stop,
                     const char **window) {
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(static_cast<char>(code[0] | 0x20));
    const __m128i a = _mm_set1_epi8('a');
    const __m128i last = _mm_set1_epi8(25);
    Bytes q = bytes(p);
    for (; bytes(stop) - q >= 16; q += 16) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q - 1));
        const __m128i first = _mm_cmpeq_epi8(_mm_or_si128(now, fold), want);
        const __m128i offset = _mm_sub_epi8(_mm_or_si128(before, fold), a);
        const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(offset, last), offset);
        unsigned starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(letter, first)));
        for (; starts; starts &= starts - 1) {
            Bytes w = q + __builtin_ctz(starts);
            if (codedFrom(w, bytes(stop), code))
                return lineOf(line, reinterpret_cast<const char *>(w), window);
        }
    }
    return findPlain(code, line, reinterpret_cast<const char *>(q), stop, window);
}
#endif

// The first line of [line, stop) with a match: the line start is a word
// start whatever lies before it, every later byte has its own before it.
template <const char *(*Scan)(Bytes, const char *, const char *, const char *, const char **)>
const char *findLine(const LineFinder &finder, const char *line, const char *stop,
                     const char **window) {
    Bytes code = finder.data.data();
    if (line >= stop) return stop;
    if ((bytes(line)[0] | 0x20) == (code[0] | 0x20) && codedFrom(bytes(line), bytes(stop), code))
        return lineOf(line, line, window);
    return Scan(code, line, line + 1, stop, window);
}

}  // namespace

bool soundexFinder(const SearchInfo *record, LineFinder &finder) {
    const char *code = record->soundexCode;
    const size_t length = strnlen(code, SEARCHINFO_PROGRAM_BYTES);
    if (length == 0 || code[0] < 'A' || code[0] > 'Z') return false;
    finder.data.assign(code, code + length);
    finder.data.push_back('\0');
    finder.find = findLine<findPlain>;
#if defined(__SSE2__)
    if (cpuLevel() >= CPU_SSE2) finder.find = findLine<findSse2>;
#endif
    return true;
}
