// Printing the lines the searcher selects, with grep's rules for context,
// group separators, -m, -l and -L, and its way of colouring lines.
#include "printer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tool.h"

#include "json.h"

namespace {

bool contextAsked(const Settings &s) { return s.afterContext >= 0 || s.beforeContext >= 0; }

// Whether lines themselves are printed (not only counts or names).
bool printingLines(const Settings &s) { return !s.quiet && !s.count && s.listFiles == LIST_NONE; }

char lineTerminator(const Settings &s) { return s.nullData ? '\0' : '\n'; }

void colorStartOf(Run &run, ColorRole role) {
    const std::string &on = run.colorOn[role];
    if (!on.empty()) put(run.out, on.data(), on.size());
}

void colorEndOf(Run &run, ColorRole role) {
    if (!run.colorOn[role].empty()) put(run.out, run.colorOff.data(), run.colorOff.size());
}

void putSeparator(Run &run, char sep) {
    colorStartOf(run, COLOR_SEPARATOR);
    putChar(run.out, sep);
    colorEndOf(run, COLOR_SEPARATOR);
}

void putName(Run &run, const char *name) {
    colorStartOf(run, COLOR_FILE_NAME);
    put(run.out, name, std::strlen(name));
    colorEndOf(run, COLOR_FILE_NAME);
}

void putNumberField(Run &run, const FileState &file, ColorRole role, uint64_t value, char sep) {
    colorStartOf(run, role);
    putPaddedNumber(run.out, value, file.numberWidth);
    colorEndOf(run, role);
    putSeparator(run, sep);
}

// File name, line number, byte offset, each with its separator (':' for a
// selected line, '-' for context), then -T's tab before a text of
// `textLength` bytes that is not empty.
void putPrefix(Run &run, const FileState &file, uint64_t number, uint64_t offset, char sep,
               size_t textLength) {
    const Settings &s = run.settings;
    if (run.showNames) {
        putName(run, file.name);
        if (s.nullAfterName)
            putChar(run.out, '\0');
        else
            putSeparator(run, sep);
    }
    if (s.lineNumber) putNumberField(run, file, COLOR_LINE_NUMBER, number, sep);
    if (s.byteOffset) putNumberField(run, file, COLOR_BYTE_OFFSET, offset, sep);
    if (s.showErrors && file.errors >= 0)
        putNumberField(run, file, COLOR_LINE_NUMBER, static_cast<uint64_t>(file.errors), sep);
    if (s.initialTab && (run.showNames || s.lineNumber || s.byteOffset) && textLength != 0)
        putChar(run.out, '\t');
}

// In a UTF-8 locale, unless -a: whether text to print is UTF-8. Text that is
// not is left out and the file said to match as a binary file, as grep does;
// the rest goes on as if it had been printed (its context, -m and the group
// separators).
bool printable(const Run &run, FileState &file, const char *text, size_t length) {
    const Settings &s = run.settings;
    if (!s.utf8 || s.binaryFiles == BINARY_FILES_TEXT || validUtf8(text, length)) return true;
    file.leftOut = true;
    return false;
}

void endLine(Run &run) {
    putChar(run.out, lineTerminator(run.settings));
    if (run.settings.lineBuffered) flushOutput(run.out);
}

// ---- --json ------------------------------------------------------------------------------

void putJson(Run &run, FileState &file, const std::string &message) {
    put(run.out, message.data(), message.size());
    file.stats.bytesPrinted += message.size();
    if (run.settings.lineBuffered) flushOutput(run.out);
}

void appendPath(std::string &out, const FileState &file) {
    out += "\"path\":";
    appendJsonData(out, file.name, std::strlen(file.name));
}

void jsonLine(Run &run, FileState &file, const char *line, size_t length, uint64_t number,
              uint64_t offset, bool selectedLine) {
    std::string message;
    if (!file.jsonBegun) {
        file.jsonBegun = true;
        message = "{\"type\":\"begin\",\"data\":{";
        appendPath(message, file);
        message += "}}\n";
    }
    message += selectedLine ? "{\"type\":\"match\",\"data\":{" : "{\"type\":\"context\",\"data\":{";
    appendPath(message, file);
    message += ",\"lines\":";
    std::string text(line, length);
    if (file.terminated) text += lineTerminator(run.settings);
    appendJsonData(message, text.data(), text.size());
    message += ",\"line_number\":" + std::to_string(number);
    message += ",\"absolute_offset\":" + std::to_string(offset);
    message += ",\"submatches\":[";
    // A line that matches has submatches: a selected one, or context of -v.
    if (selectedLine != run.settings.invert) {
        bool first = true;
        for (const Match &m : findMatches(run.search, line, length)) {
            if (!first) message += ',';
            first = false;
            message += "{\"match\":";
            appendJsonData(message, line + m.start, m.end - m.start);
            message +=
                ",\"start\":" + std::to_string(m.start) + ",\"end\":" + std::to_string(m.end) + "}";
            if (selectedLine) ++file.stats.matches;
        }
    }
    message += "]}}\n";
    if (selectedLine) ++file.stats.matchedLines;
    putJson(run, file, message);
}

void appendStats(std::string &out, const SearchStats &stats) {
    out += "\"elapsed\":";
    appendJsonDuration(out, stats.elapsedNanos);
    out += ",\"searches\":" + std::to_string(stats.searches);
    out += ",\"searches_with_match\":" + std::to_string(stats.searchesWithMatch);
    out += ",\"bytes_searched\":" + std::to_string(stats.bytesSearched);
    out += ",\"bytes_printed\":" + std::to_string(stats.bytesPrinted);
    out += ",\"matched_lines\":" + std::to_string(stats.matchedLines);
    out += ",\"matches\":" + std::to_string(stats.matches);
}

uint64_t nanosecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

// ---- lines -------------------------------------------------------------------------------

// --replace: the first match replaced by the template's expansion. False
// when the line was left out.
bool printReplaced(Run &run, FileState &file, const char *line, size_t length, uint64_t number,
                   uint64_t offset) {
    const Settings &s = run.settings;
    Match m = {0, 0};
    size_t expansionLength = 0;
    ReplaceOutcome outcome =
        expandFirstMatch(run.search, line, length, s.replace.c_str(), m, expansionLength);
    if (outcome == REPLACE_FAILED) run.trouble = true;
    if (outcome != REPLACE_DONE) {
        if (s.onlyMatching) return true;
        if (!printable(run, file, line, length)) return false;
        putPrefix(run, file, number, offset, ':', length);
        put(run.out, line, length);
        endLine(run);
        return true;
    }
    if (!(s.onlyMatching ? printable(run, file, run.search.expansion, expansionLength)
                         : printable(run, file, line, length)))
        return false;
    if (s.onlyMatching) {
        putPrefix(run, file, number, offset + m.start, ':', expansionLength);
    } else {
        putPrefix(run, file, number, offset, ':', length - (m.end - m.start) + expansionLength);
        put(run.out, line, m.start);
    }
    colorStartOf(run, COLOR_SELECTED_MATCH);
    put(run.out, run.search.expansion, expansionLength);
    colorEndOf(run, COLOR_SELECTED_MATCH);
    if (!s.onlyMatching) put(run.out, line + m.end, length - m.end);
    endLine(run);
    return true;
}

// One line, selected (':') or context ('-'), coloured as grep colours it:
// the matches of a line that matches in ms (mc for context), the rest in
// sl (cx for context; rv trades them with -v). False when it was left out.
bool showLine(Run &run, FileState &file, const char *line, size_t length, uint64_t number,
              uint64_t offset, bool selectedLine) {
    const Settings &s = run.settings;
    file.errors = s.showErrors && selectedLine ? lineErrors(run.search, line, length) : -1;
    if (s.json) {
        // ripgrep's messages carry a line that is not UTF-8 as bytes.
        jsonLine(run, file, line, length, number, offset, selectedLine);
        return true;
    }
    if (s.hasReplace && selectedLine) return printReplaced(run, file, line, length, number, offset);
    const bool matching = selectedLine != s.invert;
    const ColorRole matchRole = selectedLine ? COLOR_SELECTED_MATCH : COLOR_CONTEXT_MATCH;
    if (s.onlyMatching) {
        if (!matching) return true;  // a line that does not match has nothing to show
        const char sep = s.invert ? '-' : ':';
        const std::vector<Match> &matches = findMatches(run.search, line, length);
        for (size_t i = 0; i < matches.size(); ++i) {
            const Match &m = matches[i];
            // A match that is not text leaves out the rest of the line's.
            if (!printable(run, file, line + m.start, m.end - m.start)) return false;
            if (file.errors >= 0 && i < run.search.matchErrors.size())
                file.errors = run.search.matchErrors[i];
            putPrefix(run, file, number, offset + m.start, sep, m.end - m.start);
            colorStartOf(run, matchRole);
            put(run.out, line + m.start, m.end - m.start);
            colorEndOf(run, matchRole);
            endLine(run);
        }
        return true;
    }
    if (!printable(run, file, line, length)) return false;
    putPrefix(run, file, number, offset, selectedLine ? ':' : '-', length);
    size_t at = 0;
    if (run.color) {
        const ColorRole lineRole =
            selectedLine != (s.invert && run.reverse) ? COLOR_SELECTED_LINE : COLOR_CONTEXT_LINE;
        const bool lineColored = !run.colorOn[lineRole].empty();
        if (matching && !run.colorOn[matchRole].empty()) {
            for (const Match &m : findMatches(run.search, line, length)) {
                colorStartOf(run, lineRole);
                put(run.out, line + at, m.start - at);
                colorStartOf(run, matchRole);
                put(run.out, line + m.start, m.end - m.start);
                colorEndOf(run, matchRole);
                at = m.end;
            }
        }
        if (lineColored) {
            // The tail up to a carriage return that ends the line.
            size_t tail = length - at;
            if (tail > 0 && line[length - 1] == '\r') --tail;
            if (tail > 0) {
                colorStartOf(run, lineRole);
                put(run.out, line + at, tail);
                colorEndOf(run, lineRole);
                at += tail;
            }
        }
    }
    put(run.out, line + at, length - at);
    endLine(run);
    return true;
}

// A line printed, or left out as not text: then, as a line not printed, it
// may be context of a later line, and the next group's separator goes by
// the lines printed before it.
__attribute__((noinline)) bool printLine(Run &run, FileState &file, const char *line, size_t length,
                                         uint64_t number, uint64_t offset, bool selectedLine) {
    if (!showLine(run, file, line, length, number, offset, selectedLine)) return false;
    file.lastPrinted = number;
    run.grouped = true;
    return true;
}

// Before-context: the ring of the last lines not printed.
void keepForContext(FileState &file, size_t capacity, const char *line, size_t length,
                    uint64_t number, uint64_t offset) {
    if (file.before.size() < capacity && file.beforeCount == file.before.size()) {
        file.before.emplace_back();
    }
    const size_t slot = (file.beforeHead + file.beforeCount) % file.before.size();
    ContextLine &kept = file.before[slot];
    kept.text.assign(line, length);
    kept.number = number;
    kept.offset = offset;
    kept.terminated = file.terminated;
    if (file.beforeCount < file.before.size())
        ++file.beforeCount;
    else
        file.beforeHead = (file.beforeHead + 1) % file.before.size();
}

// A line not printed, kept for the before-context of a line to come.
void keepLine(Run &run, FileState &file, const char *line, size_t length, uint64_t number,
              uint64_t offset) {
    if (run.settings.beforeContext <= 0) return;
    // The ring never holds more lines than the file has, whatever -B asks.
    const size_t capacity =
        static_cast<size_t>(std::min<int64_t>(run.settings.beforeContext, INT32_MAX));
    keepForContext(file, capacity, line, length, number, offset);
}

// A selected line opens a group: the separator when the group is not
// adjacent to what was printed before, then the kept lines before it.
void openGroup(Run &run, FileState &file, uint64_t number) {
    const Settings &s = run.settings;
    // Lines kept before the last one printed (a line left out is kept) are
    // no context any more.
    while (file.beforeCount > 0 && file.before[file.beforeHead].number <= file.lastPrinted) {
        file.beforeHead = (file.beforeHead + 1) % file.before.size();
        --file.beforeCount;
    }
    const uint64_t first = number - file.beforeCount;
    if (contextAsked(s) && run.grouped && s.hasGroupSeparator && !s.json &&
        (file.lastPrinted == 0 || first != file.lastPrinted + 1)) {
        colorStartOf(run, COLOR_SEPARATOR);
        put(run.out, s.groupSeparator.data(), s.groupSeparator.size());
        colorEndOf(run, COLOR_SEPARATOR);
        putChar(run.out, '\n');
    }
    const bool terminated = file.terminated;
    for (; file.beforeCount > 0; --file.beforeCount) {
        const ContextLine &kept = file.before[file.beforeHead];
        file.beforeHead = (file.beforeHead + 1) % file.before.size();
        file.terminated = kept.terminated;
        printLine(run, file, kept.text.c_str(), kept.text.size(), kept.number, kept.offset, false);
    }
    file.terminated = terminated;
    file.beforeHead = 0;
}

void selectLines(Run &run, FileState &file, uint64_t lines) {
    file.selected += lines;
    run.selectedAny = true;
    const Settings &s = run.settings;
    if (s.quiet) run.stop = true;
    if (s.listFiles != LIST_NONE) file.done = true;
    if (s.maxCount >= 0 && file.selected >= static_cast<uint64_t>(s.maxCount))
        file.limitReached = true;
}

}  // namespace

