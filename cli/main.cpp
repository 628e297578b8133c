// The duzozi command-line tool: its arguments, the search of its files and
// the exit status. A host of the duzozi16 library that reads its files
// itself, in large blocks of whole lines.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "approximate.h"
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
// And of the pieces of one large file: past eight, the start of more
// threads costs about what they save on a file of a few hundred megabytes
// (100 MB in the page cache: 8 threads search it in a third of one
// thread's time, 15 in about the same time as 8).
constexpr unsigned PIECE_THREADS_DEFAULT_LIMIT = 8;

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

// Appends the patterns of each -f file, one a line ("-": standard input).
// False, with the message given, when one cannot be read.
bool readPatternFiles(Settings &s) {
    for (const std::string &name : s.patternFiles) {
        const bool standardInput = name == "-";
        int fd = standardInput ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            complain(name + ": " + std::strerror(errno));
            return false;
        }
        std::string text;
        char buffer[65536];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                complain(name + ": " + std::strerror(errno));
                if (!standardInput) close(fd);
                return false;
            }
            if (got == 0) break;
            text.append(buffer, static_cast<size_t>(got));
        }
        if (!standardInput) close(fd);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            s.patterns.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    return true;
}

// An empty line of a -f file matches every line; the other patterns still
// show their matches. The patterns from `fromFiles` on came from -f files.
// Returns the run's fixed answer: 1 when every line matches, 0 when no
// pattern is left to match anything, -1 when the engines decide.
int dropEmptyPatterns(Settings &s, size_t fromFiles) {
    if (s.wordRegexp || s.lineRegexp)
        return s.patterns.empty() ? 0 : -1;  // the engines test it per line
    const size_t given = s.patterns.size();
    std::vector<std::string> kept;
    for (size_t i = 0; i < given; ++i)
        if (i < fromFiles || !s.patterns[i].empty()) kept.push_back(s.patterns[i]);
    const bool empty = kept.size() < given;
    s.patterns = kept;
    if (empty && (!s.allMatch || kept.empty())) return 1;
    return kept.empty() ? 0 : -1;
}

// Keeps standard input in a temporary file, which then stands in for it,
// so that it can be read twice. False when that cannot be done.
bool keepStandardInput() {
    struct stat status;
    if (fstat(0, &status) == 0 && S_ISREG(status.st_mode) && lseek(0, 0, SEEK_CUR) == 0)
        return true;
    std::FILE *kept = std::tmpfile();
    if (!kept) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(0, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        if (std::fwrite(buffer, 1, static_cast<size_t>(got), kept) != static_cast<size_t>(got))
            return false;
    }
    if (std::fflush(kept) != 0 || dup2(fileno(kept), 0) < 0) return false;
    return lseek(0, 0, SEEK_SET) == 0;
}

// --best: a first pass over the input, printing nothing, finds the fewest
// errors of any line; the second pass then selects the lines of those.
template <typename SearchAll>
bool gatherBest(Run &run, bool standardInput, SearchAll searchAll) {
    errno = 0;
    if (standardInput && !keepStandardInput()) {
        complain(std::string("(standard input): ") + std::strerror(errno ? errno : EIO));
        return false;
    }
    Settings quiet = run.settings;
    quiet.count = true;
    quiet.quiet = quiet.invert = quiet.onlyMatching = quiet.hasReplace = quiet.lineNumber = false;
    quiet.noMessages = true;
    quiet.json = false;
    quiet.listFiles = LIST_NONE;
    quiet.maxCount = -1;
    quiet.afterContext = quiet.beforeContext = -1;
    Output discard;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || !openOutput(discard, null)) {
        if (null >= 0) close(null);
        complain(std::strerror(ENOMEM));
        return false;
    }
    Run first{quiet, run.search, run.filter, discard, false, false, false};
    first.fixedAnswer = run.fixedAnswer;
    startBestGathering(*run.search.approximate);
    searchAll(first);
    flushOutput(discard);
    closeOutput(discard);
    close(null);
    if (standardInput && lseek(0, 0, SEEK_SET) < 0) return false;
    selectBest(*run.search.approximate, approximateFewestSeen(*run.search.approximate));
    return true;
}

