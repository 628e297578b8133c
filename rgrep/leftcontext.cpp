// What a program asks of the character before the position it is tried at.
#include "rgrep/program.h"
#include "rgrep/rgrep.h"

RegexLeftContext regexLeftContext(const SearchInfo *record) {
    const unsigned char *const end = programAreaEnd(record);
    ProgramElement e = firstElement(record);
    while (e.kind == ELEMENT_TAG_OPEN) e = nextElement(e, end);
    if (e.kind == ELEMENT_LINE_START) return REGEX_LEFT_LINE_START;
    if (e.kind == ELEMENT_WORD_START) return REGEX_LEFT_WORD_START;
    return REGEX_LEFT_ANY;
}