void prepareRun(Run &run, const Palette &palette) {
    run.reverse = palette.reverse;
    if (!run.color) return;
    for (int role = 0; role < COLOR_ROLE_COUNT; ++role)
        run.colorOn[role] = colorStart(palette, static_cast<ColorRole>(role));
    run.colorOff = colorEnd(palette);
}

PassedLines passedLines(const Run &run) {
    const Settings &s = run.settings;
    if (printingLines(s)) {
        if (s.invert || s.afterContext > 0 || s.beforeContext > 0) return PASSED_EACH;
        if (s.hasReplace && !s.onlyMatching) return PASSED_EACH;
    }
    if (s.invert || s.lineNumber || s.json || contextAsked(s)) return PASSED_COUNTED;
    return PASSED_NOTHING;
}

void startFile(Run &run, FileState &file, int fd) {
    const Settings &s = run.settings;
    file.started = std::chrono::steady_clock::now();
    if (s.maxCount == 0) file.done = file.limitReached = true;
    if (s.initialTab) {
        // As grep aligns them: wide enough for the file's size, or for any
        // offset when the size is not known.
        struct stat info;
        uint64_t largest = INT64_MAX;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            largest = static_cast<uint64_t>(info.st_size) + (s.lineNumber ? 1 : 0);
        file.numberWidth = 1;
        while (largest >= 10) {
            largest /= 10;
            ++file.numberWidth;
        }
    }
}

