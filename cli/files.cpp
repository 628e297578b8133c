// Searching one file: read in large blocks of whole lines, each block
// searched by the library's searcher with the tool as its host, which
// decides lines with the tool's records and prints what is selected. A
// binary file prints no line; a large regular file is cut at line ends into
// pieces that threads search, and what each piece selects is handed to the
// file's host in order, as one thread would have handed it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "agrep/agrep.h"
#include "files.h"
#include "input.h"
#include "printer.h"
#include "rgrep/rgrep.h"
#include "search/searcher.h"
#include "sgrep/sgrep.h"
#include "tool.h"

namespace {

InputPolicy policy;

}  // namespace

void readInputPolicy(InputPolicy &p, unsigned threads) {
    p = InputPolicy();
    struct stat out;
    if (fstat(1, &out) == 0 && S_ISREG(out.st_mode)) {
        p.outputIsFile = true;
        p.outputDevice = out.st_dev;
        p.outputInode = out.st_ino;
    }
    p.threads = threads ? threads : 1;
    if (const char *split = std::getenv("DUZOZI_SPLIT_BYTES")) {
        char *end = nullptr;
        const unsigned long long bytes = std::strtoull(split, &end, 10);
        if (end != split && *end == '\0' && bytes > 0) p.splitBytes = bytes;
    }
}

void setInputPolicy(const InputPolicy &p) { policy = p; }

bool openContext(SearchContext &c, const Settings &s, int fixedAnswer) {
    c.scan.reset(new FilterScan(c.filter));
    const int before = libraryMessages();
    if (!compileSearch(c.search, s)) {
        if (!c.search.error.empty())
            complain(c.search.error);
        else if (libraryMessages() == before)
            complain("the library refused the pattern");
        return false;
    }
    if (fixedAnswer < 0) planSearchFilter(c.filter, c.search, s);
    c.search.lookAhead = !c.filter.active;  // where the filter finds the candidates, it is faster
    return true;
}

void closeContext(SearchContext &c) {
    c.scan.reset();
    releaseSearch(c.search);
}

namespace {

// ---- deciding lines -------------------------------------------------------------------

// -z: a block's NUL bytes and line feeds trade places, so that the searcher
// splits lines at the NULs; a line that held line feeds is swapped back
// while it is searched and printed. Branch-free, so that it vectorises.
void swapLineFeeds(char *from, char *to) {
    for (char *p = from; p < to; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        *p = static_cast<char>(c ^ (((c == '\n') | (c == 0)) * '\n'));
    }
}

void restoreLineFeeds(char *from, char *to) {
    if (std::memchr(from, '\0', static_cast<size_t>(to - from))) swapLineFeeds(from, to);
}

// What a search the library refused leaves: a message unless the library
// gave one (it had given `before` so far), and the end of the run.
__attribute__((noinline)) void refuseSearch(Run &run, FileState &file, int before) {
    if (libraryMessages() == before)
        complain(std::string(file.name) + ": the library refused the search");
    run.trouble = run.stop = file.failed = true;
}

// The engines' decision of a line: they see it up to its first NUL, which is
// written in place for the time of the search. As text (-a), the records
// search a line that holds a NUL in a copy with a stand-in for each one.
template <bool TEXT>
struct LineDecider {
    Search &search;
    int fixedAnswer = -1;   // 1: every line matches, 0: none, -1: the engines decide
    bool nullData = false;  // -z: the line's line feeds are swapped back while it is searched
    int before = 0;         // the library's messages before the last decision

    int decide(char *from, char *to) {
        if (fixedAnswer >= 0) return fixedAnswer;
        if (nullData) {
            restoreLineFeeds(from, to);
            const int result = decideAsIs(from, to);
            restoreLineFeeds(from, to);
            return result;
        }
        return decideAsIs(from, to);
    }

    int decideAsIs(char *from, char *to) {
        const size_t length = static_cast<size_t>(to - from);
        before = libraryMessages();
        if (TEXT)
            if (const char *copy = standInLine(search, from, length))
                return searchLine(search, copy, length);
        const char kept = *to;
        *to = '\0';
        const int16_t result = searchLine(search, from, length);
        *to = kept;
        return result;
    }
};

// The tool as a host of the library's searcher: what the searcher hands
// over is counted and printed, or in a binary file only counted.
template <bool TEXT>
struct ToolHost {
    static constexpr bool NUL_ORDINARY = TEXT;
    Run &run;
    FileState &file;
    LineDecider<TEXT> decider;
    bool binary = false;         // no line of the file is printed any more
    bool binaryMatched = false;  // a line would have been printed: say so at the end
    bool done = false;           // nothing more of this file is wanted

