// The file line scanner: one open text file, its output flags and counters,
// shared by every host, searched line by line with the static records.
#ifndef DUZOZI16_SCANNER_H
#define DUZOZI16_SCANNER_H

#include <cstdint>

#include "duzozi16.h"
#include "platform/textstream.h"

// A line read, and a line returned: at most 1023 characters and the terminator.
enum : int { SCAN_LINE_BYTES = 1024 };

// Room for a number formatted with "%ld:".
enum : int { SCAN_NUMBER_BYTES = 32 };

// Bytes per block of the block-number prefix.
enum : long { SCAN_BLOCK_BYTES = 512 };

struct ScannerState {
    int16_t showFileName;              // prefix each output line with the file name and ":"
    int16_t showBlock;                 // ... with the 512-byte block in which the line ends and ":"
    int16_t showLineNumber;            // ... with the line number and ":"
    int16_t countOnly;                 // count selected lines, return none
    int16_t skipResult;                // a line is passed over when its search gives this
    TextStream *scanFile;              // the open file, null when none is open
    const char *scanFileName;          // the host's own text, not a copy
    int32_t lineNumber;                // lines read since SFILEOPEN (pieces of long lines count)
    int32_t selectedCount;             // lines selected since SFILEOPEN
    char lineBuffer[SCAN_LINE_BYTES];  // the line just read; the static record's tags point here
    char outputLine[SCAN_LINE_BYTES];  // what the scan calls return
    char numberText[SCAN_NUMBER_BYTES];  // scratch for one formatted number
};

// The one scanner of the library, zero at load.
extern ScannerState scanner;

// The engine, and static record, that a scan call searches with.
enum ScanEngine { SCAN_APPROXIMATE, SCAN_REGEX, SCAN_SOUNDEX };

// One scan call: the next selected line with its prefixes in outputLine, or
// null at the end of the file or when no file is open.
const char *scanNextLine(ScanEngine engine);

#endif  // DUZOZI16_SCANNER_H
