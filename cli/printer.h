// What the tool prints of the lines the searcher selects: prefixes, colours,
// the matches of -o and --color, the replacements of --replace, and the
// counts of -c; with the run and file state that printing reads.
#ifndef DUZOZI_CLI_PRINTER_H
#define DUZOZI_CLI_PRINTER_H

#include <cstddef>
#include <cstdint>

#include "options.h"
#include "output.h"
#include "search.h"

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
    int errors = -1;          // --show-errors: the errors put before the line printed next
};

// The file name and its separator.
void putFileName(Run &run, const char *name);

// What follows the search of one line: count it when it is selected, stop
// for -q, print it. The line is NUL-terminated at line[length].
void takeLine(Run &run, FileState &file, const char *line, size_t length, uint64_t offset, bool matched);

#endif  // DUZOZI_CLI_PRINTER_H
