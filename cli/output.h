// The duzozi tool's one output buffer, with the colours of its highlighting.
#ifndef DUZOZI_CLI_OUTPUT_H
#define DUZOZI_CLI_OUTPUT_H

#include <cstddef>
#include <cstdint>

enum : size_t { OUTPUT_BUFFER_BYTES = 64 * 1024 };

struct Output {
    int fd = 1;
    char *data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    int error = 0;  // errno of the first failed write; nothing is written after it
    // When set, a full buffer is handed to this in place of a write to fd: it
    // writes the buffer out (writeBuffered) or keeps it and grows it (growOutput).
    void (*drain)(Output &out, void *context) = nullptr;
    void *drainContext = nullptr;
};

enum ColorRole { COLOR_MATCH, COLOR_FILE_NAME, COLOR_LINE_NUMBER, COLOR_BYTE_OFFSET, COLOR_SEPARATOR };

bool openOutput(Output &out, int fd, size_t capacity = OUTPUT_BUFFER_BYTES);
void closeOutput(Output &out);  // flushes, then releases the buffer
// Writes what is buffered; false once a write has failed.
bool flushOutput(Output &out);

// Writes the buffer to fd, whatever the drain: false once a write has failed.
bool writeBuffered(Output &out);
// Makes room for at least `room` more bytes; false (error ENOMEM) when it cannot.
bool growOutput(Output &out, size_t room);

void put(Output &out, const char *bytes, size_t length);
inline void putChar(Output &out, char c) {
    if (out.length == out.capacity) flushOutput(out);
    if (out.length < out.capacity) out.data[out.length++] = c;
}
void putNumber(Output &out, uint64_t value);

// Highlighting: the sequence that starts a role's colour, and the one that ends it.
void putColorStart(Output &out, ColorRole role);
void putColorEnd(Output &out);

#endif  // DUZOZI_CLI_OUTPUT_H
