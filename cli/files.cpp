// Searching one file: read in large blocks of whole lines, each block
// searched by the library's searcher with the tool as its host, which
// decides lines with the tool's records and prints what is selected.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files.h"
#include "input.h"
#include "printer.h"
#include "search/searcher.h"
#include "tool.h"

namespace {

// What a search the library refused leaves: a message unless the library
// gave one (it had given `before` so far), and the end of the run.
__attribute__((noinline)) void refuseSearch(Run &run, FileState &file, int before) {
    if (libraryMessages == before) complain(std::string(file.name) + ": the library refused the search");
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
    PassedLines passed() const {
        const Settings &s = run.settings;
        const bool printing = !s.quiet && !s.count;
        // With -v such lines are selected; with --replace printed as they are.
        if (printing && (s.invert || (s.hasReplace && !s.onlyMatching))) return PASSED_EACH;
        return s.invert || s.lineNumber ? PASSED_COUNTED : PASSED_NOTHING;
    }
    int decide(char *from, char *to) {
        const char kept = *to;
        *to = '\0';
        before = libraryMessages;
        const int16_t result = searchLine(run.search, from, static_cast<size_t>(to - from));
        *to = kept;
        return result;
    }
    void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched) {
        const char kept = *end;
        *end = '\0';
        file.lineNumber = number;
        takeLine(run, file, line, static_cast<size_t>(end - line), offset, matched);
        *end = kept;
    }
    void takePassed(uint64_t lines) {
        file.lineNumber += lines;
        if (!run.settings.invert) return;
        file.selected += lines;
        run.selectedAny = true;
        if (run.settings.quiet) run.stop = true;
    }
    void refuse() { refuseSearch(run, file, before); }
    bool stopped() const { return run.stop; }
};

}  // namespace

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
        complain(std::string(file.name) + ": " + std::strerror(ENOMEM));
        run.trouble = run.stop = true;
        if (!standardInput) close(fd);
        return;
    }
    LineBlock block;
    ToolHost host{run, file};
    LineScan lines;
    while (!run.stop && nextBlock(reader, block)) {
        setSearchBlock(run.search, block.data, block.length);
        searchBlock(run.filter.filter.active ? &run.filter : nullptr, host, lines, block.data, block.length, block.offset);
        if (run.out.error) {
            run.trouble = run.stop = file.failed = true;
        } else if (run.flushEachBlock) {
            flushOutput(run.out);
        }
    }
    if (reader.error) {
        if (!s.noMessages) complain(std::string(file.name) + ": " + std::strerror(reader.error));
        run.trouble = true;
    } else if (s.count && !s.quiet && !file.failed) {
        if (run.showNames) putFileName(run, file.name);
        putNumber(run.out, file.selected);
        putChar(run.out, '\n');
    }
    closeReader(reader);
    if (!standardInput) close(fd);
}
