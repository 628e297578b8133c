// Expands fuzzed templates and substitutes the match of a real search into
// destinations of fuzzed sizes, checking that nothing is written past size + 1.
#include <cstddef>
#include <cstdint>

#include "duzozi16.h"
#include "guarded.h"

namespace {

constexpr unsigned char UNWRITTEN = 0xEE;

// Checks that the destination holds no write past size + 1 bytes.
void checkDestination(const Guarded &destination, int16_t size) {
    // A size of 5 allows bytes 0 to 5, the last for the terminator; a negative size still allows
    // byte 0, as size 0 does.
    size_t limit = size >= 0 ? static_cast<size_t>(size) + 1 : 1;
    for (size_t i = limit; i < destination.size; ++i) {
        if (destination.block[GUARD_BYTES + i] != UNWRITTEN) std::abort();
    }
    destination.check("destination");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = (TALVOSETMESSAGEBOX([](const char *, const char *) {}), true);
    (void)quiet;
    FuzzInput in{data, size};
    int engine = in.byte() % 3;
    int16_t destinationSize =
        static_cast<int16_t>(static_cast<int>(in.byte()) + in.byte() - 2);  // -2 .. 508
    Guarded pattern = in.field();
    Guarded text = in.field();
    Guarded templ = in.field();
    Guarded record(SEARCHINFO_CHAIN_SIZE, 0);
    SearchInfo *r = record.as<SearchInfo>();
    // The 8 extra bytes leave a tail for checkDestination to inspect: size 5 gives 13 bytes, of
    // which 6 to 12 must keep the fill value. A size of zero or less gives 8 bytes, with 1 to 7
    // checked.
    Guarded destination(destinationSize > 0 ? static_cast<size_t>(destinationSize) + 8 : 8,
                        UNWRITTEN);

    if (engine == 0) {
        for (char *p = pattern.chars(); *p; ++p)
            if (*p == '*' || *p == '+' || *p == '-') *p = 'x';
        // Return codes are ignored here and in the other branches, so the substitution calls also
        // run after a refused compile or a search without a match.
        COMPILERGREP(pattern.chars(), 1, r);
        RGREP(text.chars(), r);
        RGREPSUBSBUILD(templ.chars(), destination.chars(), destinationSize, r);
        checkDestination(destination, destinationSize);
        // Takes the same text buffer that was searched, since the record's tags are pointers into
        // it.
        RGREPSUBSTITUTE(text.chars(), templ.chars(), destination.chars(), destinationSize, r);
    } else if (engine == 1) {
        AGREPINIT(r);
        // A size of 9 allows 3 mismatches; sizes below 3 allow none, which selects the exact
        // substring search.
        COMPILEAGREP(pattern.chars(), static_cast<int16_t>(pattern.size / 3), 0, r);
        AGREP(text.chars(), r);
        AGREPSUBSBUILD(templ.chars(), destination.chars(), destinationSize, r);
        checkDestination(destination, destinationSize);
        AGREPSUBSTITUTE(text.chars(), templ.chars(), destination.chars(), destinationSize, r);
        // Releases the bit lists' storage, which would otherwise leak on every input.
        AGREPEMPTY(r);
    } else {
        COMPILESGREP(pattern.chars(), 0, r);
        SGREP(text.chars(), r);
        SGREPSUBSBUILD(templ.chars(), destination.chars(), destinationSize, r);
        checkDestination(destination, destinationSize);
        SGREPSUBSTITUTE(text.chars(), templ.chars(), destination.chars(), destinationSize, r);
    }
    checkDestination(destination, destinationSize);
    record.check("record");
    text.check("text");
    templ.check("template");
    return 0;
}
