// The duzozi command-line tool: a host of the duzozi16 library that reads its
// files itself, in large blocks of whole lines, and searches them line by line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "duzozi16.h"
#include "input.h"
#include "options.h"
#include "output.h"
#include "search.h"
#include "search/searcher.h"
#include "tool.h"

// Runs the command from its arguments to the exit status: main parses and checks the settings,
// opens the output and hands over to runScanner or runSearch. runSearch compiles the patterns once
// and calls searchFile for the operands in turn, which feeds blocks to searchBlock; that calls
// back into ToolHost, whose take() leads through takeLine to the printing functions. Run carries
// the state of the whole run and FileState that of one file; setting Run::stop ends both the block
// loop and the file loop. The counter libraryMessages lets callers see whether the library has
// already explained a failure.
int libraryMessages = 0;

namespace {

Output *standardOutput = nullptr;  // flushed before every message, to keep their order

}  // namespace

void libraryBox(const char *message, const char *caption) {
    if (standardOutput) flushOutput(*standardOutput);
    std::fprintf(stderr, "duzozi: %s: %s\n", caption ? caption : "", message ? message : "");
    ++libraryMessages;
}

void complain(const std::string &text) {
    if (standardOutput) flushOutput(*standardOutput);
    std::fprintf(stderr, "duzozi: %s\n", text.c_str());
}

