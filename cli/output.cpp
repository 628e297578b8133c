// Buffered output of the duzozi tool: one buffer, written when full.
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Gathers bytes in one heap buffer and sends them to a file descriptor once they no longer fit.
// Appends that overflow go through flushOutput, which either writes the buffer out or hands it to
// the drain, and that may keep and enlarge it. The first errno stays in the struct and stops later
// writes. openOutput resets the whole struct, so a drain has to be set after it.
bool openOutput(Output &out, int fd, size_t capacity) {
    out = Output();
    out.data = static_cast<char *>(std::malloc(capacity));
    if (!out.data) return false;
    out.fd = fd;
    out.capacity = capacity;
    return true;
}

void closeOutput(Output &out) {
    flushOutput(out);
    std::free(out.data);
    out.data = nullptr;
    out.capacity = 0;
}

namespace {

bool writeAll(Output &out, const char *bytes, size_t length) {
    while (length > 0 && out.error == 0) {
        ssize_t written = write(out.fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            break;
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return out.error == 0;
}

}  // namespace

bool writeBuffered(Output &out) {
    if (out.length > 0) writeAll(out, out.data, out.length);
    // Emptied even after a failed write, so later appends still find room and their bytes are
    // dropped.
    out.length = 0;
    return out.error == 0;
}

bool growOutput(Output &out, size_t room) {
    if (room <= out.capacity - out.length) return true;
    // Doubles unless that is too little: capacity 100, length 90 and room 150 give 240, not 200.
    size_t bigger = out.capacity * 2 > out.length + room ? out.capacity * 2 : out.length + room;
    char *grown = static_cast<char *>(std::realloc(out.data, bigger));
    if (!grown) {
        if (out.error == 0) out.error = ENOMEM;
        return false;
    }
    out.data = grown;
    out.capacity = bigger;
    return true;
}

bool flushOutput(Output &out) {
    if (out.drain) {
        out.drain(out, out.drainContext);
        return out.error == 0;
    }
    return writeBuffered(out);
}

void put(Output &out, const char *bytes, size_t length) {
    if (length <= out.capacity - out.length) {
        std::memcpy(out.data + out.length, bytes, length);
        out.length += length;
        return;
    }
    flushOutput(out);
    if (out.drain) {
        // What the drain kept stays in front of these bytes.
        if (growOutput(out, length)) {
            std::memcpy(out.data + out.length, bytes, length);
            out.length += length;
        }
        return;
    }
    // The buffer is empty here, so its whole capacity counts.
    if (length < out.capacity) {
        std::memcpy(out.data, bytes, length);
        out.length = length;
    } else {
        writeAll(out, bytes, length);  // a long line goes out without a copy
    }
}

void putNumber(Output &out, uint64_t value) {
    // UINT64_MAX has 20 digits.
    char digits[20];
    size_t n = 0;
    do {
        // Fills from the end: 407 puts '7' last and leaves n at 3.
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(out, digits + sizeof digits - n, n);
}

void putPaddedNumber(Output &out, uint64_t value, int width) {
    int digits = 1;
    for (uint64_t v = value; v >= 10; v /= 10) ++digits;
    // 407 in width 6 gets three spaces; a number wider than the field is not cut.
    for (; width > digits; --width) putChar(out, ' ');
    putNumber(out, value);
}
