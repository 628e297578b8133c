// The filter of a search, from the windows its engine reads from each record.
#include "search/plan.h"

#include "agrep/agrep.h"
#include "platform/platform.h"
#include "rgrep/rgrep.h"
#include "sgrep/sgrep.h"

void planFilter(LineFilter &filter, int engine, const SearchInfo *const *records, size_t count, int errors,
                bool all, uint32_t lineEnds) {
    FilterRequest request;
    request.all = all;
    request.crEndsLines = (lineEnds & OPT_LINE_CR) != 0;
    request.wordChars = defaultWordTable.data();
    for (size_t i = 0; i < count; ++i) {
        FilterPattern pattern;
        bool read = false;
        switch (engine) {
            case DZ_FIXED:
            case DZ_MISMATCH:
                pattern.windows.resize(1);
                pattern.whole = true;
                read = approximateWindow(records[i], errors, pattern.windows[0]);
                break;
            case DZ_REGEX: read = regexWindows(records[i], pattern.windows); break;
            case DZ_SOUNDEX: read = soundexWindows(records[i], pattern.windows); break;
        }
        // A pattern without windows holds nothing every match must contain:
        // with any of several, no line can be passed over for it.
        if (!read) pattern.windows.clear();
        request.patterns.push_back(std::move(pattern));
    }
    // One Soundex pattern: the engine finds its candidate lines itself.
    if (engine == DZ_SOUNDEX && count == 1) soundexFinder(records[0], request.finder);
    buildFilter(filter, request);
}

void planEditFilter(LineFilter &filter, const char *const *patterns, const size_t *lengths, size_t count, int errors,
                    unsigned flags) {
    filter = LineFilter();
    if ((flags & DZ_ALL_MATCH) && count > 1) return;
    if ((flags & DZ_UTF8) && (flags & DZ_IGNORE_CASE)) return;
    FilterRequest request;
    request.wordChars = defaultWordTable.data();
    const size_t pieces = static_cast<size_t>(errors) + 1;
    for (size_t i = 0; i < count; ++i) {
        const size_t m = lengths[i];
        // Each edit changes at most one piece, so a match within `errors`
        // edits holds one of errors + 1 pieces as it is. Pieces are taken in
        // bytes: in UTF-8 text an exact piece of characters is exact bytes.
        if (m < pieces) return;
        for (size_t k = 0; k < pieces; ++k) {
            const size_t from = m * k / pieces, to = m * (k + 1) / pieces;
            FilterPattern piece;
            piece.windows.resize(1);
            FilterWindow &window = piece.windows[0];
            for (size_t j = from; j < to; ++j) {
                const unsigned char c = static_cast<unsigned char>(patterns[i][j]);
                ByteSet set = emptySet();
                addByte(set, c);
                if (flags & DZ_IGNORE_CASE) {
                    addByte(set, AnsiLowerChar(c));
                    addByte(set, AnsiUpperChar(c));
                }
                dropLineBreaks(set);
                window.sets.push_back(set);
            }
            request.patterns.push_back(std::move(piece));
        }
    }
    buildFilter(filter, request);
}
