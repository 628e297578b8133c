// The windows every Soundex match holds, for the candidate filter: the first
// letter of each word of the code, in either case, in the code's order.
#include "prefilter/windows.h"
#include "sgrep/sgrep.h"

bool soundexWindows(const SearchInfo *record, std::vector<FilterWindow> &windows) {
    windows.clear();
    const char *code = record->soundexCode;
    bool wordStart = true;
    for (size_t i = 0; i < SEARCHINFO_PROGRAM_BYTES && code[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (c == static_cast<unsigned char>(SOUNDEX_BLANK)) {
            wordStart = true;
            continue;
        }
        if (!wordStart) continue;
        wordStart = false;
        // A word's code opens with its first letter in upper case.
        if (c < 'A' || c > 'Z') return false;
        FilterWindow window;
        window.sets.assign(1, emptySet());
        addByte(window.sets[0], c);
        addByte(window.sets[0], static_cast<unsigned char>(c | 0x20));
        windows.push_back(window);
    }
    return !windows.empty();
}
