// The duzozi tool's one output buffer.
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
// The number right-aligned in a field of at least `width` characters.
void putPaddedNumber(Output &out, uint64_t value, int width);

#endif  // DUZOZI_CLI_OUTPUT_H