void finishFile(Run &run, FileState &file) {
    const Settings &s = run.settings;
    file.stats.searches = 1;
    file.stats.searchesWithMatch = file.selected > 0 ? 1 : 0;
    file.stats.elapsedNanos = nanosecondsSince(file.started);
    if (s.json && file.jsonBegun) {
        std::string message = "{\"type\":\"end\",\"data\":{";
        appendPath(message, file);
        message += ",\"binary_offset\":null,\"stats\":{";
        appendStats(message, file.stats);
        message += "}}}\n";
        put(run.out, message.data(), message.size());
    }
    SearchStats &t = run.totals;
    t.elapsedNanos += file.stats.elapsedNanos;
    t.searches += file.stats.searches;
    t.searchesWithMatch += file.stats.searchesWithMatch;
    t.bytesSearched += file.stats.bytesSearched;
    t.bytesPrinted += file.stats.bytesPrinted;
    t.matchedLines += file.stats.matchedLines;
    t.matches += file.stats.matches;
    if (s.quiet) return;
    if (s.listFiles != LIST_NONE) {
        if ((file.selected > 0) == (s.listFiles == LIST_MATCHING)) {
            putName(run, file.name);
            putChar(run.out, s.nullAfterName ? '\0' : '\n');
            if (s.lineBuffered) flushOutput(run.out);
        }
        return;
    }
    if (s.count) {
        if (run.showNames) {
            putName(run, file.name);
            if (s.nullAfterName)
                putChar(run.out, '\0');
            else
                putSeparator(run, ':');
        }
        putNumber(run.out, file.selected);
        putChar(run.out, '\n');
        if (s.lineBuffered) flushOutput(run.out);
    }
}

