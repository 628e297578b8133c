// The one-pass decision of a program that repeats one tag.
//
// The program is [\<] \( [X] X* \) R \1 [\>]: a closure over one
// single-character element X in tag n (perhaps behind one X of its own),
// a run R of single-character elements, the back-reference to tag n, and
// perhaps word boundaries around. The back-reference repeats what the same
// attempt recorded, so the backtracker's answer is whether some start s and
// some end j of the tag have: the word start at s, every byte of [s, j) taken
// by X (one at least with the leading X), R at j, the bytes of [s, j) again
// right after R, and the word end after them.
//
// So the search goes by the places where R may begin, j: the tag ends there,
// and its start lies in the run of X bytes just before j. Under a word start
// whose X takes only word characters, that start is the run's own first
// byte: one comparison for each place of R.
#include "rgrep/repeat.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rgrep/program.h"

namespace {

using Text = const unsigned char *;

// The first byte of the run of X bytes that ends at j, eight bytes back at a
// time with no branch on each: most runs are words, shorter than that.
size_t runStart(const RegexRepeat &p, Text t, size_t j) {
    size_t from = j;
    while (from >= 8) {
        unsigned body = 0;  // bit i: the byte i + 1 before `from` is an X byte
        for (unsigned i = 0; i < 8; ++i)
            body |= static_cast<unsigned>(p.kinds[t[from - 1 - i]] & REPEAT_BODY) << i;
        if (body != 0xFF) return from - static_cast<size_t>(__builtin_ctz(~body));
        from -= 8;
    }
    while (from > 0 && (p.kinds[t[from - 1]] & REPEAT_BODY)) --from;
    return from;
}

// Whether the tag's copy ending at j, with R from j, is a match: some start
// of the tag in the run of X bytes from `from` to j. The text is [t, t + n),
// R fits in it from j, and a NUL in it is taken by no element.
bool repeatsAt(const RegexRepeat &p, Text t, size_t n, size_t j, size_t from) {
    const size_t m = p.length;
    for (size_t k = 1; k < m; ++k)
        if (!p.run[k * 256 + t[j + k]]) return false;
    const size_t copy = j + m;  // where the back-reference begins
    auto word = [&p, t, n](size_t i) { return i < n && (p.kinds[t[i]] & REPEAT_WORD) != 0; };
    if (p.leading && from == j) return false;
    size_t last = p.leading ? j - 1 : j;         // the latest start of the tag
    if (p.wordStart && p.wordBody) last = from;  // a later start follows a word character
    for (size_t s = from; s <= last; ++s) {
        if (p.wordStart && ((s > 0 && word(s - 1)) || !word(s))) continue;
        const size_t w = j - s;
        if (copy + w > n || (w && t[copy] != t[s]) || std::memcmp(t + copy, t + s, w) != 0)
            continue;
        const size_t after = copy + w;
        if (p.wordEnd && (!word(after - 1) || word(after))) continue;
        return true;
    }
    return false;
}

// Whether j, where R's first element takes the byte, is worth an attempt:
// R fits, and where the tag holds a byte, X takes the byte before j and the
// first byte of the copy.
inline bool worthTrying(const RegexRepeat &p, Text t, size_t n, size_t j) {
    const size_t copy = j + p.length;
    if (copy > n) return false;
    if (!p.filled) return true;
    return j > 0 && (p.kinds[t[j - 1]] & REPEAT_BODY) && copy < n &&
           (p.kinds[t[copy]] & REPEAT_BODY);
}

inline bool tryAt(const RegexRepeat &p, Text t, size_t n, size_t j) {
    return worthTrying(p, t, n, j) && repeatsAt(p, t, n, j, runStart(p, t, j));
}

#if defined(__SSE2__)
// The bytes of a vector that X takes, as bits: the ranges of the body.
inline unsigned bodyBits(const RegexRepeat &p, __m128i bytes) {
    __m128i in = _mm_setzero_si128();
    for (int r = 0; r < p.bodyRanges; ++r) {
        const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(p.bodyLows[r])));
        const __m128i span = _mm_set1_epi8(static_cast<char>(p.bodySpans[r]));
        in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(in));
}
#endif

// The places where R may begin, before the text's first NUL: the one byte
// it begins with, found sixteen bytes at a time with the NULs. Where the
// body is a few ranges of bytes, the same vectors give the run of X bytes
// before each place, and under a word start over word characters the tag
// can only start there: its first byte and the copy's must agree.
bool searchByte(const RegexRepeat &p, Text t, size_t n) {
    const unsigned char c = static_cast<unsigned char>(p.firstByte);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(c));
    const __m128i zero = _mm_setzero_si128();
    const bool ranged = p.bodyRanges > 0;
    const bool single = p.wordStart && p.wordBody;  // the tag starts where its run does
    size_t from = 0;  // where the run of X bytes that reaches i starts
    // The vectors from i; the last one, when shorter, read as the text's last
    // sixteen bytes with the places before i left out.
    while (i < n && n >= 16) {
        const size_t at = n - i >= 16 ? i : n - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + at));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)));
        const unsigned nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        hits &= 0xFFFFu << (i - at);
        if (nuls) hits &= (nuls & (0u - nuls)) - 1;  // the places before the first NUL
        if (!ranged) {
            for (; hits; hits &= hits - 1)
                if (tryAt(p, t, n, at + static_cast<size_t>(__builtin_ctz(hits)))) return true;
        } else {
            // The bytes X does not take; those before i were read before and
            // are the text's own, so a run that reaches back past them is found.
            const unsigned others = ~bodyBits(p, bytes) & 0xFFFF;
            for (; hits; hits &= hits - 1) {
                const unsigned b = static_cast<unsigned>(__builtin_ctz(hits));
                const size_t j = at + b;
                if (!worthTrying(p, t, n, j)) continue;
                const unsigned before = others & ((1u << b) - 1);
                const size_t start =
                    before ? at + 32 - static_cast<size_t>(__builtin_clz(before)) : from;
                // A tag of w > 0 bytes from `start`: its copy begins with the same byte.
                const size_t copy = j + p.length;
                if (single && start < j && (copy >= n || t[start] != t[copy])) continue;
                if (repeatsAt(p, t, n, j, start)) return true;
            }
            if (others) from = at + 32 - static_cast<size_t>(__builtin_clz(others));
        }
        if (nuls) return false;
        i = at + 16;
    }
