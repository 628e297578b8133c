// The file line scanner's exports: flags, open, the three scan calls and close.
#include "file/scanner.h"

#include <cstring>

#include "platform/platform.h"

ScannerState scanner = {};

namespace {

// The search of one line with the engine's static record.
int16_t searchLine(ScanEngine engine, const char *line) {
    switch (engine) {
    case SCAN_APPROXIMATE: return SAGREP(line);
    case SCAN_REGEX: return SRGREP(line);
    default: return SSGREP(line);
    }
}

// Appends text to outputLine, never past its last character: a file name long
// enough to fill the line alone is cut, and so is the line behind the prefix.
void appendOutput(size_t &used, const char *text) {
    const size_t room = SCAN_LINE_BYTES - 1 - used;
    size_t n = std::strlen(text);
    if (n > room) n = room;
    std::memcpy(scanner.outputLine + used, text, n);
    used += n;
    scanner.outputLine[used] = '\0';
}

void appendNumber(size_t &used, long value) {
    wsprintf(scanner.numberText, sizeof scanner.numberText, "%ld:", value);
    appendOutput(used, scanner.numberText);
}

// Counters wrap as the old 32-bit longs did, without overflowing a signed type.
int32_t increment(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }

}  // namespace

const char *scanNextLine(ScanEngine engine) {
    scanner.outputLine[0] = '\0';
    if (!scanner.scanFile) return nullptr;

    // read until a line is selected and is to be shown
    for (;;) {
        if (!textGets(scanner.lineBuffer, SCAN_LINE_BYTES, scanner.scanFile)) return nullptr;
        scanner.lineNumber = increment(scanner.lineNumber);
        if (searchLine(engine, scanner.lineBuffer) == scanner.skipResult) continue;
        scanner.selectedCount = increment(scanner.selectedCount);
        if (!scanner.countOnly) break;
    }

    // the prefixes, then as much of the line as still fits
    size_t used = 0;
    if (scanner.showFileName) {
        appendOutput(used, scanner.scanFileName);
        appendOutput(used, ":");
    }
    if (scanner.showBlock) {
        // The position just after the line counts the file's own bytes, so
        // this is the block that holds the line's last byte.
        appendNumber(used, (textTell(scanner.scanFile) - 1) / SCAN_BLOCK_BYTES);
    }
    if (scanner.showLineNumber) appendNumber(used, scanner.lineNumber);
    appendOutput(used, scanner.lineBuffer);
    return scanner.outputLine;
}

extern "C" {

DZ_EXPORT int16_t SFILESETFLAGS(int16_t showFileName, int16_t showBlock, int16_t showLineNumber,
                                int16_t countOnly, int16_t skipResult) {
    scanner.showFileName = showFileName;
    scanner.showBlock = showBlock;
    scanner.showLineNumber = showLineNumber;
    scanner.countOnly = countOnly;
    scanner.skipResult = skipResult;
    // the static approximate record is prepared here and released by SFILECLOSE
    return SAGREPINIT();
}

DZ_EXPORT int16_t SFILEOPEN(const char *fileName) {
    // A file still open is closed first, so that no stream is lost.
    if (scanner.scanFile) {
        textClose(scanner.scanFile);
        scanner.scanFile = nullptr;
    }
    TextStream *file = textOpen(fileName);
    if (!file) return 0;
    scanner.scanFile = file;
    scanner.scanFileName = fileName;
    scanner.lineNumber = 0;
    scanner.selectedCount = 0;
    return 1;
}

DZ_EXPORT const char *SFILEAGREP(void) { return scanNextLine(SCAN_APPROXIMATE); }

DZ_EXPORT const char *SFILERGREP(void) { return scanNextLine(SCAN_REGEX); }

DZ_EXPORT const char *SFILESGREP(void) { return scanNextLine(SCAN_SOUNDEX); }

DZ_EXPORT int32_t SFILECLOSE(void) {
    // the lists go back whichever engine scanned, open file or not
    SAGREPEMPTY();
    if (!scanner.scanFile) return 0;
    textClose(scanner.scanFile);
    scanner.scanFile = nullptr;
    return scanner.selectedCount;
}

}  // extern "C"
