// What a program asks of the character before the position it is tried at.
#include "rgrep/rgrep.h"

RegexLeftContext regexLeftContext(const SearchInfo *record) {
    int i = 0;
    while (i + 1 < SEARCHINFO_PROGRAM_BYTES && record->program[i] == RX_TAGOPEN) i += 2;
    if (record->program[i] == RX_LINESTART) return REGEX_LEFT_LINE_START;
    if (record->program[i] == RX_WORDSTART) return REGEX_LEFT_WORD_START;
    return REGEX_LEFT_ANY;
}
