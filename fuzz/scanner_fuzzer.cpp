// Scans a fuzzed file (any bytes: CR, LF, 26, long lines) with fuzzed flags
// and each engine, checking every returned line's length.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "duzozi16.h"
#include "guarded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The comma expression runs once per process, so one silent message box serves every later
    // input.
    static bool quiet = (TALVOSETMESSAGEBOX([](const char *, const char *) {}), true);
    (void)quiet;
    static char path[64];
    // The static array starts zeroed, so the name is built on the first call only; the process id
    // keeps parallel fuzzers off each other's file.
    if (!path[0])
        std::snprintf(path, sizeof path, "/tmp/duzozi-scan-fuzz-%d.txt",
                      static_cast<int>(getpid()));
    FuzzInput in{data, size};
    uint8_t flags = in.byte();
    // Gives -2 to 2: byte 200 becomes -56 as a signed value, and -56 % 3 is -2.
    int16_t skip = static_cast<int16_t>(static_cast<int8_t>(in.byte()) % 3);
    int engine = in.byte() % 3;
    Guarded pattern = in.field();
    for (char *p = pattern.chars(); *p; ++p)
        if (*p == '*' || *p == '+' || *p == '-') *p = 'x';

    FILE *file = std::fopen(path, "wb");
    if (!file) return 0;
    if (in.size) std::fwrite(in.data, 1, in.size, file);
    std::fclose(file);

    // Must precede the compile, because it also resets the static approximate record as SAGREPINIT
    // does.
    SFILESETFLAGS(flags & 1, (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1, skip);
    if (engine == 0) SCOMPILERGREP(pattern.chars(), (flags >> 4) & 1);
    if (engine == 1)
        SCOMPILEAGREP(pattern.chars(), static_cast<int16_t>((flags >> 5) & 3), (flags >> 4) & 1);
    if (engine == 2) SCOMPILESGREP(pattern.chars(), 0);
    if (SFILEOPEN(path)) {
        for (int lines = 0; lines < 100000; ++lines) {
            const char *line = engine == 0   ? SFILERGREP()
                               : engine == 1 ? SFILEAGREP()
                                             : SFILESGREP();
            if (!line) break;
            if (std::strlen(line) > 1023) std::abort();
        }
    }
    // Runs even when the open failed, so the static approximate record's lists are released after
    // every input.
    SFILECLOSE();
    pattern.check("pattern");
    return 0;
}
