// Expansion of replacement templates and substitution of the last match,
// shared by the approximate, regular-expression and Soundex engines.
#include "substitution/substitution.h"

#include <cstring>

#include "platform/platform.h"
#include "wassert/wassert.h"

const SubstitutionMember substitutionMembers[SUBSTITUTION_MEMBERS] = {
    /* SUBSTITUTION_APPROXIMATE */ {approximateCaption, nullptr},
    /* SUBSTITUTION_REGEX */ {regexCaption, MSG_NO_PATTERN_PROVIDED},
    /* SUBSTITUTION_SOUNDEX */ {soundexCaption, MSG_NO_PATTERN_PROVIDED},
};

namespace {

// Stores code in the record, reports it under the member's caption and returns it.
int16_t fail(const SubstitutionMember &member, SearchInfo *record, int16_t code) {
    const char *message = code == ERR_NO_PATTERN && member.emptyTemplateMessage
                              ? member.emptyTemplateMessage
                              : errorMessage(code);
    record->error = code;
    reportError(message, member.caption);
    return code;
}

// The characters of one expansion, never more than size of them.
struct Expansion {
    char *destination;
    long size;
    long count = 0;

    // Stores c after the characters written: false when size are there already.
    bool put(char c) {
        if (count >= size) return false;
        destination[count++] = c;
        return true;
    }
};

// Copies tag n: nothing when it is unset or does not end after its start;
// code 1 when a zero byte lies inside it, 3 when the room runs out.
int16_t copyTag(Expansion &out, const SearchInfo *record, int n) {
    const char *from = record->tagStart[n];
    const char *to = record->tagEnd[n];
    if (!from || !to) return 0;
    for (; from < to; ++from) {
        if (!*from) return ERR_BAD_STATE;
        if (!out.put(*from)) return ERR_NO_SPACE;
    }
    return 0;
}

// The character that a backslash before e stands for, when e is not a digit.
char escaped(char e) {
    switch (e) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return e;  // & and backslash included
    }
}

}  // namespace

int16_t expandTemplate(const SubstitutionMember &member, const char *templ, char *destination,
                       int16_t size, SearchInfo *record, long *written) {
    *written = 0;
    if (!templ || !*templ) {
        destination[0] = '\0';
        return fail(member, record, ERR_NO_PATTERN);
    }
    if (!record->tagStart[0]) {
        destination[0] = '\0';
        return fail(member, record, ERR_NO_PREVIOUS_SEARCH);
    }

    Expansion out{destination, size};
    int16_t code = 0;
    for (const char *t = templ; *t && !code; ++t) {
        // Writing stops at size, so this refuses only a negative size.
        if (out.count > out.size) {
            code = ERR_NO_SPACE;
        } else if (*t == '&') {
            code = copyTag(out, record, 0);
        } else if (*t == '\\') {
            const char e = *++t;
            if (!e) break;  // a final backslash ends the template
            if (e >= '0' && e <= '9') {
                code = copyTag(out, record, e - '0');
            } else if (!out.put(escaped(e))) {
                code = ERR_NO_SPACE;
            }
        } else if (!out.put(*t)) {
            code = ERR_NO_SPACE;
        }
    }
    // Also after a failure, so that the destination always holds a string;
    // count never exceeds size, so this is at most byte size.
    destination[out.count] = '\0';
    *written = out.count;
    if (code) return fail(member, record, code);
    record->error = 0;
    return 0;
}

int16_t substituteMatch(const SubstitutionMember &member, const char *text, const char *templ,
                        char *destination, int16_t size, SearchInfo *record) {
    destination[0] = '\0';
    record->error = 0;
    if (!templ || !*templ) return fail(member, record, ERR_NO_PATTERN);
    const char *matchStart = record->tagStart[0];
    const char *matchEnd = record->tagEnd[0];
    if (!matchStart) return fail(member, record, ERR_NO_PREVIOUS_SEARCH);
    if (!matchEnd) return fail(member, record, ERR_BAD_STATE);

    // The prefix must be shorter than size, leaving room for the terminator
    // at least; a match before the text's start has no prefix to copy.
    if (matchStart < text || matchStart - text + 1 > size)
        return fail(member, record, ERR_NO_SPACE);
    const long prefix = static_cast<long>(matchStart - text);
    std::memcpy(destination, text, static_cast<size_t>(prefix));
    destination[prefix] = '\0';

    long expanded = 0;
    if (expandTemplate(member, templ, destination + prefix, static_cast<int16_t>(size - prefix),
                       record, &expanded))
        return record->error;

    const long rest = static_cast<long>(std::strlen(matchEnd));
    if (prefix + expanded + rest > size) {
        destination[prefix] = '\0';
        return fail(member, record, ERR_NO_SPACE);
    }
    std::memcpy(destination + prefix + expanded, matchEnd, static_cast<size_t>(rest) + 1);
    return record->error;
}

extern "C" {

DZ_EXPORT int16_t AGREPSUBSBUILD(const char *templ, char *destination, int16_t size,
                                 SearchInfo *record) {
    long written;
    return expandTemplate(substitutionMembers[SUBSTITUTION_APPROXIMATE], templ, destination, size,
                          record, &written);
}

DZ_EXPORT int16_t RGREPSUBSBUILD(const char *templ, char *destination, int16_t size,
                                 SearchInfo *record) {
    long written;
    return expandTemplate(substitutionMembers[SUBSTITUTION_REGEX], templ, destination, size, record,
                          &written);
}

DZ_EXPORT int16_t SGREPSUBSBUILD(const char *templ, char *destination, int16_t size,
                                 SearchInfo *record) {
    long written;
    return expandTemplate(substitutionMembers[SUBSTITUTION_SOUNDEX], templ, destination, size,
                          record, &written);
}

DZ_EXPORT int16_t AGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                  int16_t size, SearchInfo *record) {
    return substituteMatch(substitutionMembers[SUBSTITUTION_APPROXIMATE], text, templ, destination,
                           size, record);
}

DZ_EXPORT int16_t RGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                  int16_t size, SearchInfo *record) {
    return substituteMatch(substitutionMembers[SUBSTITUTION_REGEX], text, templ, destination, size,
                           record);
}

DZ_EXPORT int16_t SGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                  int16_t size, SearchInfo *record) {
    return substituteMatch(substitutionMembers[SUBSTITUTION_SOUNDEX], text, templ, destination,
                           size, record);
}

}  // extern "C"
