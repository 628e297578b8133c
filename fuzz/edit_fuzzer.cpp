// The edit-distance engine on fuzzed patterns, error counts, flags and texts
// (NULs included): small cases against the table model, every case for what
// holds of any match (inside the text, on character boundaries, its error
// count the distance of the stretch and within k, the listing in order).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "guarded.h"
#include "model/edit_model.h"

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
    if (editCompile(pattern.chars(), m, errors, flags, p) != EDIT_OK) fail("compile refused a pattern");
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
            edit_model::distance(patternText, all.substr(match.start, match.end - match.start), o) != match.errors)
            fail("error count is not the stretch's distance");
    }
    if (m <= 12 && n <= 48) {
        edit_model::Match want;
        const bool expected = edit_model::find(patternText, errors, o, all, 0, want);
        if (expected != found) fail("found differs from the model");
        if (found && !(want == edit_model::Match{match.start, match.end, match.errors})) fail("match differs from the model");
    }
    std::vector<EditMatch> listed;
    editFindAll(p, chars, n, listed);
    size_t previous = 0;
    for (const EditMatch &x : listed) {
        if (x.start < previous || x.end <= x.start || x.end > n) fail("listing out of order or empty");
        if (!starts[x.start] || !starts[x.end]) fail("listed match cuts a character");
        previous = x.end;
    }
    pattern.check("pattern");
    return 0;
}
