// The static twins: each engine call without its record argument, made on
// the library's own record of that engine, with its result unchanged.
#include "wrap/wrap.h"

// Holds one search record per engine and forwards each twin to the matching engine call with that
// record's address added. State passes between calls only through the record: a compile leaves the
// pattern there, a search leaves the match, and a build call reads that match. A later compile or
// search through the same engine's twins therefore replaces what earlier callers left.
SearchInfo staticApproximate{};
SearchInfo staticRegex{};
SearchInfo staticSoundex{};

extern "C" {

// ---- approximate ------------------------------------------------------------

DZ_EXPORT int16_t SAGREPINIT(void) { return AGREPINIT(&staticApproximate); }

DZ_EXPORT int16_t SCOMPILEAGREP(const char *pattern, int16_t errors, int16_t caseSensitive) {
    return COMPILEAGREP(pattern, errors, caseSensitive, &staticApproximate);
}

DZ_EXPORT int16_t SAGREP(const char *text) { return AGREP(text, &staticApproximate); }

// Takes no text, since the match comes from the last SAGREP; after finding "abc", the template
// "[&|\1]" gives "[abc|abc]".
DZ_EXPORT int16_t SAGREPSUBSBUILD(const char *templ, char *destination, int16_t size) {
    return AGREPSUBSBUILD(templ, destination, size, &staticApproximate);
}

// Unlike the build call this is given the text to work on, but the pattern still comes from the
// last SCOMPILEAGREP.
DZ_EXPORT int16_t SAGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                   int16_t size) {
    return AGREPSUBSTITUTE(text, templ, destination, size, &staticApproximate);
}

DZ_EXPORT int16_t SAGREPEMPTY(void) { return AGREPEMPTY(&staticApproximate); }

// ---- regular expressions ------------------------------------------------------

DZ_EXPORT int16_t SCOMPILERGREP(const char *pattern, int16_t caseSensitive) {
    return COMPILERGREP(pattern, caseSensitive, &staticRegex);
}

DZ_EXPORT int16_t SRGREP(const char *text) { return RGREP(text, &staticRegex); }

DZ_EXPORT int16_t SRGREPSUBSBUILD(const char *templ, char *destination, int16_t size) {
    return RGREPSUBSBUILD(templ, destination, size, &staticRegex);
}

DZ_EXPORT int16_t SRGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                   int16_t size) {
    return RGREPSUBSTITUTE(text, templ, destination, size, &staticRegex);
}

// ---- Soundex --------------------------------------------------------------------

DZ_EXPORT int16_t SCOMPILESGREP(const char *pattern, int16_t caseSensitive) {
    // The flag is passed on only to keep the signature uniform; "Smith" compiles to S53 whether it
    // is 0 or 1.
    return COMPILESGREP(pattern, caseSensitive, &staticSoundex);
}

DZ_EXPORT int16_t SSGREP(const char *text) { return SGREP(text, &staticSoundex); }

DZ_EXPORT int16_t SSGREPSUBSBUILD(const char *templ, char *destination, int16_t size) {
    return SGREPSUBSBUILD(templ, destination, size, &staticSoundex);
}

DZ_EXPORT int16_t SSGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                   int16_t size) {
    return SGREPSUBSTITUTE(text, templ, destination, size, &staticSoundex);
}

}  // extern "C"
