// The modern interface's scan of a buffer: the searcher with a host that
// decides each line on the scratch's copies of the records.
#include "search/searcher.h"

#include <new>

namespace {

struct ModernHost {
    static constexpr bool NUL_ORDINARY = true;
    dz_scratch &scratch;
    const ScanRequest &request;
    dz_error *error;
    uint64_t selected = 0;
    bool done = false;

    bool invert() const { return request.invert; }
    PassedLines passed() const {
        // Passed-over lines are selected with `invert`, and reported when
        // there is a callback; without, their number matters for the
        // numbers of the lines reported.
        if (request.invert) return request.callback ? PASSED_EACH : PASSED_COUNTED;
        return request.callback ? PASSED_COUNTED : PASSED_NOTHING;
    }
    int decide(char *from, char *to) {
        const int decided =
            search::decideInPlace(scratch, from, static_cast<size_t>(to - from), error);
        if (decided != -2) return decided;
        if (!search::takeText(scratch, from, static_cast<size_t>(to - from), error)) return -1;
        return search::textMatches(scratch, error);
    }
    void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched) {
        if (matched == request.invert) return;
        ++selected;
        if (!request.callback) return;
        dz_line found{line, static_cast<size_t>(end - line), number, offset, nullptr, 0};
        if (request.matches && !request.invert) {
            // The line again, whole, for its matches (the decision may have
            // searched only a window of it).
            if (!search::takeText(scratch, line, found.length, error) ||
                search::listMatches(scratch, error) < 0) {
                failed = true;
                done = true;
                return;
            }
            found.matches = scratch.spans.data();
            found.match_count = scratch.spans.size();
        }
        if (request.callback(request.context, &found) != 0) done = true;
    }
    void takePassed(uint64_t lines) {
        if (request.invert) selected += lines;
    }
    void refuse() { failed = true; }
    bool stopped() const { return done; }
    bool failed = false;
};

}  // namespace

int scanBuffer(dz_scratch &s, const char *buffer, size_t length, const ScanRequest &request,
               uint64_t &selected, dz_error *error) {
    ModernHost host{s, request, error};
    LineScan state;
    // The searcher writes nothing into the block; this host only reads it.
    char *data = const_cast<char *>(buffer);
    searchBlock(s.scan.get(), host, state, data, length, 0);
    selected = host.selected;
    return host.failed ? DZ_FAILED : DZ_OK;
}
