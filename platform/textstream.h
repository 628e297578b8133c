// Files read the way the old runtime's text-mode streams read them: a
// carriage return followed by a line feed reads as one line feed, a lone
// carriage return stays, a byte 26 ends the file, and the position counts the
// file's own bytes.
#ifndef DUZOZI16_TEXTSTREAM_H
#define DUZOZI16_TEXTSTREAM_H

#include <cstddef>

// The end-of-file byte of text mode (Ctrl-Z).
enum : unsigned char { TEXT_END_OF_FILE = 26 };

// Bytes fetched from the file per read.
enum : size_t { TEXT_STREAM_BUFFER = 128 * 1024 };

struct TextStream;

// Opens path for reading; null when it cannot be opened, is a directory, or
// its first read fails. bufferBytes sets the size of each read (at least 1).
TextStream *textOpen(const char *path, size_t bufferBytes = TEXT_STREAM_BUFFER);

// Reads the next line into buffer: at most size - 1 characters, stopping
// after a line feed, which stays in the line; zero-terminated. Returns buffer,
// or null when nothing could be read (end of file, byte 26, read error, or a
// size below 2). Once it has returned null it keeps doing so.
char *textGets(char *buffer, int size, TextStream *stream);

// Bytes of the file consumed so far, carriage returns included.
long textTell(const TextStream *stream);

// Closes the file and releases the stream; null is accepted. Returns 0.
int textClose(TextStream *stream);

#endif  // DUZOZI16_TEXTSTREAM_H
