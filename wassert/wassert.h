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
// Inside a CallScope the message goes to the scope instead.
void reportError(const char *message, const char *caption);

// What the engines take from the calling thread, rather than from the
// library-wide state, while a call of the modern interface runs on it: the
// reported messages are kept here and never shown, and the regular
// expressions take their line ends from here and the default word
// characters. Scopes nest; the innermost holds.
struct CallScope {
    uint32_t lineEnds = 0;          // OPT_LINE_LF, OPT_LINE_CR
    const char *message = nullptr;  // the first message reported in the scope
    int reports = 0;
    CallScope *outer = nullptr;
};

// The calling thread's innermost scope, or null.
extern thread_local CallScope *callScope __attribute__((tls_model("initial-exec")));

// Opens a scope on the calling thread for its lifetime.
struct EnterCallScope {
    CallScope scope;
    explicit EnterCallScope(uint32_t lineEnds) {
        scope.lineEnds = lineEnds;
        scope.outer = callScope;
        callScope = &scope;
    }
    ~EnterCallScope() { callScope = scope.outer; }
    EnterCallScope(const EnterCallScope &) = delete;
    EnterCallScope &operator=(const EnterCallScope &) = delete;
};

// The line-end bits the regular expressions read: the scope's, else the
// options word's.
inline uint32_t lineEndOptions() {
    const CallScope *scope = callScope;
    return scope ? scope->lineEnds : options;
}

// The standard message of each error code, or null for a code without one.
const char *errorMessage(int code);

// Messages that differ by caller from the standard one of their code.
extern const char MSG_NO_PATTERN_PROVIDED[];  // code 6, substitution of regex and Soundex
extern const char MSG_NO_REGEX_PROVIDED[];    // code 6, COMPILERGREP and COMPILESGREP
extern const char MSG_SOUNDEX_PREVIOUS_ERROR[];
extern const char MSG_SOUNDEX_NO_TEXT[];
extern const char SGREP_COMPILE_CAPTION[];  // COMPILESGREP titles its box "SGrep"

#endif  // DUZOZI16_WASSERT_H
