// The filter of a search, from the windows its engine reads from each record.
#include "search/plan.h"

#include "agrep/agrep.h"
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
    buildFilter(filter, request);
}
