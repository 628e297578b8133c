// The --scanner mode of the duzozi tool: the library's own file scanner,
// driven file by file, its lines printed as it returns them.
#include <cstring>
#include <string>

#include "duzozi16.h"
#include "tool.h"

namespace {

int16_t compileStatic(const Settings &s) {
    int16_t caseSensitive = s.ignoreCase ? 0 : 1;
    switch (s.engine) {
    case ENGINE_APPROXIMATE:
        return SCOMPILEAGREP(s.patterns[0].c_str(), static_cast<int16_t>(s.maxErrors),
                             caseSensitive);
    case ENGINE_REGEX: return SCOMPILERGREP(s.patterns[0].c_str(), caseSensitive);
    case ENGINE_SOUNDEX: return SCOMPILESGREP(s.patterns[0].c_str(), caseSensitive);
    }
    return ERR_BAD_STATE;
}

const char *scanNext(Engine engine) {
    switch (engine) {
    case ENGINE_APPROXIMATE: return SFILEAGREP();
    case ENGINE_REGEX: return SFILERGREP();
    case ENGINE_SOUNDEX: return SFILESGREP();
    }
    return nullptr;
}

// Sets the scanner's flags (which also prepares the static approximate
// record afresh) and compiles the pattern into the engine's static record.
// False when the library refused the pattern.
bool prepare(const Settings &s, bool showNames) {
    SFILESETFLAGS(showNames ? 1 : 0, s.blockNumber ? 1 : 0, s.lineNumber ? 1 : 0, s.count ? 1 : 0,
                  s.invert ? 1 : 0);
    int before = libraryMessages();
    if (compileStatic(s) != 0) {
        if (libraryMessages() == before) complain("the library refused the pattern");
        return false;
    }
    if (s.engine == ENGINE_SOUNDEX) {
        // A pattern without letters has an empty code, which the search
        // reports on every line: try it once and refuse it when it says so.
        SSGREP("");
        if (libraryMessages() != before) return false;
    }
    return true;
}

}  // namespace

int runScanner(const Settings &s, Output &out) {
    bool showNames = s.fileNames == FILE_NAMES_ALWAYS ||
                     (s.fileNames == FILE_NAMES_DEFAULT && s.files.size() > 1);
    // The pattern is checked before any file is opened, so that a pattern
    // error prints no partial result.
    bool ready = prepare(s, showNames);
    SFILECLOSE();  // pairs the preparation: releases the static approximate lists
    if (!ready) return EXIT_TROUBLE;

    bool selectedAny = false;
    bool trouble = false;
    for (const std::string &name : s.files) {
        prepare(s, showNames);
        if (!SFILEOPEN(name.c_str())) {
            if (!s.noMessages) complain(name + ": " + openFailure(name.c_str()));
            trouble = true;
            SFILECLOSE();
            continue;
        }
        bool stop = false;
        while (const char *line = scanNext(s.engine)) {
            selectedAny = true;
            if (s.quiet) {
                stop = true;
                break;
            }
            // Each line the scanner returns is one output line, so one
            // that lacks its line feed (a cut piece, a last line) gets one.
            size_t length = std::strlen(line);
            put(out, line, length);
            if (length == 0 || line[length - 1] != '\n') putChar(out, '\n');
        }
        int32_t selected = SFILECLOSE();
        if (selected > 0) selectedAny = true;
        if (stop || (s.quiet && selectedAny)) break;
        if (s.count && !s.quiet) {
            if (showNames) {
                put(out, name.c_str(), name.size());
                putChar(out, ':');
            }
            putNumber(out, static_cast<uint64_t>(selected < 0 ? 0 : selected));
            putChar(out, '\n');
        }
        if (out.error) {
            trouble = true;
            break;
        }
    }
    if (s.quiet && selectedAny) return EXIT_SELECTED;
    if (trouble) return EXIT_TROUBLE;
    return selectedAny ? EXIT_SELECTED : EXIT_NONE_SELECTED;
}
