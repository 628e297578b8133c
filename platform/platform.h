// Stand-ins for the old platform's services that the engines call, under the
// names the engines know them by, so engine code reads like the system it
// brings back. One small file per concern implements them; none is exported.
#ifndef DUZOZI16_PLATFORM_H
#define DUZOZI16_PLATFORM_H

#include <array>
#include <cstddef>
#include <cstdint>

// ---- string table -----------------------------------------------------------

struct StringResource {
    int id;
    const char *text;
};

// Copies string `id` of the library's string table into buffer: at most
// size - 1 characters and a terminator. Returns the count copied, 0 when the
// string is missing or empty. There is one module, so the instance is ignored.
int LoadString(uint16_t instance, int id, char *buffer, int size);

// ---- message box --------------------------------------------------------------

enum : unsigned {
    MB_OK = 0x0000,
    MB_ICONEXCLAMATION = 0x0030,
    MB_TASKMODAL = 0x2000,
};

// Shows text under caption through the installed box (standard error by default).
int MessageBox(const void *owner, const char *text, const char *caption, unsigned style);

using MessageBoxHook = void (*)(const char *message, const char *caption);
// Installs a box and returns the previous one; null restores the default.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// ---- data segment ---------------------------------------------------------------

// Nothing to unlock on this platform.
inline int UnlockSegment(int /*segment*/) { return 1; }

// ---- global and local memory -------------------------------------------------------
// Blocks are zero-filled when asked and never move; a handle is the block itself.

enum : unsigned {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    LMEM_FIXED = 0x0000,
    LMEM_MOVEABLE = 0x0002,
    LMEM_ZEROINIT = 0x0040,
};

using HGLOBAL = void *;
using HLOCAL = void *;

HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);  // null on failure
void *GlobalLock(HGLOBAL block);                    // the block's address
HGLOBAL GlobalFree(HGLOBAL block);                  // null on success, the block on failure
HLOCAL LocalAlloc(unsigned flags, size_t bytes);    // null on failure
void *LocalLock(HLOCAL block);
int LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);  // null on success, the block on failure

// ---- ANSI (Windows-1252) case conversion ----------------------------------------------

extern const std::array<unsigned char, 256> ansiUpperTable;
extern const std::array<unsigned char, 256> ansiLowerTable;

inline unsigned char AnsiUpperChar(unsigned char c) { return ansiUpperTable[c]; }
inline unsigned char AnsiLowerChar(unsigned char c) { return ansiLowerTable[c]; }
// Convert a zero-terminated string in place; return it.
char *AnsiUpper(char *text);
char *AnsiLower(char *text);

// ---- far-string calls ----------------------------------------------------------------

int lstrlen(const char *text);  // 0 for null
char *lstrcpy(char *destination, const char *source);

// ---- formatted printing and debug output ---------------------------------------------

// Formats into buffer, never past size bytes (terminator included); returns
// the number of characters written.
int wsprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// One line to the debug channel (standard error unless a test captures it).
void OutputDebugString(const char *line);

// ---- test seams (hidden; reachable only from the static core) -------------------------

namespace platform_test {

// Replaces the string table that LoadString serves; null restores the library's own.
void setStringTable(const StringResource *table, size_t count);

// Makes the nth allocation from now (1 = the next one) of global or local
// memory fail; 0 switches failures off.
void failAllocation(long nth);
// Makes the nth global or local release from now fail; 0 switches it off.
void failRelease(long nth);
// Allocations made so far, and blocks currently held.
long allocationCount();
long liveBlocks();

// Collects debug output in sink (appended), or null for standard error.
void captureDebug(void (*sink)(const char *line));

}  // namespace platform_test

#endif  // DUZOZI16_PLATFORM_H