#endif
    for (; i < n && t[i]; ++i)
        if (t[i] == c && tryAt(p, t, n, i)) return true;
    return false;
}

}  // namespace

void completeRepeat(RegexRepeat &p, size_t runLength, const unsigned char *bodyTakes,
                    const unsigned char *wordBytes) {
    p.wordBody = true;
    int firsts = 0;
    for (unsigned c = 1; c < 256; ++c) {
        p.kinds[c] = static_cast<unsigned char>((bodyTakes[c] ? REPEAT_BODY : 0) |
                                                (p.run[c] ? REPEAT_FIRST : 0) |
                                                (wordBytes[c] ? REPEAT_WORD : 0));
        if (bodyTakes[c] && !wordBytes[c]) p.wordBody = false;
        if (p.run[c]) {
            ++firsts;
            p.firstByte = static_cast<int>(c);
        }
    }
    if (firsts != 1) p.firstByte = -1;
    // The body as ranges of bytes, for the vector scan; none past three.
    for (unsigned c = 1; c < 256;) {
        if (!(p.kinds[c] & REPEAT_BODY)) {
            ++c;
            continue;
        }
        unsigned last = c;
        while (last + 1 < 256 && (p.kinds[last + 1] & REPEAT_BODY)) ++last;
        if (p.bodyRanges == 3) {
            p.bodyRanges = 0;
            break;
        }
        p.bodyLows[p.bodyRanges] = static_cast<unsigned char>(c);
        p.bodySpans[p.bodyRanges] = static_cast<unsigned char>(last - c);
        ++p.bodyRanges;
        c = last + 1;
    }
    p.length = runLength;
    // The tag holds a byte when it has its leading X, or under a word start
    // when R's first element takes no word character (the word start would
    // then have to be at R).
    p.filled = p.leading;
    if (p.wordStart) {
        bool wordFirst = false;
        for (unsigned c = 1; c < 256; ++c)
            wordFirst = wordFirst || (p.run[c] && (p.kinds[c] & REPEAT_WORD));
        p.filled = p.filled || !wordFirst;
    }
}

bool buildRepeat(const SearchInfo *record, const unsigned char *wordFlags, RegexRepeat &repeat) {
    repeat = RegexRepeat();
    if (record->error || record->program[0] == RX_END) return false;  // RGREP refuses these
    const unsigned char *const end = programAreaEnd(record);
    RegexRepeat p;
    ProgramElement e = firstElement(record);
    if (e.kind == ELEMENT_WORD_START) {
        p.wordStart = true;
        e = nextElement(e, end);
    }
    if (e.kind != ELEMENT_TAG_OPEN) return false;
    const unsigned char tag = e.number;
    ProgramElement closure = nextElement(e, end);
    if (isCharKind(closure.kind)) {
        // X X*: the same element before its closure.
        const ProgramElement lead = closure;
        closure = nextElement(lead, end);
        if (closure.kind != ELEMENT_STAR || closure.bodySize != lead.size ||
            std::memcmp(closure.body, lead.at, static_cast<size_t>(lead.size)) != 0)
            return false;
        p.leading = true;
    }
    if (closure.kind != ELEMENT_STAR) return false;
    e = nextElement(closure, end);
    if (e.kind != ELEMENT_TAG_CLOSE || e.number != tag) return false;
    std::vector<CharElement> run;
    for (e = nextElement(e, end); isCharKind(e.kind); e = nextElement(e, end)) run.push_back(e.one);
    if (run.empty() || e.kind != ELEMENT_BACK_REFERENCE || e.number != tag) return false;
    e = nextElement(e, end);
    if (e.kind == ELEMENT_WORD_END) {
        p.wordEnd = true;
        e = nextElement(e, end);
    }
    if (e.kind != ELEMENT_END) return false;

    // The tables; NUL ends the text, so no element takes it.
    const bool caseSensitive = record->caseSensitive != 0;
    p.run.assign(run.size() * 256, 0);
    unsigned char body[256] = {}, word[256] = {};
    for (unsigned c = 1; c < 256; ++c) {
        const unsigned char b = static_cast<unsigned char>(c);
        word[c] = wordFlags ? wordFlags[c] != 0 : classHolds(defaultWordChars, b);
        body[c] = charTakes(closure.one, b, caseSensitive);
        for (size_t k = 0; k < run.size(); ++k)
            p.run[k * 256 + c] = charTakes(run[k], b, caseSensitive);
    }
    completeRepeat(p, run.size(), body, word);
    repeat = std::move(p);
    return true;
}

int repeatMatches(const RegexRepeat &repeat, const char *text, size_t length) {
    const Text t = reinterpret_cast<Text>(text);
    if (repeat.firstByte >= 0) return searchByte(repeat, t, length) ? 1 : 0;
    for (size_t j = 0; j < length && t[j]; ++j)
        if ((repeat.kinds[t[j]] & REPEAT_FIRST) && tryAt(repeat, t, length, j)) return 1;
    return 0;
}
