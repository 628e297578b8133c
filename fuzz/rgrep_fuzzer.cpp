// Compiles and searches fuzzed regular expressions and texts under fuzzed
// case, line-end and word-table settings, checks that nothing outside the
// record, the pattern or the text is touched, that the result and every tag
// agree with the test model, and that the automaton and the decision of a
// repeated tag, where they are built, give the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "duzozi16.h"
#include "guarded.h"
#include "rgrep/automaton.h"
#include "rgrep/repeat.h"
#include "rgrep/rgrep.h"
#include "tests/model/regex_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = (TALVOSETMESSAGEBOX([](const char *, const char *) {}), true);
    (void)quiet;
    FuzzInput in{data, size};
    uint8_t flags = in.byte();
    uint8_t wordChange = in.byte();
    int16_t caseSensitive = flags & 1;
    uint32_t lines = (flags >> 1) & 3;
    Guarded pattern = in.field();
    Guarded text = in.field();
    // Backtracking costs the product of the closures' runs; keep both small.
    int closures = 0;
    for (char *p = pattern.chars(); *p; ++p)
        if ((*p == '*' || *p == '+' || *p == '-') && ++closures > 4) *p = 'x';
    if (text.size > 40) text.chars()[40] = 0;

    INITWORDCHARTABLE();
    char change[2] = {static_cast<char>(wordChange), 0};
    if (flags & 8) ADDWORDCHAR(change);
    if (flags & 16) REMOVEWORDCHAR(change);
    TALVOOPTIONS(lines);

    Guarded record(SEARCHINFO_REGEX_SIZE, 0x5A);
    SearchInfo *r = record.as<SearchInfo>();
    int16_t code = COMPILERGREP(pattern.chars(), caseSensitive, r);
    record.check("regex record");
    pattern.check("pattern");
    regex_model::Outcome want = regex_model::search(pattern.chars(), caseSensitive != 0,
                                                    text.chars(), lines, wordChars.data());
    if (code != want.code) {
        std::fprintf(stderr, "compile %d, model %d\n", code, want.code);
        std::abort();
    }
    int16_t found = RGREP(text.chars(), r);
    record.check("regex record");
    text.check("text");
    if (code) {
        if (found != -1) std::abort();
        return 0;
    }
    if (found != want.found) {
        std::fprintf(stderr, "result %d, model %d\n", found, want.found);
        std::abort();
    }
    // The automaton reads the whole field, past the NUL of the cut.
    RegexAutomaton automaton;
    if (buildAutomaton(r, lines, wordChars.data(), automaton)) {
        AutomatonScratch scratch;
        scratch.cacheBytes = 1 << 16;  // small, so that it also starts afresh now and then
        int decided = automatonMatches(automaton, scratch, text.chars(), text.size - 1);
        text.check("text");
        if (decided != found) {
            std::fprintf(stderr, "automaton %d, RGREP %d\n", decided, found);
            std::abort();
        }
    }
    // Likewise the one-pass decision of a tag repeated by its back-reference.
    RegexRepeat repeat;
    if (buildRepeat(r, wordChars.data(), repeat)) {
        int decided = repeatMatches(repeat, text.chars(), text.size - 1);
        text.check("text");
        if (decided != found) {
            std::fprintf(stderr, "repeat %d, RGREP %d\n", decided, found);
            std::abort();
        }
    }
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        const char *s = r->tagStart[n], *e = r->tagEnd[n];
        long so = s ? static_cast<long>(s - text.chars()) : -1,
             eo = e ? static_cast<long>(e - text.chars()) : -1;
        if (so != want.tagStart[n] || eo != want.tagEnd[n]) {
            std::fprintf(stderr, "tag %d %ld..%ld, model %ld..%ld\n", n, so, eo, want.tagStart[n],
                         want.tagEnd[n]);
            std::abort();
        }
    }
    return 0;
}
