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

// -z: a block's NUL bytes and line feeds trade places, so that the searcher
// splits lines at the NULs; a line that held line feeds is swapped back
// while it is searched and printed. Branch-free, so that it vectorises.
void swapLineFeeds(char *from, char *to) {
    for (char *p = from; p < to; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        *p = static_cast<char>(c ^ (((c == '\n') | (c == 0)) * '\n'));
    }
}

void restoreLineFeeds(char *from, char *to) {
    if (std::memchr(from, '\0', static_cast<size_t>(to - from))) swapLineFeeds(from, to);
}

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
    const char *blockEnd = nullptr;

    bool invert() const { return run.settings.invert; }
    PassedLines passed() const { return passedLines(run); }
    int decide(char *from, char *to) {
        if (run.fixedAnswer >= 0) return run.fixedAnswer;
        const char kept = *to;
        *to = '\0';
        if (run.settings.nullData) restoreLineFeeds(from, to);
        before = libraryMessages;
        const int16_t result = searchLine(run.search, from, static_cast<size_t>(to - from));
        if (run.settings.nullData) restoreLineFeeds(from, to);
        *to = kept;
        return result;
    }
    void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched) {
        const char kept = *end;
        *end = '\0';
        file.lineNumber = number;
        file.terminated = end < blockEnd;
        if (run.settings.nullData) restoreLineFeeds(line, end);
        takeLine(run, file, line, static_cast<size_t>(end - line), offset, matched);
        if (run.settings.nullData) restoreLineFeeds(line, end);
        *end = kept;
    }
    void takePassed(uint64_t lines) { takePassedLines(run, file, lines); }
    void refuse() { refuseSearch(run, file, before); }
    bool stopped() const { return run.stop || file.done; }
};

}  // namespace

void searchFile(Run &run, const std::string &operand) {
    const Settings &s = run.settings;
    bool standardInput = operand == "-";
    FileState file;
    // Standard input is shown as grep shows it, or as ripgrep's messages name it.
    file.name = !standardInput ? operand.c_str()
                : s.hasLabel   ? s.label.c_str()
                : s.json       ? "<stdin>"
                               : "(standard input)";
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
    if (s.nullData) reader.terminator = '\0';
    startFile(run, file, fd);
    LineBlock block;
    ToolHost host{run, file};
    LineScan lines;
    while (!run.stop && !file.done && nextBlock(reader, block)) {
        // The filter takes a NUL inside a line for the end of what its engine
        // sees: with -z it stands for a line feed, so such a block is
        // searched line by line.
        bool filtered = run.filter.filter.active;
        if (s.nullData) {
            swapLineFeeds(block.data, block.data + block.length);
            filtered = filtered && !std::memchr(block.data, '\0', block.length);
        }
        file.stats.bytesSearched += block.length;
        setSearchBlock(run.search, block.data, block.length);
        host.blockEnd = block.data + block.length;
        searchBlock(filtered ? &run.filter : nullptr, host, lines, block.data, block.length, block.offset);
        if (run.out.error) {
            run.trouble = run.stop = file.failed = true;
        } else if (run.flushEachBlock) {
            flushOutput(run.out);
        }
    }
    if (reader.error) {
        if (!s.noMessages) complain(std::string(file.name) + ": " + std::strerror(reader.error));
        run.trouble = true;
    } else if (!file.failed) {
        finishFile(run, file);
    }
    closeReader(reader);
    if (!standardInput) close(fd);
}