    const char *blockEnd = nullptr;  // of the block being searched
    const PassedLines wanted;

    ToolHost(Run &r, FileState &f)
        : run(r),
          file(f),
          decider{r.search, r.fixedAnswer, r.settings.nullData, 0},
          wanted(passedLines(r)) {}

    bool invert() const { return run.settings.invert; }
    PassedLines passed() const { return wanted; }
    int decide(char *from, char *to) { return decider.decide(from, to); }

    // A selected line of a binary file: counted, and with anything but -c
    // the end of the file, as grep ends it.
    void takeBinary(uint64_t lines) {
        file.selected += lines;
        run.selectedAny = true;
        if (run.settings.quiet) {
            run.stop = true;
            return;
        }
        if (run.settings.count) return;
        binaryMatched = true;
        done = true;
    }
    void take(char *line, char *end, uint64_t offset, uint64_t number, bool matched) {
        const Settings &s = run.settings;
        file.lineNumber = number;
        const bool selected = matched != s.invert;
        if (binary) {
            if (selected) takeBinary(1);
            return;
        }
        const char kept = *end;
        *end = '\0';
        file.terminated = !blockEnd || end < blockEnd;
        if (s.nullData) restoreLineFeeds(line, end);
        takeLine(run, file, line, static_cast<size_t>(end - line), offset, matched);
        if (s.nullData) restoreLineFeeds(line, end);
        *end = kept;
    }
    void takePassed(uint64_t lines) {
        if (binary) {
            file.lineNumber += lines;
            if (run.settings.invert) takeBinary(lines);
            return;
        }
        takePassedLines(run, file, lines);
    }
    // The file is binary from here on; with -I, it is skipped and selects nothing.
    void enterBinary() {
        binary = true;
        if (run.settings.binaryFiles == BINARY_FILES_WITHOUT_MATCH) {
            file.selected = 0;
            done = true;
        }
    }
    void refuse() { refuseSearch(run, file, decider.before); }
    bool stopped() const { return run.stop || done || file.done; }
};

// ---- binary files ---------------------------------------------------------------------

// Searches [data, data + length) with the host, watching for the first NUL
// of a file that is not read as text: the lines before the line that holds
// it are searched as they are, and from it on the NULs end lines, as grep
// reads a binary file.
template <typename Host, typename Enter>
void searchWatched(FilterScan *scan, Host &host, LineScan &lines, char *data, size_t length,
                   uint64_t offset, bool &binary, bool watch, Enter enterBinary) {
    if (watch && !binary) {
        if (char *nul = static_cast<char *>(std::memchr(data, '\0', length))) {
            char *lineFeed =
                static_cast<char *>(memrchr(data, '\n', static_cast<size_t>(nul - data)));
            char *from = lineFeed ? lineFeed + 1 : data;
            if (from > data)
                searchBlock(scan, host, lines, data, static_cast<size_t>(from - data), offset);
            if (host.stopped()) return;
            binary = true;
            enterBinary();
            if (host.stopped()) return;
            offset += static_cast<uint64_t>(from - data);
            length -= static_cast<size_t>(from - data);
            data = from;
        }
    }
    if (watch && binary)
        for (char *at = data; (at = static_cast<char *>(std::memchr(
                                   at, '\0', length - static_cast<size_t>(at - data))));)
            *at++ = '\n';
    searchBlock(scan, host, lines, data, length, offset);
}

// ---- the pieces of a large file -------------------------------------------------------

enum PieceEventKind : uint8_t { PIECE_TAKE, PIECE_PASSED, PIECE_BINARY, PIECE_REFUSED };

struct PieceEvent {
    PieceEventKind kind;
    bool matched;
    uint32_t length;  // of the line
    uint64_t at;      // the line's start in the piece; PIECE_PASSED: the number of lines
    uint64_t number;  // the line's number in the piece
};

// A piece's bytes: kept from piece to piece and never cleared, as every byte
// used is read from the file first. (Huge pages were tried: with the usual
// defrag setting their compaction stalls a run by tens of milliseconds.)
class PieceBuffer {
public:
    PieceBuffer() = default;
    PieceBuffer(const PieceBuffer &) = delete;
    PieceBuffer &operator=(const PieceBuffer &) = delete;
    ~PieceBuffer() { std::free(bytes); }
    char *data() { return bytes; }
    size_t size() const { return used; }
    char &operator[](size_t i) { return bytes[i]; }
    void resize(size_t size) {
        if (size > capacity) {
            const size_t step = size_t{1} << 20;
            const size_t bigger = (size + step - 1) / step * step;
            char *grown = static_cast<char *>(std::aligned_alloc(step, bigger));
            if (!grown) throw std::bad_alloc();
            if (used) std::memcpy(grown, bytes, used);
            std::free(bytes);
            bytes = grown;
            capacity = bigger;
        }
        used = size;
    }

private:
    char *bytes = nullptr;
    size_t used = 0;
    size_t capacity = 0;
};

// One piece: the lines that start in [start, end) of the file, read whole.
struct Piece {
    PieceBuffer bytes;     // the lines, and a byte to terminate the last
    char *data = nullptr;  // the first line, in bytes
    size_t length = 0;
    uint64_t offset = 0;  // of bytes[0] in the file
    uint64_t lines = 0;   // in the piece, NULs of a binary part counted as line ends
    std::vector<PieceEvent> events;
    std::string messages;  // the library's, while the piece was searched
    int error = 0;         // errno of a failed read
    bool ready = false;
};

// A host that records what the searcher hands over, for the file's own
// host to take in order once the pieces before are taken.
template <bool TEXT>
struct RecordingHost {
    static constexpr bool NUL_ORDINARY = TEXT;
    const Settings &settings;
    LineDecider<TEXT> decider;
    Piece &piece;
    PassedLines wanted;  // what the file's own host wants handed over
    bool done = false;

