// The edit-distance engine on fuzzed patterns, error counts, flags and texts
// (NULs included): small cases against the table model, every case for what
// holds of any match (inside the text, on character boundaries, its error
// count the distance of the stretch and within k, the listing in order).
// The text is also scanned as a block of lines with the pattern's filter in
// front (pieces and their stretches, or the engine's marks of the lines),
// by the modern interface and by a host whose engine stops at a NUL: the
// lines selected must be those that searching every line selects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duzozi.h"
#include "edit/edit.h"
#include "guarded.h"
#include "model/edit_model.h"
#include "search/pattern.h"
#include "search/searcher.h"

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "edit engine: %s\n", what);
    std::abort();
}

// The character starts of a text read from its start, and its end.
std::vector<bool> boundaries(const unsigned char *text, size_t length, bool utf8) {
    std::vector<bool> starts(length + 1, !utf8);
    if (!utf8) return starts;
    for (size_t at = 0; at < length;) {
        starts[at] = true;
        editDecode(text, length, at);
    }
    starts[length] = true;
    return starts;
}

int collectLine(void *context, const dz_line *line) {
    static_cast<std::vector<uint64_t> *>(context)->push_back(line->number);
    return 0;
}

// A host whose engine sees a line up to its first NUL, as the tool's do.
struct StoppingHost {
    static constexpr bool NUL_ORDINARY = false;
    const EditPattern &pattern;
    std::vector<uint64_t> selected;
    bool invert() const { return false; }
    PassedLines passed() const { return PASSED_COUNTED; }
    int decide(char *from, char *to) {
        const void *nul = std::memchr(from, '\0', static_cast<size_t>(to - from));
        const size_t length =
            nul ? static_cast<size_t>(static_cast<char *>(const_cast<void *>(nul)) - from)
                : static_cast<size_t>(to - from);
        return editMatches(pattern, from, length) ? 1 : 0;
    }
    void take(char *, char *, uint64_t, uint64_t number, bool matched) {
        if (matched) selected.push_back(number);
    }
    void takePassed(uint64_t) {}
    void refuse() {}
    bool stopped() const { return false; }
};

// The filtered scans of `text` as a block of lines against each line searched.
void checkScans(const std::string &patternText, int errors, unsigned dzFlags,
                std::vector<char> text) {
    dz_pattern *compiled = nullptr;
    dz_error error{};
    if (dz_compile(patternText.data(), patternText.size(), DZ_EDIT, errors, dzFlags, &compiled,
                   &error) != DZ_OK)
        fail("the modern interface refused a pattern the engine took");
    std::vector<uint64_t> expected, stopped, scanned;
    uint64_t number = 0;
    for (size_t at = 0; at < text.size();) {
        const void *lineFeed = std::memchr(text.data() + at, '\n', text.size() - at);
        const size_t end =
            lineFeed ? static_cast<size_t>(static_cast<const char *>(lineFeed) - text.data())
                     : text.size();
        ++number;
        if (dz_search(compiled, nullptr, text.data() + at, end - at, nullptr, &error) == 1)
            expected.push_back(number);
        const void *nul = std::memchr(text.data() + at, '\0', end - at);
        const size_t seen =
            nul ? static_cast<size_t>(static_cast<const char *>(nul) - text.data()) - at : end - at;
        if (editMatches(compiled->edits[0], text.data() + at, seen)) stopped.push_back(number);
        at = end + 1;
    }
    uint64_t count = 0;
    if (dz_scan(compiled, nullptr, text.data(), text.size(), 0, collectLine, &scanned, &count,
                &error) != DZ_OK)
        fail("scan failed");
    if (scanned != expected) fail("filtered scan differs from searching every line");
    if (compiled->filter.active && !text.empty()) {
        FilterScan scan(compiled->filter);
        StoppingHost host{compiled->edits[0], {}};
        LineScan state;
        searchBlock(&scan, host, state, text.data(), text.size(), 0);
        if (host.selected != stopped)
            fail("filtered scan differs for an engine that stops at a NUL");
    }
    dz_free(compiled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t flagsByte = in.byte();
    const int errors = in.byte() % 70;
    Guarded pattern = in.field();
    const size_t m = std::strlen(pattern.chars());
    if (m == 0 || m > EDIT_PATTERN_LIMIT) return 0;
    // The rest, NULs and all, in a block of its own length: the engine
    // only reads, and the sanitizer sees a read past it.
    const std::vector<char> bytes(in.data, in.data + in.size);
    const char *chars = bytes.data();
    const unsigned char *unsignedChars = reinterpret_cast<const unsigned char *>(chars);
    const size_t n = bytes.size();

    edit_model::Options o;
    o.ignoreCase = (flagsByte & 1) != 0;
    o.utf8 = (flagsByte & 2) != 0;
    const unsigned flags = (o.ignoreCase ? EDIT_IGNORE_CASE : 0) | (o.utf8 ? EDIT_UTF8 : 0);
    EditPattern p;
    if (editCompile(pattern.chars(), m, errors, flags, p) != EDIT_OK)
        fail("compile refused a pattern");
    const std::vector<bool> starts = boundaries(unsignedChars, n, o.utf8);

    EditMatch match;
    const bool found = editFind(p, chars, n, 0, match);
    if (found != editMatches(p, chars, n)) fail("search and decision disagree");
    const std::string patternText(pattern.chars(), m), all(chars, n);
    if (found) {
        if (match.start > match.end || match.end > n) fail("match outside the text");
        if (!starts[match.start] || !starts[match.end]) fail("match cuts a character");
        if (match.errors > p.errors) fail("match beyond k");
        if (m <= 64 && match.end - match.start <= 200 &&
            edit_model::distance(patternText, all.substr(match.start, match.end - match.start),
                                 o) != match.errors)
            fail("error count is not the stretch's distance");
    }
    if (m <= 12 && n <= 48) {
        edit_model::Match want;
        const bool expected = edit_model::find(patternText, errors, o, all, 0, want);
        if (expected != found) fail("found differs from the model");
        if (found && !(want == edit_model::Match{match.start, match.end, match.errors}))
            fail("match differs from the model");
    }
    std::vector<EditMatch> listed;
    editFindAll(p, chars, n, listed);
    size_t previous = 0;
    for (const EditMatch &x : listed) {
        if (x.start < previous || x.end <= x.start || x.end > n)
            fail("listing out of order or empty");
        if (!starts[x.start] || !starts[x.end]) fail("listed match cuts a character");
        previous = x.end;
    }
    // The scans take patterns without NULs; the text as lines, of a size
    // where the scan's vectors and the map's words come in.
    if (m <= 64 && !std::memchr(pattern.chars(), '\0', m))
        checkScans(patternText, errors,
                   (o.ignoreCase ? DZ_IGNORE_CASE : 0u) | (o.utf8 ? DZ_UTF8 : 0u), bytes);
    pattern.check("pattern");
    return 0;
}
