// Block reading for the duzozi tool: read as much as fits, hand out the whole
// lines, keep the unfinished last line for the next read.
#include "input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool openReader(LineReader &reader, int fd, size_t capacity) {
    reader = LineReader();
    if (capacity == 0) capacity = 1;
    reader.buffer = static_cast<char *>(std::malloc(capacity + 1));
    if (!reader.buffer) return false;
    reader.fd = fd;
    reader.capacity = capacity;
    return true;
}

void closeReader(LineReader &reader) {
    std::free(reader.buffer);
    reader.buffer = nullptr;
    reader.capacity = 0;
}

namespace {

// Moves the unread rest to the front, or doubles the buffer when the rest
// already fills it (a line longer than the buffer).
bool makeRoom(LineReader &r) {
    if (r.begin > 0) {
        size_t rest = r.end - r.begin;
        std::memmove(r.buffer, r.buffer + r.begin, rest);
        r.bufferOffset += r.begin;
        r.begin = 0;
        r.end = rest;
    }
    if (r.end < r.capacity) return true;
    size_t bigger = r.capacity * 2;
    char *grown = static_cast<char *>(std::realloc(r.buffer, bigger + 1));
    if (!grown) {
        r.error = ENOMEM;
        return false;
    }
    r.buffer = grown;
    r.capacity = bigger;
    return true;
}

}  // namespace

bool nextBlock(LineReader &r, LineBlock &block) {
    // The unread rest never holds a line feed: every block ends at the last
    // one read so far, so only fresh bytes need searching.
    for (;;) {
        if (r.error) return false;
        if (r.endOfFile) {
            if (r.end == r.begin) return false;
            // The last line of the file, without a line feed.
            block.data = r.buffer + r.begin;
            block.length = r.end - r.begin;
            block.offset = r.bufferOffset + r.begin;
            r.begin = r.end;
            return true;
        }
        if (!makeRoom(r)) return false;
        size_t fresh = r.end;
        ssize_t got = read(r.fd, r.buffer + r.end, r.capacity - r.end);
        if (got < 0) {
            if (errno == EINTR) continue;
            r.error = errno;
            return false;
        }
        if (got == 0) {
            r.endOfFile = true;
            continue;
        }
        r.end += static_cast<size_t>(got);
        const void *last = memrchr(r.buffer + fresh, r.terminator, static_cast<size_t>(got));
        if (!last) continue;
        size_t stop = static_cast<size_t>(static_cast<const char *>(last) - r.buffer) + 1;
        block.data = r.buffer + r.begin;
        block.length = stop - r.begin;
        block.offset = r.bufferOffset + r.begin;
        r.begin = stop;
        return true;
    }
}
