// The duzozi command-line tool: its arguments, the search of its files and
// the exit status. A host of the duzozi16 library that reads its files
// itself, in large blocks of whole lines.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "walk.h"
#include "workers.h"

namespace {

// The threads of a walk when -j does not say.
constexpr unsigned THREADS_DEFAULT_LIMIT = 16;

// Whether the file names prefix the output: with more than one operand, or
// with -r and a folder to walk.
bool namesShown(const Settings &s) {
    if (s.fileNames != FILE_NAMES_DEFAULT) return s.fileNames == FILE_NAMES_ALWAYS;
    if (s.files.size() > 1) return true;
    if (s.recursion == RECURSE_NONE) return false;
    if (s.files.empty()) return true;
    struct stat info;
    return stat(s.files[0].c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int runSearch(const Settings &s, Output &out) {
    SearchContext context;
    if (!openContext(context, s)) {
        closeContext(context);
        return EXIT_TROUBLE;
    }
    Search &search = context.search;
    if (s.engine == ENGINE_APPROXIMATE) {
        for (const std::string &p : s.patterns) {
            if (static_cast<size_t>(s.maxErrors) < p.size()) continue;
            complain("warning: " + std::to_string(s.maxErrors) + " errors are not fewer than the " +
                     std::to_string(p.size()) + " characters of '" + p + "': every stretch of " +
                     std::to_string(p.size()) + " characters matches");
        }
    }
    NameRules rules;
    if (!readNameRules(s, rules)) {
        closeContext(context);
        return EXIT_TROUBLE;
    }
    bool color = s.color == COLOR_ALWAYS;
    if (s.color == COLOR_AUTO) {
        const char *term = std::getenv("TERM");
        color = isatty(1) && term && std::strcmp(term, "dumb") != 0;
    }
    const bool showNames = namesShown(s);
    // One file operand without a walk: one thread, or the pieces of a large file.
    const bool single = s.recursion == RECURSE_NONE && s.files.size() <= 1;
    const unsigned cores = usableCores();
    unsigned threads = s.threads > 0 ? static_cast<unsigned>(s.threads) : std::min(cores, THREADS_DEFAULT_LIMIT);
    InputPolicy policy;
    readInputPolicy(policy, single ? threads : 1);
    setInputPolicy(policy);
    RunOutcome outcome;
    if (!single && threads > 1) {
        closeContext(context);
        if (!searchTree(s, rules, threads, out, color, showNames, outcome)) return EXIT_TROUBLE;
    } else {
        Run run{s, search, *context.scan, out, color, showNames, isatty(1) != 0};
        bool walkTrouble = false;
        walkOperands(
            s, rules, [&run](const std::string &file, bool) { searchFile(run, file); },
            [&run]() { return run.stop; }, walkTrouble);
        closeContext(context);
        outcome.selectedAny = run.selectedAny;
        outcome.trouble = run.trouble || walkTrouble;
    }
    if (s.quiet && outcome.selectedAny) return EXIT_SELECTED;
    if (outcome.trouble) return EXIT_TROUBLE;
    return outcome.selectedAny ? EXIT_SELECTED : EXIT_NONE_SELECTED;
}

// "6.01a" from 0x6011: major, minor, a third digit, and the fourth as a letter.
std::string libraryVersion() {
    unsigned v = static_cast<uint16_t>(TALVOVERSION());
    std::string text = std::to_string((v >> 12) & 15) + "." + std::to_string((v >> 8) & 15) +
                       std::to_string((v >> 4) & 15);
    if (v & 15) text += static_cast<char>('a' + (v & 15) - 1);
    return text;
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
        Output out;
        if (!openOutput(out, 1)) {
            complain(std::strerror(ENOMEM));
            return EXIT_TROUBLE;
        }
        put(out, text.data(), text.size());
        flushOutput(out);
        const int error = out.error;
        closeOutput(out);
        if (error == 0) return EXIT_SELECTED;
        complain(std::string("write error: ") + std::strerror(error));
        return EXIT_TROUBLE;
    }
    if (!checkCombinations(settings, message)) {
        complain(message);
        return EXIT_TROUBLE;
    }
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
