// The searcher's line loop.
#include "search/searcher.h"

#include <cstring>

int scanBuffer(dz_scratch &s, const char *buffer, size_t length, const ScanRequest &request, uint64_t &selected,
               dz_error *error) {
    selected = 0;
    const char *const end = buffer + length;
    uint64_t number = 0;
    for (const char *line = buffer; line < end;) {
        const char *lineFeed = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        const char *lineEnd = lineFeed ? lineFeed : end;
        const size_t lineLength = static_cast<size_t>(lineEnd - line);
        ++number;
        if (!search::takeText(s, line, lineLength, error)) return DZ_FAILED;
        const int matched = search::textMatches(s, error);
        if (matched < 0) return DZ_FAILED;
        if ((matched > 0) != request.invert) {
            ++selected;
            if (request.callback) {
                dz_line found{line, lineLength, number, static_cast<uint64_t>(line - buffer), nullptr, 0};
                if (request.matches && !request.invert) {
                    if (search::listMatches(s, error) < 0) return DZ_FAILED;
                    found.matches = s.spans.data();
                    found.match_count = s.spans.size();
                }
                if (request.callback(request.context, &found) != 0) return DZ_OK;
            }
        }
        if (!lineFeed) break;
        line = lineFeed + 1;
    }
    return DZ_OK;
}
