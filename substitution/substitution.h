// Template expansion and match substitution, one implementation for the
// three engines, which differ only in caption and empty-template message.
#ifndef DUZOZI16_SUBSTITUTION_H
#define DUZOZI16_SUBSTITUTION_H

#include <cstdint>

#include "duzozi16.h"

// What sets one engine's substitution calls apart from the others'.
struct SubstitutionMember {
    const char *caption;               // the engine's caption, loaded by LIBMAIN
    const char *emptyTemplateMessage;  // null: the standard message of code 6
};

enum : int {
    SUBSTITUTION_APPROXIMATE,
    SUBSTITUTION_REGEX,
    SUBSTITUTION_SOUNDEX,
    SUBSTITUTION_MEMBERS,
};

extern const SubstitutionMember substitutionMembers[SUBSTITUTION_MEMBERS];

// Expands templ into destination, quoting the record's tags: at most size
// characters and a terminator. Returns 0 or the code stored in `error` (1, 3,
// 5, 6); *written receives the characters written, terminator not counted.
// After a failure the destination is terminated after what was written.
int16_t expandTemplate(const SubstitutionMember &member, const char *templ, char *destination,
                       int16_t size, SearchInfo *record, long *written);

// Writes text with the stretch of tag 0 replaced by the expansion of templ,
// at most size characters and a terminator. Returns 0 or the code stored in
// `error` (1, 3, 5, 6).
int16_t substituteMatch(const SubstitutionMember &member, const char *text, const char *templ,
                        char *destination, int16_t size, SearchInfo *record);

#endif  // DUZOZI16_SUBSTITUTION_H
