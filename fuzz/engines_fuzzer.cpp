// Compiles and searches with each engine on fuzzed patterns, error counts,
// case flags, line-end options, word-table changes and texts.
#include <cstddef>
#include <cstdint>

#include "duzozi16.h"
#include "guarded.h"

namespace {

// Caps the closures of a fuzzed regular expression so that backtracking,
// whose cost is the method's, stays within the fuzzer's time budget.
void capClosures(Guarded &pattern, int most) {
    // The first `most` closure characters stay and each later one becomes 'x', so with a cap of 4
    // "a*b*c*d*e*" turns into "a*b*c*d*ex". Escaped ones count too, and the length stays the same.
    int seen = 0;
    for (char *p = pattern.chars(); *p; ++p) {
        if ((*p == '*' || *p == '+' || *p == '-') && ++seen > most) *p = 'x';
    }
}

void searchApproximate(FuzzInput &in) {
    // The cast through int8_t lets negative error counts in: byte 0xFF gives -1.
    int16_t errors = static_cast<int16_t>(static_cast<int8_t>(in.byte()));
    int16_t caseSensitive = in.byte() & 1;
    Guarded pattern = in.field();
    Guarded text = in.field();
    Guarded record(SEARCHINFO_APPROXIMATE_SIZE, 0x5A);
    SearchInfo *r = record.as<SearchInfo>();
    // Needed before the first compile, because a compile releases the lists that the record holds.
    AGREPINIT(r);
    COMPILEAGREP(pattern.chars(), errors, caseSensitive, r);
    record.check("approximate record");
    int16_t found = AGREP(text.chars(), r);
    record.check("approximate record");
    if (found > 0 && r->tagStart[0]) {
        if (r->tagStart[0] < text.chars() || r->tagEnd[0] > text.chars() + text.size) std::abort();
    }
    // A second compile over the first must release and replace every list.
    COMPILEAGREP(text.chars(), static_cast<int16_t>(errors / 2), caseSensitive, r);
    AGREP(pattern.chars(), r);
    AGREPEMPTY(r);
    record.check("approximate record");
    pattern.check("pattern");
    text.check("text");
}

void searchRegex(FuzzInput &in) {
    int16_t caseSensitive = in.byte() & 1;
    // Set anew for each input, so line-end options don't carry over from the one before.
    TALVOOPTIONS(OPT_MESSAGES | (in.byte() & (OPT_LINE_LF | OPT_LINE_CR)));
    uint8_t words = in.byte();
    Guarded pattern = in.field();
    Guarded text = in.field();
    capClosures(pattern, 4);
    // Ends a long text after 256 characters; text.size keeps its value for the bounds checks
    // below.
    if (text.size > 257) text.chars()[256] = 0;
    if (words & 1) ADDWORDCHAR("-.'\xe9");
    if (words & 2) REMOVEWORDCHAR("_0e");
    Guarded record(SEARCHINFO_REGEX_SIZE, 0x5A);
    SearchInfo *r = record.as<SearchInfo>();
    COMPILERGREP(pattern.chars(), caseSensitive, r);
    record.check("regex record");
    int16_t found = RGREP(text.chars(), r);
    record.check("regex record");
    // Tags are read only after a match. Start and end are tested separately, as either may be
    // null.
    for (int t = 0; found == 1 && t < SEARCHINFO_TAGS; ++t) {
        const char *s = r->tagStart[t], *e = r->tagEnd[t];
        if (s && (s < text.chars() || s > text.chars() + text.size)) std::abort();
        if (e && (e < text.chars() || e > text.chars() + text.size)) std::abort();
    }
    // The word table outlives this call, so either change is undone before the next input.
    if (words & 3) INITWORDCHARTABLE();
    pattern.check("pattern");
    text.check("text");
}

void searchSoundex(FuzzInput &in) {
    Guarded pattern = in.field();
    Guarded text = in.field();
    Guarded record(SEARCHINFO_SOUNDEX_SIZE, 0x5A);
    SearchInfo *r = record.as<SearchInfo>();
    // The result is ignored on purpose of coverage: SGREP also runs on a record whose compile was
    // refused.
    COMPILESGREP(pattern.chars(), 0, r);
    record.check("Soundex record");
    if (SGREP(text.chars(), r) == 1) {
        if (r->tagStart[0] < text.chars() || r->tagEnd[0] > text.chars() + text.size) std::abort();
    }
    record.check("Soundex record");
    pattern.check("pattern");
    text.check("text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The static initialiser installs the silent message handler once, before any engine runs.
    static bool quiet = (TALVOSETMESSAGEBOX([](const char *, const char *) {}), true);
    (void)quiet;
    FuzzInput in{data, size};
    // The first byte picks the engine, so 7 gives 1, the regex one; the rest feeds its arguments
    // in reading order.
    switch (in.byte() % 3) {
    case 0: searchApproximate(in); break;
    case 1: searchRegex(in); break;
    default: searchSoundex(in); break;
    }
    return 0;
}