int runSearch(const Settings &s, Output &out, int fixedAnswer) {
    SearchContext context;
    if (!openContext(context, s, fixedAnswer)) {
        closeContext(context);
        return EXIT_TROUBLE;
    }
    Search &search = context.search;
    for (const std::string &warning : approximateWarnings(s)) complain(warning);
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
    Palette palette;
    // The older GREP_COLOR sets the match colour, which GREP_COLORS may override.
    const char *matchColor = std::getenv("GREP_COLOR");
    if (matchColor && *matchColor)
        readGrepColors(("mt=" + std::string(matchColor)).c_str(), palette);
    readGrepColors(std::getenv("GREP_COLORS"), palette);
    // One file operand without a walk: one thread, or the pieces of a large
    // file. What spans files (context groups and their separators, --json's
    // summary, --best's fewest errors) is kept by one thread.
    const bool single = s.recursion == RECURSE_NONE && s.files.size() <= 1;
    const bool acrossFiles = s.afterContext >= 0 || s.beforeContext >= 0 || s.json || s.best;
    const unsigned cores = usableCores();
    const unsigned limit = single ? PIECE_THREADS_DEFAULT_LIMIT : THREADS_DEFAULT_LIMIT;
    unsigned threads = s.threads > 0 ? static_cast<unsigned>(s.threads) : std::min(cores, limit);
    InputPolicy policy;
    readInputPolicy(policy, single ? threads : 1);
    setInputPolicy(policy);
    RunOutcome outcome;
    if (!single && threads > 1 && !acrossFiles) {
        closeContext(context);
        if (!searchTree(s, rules, threads, out, color, showNames, palette, fixedAnswer, outcome))
            return EXIT_TROUBLE;
    } else {
        Run run{s, search, *context.scan, out, color, showNames, isatty(1) != 0};
        run.fixedAnswer = fixedAnswer;
        prepareRun(run, palette);
        bool walkTrouble = false;
        auto searchAll = [&](Run &r) {
            walkOperands(
                s, rules, [&r](const std::string &file, bool) { searchFile(r, file); },
                [&r]() { return r.stop; }, walkTrouble);
        };
        bool standardInput = s.files.empty() && s.recursion == RECURSE_NONE;
        for (const std::string &file : s.files) standardInput = standardInput || file == "-";
        if (search.approximate && s.best && !gatherBest(run, standardInput, searchAll))
            run.stop = run.trouble = true;
        if (!run.stop) searchAll(run);
        finishRun(run);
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
    // A last digit of 0 adds no letter; 1 gives a, 2 gives b.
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
    const size_t fromFiles = settings.patterns.size();
    if (!readPatternFiles(settings)) return EXIT_TROUBLE;
    const int fixedAnswer = dropEmptyPatterns(settings, fromFiles);
    if (!checkCombinations(settings, message)) {
        complain(message);
        return EXIT_TROUBLE;
    }
    // As grep does, -m 0 reads nothing and selects nothing; nor does a list
    // of no patterns (an empty -f file) without -v. -L still lists the files.
    if (!settings.scanner && settings.listFiles != LIST_NONMATCHING &&
        (settings.maxCount == 0 || (fixedAnswer == 0 && !settings.invert)))
        return EXIT_NONE_SELECTED;
    settings.utf8 = utf8Locale();
    TALVOSETMESSAGEBOX(libraryBox);
    TALVOOPTIONS(OPT_MESSAGES | lineEndBits(settings.lineEnd));

    Output out;
    if (!openOutput(out, 1)) {
        complain(std::strerror(ENOMEM));
        return EXIT_TROUBLE;
    }
    setMessageOutput(&out);
    int status =
        settings.scanner ? runScanner(settings, out) : runSearch(settings, out, fixedAnswer);
    flushOutput(out);
    setMessageOutput(nullptr);
    if (out.error) {
        complain(std::string("write error: ") + std::strerror(out.error));
        status = EXIT_TROUBLE;
    }
    closeOutput(out);
    return status;
}
