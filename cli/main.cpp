// The duzozi command-line tool: its arguments, the search of its files and
// the exit status. A host of the duzozi16 library that reads its files
// itself, in large blocks of whole lines.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "duzozi16.h"
#include "files.h"
#include "options.h"
#include "output.h"
#include "printer.h"
#include "search.h"
#include "tool.h"

namespace {

int runSearch(const Settings &s, Output &out) {
    Search search;
    int before = libraryMessages;
    if (!compileSearch(search, s)) {
        if (!search.error.empty()) complain(search.error);
        else if (libraryMessages == before) complain("the library refused the pattern");
        releaseSearch(search);
        return EXIT_TROUBLE;
    }
    if (s.engine == ENGINE_APPROXIMATE) {
        for (const std::string &p : s.patterns) {
            if (p.empty() || static_cast<size_t>(s.maxErrors) < p.size()) continue;
            complain("warning: " + std::to_string(s.maxErrors) + " errors are not fewer than the " +
                     std::to_string(p.size()) + " characters of '" + p + "': every stretch of " +
                     std::to_string(p.size()) + " characters matches");
        }
    }
    bool color = s.color == COLOR_ALWAYS;
    if (s.color == COLOR_AUTO) {
        const char *term = std::getenv("TERM");
        color = isatty(1) && term && std::strcmp(term, "dumb") != 0;
    }
    static const std::vector<std::string> standardInputOnly = {"-"};
    const std::vector<std::string> &files = s.files.empty() ? standardInputOnly : s.files;
    bool showNames = s.fileNames == FILE_NAMES_ALWAYS ||
                     (s.fileNames == FILE_NAMES_DEFAULT && files.size() > 1);
    LineFilter filter;
    planSearchFilter(filter, search, s);
    search.lookAhead = !filter.active;  // where the filter finds the candidates, it is faster
    FilterScan scan(filter);
    Run run{s, search, scan, out, color, showNames, isatty(1) != 0};
    for (const std::string &file : files) {
        searchFile(run, file);
        if (run.stop) break;
    }
    releaseSearch(search);
    if (s.quiet && run.selectedAny) return EXIT_SELECTED;
    if (run.trouble) return EXIT_TROUBLE;
    return run.selectedAny ? EXIT_SELECTED : EXIT_NONE_SELECTED;
}

// "6.01a" from 0x6011: major, minor, a third digit, and the fourth as a letter.
std::string libraryVersion() {
    unsigned v = static_cast<uint16_t>(TALVOVERSION());
    std::string text = std::to_string((v >> 12) & 15) + "." + std::to_string((v >> 8) & 15) +
                       std::to_string((v >> 4) & 15);
    if (v & 15) text += static_cast<char>('a' + (v & 15) - 1);
    return text;
}

// Whether the user's locale reads text as UTF-8. The process itself stays in
// the C locale, which the library's engines assume.
bool utf8Locale() {
    const char *name = std::setlocale(LC_ALL, "");
    const bool utf8 = name && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_ALL, "C");
    return utf8;
}

}  // namespace

int main(int argc, char **argv) {
    Settings settings;
    std::string message;
    ParseStatus parsed = parseArguments(argc, argv, settings, message);
    if (parsed != PARSE_OK) {
        std::fprintf(stderr, "duzozi: %s\n", message.c_str());
        if (parsed == PARSE_USAGE_ERROR) std::fputs(USAGE_LINES, stderr);
        return EXIT_TROUBLE;
    }
    if (settings.help || settings.version) {
        std::string text = settings.help ? helpText() : "duzozi " + libraryVersion() + "\n";
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? EXIT_SELECTED : EXIT_TROUBLE;
    }
    if (!checkCombinations(settings, message)) {
        complain(message);
        return EXIT_TROUBLE;
    }
    settings.utf8 = utf8Locale();
    TALVOSETMESSAGEBOX(libraryBox);
    TALVOOPTIONS(OPT_MESSAGES | lineEndBits(settings.lineEnd));

    Output out;
    if (!openOutput(out, 1)) {
        complain(std::strerror(ENOMEM));
        return EXIT_TROUBLE;
    }
    setMessageOutput(&out);
    int status = settings.scanner ? runScanner(settings, out) : runSearch(settings, out);
    flushOutput(out);
    setMessageOutput(nullptr);
    if (out.error) {
        complain(std::string("write error: ") + std::strerror(out.error));
        status = EXIT_TROUBLE;
    }
    closeOutput(out);
    return status;
}
