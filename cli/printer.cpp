// Printing the lines the searcher selects.
#include "printer.h"

#include <cstring>
#include <string>

#include "tool.h"

namespace {

void putSeparator(Run &run) {
    if (!run.color) {
        putChar(run.out, ':');
        return;
    }
    putColorStart(run.out, COLOR_SEPARATOR);
    putChar(run.out, ':');
    putColorEnd(run.out);
}

}  // namespace

void putFileName(Run &run, const char *name) {
    if (run.color) putColorStart(run.out, COLOR_FILE_NAME);
    put(run.out, name, std::strlen(name));
    if (run.color) putColorEnd(run.out);
    putSeparator(run);
}

namespace {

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
    if (s.hasReplace) {
        Match m = {0, 0};
        size_t expansionLength = 0;
        ReplaceOutcome outcome =
            expandFirstMatch(run.search, line, s.replace.c_str(), m, expansionLength);
        if (outcome == REPLACE_FAILED) run.trouble = true;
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
    size_t at = 0;
    for (const Match &m : findMatches(run.search, line, length)) {
        put(run.out, line + at, m.start - at);
        putHighlighted(run, line + m.start, m.end - m.start);
        at = m.end;
    }
    put(run.out, line + at, length - at);
    putChar(run.out, '\n');
}

}  // namespace

void takeLine(Run &run, FileState &file, const char *line, size_t length, uint64_t offset,
              bool matched) {
    const Settings &s = run.settings;
    if (run.search.tooComplex) {
        // The backtracking engine gave up on this line: said, and the search goes on.
        run.search.tooComplex = false;
        complain(std::string(file.name) + ":" + std::to_string(file.lineNumber) + ": pattern too complex");
        run.trouble = true;
    }
    const bool printing = !s.quiet && !s.count;
    if (matched != s.invert) {
        ++file.selected;
        run.selectedAny = true;
        if (s.quiet) {
            run.stop = true;
            return;
        }
        if (printing) printSelected(run, file, line, length, offset);
    } else if (printing && s.hasReplace && !s.onlyMatching) {
        printLine(run, file, line, length, offset);
    }
}
