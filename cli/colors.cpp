// GREP_COLORS, read entry by entry the way grep reads it.
#include "colors.h"

#include <cstring>

namespace {

struct ColorName {
    const char *name;
    int role;  // a ColorRole, or -1 for a boolean
};

const ColorName COLOR_NAMES[] = {
    {"mt", COLOR_SELECTED_MATCH},
    {"ms", COLOR_SELECTED_MATCH},
    {"mc", COLOR_CONTEXT_MATCH},
    {"sl", COLOR_SELECTED_LINE},
    {"cx", COLOR_CONTEXT_LINE},
    {"fn", COLOR_FILE_NAME},
    {"ln", COLOR_LINE_NUMBER},
    {"bn", COLOR_BYTE_OFFSET},
    {"se", COLOR_SEPARATOR},
    {"rv", -1},
    {"ne", -1},
};

// One entry: a name with its value (hasValue) or a name alone.
void applyEntry(const std::string &name, bool hasValue, const std::string &value, Palette &p) {
    for (const ColorName &c : COLOR_NAMES) {
        if (name != c.name) continue;
        if (c.role >= 0 && hasValue) {
            p.values[c.role] = value;
            if (name == "mt") p.values[COLOR_CONTEXT_MATCH] = value;
        }
        if (name == "rv") p.reverse = true;
        if (name == "ne") p.noErase = true;
        return;
    }
}

}  // namespace

void readGrepColors(const char *value, Palette &p) {
    if (!value) return;
    std::string name, val;
    bool hasValue = false;
    for (const char *q = value;; ++q) {
        const char c = *q;
        if (c == ':' || c == '\0') {
            applyEntry(name, hasValue, val, p);
            if (c == '\0') return;
            name.clear();
            val.clear();
            hasValue = false;
        } else if (c == '=') {
            if (name.empty() || hasValue) return;
            hasValue = true;
        } else if (!hasValue) {
            name += c;
        } else if (c == ';' || (c >= '0' && c <= '9')) {
            val += c;  // only what a colour can hold reaches the terminal
        } else {
            return;
        }
    }
}

std::string colorStart(const Palette &p, ColorRole role) {
    const std::string &v = p.values[role];
    if (v.empty()) return std::string();
    return "\33[" + v + (p.noErase ? "m" : "m\33[K");
}

std::string colorEnd(const Palette &p) { return p.noErase ? "\33[m" : "\33[m\33[K"; }
