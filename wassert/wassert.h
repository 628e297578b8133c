// The library-wide options word, the engine captions and error reporting.
#ifndef DUZOZI16_WASSERT_H
#define DUZOZI16_WASSERT_H

#include <cstdint>

#include "duzozi16.h"

// Library-wide options (OPT_...); 8 at load: message boxes on.
extern uint32_t options;

// Engine captions, loaded from the string table by LIBMAIN.
enum : int { CAPTION_BYTES = 128 };
extern char approximateCaption[CAPTION_BYTES];
extern char regexCaption[CAPTION_BYTES];
extern char soundexCaption[CAPTION_BYTES];

// Shows message under caption when OPT_MESSAGES is set; stores nothing.
void reportError(const char *message, const char *caption);

// The standard message of each error code, or null for a code without one.
const char *errorMessage(int code);

// Messages that differ by caller from the standard one of their code.
extern const char MSG_NO_PATTERN_PROVIDED[];  // code 6, substitution of regex and Soundex
extern const char MSG_NO_REGEX_PROVIDED[];    // code 6, COMPILERGREP and COMPILESGREP
extern const char MSG_SOUNDEX_PREVIOUS_ERROR[];
extern const char MSG_SOUNDEX_NO_TEXT[];
extern const char SGREP_COMPILE_CAPTION[];    // COMPILESGREP titles its box "SGrep"

#endif  // DUZOZI16_WASSERT_H
