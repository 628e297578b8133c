// What the tool prints of the lines the searcher selects: prefixes, colours,
// the matches of -o and --color, the replacements of --replace, context
// lines and their group separators, the counts of -c, the names of -l and
// -L and the messages of --json; with the run and file state that printing
// reads.
#ifndef DUZOZI_CLI_PRINTER_H
#define DUZOZI_CLI_PRINTER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "colors.h"
#include "options.h"
#include "output.h"
#include "search.h"
#include "search/searcher.h"

// The totals of ripgrep's "stats" object, for a file or the whole run.
struct SearchStats {
    uint64_t elapsedNanos = 0;
    uint64_t searches = 0;
    uint64_t searchesWithMatch = 0;
    uint64_t bytesSearched = 0;
    uint64_t bytesPrinted = 0;
    uint64_t matchedLines = 0;
    uint64_t matches = 0;
};

struct Run {
    const Settings &settings;
    Search &search;
    FilterScan &filter;
    Output &out;
    bool color;
    bool showNames;
    bool flushEachBlock;  // standard output is a terminal
    bool selectedAny = false;
    bool trouble = false;  // an error that makes the status 2
    bool stop = false;     // -q has selected a line, or nothing more can be done
    int fixedAnswer =
        -1;  // 1: every line matches (an empty pattern), 0: none, -1: the engines decide
    bool reverse = false;  // GREP_COLORS rv
    bool grouped = false;  // a line has been printed: later groups get a separator
    std::string colorOn[COLOR_ROLE_COUNT] = {};  // with color: each role's start sequence
    std::string colorOff = {};
    SearchStats totals = {};  // --json's summary
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// A line kept for the before-context of a selected line to come.
struct ContextLine {
    std::string text;
    uint64_t number = 0;
    uint64_t offset = 0;
    bool terminated = true;
};

struct FileState {
    const char *name;
    uint64_t lineNumber = 0;
    uint64_t selected = 0;
    bool failed = false;              // the search or the output failed in this file
    int errors = -1;                  // --show-errors: the errors put before the line printed next
    bool done = false;                // nothing more is wanted of this file (-l, -L, -m)
    bool limitReached = false;        // -m: only trailing context is left to print
    bool terminated = true;           // the line being taken ends with its terminator
    int numberWidth = 0;              // -T: the width of line numbers and byte offsets
    uint64_t lastPrinted = 0;         // the number of the last line printed, 0 for none
    int64_t afterLeft = 0;            // after-context lines still to print
    std::vector<ContextLine> before;  // a ring of the last lines not printed
    size_t beforeHead = 0, beforeCount = 0;
    bool jsonBegun = false;
    bool leftOut = false;  // a line to print was not UTF-8: left out, and said at the end
    SearchStats stats;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Sets up the colours from the palette (GREP_COLORS applied).
void prepareRun(Run &run, const Palette &palette);

// What the lines that the filter passes over must be given to the printer as.
PassedLines passedLines(const Run &run);

// A file is opened (fd) and about to be searched; and it has been searched
// to its end or to where it was left: its count, its name for -l or -L,
// the end of its --json messages.
void startFile(Run &run, FileState &file, int fd);
void finishFile(Run &run, FileState &file);
// After the last file: --json's summary.
void finishRun(Run &run);

// The file name and its separator.
void putFileName(Run &run, const char *name);

// What follows the search of one line: count it when it is selected, stop
// for -q, print it or keep it for context. The line is NUL-terminated at
// line[length].
void takeLine(Run &run, FileState &file, const char *line, size_t length, uint64_t offset,
              bool matched);
// That many lines, passed over by the filter, did not match.
void takePassedLines(Run &run, FileState &file, uint64_t lines);

#endif  // DUZOZI_CLI_PRINTER_H
