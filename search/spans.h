// The non-overlapping matches of one compiled record in a text, found by the
// engine's own search run again and again on the text's rest: for the
// modern interface's match lists and for the tool's -o, --color and
// --replace alike.
#ifndef DUZOZI16_SEARCH_SPANS_H
#define DUZOZI16_SEARCH_SPANS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duzozi16.h"
#include "rgrep/rgrep.h"

namespace spans {

inline bool isLineEnd(uint32_t ends, unsigned char c) {
    return (c == '\n' && (ends & OPT_LINE_LF)) || (c == '\r' && (ends & OPT_LINE_CR));
}

inline bool isWordChar(unsigned char c) { return defaultWordTable[c] != 0; }

inline bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline size_t offsetIn(const char *text, const char *at) { return static_cast<size_t>(at - text); }

// The windows of an approximate record that do not overlap, leftmost first
// (a window that starts inside the one before is passed over), as grep's -o
// lists matches. The tags
// hold the first ten windows, so a text with more is searched again from one
// past the start of the tenth; a window depends only on its own characters,
// so the later windows are the same.
template <typename Span, typename Run>
int approximate(const SearchInfo *record, const char *text, size_t length, Run run,
                std::vector<Span> &out) {
    const size_t first = out.size();
    size_t base = 0;
    while (base < length) {
        const int count = run(base);
        if (count < 0) return -1;
        if (count == 0) break;
        const int shown = std::min(count, static_cast<int>(SEARCHINFO_TAGS));
        for (int i = 0; i < shown; ++i) {
            const size_t start = offsetIn(text, record->tagStart[i]),
                         end = offsetIn(text, record->tagEnd[i]);
            if (out.size() > first && start < out.back().end) continue;
            out.push_back({start, end});
        }
        if (count <= SEARCHINFO_TAGS) break;
        base = offsetIn(text, record->tagStart[SEARCHINFO_TAGS - 1]) + 1;
    }
    return 0;
}

// The successive matches of a regular expression: each further search runs
// on the rest of the text after the previous match. The rest begins as a
// text of its own, where ^ and \< hold at its first character, so a match
// found right there is kept only when the text itself allows it. `ends` are
// the line-end bits of ^ and $.
template <typename Span, typename Run>
int regex(const SearchInfo *record, RegexLeftContext left, uint32_t ends, const char *text,
          size_t length, Run run, std::vector<Span> &out) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    size_t q = 0;
    while (q < length) {
        const int found = run(q);
        if (found < 0) return -1;
        if (found != 1) break;
        const size_t start = offsetIn(text, record->tagStart[0]),
                     end = offsetIn(text, record->tagEnd[0]);
        if (start == q && q > 0) {
            if (left == REGEX_LEFT_LINE_START && !isLineEnd(ends, t[q - 1])) {
                // on to the next line start of the convention, past its run
                while (q < length && !isLineEnd(ends, t[q])) ++q;
                while (q < length && isLineEnd(ends, t[q])) ++q;
                continue;
            }
            if (left == REGEX_LEFT_WORD_START && isWordChar(t[q - 1])) {
                // inside a word: no word starts before its end
                ++q;
                while (q < length && isWordChar(t[q])) ++q;
                continue;
            }
        }
        if (end > start) {
            out.push_back({start, end});
            q = end;
        } else {
            q = start + 1;  // an empty match shows nothing; try one further
        }
    }
    return 0;
}

// The successive Soundex matches. The coder of a search begun inside a word
// would take its rest for a word of its own, so each further search begins
// after the word in which the previous match ended.
template <typename Span, typename Run>
int soundex(const SearchInfo *record, const char *text, size_t length, Run run,
            std::vector<Span> &out) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    size_t q = 0;
    while (q < length) {
        const int found = run(q);
        if (found < 0) return -1;
        if (found != 1) break;
        const size_t start = offsetIn(text, record->tagStart[0]),
                     end = offsetIn(text, record->tagEnd[0]);
        if (end > start) out.push_back({start, end});
        q = std::max(end, q + 1);
        while (q < length && isAsciiLetter(t[q])) ++q;
    }
    return 0;
}

// Keeps of `found` (the matches of several patterns) the leftmost, then
// longest, and on after its end, in `out`.
template <typename Span>
void merge(std::vector<Span> &found, std::vector<Span> &out) {
    std::sort(found.begin(), found.end(), [](const Span &a, const Span &b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    for (const Span &m : found)
        if (out.empty() || m.start >= out.back().end) out.push_back(m);
}

}  // namespace spans

#endif  // DUZOZI16_SEARCH_SPANS_H
