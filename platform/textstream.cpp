// Text-mode line reading over large unbuffered reads of the file.
#include "platform/textstream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

struct TextStream {
    std::FILE *file;
    unsigned char *buffer;
    size_t capacity;
    size_t start;    // first unread byte in buffer
    size_t end;      // one past the last byte read into buffer
    size_t nextCr;   // the first carriage return at or after start, or end
    size_t nextEof;  // the first byte 26 in the buffer, or end
    long position;   // file bytes consumed by the lines handed out
    bool drained;    // the file has nothing more to give (end or read error)
    bool ended;      // byte 26 met, or drained and buffer empty: no more lines
};

namespace {

// The index of the first byte c in the buffer from `from` on, or its end.
size_t findByte(const TextStream *s, size_t from, unsigned char c) {
    const void *hit = std::memchr(s->buffer + from, c, s->end - from);
    return hit ? static_cast<size_t>(static_cast<const unsigned char *>(hit) - s->buffer) : s->end;
}

// Refills an empty buffer from the file. False when nothing more came.
bool fill(TextStream *s) {
    if (s->drained) return false;
    size_t got = std::fread(s->buffer, 1, s->capacity, s->file);
    // fread only returns short at the end of the file or on an error; either
    // way there is nothing more to read, and a read error ends the text.
    if (got < s->capacity) s->drained = true;
    s->start = 0;
    s->end = got;
    // The bytes that need more than copying are found once per read, so a
    // line costs one search for its line feed and one copy.
    s->nextCr = findByte(s, 0, '\r');
    s->nextEof = findByte(s, 0, TEXT_END_OF_FILE);
    return got > 0;
}

}  // namespace

TextStream *textOpen(const char *path, size_t bufferBytes) {
    if (!path) return nullptr;
    if (bufferBytes == 0) bufferBytes = 1;
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return nullptr;
    // The stream reads in chunks of its own; the runtime's buffer would only copy twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    TextStream *s = new (std::nothrow) TextStream{};
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(bufferBytes));
    if (!s || !buffer) {
        std::free(buffer);
        delete s;
        std::fclose(file);
        return nullptr;
    }
    s->file = file;
    s->buffer = buffer;
    s->capacity = bufferBytes;
    // A directory opens on this platform and fails only at its first read,
    // so the first read belongs to the open.
    fill(s);
    if (std::ferror(file)) {
        textClose(s);
        return nullptr;
    }
    return s;
}

char *textGets(char *buffer, int size, TextStream *s) {
    if (!s || !buffer || size < 2 || s->ended) return nullptr;
    const size_t limit = static_cast<size_t>(size) - 1;
    size_t n = 0;
    while (n < limit) {
        if (s->start == s->end && !fill(s)) {
            s->ended = true;
            break;
        }
        // plain bytes up to the line feed, the limit, a carriage return or byte 26
        const unsigned char *p = s->buffer + s->start;
        const size_t stop = s->nextCr < s->nextEof ? s->nextCr : s->nextEof;
        size_t span = stop - s->start;
        if (span > limit - n) span = limit - n;
        const void *lf = std::memchr(p, '\n', span);
        const size_t take =
            lf ? static_cast<size_t>(static_cast<const unsigned char *>(lf) - p) + 1 : span;
        std::memcpy(buffer + n, p, take);
        n += take;
        s->start += take;
        s->position += static_cast<long>(take);
        if (lf) break;  // the line feed is in the line
        if (n == limit || s->start != stop || stop == s->end) continue;

        if (stop == s->nextEof) {
            // nothing after byte 26 is part of the file
            s->ended = true;
            break;
        }

        // a carriage return: it reads as the line feed that follows it, if any
        ++s->start;
        ++s->position;
        if (s->start == s->end) fill(s);
        if (s->start < s->end && s->buffer[s->start] == '\n') {
            ++s->start;
            ++s->position;
            buffer[n++] = '\n';
        } else {
            buffer[n++] = '\r';
        }
        if (s->nextCr < s->start) s->nextCr = findByte(s, s->start, '\r');
        if (buffer[n - 1] == '\n') break;
    }
    if (n == 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

long textTell(const TextStream *s) { return s ? s->position : -1; }

int textClose(TextStream *s) {
    if (!s) return 0;
    std::fclose(s->file);
    std::free(s->buffer);
    delete s;
    return 0;
}
