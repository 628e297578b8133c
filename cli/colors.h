// The colours of --color, read from GREP_COLORS as grep reads it.
#ifndef DUZOZI_CLI_COLORS_H
#define DUZOZI_CLI_COLORS_H

#include <string>

enum ColorRole {
    COLOR_SELECTED_MATCH,  // ms
    COLOR_CONTEXT_MATCH,   // mc
    COLOR_SELECTED_LINE,   // sl
    COLOR_CONTEXT_LINE,    // cx
    COLOR_FILE_NAME,       // fn
    COLOR_LINE_NUMBER,     // ln
    COLOR_BYTE_OFFSET,     // bn
    COLOR_SEPARATOR,       // se
    COLOR_ROLE_COUNT,
};

// Each role's SGR parameters ("01;31"); an empty one is not coloured.
struct Palette {
    std::string values[COLOR_ROLE_COUNT] = {"01;31", "01;31", "", "", "35", "32", "32", "36"};
    bool reverse = false;  // rv: with -v, sl and cx trade places
    bool noErase = false;  // ne: no erase-to-end-of-line after each sequence
};

// Applies a GREP_COLORS value: "name=value" and boolean "name" entries
// separated by colons (mt sets ms and mc). Unknown names are passed over;
// at the first malformed entry reading stops, keeping what came before.
void readGrepColors(const char *value, Palette &palette);

// The sequence that starts a role's colour ("\33[01;31m\33[K"), empty for an
// uncoloured role, and the one that ends every colour.
std::string colorStart(const Palette &palette, ColorRole role);
std::string colorEnd(const Palette &palette);

#endif  // DUZOZI_CLI_COLORS_H