// Finds the reason by trying again, in steps. The directory test is needed because open() with
// O_RDONLY succeeds on a directory; the last text is left for a file that opens without trouble
// now.
std::string openFailure(const char *name) {
    struct stat info;
    if (stat(name, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "cannot be opened";
}

namespace {

// runSearch fills the first seven members by position, so their order must match that initializer.
// The references need objects that outlive the run.
struct Run {
    const Settings &settings;
    Search &search;
    FilterScan &filter;
    Output &out;
    bool color;
    bool showNames;
    bool flushEachBlock;      // standard output is a terminal
    bool selectedAny = false;
    bool trouble = false;     // an error that makes the status 2
    bool stop = false;        // -q has selected a line, or nothing more can be done
};

struct FileState {
    const char *name;
    uint64_t lineNumber = 0;
    uint64_t selected = 0;
    bool failed = false;      // the search or the output failed in this file
};

void putSeparator(Run &run) {
    if (!run.color) {
        putChar(run.out, ':');
        return;
    }
    putColorStart(run.out, COLOR_SEPARATOR);
    putChar(run.out, ':');
    putColorEnd(run.out);
}

void putFileName(Run &run, const char *name) {
    if (run.color) putColorStart(run.out, COLOR_FILE_NAME);
    put(run.out, name, std::strlen(name));
    if (run.color) putColorEnd(run.out);
    putSeparator(run);
}

void putNumberField(Run &run, ColorRole role, uint64_t value) {
    if (run.color) putColorStart(run.out, role);
    putNumber(run.out, value);
    if (run.color) putColorEnd(run.out);
    putSeparator(run);
}

// File name, line number, byte offset: each with its separator.
void putPrefix(Run &run, const FileState &file, uint64_t offset) {
    if (run.showNames) putFileName(run, file.name);
    if (run.settings.lineNumber) putNumberField(run, COLOR_LINE_NUMBER, file.lineNumber);
    if (run.settings.byteOffset) putNumberField(run, COLOR_BYTE_OFFSET, offset);
}

void putHighlighted(Run &run, const char *bytes, size_t length) {
    if (run.color) putColorStart(run.out, COLOR_MATCH);
    put(run.out, bytes, length);
    if (run.color) putColorEnd(run.out);
}

// Printing is out of line, so that the search of a line counted or passed
// over stays short.
__attribute__((noinline)) void printLine(Run &run, const FileState &file, const char *line, size_t length,
                                         uint64_t offset) {
    putPrefix(run, file, offset);
    put(run.out, line, length);
    putChar(run.out, '\n');
}

__attribute__((noinline)) void printSelected(Run &run, FileState &file, const char *line, size_t length,
                                             uint64_t offset) {
    const Settings &s = run.settings;
    // A template goes first: with --replace, -o changes what is printed around the expansion
    // instead of listing all matches.
    if (s.hasReplace) {
        Match m = {0, 0};
        size_t expansionLength = 0;
        ReplaceOutcome outcome =
            expandFirstMatch(run.search, line, s.replace.c_str(), m, expansionLength);
        if (outcome == REPLACE_FAILED) run.trouble = true;
        // Without an expansion the line is printed unchanged, as --replace shows every line; with
        // -o there is nothing to show.
        if (outcome != REPLACE_DONE) {
            if (!s.onlyMatching) printLine(run, file, line, length, offset);
            return;
        }
        if (s.onlyMatching) {
            putPrefix(run, file, offset + m.start);
        } else {
            putPrefix(run, file, offset);
            put(run.out, line, m.start);
        }
        putHighlighted(run, run.search.expansion, expansionLength);
        if (!s.onlyMatching) put(run.out, line + m.end, length - m.end);
        putChar(run.out, '\n');
        return;
    }
    if (s.onlyMatching) {
        if (s.invert) return;  // a line selected for not matching has nothing to show
        for (const Match &m : findMatches(run.search, line, length)) {
            putPrefix(run, file, offset + m.start);
            putHighlighted(run, line + m.start, m.end - m.start);
            putChar(run.out, '\n');
        }
        return;
    }
    if (!run.color || s.invert) {
        printLine(run, file, line, length, offset);
        return;
    }
    putPrefix(run, file, offset);
    // The end of what has been written so far. For matches 2 to 5 and 6 to 9 in a line of 12 bytes
    // the pieces are 0-2, 2-5, 5-6, 6-9 and 9-12. Matches must come in ascending order without
    // overlap, or m.start - at would go below zero.
    size_t at = 0;
    for (const Match &m : findMatches(run.search, line, length)) {
        put(run.out, line + at, m.start - at);
        putHighlighted(run, line + m.start, m.end - m.start);
        at = m.end;
    }
    put(run.out, line + at, length - at);
    putChar(run.out, '\n');
}

// What follows the search of one line: count it when it is selected, stop
// for -q, print it. The line is NUL-terminated at line[length].
void takeLine(Run &run, FileState &file, const char *line, size_t length, uint64_t offset,
              bool matched) {
    const Settings &s = run.settings;
    const bool printing = !s.quiet && !s.count;
    // True for a match without -v and for a non-match with -v.
    if (matched != s.invert) {
        ++file.selected;
        run.selectedAny = true;
        // One selected line settles the status for -q, so the rest of the input need not be read.
        if (s.quiet) {
            run.stop = true;
            return;
        }
        if (printing) printSelected(run, file, line, length, offset);
    } else if (printing && s.hasReplace && !s.onlyMatching) {
        // Not selected, yet --replace prints every line; with -o only the expansions appear.
        printLine(run, file, line, length, offset);
    }
}

// What a search the library refused leaves: a message unless the library
// gave one (it had given `before` so far), and the end of the run.
__attribute__((noinline)) void refuseSearch(Run &run, FileState &file, int before) {
    if (libraryMessages == before) complain(std::string(file.name) + ": the library refused the search");
    // Setting stop keeps the refusal from being repeated for each further line and file; failed
    // holds back this file's count.
    run.trouble = run.stop = file.failed = true;
}

// The tool as a host of the library's searcher: its engines see a line up to
// its first NUL, terminated in place for the time of the search, and what
// the searcher hands over is counted and printed.
struct ToolHost {
    static constexpr bool NUL_ORDINARY = false;
    Run &run;
    FileState &file;
    int before = 0;  // the library's messages before the last decision

    bool invert() const { return run.settings.invert; }
    // Tells the searcher how much it must report of lines it passes over without a search.
    PassedLines passed() const {
        const Settings &s = run.settings;
        const bool printing = !s.quiet && !s.count;
        // With -v such lines are selected; with --replace printed as they are.
        if (printing && (s.invert || (s.hasReplace && !s.onlyMatching))) return PASSED_EACH;
        // -v counts passed lines as selected and -n needs them for the numbering; otherwise they
        // need no report.
        return s.invert || s.lineNumber ? PASSED_COUNTED : PASSED_NOTHING;
    }
    int decide(char *from, char *to) {
        // The line is ended in place and the byte put back, so the block is unchanged for later
        // steps. For a last line without a line feed, this is the spare byte the reader keeps
        // after its data.
        const char kept = *to;
        *to = '\0';
        // Taken before the search, so that refuse() can tell whether this search brought a
        // message.
        before = libraryMessages;
        const int16_t result = searchLine(run.search, from);
        *to = kept;
        return result;
    }
    void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched) {
        // The line is ended again here, since expandFirstMatch gets a pointer but no length.
        const char kept = *end;
        *end = '\0';
        file.lineNumber = number;
        takeLine(run, file, line, static_cast<size_t>(end - line), offset, matched);
        *end = kept;
    }
    void takePassed(uint64_t lines) {
        file.lineNumber += lines;
        // Without -v, passed lines only move the line number. With -v they are selected although
        // no take() is called for them, so the count and the status are kept here.
        if (!run.settings.invert) return;
        file.selected += lines;
        run.selectedAny = true;
        if (run.settings.quiet) run.stop = true;
    }
    void refuse() { refuseSearch(run, file, before); }
    bool stopped() const { return run.stop; }
};

void searchFile(Run &run, const std::string &operand) {
    const Settings &s = run.settings;
    bool standardInput = operand == "-";
    FileState file;
    file.name = standardInput ? "(standard input)" : operand.c_str();
    int fd = standardInput ? 0 : open(file.name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (!s.noMessages) complain(std::string(file.name) + ": " + std::strerror(errno));
        run.trouble = true;
        return;
    }
    LineReader reader;
    if (!openReader(reader, fd)) {
        // Unlike a failure to open, this is reported even with -s, and it ends the run.
        complain(std::string(file.name) + ": " + std::strerror(ENOMEM));
        run.trouble = run.stop = true;
        if (!standardInput) close(fd);
        return;
    }
    LineBlock block;
    // One host and one LineScan serve all blocks of the file, so their state carries on from block
    // to block.
    ToolHost host{run, file};
    LineScan lines;
    while (!run.stop && nextBlock(reader, block)) {
        searchBlock(run.filter.filter.active ? &run.filter : nullptr, host, lines, block.data, block.length, block.offset);
        // Once output has failed nothing more can be shown, so the whole run ends, not just this
        // file.
        if (run.out.error) {
            run.trouble = run.stop = file.failed = true;
        } else if (run.flushEachBlock) {
            flushOutput(run.out);
        }
    }
    if (reader.error) {
        if (!s.noMessages) complain(std::string(file.name) + ": " + std::strerror(reader.error));
        // Only trouble is set, not stop: the remaining files are still searched, but no count is
        // printed for this one.
        run.trouble = true;
    } else if (s.count && !s.quiet && !file.failed) {
        if (run.showNames) putFileName(run, file.name);
        putNumber(run.out, file.selected);
        putChar(run.out, '\n');
    }
    closeReader(reader);
    if (!standardInput) close(fd);
}

int runSearch(const Settings &s, Output &out) {
    Search search;
    int before = libraryMessages;
    if (!compileSearch(search, s)) {
        if (libraryMessages == before) complain("the library refused the pattern");
        releaseSearch(search);
        return EXIT_TROUBLE;
    }
    if (s.engine == ENGINE_APPROXIMATE) {
        for (const std::string &p : s.patterns) {
            // With substitutions only, a pattern of 3 characters and 3 errors matches any 3
            // characters; with 2 errors at least one must agree, and no warning is due.
            if (static_cast<size_t>(s.maxErrors) < p.size()) continue;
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
    FilterScan scan(filter);
    Run run{s, search, scan, out, color, showNames, isatty(1) != 0};
    for (const std::string &file : files) {
        searchFile(run, file);
        if (run.stop) break;
    }
    releaseSearch(search);
    // The order decides the status: with -q a selected line outranks an error in some file,
    // otherwise an error outranks selected lines.
    if (s.quiet && run.selectedAny) return EXIT_SELECTED;
    if (run.trouble) return EXIT_TROUBLE;
    return run.selectedAny ? EXIT_SELECTED : EXIT_NONE_SELECTED;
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
    // Answered before checkCombinations, so --help works even beside options that clash.
    if (settings.help || settings.version) {
        std::string text = settings.help ? helpText() : "duzozi " + libraryVersion() + "\n";
        std::fputs(text.c_str(), stdout);
        // A full disk may show only at the flush, so its result decides the status.
        return std::fflush(stdout) == 0 ? EXIT_SELECTED : EXIT_TROUBLE;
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
    standardOutput = &out;
    int status = settings.scanner ? runScanner(settings, out) : runSearch(settings, out);
    // Flush before looking at out.error: output still held back can fail here for the first time.
    flushOutput(out);
    // Cleared before complain(), which would otherwise flush the output that has just failed.
    standardOutput = nullptr;
    if (out.error) {
        complain(std::string("write error: ") + std::strerror(out.error));
        status = EXIT_TROUBLE;
    }
    closeOutput(out);
    return status;
}