void finishRun(Run &run) {
    if (!run.settings.json || run.settings.quiet) return;
    // ripgrep's summary, its keys in its order.
    const SearchStats &t = run.totals;
    std::string message = "{\"data\":{\"elapsed_total\":";
    appendJsonDuration(message, nanosecondsSince(run.started), true);
    message += ",\"stats\":{\"bytes_printed\":" + std::to_string(t.bytesPrinted);
    message += ",\"bytes_searched\":" + std::to_string(t.bytesSearched);
    message += ",\"elapsed\":";
    appendJsonDuration(message, t.elapsedNanos, true);
    message += ",\"matched_lines\":" + std::to_string(t.matchedLines);
    message += ",\"matches\":" + std::to_string(t.matches);
    message += ",\"searches\":" + std::to_string(t.searches);
    message += ",\"searches_with_match\":" + std::to_string(t.searchesWithMatch);
    message += "}},\"type\":\"summary\"}\n";
    put(run.out, message.data(), message.size());
}

void putFileName(Run &run, const char *name) {
    putName(run, name);
    putSeparator(run, ':');
}

void takeLine(Run &run, FileState &file, const char *line, size_t length, uint64_t offset,
              bool matched) {
    const Settings &s = run.settings;
    if (run.search.tooComplex) {
        // The backtracking engine gave up on this line: said, and the search goes on.
        run.search.tooComplex = false;
        complain(std::string(file.name) + ":" + std::to_string(file.lineNumber) +
                 ": pattern too complex");
        run.trouble = true;
    }
    const uint64_t number = file.lineNumber;
    if (file.limitReached) {
        // -m has its lines: what follows is trailing context, whatever it holds.
        if (file.afterLeft > 0 && printingLines(s)) {
            printLine(run, file, line, length, number, offset, false);
            --file.afterLeft;
        }
        if (file.afterLeft <= 0) file.done = true;
        return;
    }
    if (matched != s.invert) {
        selectLines(run, file, 1);
        if (run.stop || file.done || !printingLines(s)) {
            if (file.limitReached) file.done = true;
            return;
        }
        openGroup(run, file, number);
        if (!printLine(run, file, line, length, number, offset, true))
            keepLine(run, file, line, length, number, offset);
        file.afterLeft = std::max<int64_t>(s.afterContext, 0);
        if (file.limitReached && file.afterLeft == 0) file.done = true;
        return;
    }
    if (!printingLines(s)) return;
    if (s.hasReplace && !s.onlyMatching) {
        // --replace prints every line; this one as it is.
        if (!printable(run, file, line, length)) return;
        file.lastPrinted = number;
        putPrefix(run, file, number, offset, ':', length);
        put(run.out, line, length);
        endLine(run);
        return;
    }
    if (file.afterLeft > 0) {
        if (!printLine(run, file, line, length, number, offset, false))
            keepLine(run, file, line, length, number, offset);
        --file.afterLeft;
    } else {
        keepLine(run, file, line, length, number, offset);
    }
}

void takePassedLines(Run &run, FileState &file, uint64_t lines) {
    file.lineNumber += lines;
    const Settings &s = run.settings;
    if (!s.invert || file.limitReached) return;
    // Lines that do not match, selected by -v.
    if (s.maxCount >= 0) lines = std::min(lines, static_cast<uint64_t>(s.maxCount) - file.selected);
    selectLines(run, file, lines);
    if (file.limitReached) file.done = true;
}
