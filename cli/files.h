// Searching one file operand ("-" for standard input) for the tool: binary
// files, the refusal of the output as an input, and the split of one large
// file into pieces searched by several threads.
#ifndef DUZOZI_CLI_FILES_H
#define DUZOZI_CLI_FILES_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "printer.h"

// A file whose first FILE_HEAD_BYTES hold a NUL is binary from its start;
// one with a NUL further on, from the line that holds it.
enum : size_t { FILE_HEAD_BYTES = 96 * 1024 };
// A regular file at least this large is split into pieces when several
// threads may search it (DUZOZI_SPLIT_BYTES lowers it, for tests); the
// pieces are a 32nd of it, at most PIECE_BYTES_LIMIT.
enum : uint64_t { SPLIT_BYTES = uint64_t{64} << 20, PIECE_BYTES_LIMIT = uint64_t{256} << 10 };
// The pieces searched ahead of the one whose lines are being taken, per thread.
enum : unsigned { PIECE_WINDOW_PER_THREAD = 8 };

// What every file of a run is read under, set before any search starts.
struct InputPolicy {
    bool outputIsFile = false;  // standard output is a regular file: never an input
    dev_t outputDevice = 0;
    ino_t outputInode = 0;
    unsigned threads = 1;  // for the pieces of one large file
    uint64_t splitBytes = SPLIT_BYTES;
};

// Reads standard output's identity and DUZOZI_SPLIT_BYTES.
void readInputPolicy(InputPolicy &policy, unsigned threads);
void setInputPolicy(const InputPolicy &policy);

// A compiled search with its filter: one per thread.
struct SearchContext {
    Search search;
    LineFilter filter;
    std::unique_ptr<FilterScan> scan;
};
// Compiles the settings' search on the calling thread, with its filter
// unless `fixedAnswer` (the run's, see Run) decides every line; false when a
// pattern was refused (it has been said why).
bool openContext(SearchContext &context, const Settings &settings, int fixedAnswer = -1);
void closeContext(SearchContext &context);

// Searches the file and prints what it selects; a file that cannot be read
// is reported and marks the run's trouble. `commandLine`: named as an operand.
void searchFile(Run &run, const std::string &operand);

#endif  // DUZOZI_CLI_FILES_H
