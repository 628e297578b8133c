// The edit-distance engine behind the modern interface: its patterns
// compiled beside the records of the other engines, its searches run on the
// caller's text itself (it reads lengths, and a NUL is an ordinary byte to it).
#include <cstring>
#include <new>

#include "search/pattern.h"

namespace search {

bool compileEdit(dz_pattern &p, const char *pattern, size_t length, dz_error *error) {
    if (!pattern && length > 0) {
        setError(error, DZ_E_INVALID_ARGUMENT);
        return false;
    }
    if (length > 0 && std::memchr(pattern, '\0', length)) {
        setError(error, DZ_E_NUL_IN_PATTERN);
        return false;
    }
    const unsigned flags =
        ((p.flags & DZ_IGNORE_CASE) ? EDIT_IGNORE_CASE : 0) | ((p.flags & DZ_UTF8) ? EDIT_UTF8 : 0);
    try {
        EditPattern compiled;
        const int code = editCompile(pattern, length, p.errors, flags, compiled);
        if (code == EDIT_E_EMPTY || code == EDIT_E_TOO_LONG) {
            setError(error, code == EDIT_E_EMPTY ? DZ_E_NO_PATTERN : DZ_E_PATTERN_TOO_LONG);
            return false;
        }
        p.edits.push_back(std::move(compiled));
    } catch (const std::bad_alloc &) {
        setError(error, DZ_E_NO_MEMORY);
        return false;
    }
    return true;
}

int editDecide(const dz_pattern &p, const char *text, size_t length) {
    const bool all = (p.flags & DZ_ALL_MATCH) != 0;
    for (const EditPattern &edit : p.edits)
        if (editMatches(edit, text, length) != all) return all ? 0 : 1;
    return all ? 1 : 0;
}

int editRecord(const dz_scratch &s, size_t n) {
    return editMatches(s.pattern->edits[n], s.source, s.textLength) ? 1 : 0;
}

bool editFirst(const dz_scratch &s, size_t n, EditMatch &match) {
    return editFind(s.pattern->edits[n], s.source, s.textLength, 0, match);
}

void editSpans(dz_scratch &s, size_t n, std::vector<dz_span> &out) {
    s.editFound.clear();
    editFindAll(s.pattern->edits[n], s.source, s.textLength, s.editFound);
    for (const EditMatch &m : s.editFound) out.push_back({m.start, m.end});
}

}  // namespace search
