// Reads a file descriptor in large blocks of whole lines, for the duzozi tool.
#ifndef DUZOZI_CLI_INPUT_H
#define DUZOZI_CLI_INPUT_H

#include <cstddef>
#include <cstdint>

enum : size_t { INPUT_BLOCK_BYTES = 256 * 1024 };

// One reader per open file. The buffer grows only when a single line is
// longer than it; otherwise nothing is allocated after openReader.
struct LineReader {
    int fd = -1;
    char *buffer = nullptr;  // capacity + 1 bytes: room to terminate a last line
    size_t capacity = 0;
    size_t begin = 0;  // unread data is buffer[begin, end)
    size_t end = 0;
    uint64_t bufferOffset = 0;  // file offset of buffer[0]
    char terminator = '\n';     // the byte that ends a line (-z: NUL)
    bool endOfFile = false;
    int error = 0;  // errno of a failed read, 0 otherwise
};

// A stretch of whole lines: every line ends with a line feed, except the
// last line of the file, which may lack one. The block is writable, so lines
// can be terminated in place: at their line feed, or, for a last line
// without one, at the byte after the block, which is then free.
struct LineBlock {
    char *data;
    size_t length;
    uint64_t offset;  // file offset of data[0]
};

// Prepares reader for fd with a first buffer of `capacity` bytes. False when
// the buffer cannot be had.
bool openReader(LineReader &reader, int fd, size_t capacity = INPUT_BLOCK_BYTES);
// Releases the buffer; the descriptor is the caller's.
void closeReader(LineReader &reader);
// The next block of whole lines. False at the end of the file or after a
// read error (reader.error says which); the block's bytes stay valid until
// the next call.
bool nextBlock(LineReader &reader, LineBlock &block);

#endif  // DUZOZI_CLI_INPUT_H
