// Far-string calls, the string table and formatted printing.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "resources/resources.h"

namespace {

// Null serves the library's own table; a test may put another in its place.
const StringResource *replacementTable = nullptr;
size_t replacementCount = 0;

}  // namespace

int lstrlen(const char *text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Neither pointer may be null, and destination needs room for source and its terminator; no size
// is checked here.
char *lstrcpy(char *destination, const char *source) { return std::strcpy(destination, source); }

int LoadString(uint16_t /*instance*/, int id, char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Table and count are chosen by the same test, so the loop's bound belongs to the table it
    // walks.
    const StringResource *table = replacementTable ? replacementTable : resourceStrings;
    size_t count = replacementTable ? replacementCount : resourceStringCount;
    for (size_t i = 0; i < count; ++i) {
        if (table[i].id != id) continue;
        size_t n = std::strlen(table[i].text);
        // With size 4, "Hello" is cut to "Hel" and 3 is returned.
        if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
        std::memcpy(buffer, table[i].text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    // An unknown id still leaves a terminated, empty string in the buffer.
    buffer[0] = '\0';
    return 0;
}

int wsprintf(char *buffer, size_t size, const char *format, ...) {
    if (!buffer || size == 0) return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needed: 20 characters into a size of 8 give 7,
    // the count stored.
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

namespace platform_test {

void setStringTable(const StringResource *table, size_t count) {
    // The pointer is kept, not the entries, so the table must outlive its use.
    replacementTable = table;
    replacementCount = table ? count : 0;
}

}  // namespace platform_test