    bool invert() const { return settings.invert; }
    PassedLines passed() const { return wanted; }
    int decide(char *from, char *to) { return decider.decide(from, to); }
    void take(char *line, char *end, uint64_t, uint64_t number, bool matched) {
        piece.events.push_back({PIECE_TAKE, matched, static_cast<uint32_t>(end - line),
                                static_cast<uint64_t>(line - piece.data), number});
        // -q needs no more than the first selected line.
        if (settings.quiet && matched != settings.invert) done = true;
    }
    void takePassed(uint64_t lines) {
        piece.events.push_back({PIECE_PASSED, false, 0, lines, 0});
        if (settings.quiet && settings.invert) done = true;
    }
    void refuse() {
        piece.events.push_back({PIECE_REFUSED, false, 0, 0, 0});
        done = true;
    }
    bool stopped() const { return done; }
};

// Reads into `piece` the lines that start in [start, start + size) of the
// file: from the first line start in it to the line feed of the last line.
bool readPiece(int fd, uint64_t fileSize, uint64_t start, uint64_t size, Piece &piece) {
    const uint64_t from = start > 0 ? start - 1 : 0;  // the byte before tells whether a line starts
    const uint64_t stop = start + size < fileSize ? start + size : fileSize;
    PieceBuffer &b = piece.bytes;
    b.resize(static_cast<size_t>(stop - from) + 1);
    size_t got = 0;
    while (got < stop - from) {
        const ssize_t n = pread(fd, b.data() + got, static_cast<size_t>(stop - from) - got,
                                static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            piece.error = n < 0 ? errno : EIO;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    size_t first = 0;
    if (start > 0) {
        const char *lineFeed = static_cast<const char *>(std::memchr(b.data(), '\n', got));
        if (!lineFeed) {
            piece.data = b.data();
            piece.length = 0;  // no line starts here
            return true;
        }
        first = static_cast<size_t>(lineFeed - b.data()) + 1;
    }
    // The last line goes on to its line feed, past the piece's end.
    size_t end = got;
    if (stop < fileSize && b[end - 1] != '\n') {
        for (;;) {
            const size_t chunk = 64 * 1024;
            b.resize(end + chunk + 1);
            const ssize_t n = pread(fd, b.data() + end, chunk, static_cast<off_t>(from + end));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                piece.error = errno;
                return false;
            }
            if (n == 0) break;
            const char *lineFeed = static_cast<const char *>(
                std::memchr(b.data() + end, '\n', static_cast<size_t>(n)));
            if (lineFeed) {
                end = static_cast<size_t>(lineFeed - b.data()) + 1;
                break;
            }
            end += static_cast<size_t>(n);
        }
    }
    if (b.size() < end + 1) b.resize(end + 1);
    piece.data = b.data() + first;
    piece.length = end - first;
    piece.offset = from + first;
    return true;
}

template <bool TEXT>
void searchPiece(SearchContext &context, const Settings &s, Piece &piece, bool atEnd,
                 int fixedAnswer, PassedLines wanted) {
    RecordingHost<TEXT> host{s, {context.search, fixedAnswer, false, 0}, piece, wanted};
    LineScan lines;
    FilterScan *scan = context.filter.active ? context.scan.get() : nullptr;
    bool binary = false;
    char *data = piece.data;
    setSearchBlock(context.search, data, piece.length);
    searchWatched(scan, host, lines, data, piece.length, piece.offset, binary, !TEXT, [&piece] {
        piece.events.push_back({PIECE_BINARY, false, 0, 0, 0});
    });
    // Every line of the piece ends with a line feed, but perhaps the file's
    // last; the count matters where line numbers are printed.
    piece.lines = !s.lineNumber
                      ? 0
                      : countLineFeeds(data, data + piece.length) +
                            (atEnd && piece.length > 0 && data[piece.length - 1] != '\n' ? 1 : 0);
}

// Searches a large regular file in pieces on policy.threads threads, the
// file's host taking what each piece selected in the pieces' order.
template <bool TEXT>
void searchPieces(Run &run, ToolHost<TEXT> &host, int fd, uint64_t fileSize) {
    const Settings &s = run.settings;
    const uint64_t pieceBytes =
        std::max<uint64_t>(1, std::min<uint64_t>(PIECE_BYTES_LIMIT, policy.splitBytes / 32));
    const uint64_t pieceCount = (fileSize + pieceBytes - 1) / pieceBytes;
    const unsigned threads = policy.threads;
    const size_t window = threads + 2;  // pieces read and searched ahead of the one being taken
    std::vector<Piece> slots(window);
    std::mutex lock;
    std::condition_variable readied;  // a piece is searched: for the host's thread
    std::condition_variable freed;    // a piece is taken, so another may be read: for the workers
    bool hostWaits = false;
    uint64_t taken = 0;    // pieces taken by the host
    uint64_t claimed = 0;  // pieces handed to a thread
    bool abandon = false;

    auto work = [&]() {
        SearchContext context;
        const bool ready = openContext(context, s, run.fixedAnswer);
        for (;;) {
            uint64_t k;
            {
                std::unique_lock<std::mutex> hold(lock);
                freed.wait(hold, [&] {
                    return abandon || claimed >= pieceCount || claimed < taken + window;
                });
                if (abandon || claimed >= pieceCount) break;
                k = claimed++;
            }
            Piece &piece = slots[k % window];
            piece.events.clear();
            piece.messages.clear();
            piece.error = 0;
            if (!ready) {
                piece.error = ENOMEM;
            } else if (readPiece(fd, fileSize, k * pieceBytes, pieceBytes, piece)) {
                holdMessages(&piece.messages);
                searchPiece<TEXT>(context, s, piece, k + 1 == pieceCount, run.fixedAnswer,
                                  host.wanted);
                holdMessages(nullptr);
            }
            std::lock_guard<std::mutex> hold(lock);
            piece.ready = true;
            if (hostWaits) readied.notify_one();
        }
        if (ready) closeContext(context);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

    uint64_t lineBase = 0;
    bool complete = true;
    for (uint64_t k = 0; k < pieceCount; ++k) {
        Piece &piece = slots[k % window];
        {
            std::unique_lock<std::mutex> hold(lock);
            hostWaits = true;
            readied.wait(hold, [&] { return piece.ready; });
            hostWaits = false;
        }
        if (!piece.messages.empty()) {
            const std::string text = piece.messages;
            if (run.out.data) flushOutput(run.out);
            std::fputs(text.c_str(), stderr);
        }
        if (piece.error) {
            if (!s.noMessages)
                complain(std::string(host.file.name) + ": " + std::strerror(piece.error));
            run.trouble = true;
            complete = false;
        }
        char *data = piece.data;
        for (const PieceEvent &e : piece.events) {
            if (!complete || host.stopped()) break;
            switch (e.kind) {
            case PIECE_TAKE:
                host.take(data + e.at, data + e.at + e.length, piece.offset + e.at,
                          lineBase + e.number, e.matched);
                break;
            case PIECE_PASSED: host.takePassed(e.at); break;
            case PIECE_BINARY: host.enterBinary(); break;
            case PIECE_REFUSED: host.refuse(); break;
            }
            if (run.out.error) run.trouble = run.stop = host.file.failed = true;
        }
        lineBase += piece.lines;
        host.file.lineNumber = lineBase;
        std::lock_guard<std::mutex> hold(lock);
        piece.ready = false;
        taken = k + 1;
        if (!complete || host.stopped()) abandon = true;
        if (abandon)
            freed.notify_all();
        else
            freed.notify_one();
        if (abandon) break;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        abandon = true;
        freed.notify_all();
    }
    for (std::thread &t : pool) t.join();
}

// ---- one file -------------------------------------------------------------------------

template <bool TEXT>
void searchOpen(Run &run, FileState &file, int fd, const struct stat &info) {
    const Settings &s = run.settings;
    startFile(run, file, fd);
    ToolHost<TEXT> host(run, file);
    FilterScan *scan = run.filter.filter.active ? &run.filter : nullptr;
    // With -z the NULs end the lines: there is no binary part to watch for.
    const bool watch = !TEXT && !s.nullData;
    bool binary = false;
    bool read = false;
    if (S_ISREG(info.st_mode) && policy.threads > 1 && !s.nullData && !host.stopped() &&
        static_cast<uint64_t>(info.st_size) >= policy.splitBytes) {
        // Pieces, unless the file is binary from its start: then one thread
        // reads no further than its first selected line.
        char head[FILE_HEAD_BYTES];
        ssize_t got = watch ? pread(fd, head, sizeof head, 0) : 0;
        if (got >= 0 && !std::memchr(head, '\0', static_cast<size_t>(got))) {
            searchPieces(run, host, fd, static_cast<uint64_t>(info.st_size));
            read = true;
        }
    }
    LineReader reader;
    if (!read) {
        if (!openReader(reader, fd)) {
            complain(std::string(file.name) + ": " + std::strerror(ENOMEM));
            run.trouble = run.stop = true;
            return;
        }
        if (s.nullData) reader.terminator = '\0';
        LineBlock block;
        LineScan lines;
        bool first = true;
        while (!host.stopped() && nextBlock(reader, block)) {
            if (first && watch) {
                // The first read of the file decides whether it is binary from its start.
                first = false;
                const size_t head = reader.end < FILE_HEAD_BYTES ? reader.end : FILE_HEAD_BYTES;
                if (std::memchr(reader.buffer, '\0', head)) {
                    binary = true;
                    host.enterBinary();
                    if (host.stopped()) break;
                }
            }
            // The filter takes a NUL inside a line for the end of what its
            // engine sees: with -z it stands for a line feed, so such a block
            // is searched line by line.
            FilterScan *blockScan = scan;
            if (s.nullData) {
                swapLineFeeds(block.data, block.data + block.length);
                if (std::memchr(block.data, '\0', block.length)) blockScan = nullptr;
            }
            file.stats.bytesSearched += block.length;
            setSearchBlock(run.search, block.data, block.length);
            host.blockEnd = block.data + block.length;
            searchWatched(blockScan, host, lines, block.data, block.length, block.offset, binary,
                          watch, [&host] { host.enterBinary(); });
            if (run.out.error) {
                run.trouble = run.stop = file.failed = true;
            } else if (run.flushEachBlock) {
                flushOutput(run.out);
            }
        }
    }
    if (!read && reader.error) {
        if (!s.noMessages) complain(std::string(file.name) + ": " + std::strerror(reader.error));
        run.trouble = true;
    } else if (!file.failed) {
        finishFile(run, file);
    }
    if (!read) closeReader(reader);
    // A line to print that was not UTF-8 was left out by the printer.
    if ((host.binaryMatched || file.leftOut) && !s.quiet && !s.count && s.listFiles == LIST_NONE)
        complain(std::string(file.name) + ": binary file matches");
}

}  // namespace

void searchFile(Run &run, const std::string &operand) {
    const Settings &s = run.settings;
    bool standardInput = operand == "-";
    FileState file;
    // Standard input is shown as grep shows it, or as ripgrep's messages name it.
    file.name = !standardInput ? operand.c_str()
                : s.hasLabel   ? s.label.c_str()
                : s.json       ? "<stdin>"
                               : "(standard input)";
    int fd = standardInput ? 0 : open(file.name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (!s.noMessages) complain(std::string(file.name) + ": " + std::strerror(errno));
        run.trouble = true;
        return;
    }
    // Its type and identity matter where the output is a file, or where a
    // large file could be cut into pieces.
    struct stat info = {};
    if ((policy.outputIsFile || policy.threads > 1) && fstat(fd, &info) != 0) info = {};
    if (policy.outputIsFile && !s.quiet && !s.count && S_ISREG(info.st_mode) &&
        info.st_dev == policy.outputDevice && info.st_ino == policy.outputInode) {
        // Its own output would be read back without end.
        if (!s.noMessages) complain(std::string(file.name) + ": input file is also the output");
        run.trouble = true;
    } else if (s.binaryFiles == BINARY_FILES_TEXT) {
        searchOpen<true>(run, file, fd, info);
    } else {
        searchOpen<false>(run, file, fd, info);
    }
    if (!standardInput) close(fd);
}
