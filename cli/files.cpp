// Searching one file: read in large blocks of whole lines, each block
// searched by the library's searcher with the tool as its host, which
// decides lines with the tool's records and prints what is selected. A
// binary file prints no line; a large regular file is cut at line ends into
// pieces that threads search, and what each piece selects is handed to the
// file's host in order, as one thread would have handed it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "dialect/matcher.h"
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

// The step in which a piece's last line is read on past the piece's end.
enum : size_t { PIECE_TAIL_BYTES = 64 * 1024 };
// The lines handed over by the pieces searched and not yet taken, with
// their events, are held to the bytes of this many pieces a thread (the
// window holds more pieces than that, for output of few lines); a piece's
// slot gives back more room than PIECE_KEPT_ROOM once the piece is taken.
enum : size_t { PIECE_HELD_PIECES_PER_THREAD = 4, PIECE_KEPT_ROOM = 64 * 1024 };

enum PieceEventKind : uint8_t { PIECE_TAKE, PIECE_PASSED, PIECE_BINARY, PIECE_REFUSED };

struct PieceEvent {
    PieceEventKind kind;
    bool matched;
    bool tooComplex;  // PIECE_TAKE: the backtracking engine gave up on the line
    uint32_t length;  // of the line
    uint64_t at;      // the line's start in the piece; PIECE_PASSED: the number of lines
    uint64_t number;  // the line's number in the piece
    uint64_t kept;    // PIECE_TAKE: where the line's copy starts in the piece's kept bytes
};

// A thread's read buffer: kept from piece to piece and never cleared, as
// every byte used is read from the file first. It starts in the thread's
// slot of one mapping and moves to a heap block only for a line too long
// for the slot. (Huge pages were tried: with the usual defrag setting their
// compaction stalls a run by tens of milliseconds.)
class PieceBuffer {
public:
    PieceBuffer() = default;
    PieceBuffer(const PieceBuffer &) = delete;
    PieceBuffer &operator=(const PieceBuffer &) = delete;
    ~PieceBuffer() {
        if (owned) std::free(bytes);
    }
    // The slot [slot, slot + size), which the buffer does not own.
    void lend(char *slot, size_t size) {
        bytes = slot;
        capacity = size;
    }
    char *data() { return bytes; }
    size_t size() const { return used; }
    char &operator[](size_t i) { return bytes[i]; }
    void resize(size_t size) {
        if (size > capacity) {
            // At least doubled, so that a line of many megabytes is not
            // copied once for every megabyte it grows by.
            const size_t step = size_t{1} << 20;
            const size_t bigger = (std::max(size, 2 * capacity) + step - 1) / step * step;
            char *grown = static_cast<char *>(std::aligned_alloc(4096, bigger));
            if (!grown) throw std::bad_alloc();
            if (used) std::memcpy(grown, bytes, used);
            if (owned) std::free(bytes);
            bytes = grown;
            capacity = bigger;
            owned = true;
        }
        used = size;
    }

private:
    char *bytes = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    bool owned = false;
};

// The threads' read buffers in one anonymous mapping, made before any
// thread starts: the threads then fault in their pages without waiting on
// one another's mmap calls for the address space. The mapping is kept for
// the next large file of the run (only the main thread splits files), and
// the process's exit returns it, which costs less than unmapping pages that
// several processors have touched.
struct PieceSlots {
    char *base = nullptr;
    size_t slotBytes = 0;
    size_t count = 0;
    char *slot(size_t i) const { return base + i * slotBytes; }
};

PieceSlots keptSlots;

// Slots for `count` threads' pieces of `pieceBytes`; base is null where
// they could not be mapped (the buffers then come from the heap).
const PieceSlots &pieceSlots(size_t count, uint64_t pieceBytes) {
    // A piece, the byte before it, the rest of its last line read in
    // PIECE_TAIL_BYTES steps, and a terminating byte.
    const size_t page = 4096;
    const size_t slotBytes =
        (static_cast<size_t>(pieceBytes) + 2 * PIECE_TAIL_BYTES + page - 1) / page * page;
    PieceSlots &kept = keptSlots;
    if (kept.base && kept.count >= count && kept.slotBytes >= slotBytes) return kept;
    if (kept.base) munmap(kept.base, kept.slotBytes * kept.count);
    kept = PieceSlots();
    void *at = mmap(nullptr, slotBytes * count, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at != MAP_FAILED) kept = {static_cast<char *>(at), slotBytes, count};
    return kept;
}

// The text of a piece: the lines that start in [start, end) of the file,
// read whole into the buffer of the thread that searches it.
struct PieceText {
    PieceBuffer bytes;     // the lines, and a byte to terminate the last
    char *data = nullptr;  // the first line, in bytes
    size_t length = 0;
    uint64_t offset = 0;  // of data[0] in the file
};

// What a searched piece hands to the file's host: its events, with a copy
// of each line they hand over, so that the thread's buffer is free for its
// next piece as soon as this one is searched.
struct Piece {
    std::vector<PieceEvent> events;
    std::vector<char> kept;  // the lines handed over, each followed by a spare byte
    uint64_t offset = 0;     // of the piece's first line in the file
    uint64_t lines = 0;      // in the piece, NULs of a binary part counted as line ends
    std::string messages;    // the library's, while the piece was searched
    int error = 0;           // errno of a failed read
    uint64_t held = 0;       // the bytes of kept and events, counted in the search's budget
    std::atomic<bool> ready{false};
};

// A host that records what the searcher hands over, for the file's own
// host to take in order once the pieces before are taken.
template <bool TEXT>
struct RecordingHost {
    static constexpr bool NUL_ORDINARY = TEXT;
    const Settings &settings;
    LineDecider<TEXT> decider;
    Piece &piece;
    const char *data;    // the piece's first line
    PassedLines wanted;  // what the file's own host wants handed over
    bool done = false;

    bool invert() const { return settings.invert; }
    PassedLines passed() const { return wanted; }
    int decide(char *from, char *to) { return decider.decide(from, to); }
    void take(char *line, char *end, uint64_t, uint64_t number, bool matched) {
        std::vector<char> &kept = piece.kept;
        const uint64_t at = kept.size();
        kept.insert(kept.end(), line, end);
        kept.push_back('\n');
        // The line's give-up flag goes with it, for the host to report with
        // the line's number in the file.
        const bool tooComplex = decider.search.tooComplex;
        decider.search.tooComplex = false;
        piece.events.push_back({PIECE_TAKE, matched, tooComplex, static_cast<uint32_t>(end - line),
                                static_cast<uint64_t>(line - data), number, at});
        // -q needs no more than the first selected line.
        if (settings.quiet && matched != settings.invert) done = true;
    }
    void takePassed(uint64_t lines) {
        piece.events.push_back({PIECE_PASSED, false, false, 0, lines, 0, 0});
        if (settings.quiet && settings.invert) done = true;
    }
    void refuse() {
        piece.events.push_back({PIECE_REFUSED, false, false, 0, 0, 0, 0});
        done = true;
    }
    bool stopped() const { return done; }
};

// Reads into `text` the lines that start in [start, start + size) of the
// file: from the first line start in it to the line feed of the last line.
// On a failed read, `error` is its errno.
bool readPiece(int fd, uint64_t fileSize, uint64_t start, uint64_t size, PieceText &text,
               int &error) {
    const uint64_t from = start > 0 ? start - 1 : 0;  // the byte before tells whether a line starts
    const uint64_t stop = start + size < fileSize ? start + size : fileSize;
    PieceBuffer &b = text.bytes;
    b.resize(static_cast<size_t>(stop - from) + 1);
    size_t got = 0;
    while (got < stop - from) {
        const ssize_t n = pread(fd, b.data() + got, static_cast<size_t>(stop - from) - got,
                                static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    size_t first = 0;
    if (start > 0) {
        const char *lineFeed = static_cast<const char *>(std::memchr(b.data(), '\n', got));
        if (!lineFeed) {
            text.data = b.data();
            text.length = 0;  // no line starts here
            text.offset = from;
            return true;
        }
        first = static_cast<size_t>(lineFeed - b.data()) + 1;
    }
    // The last line goes on to its line feed, past the piece's end.
    size_t end = got;
    if (stop < fileSize && b[end - 1] != '\n') {
        for (;;) {
            const size_t chunk = PIECE_TAIL_BYTES;
            b.resize(end + chunk + 1);
            const ssize_t n = pread(fd, b.data() + end, chunk, static_cast<off_t>(from + end));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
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
    text.data = b.data() + first;
    text.length = end - first;
    text.offset = from + first;
    return true;
}

template <bool TEXT>
void searchPiece(Search &search, FilterScan *scan, const Settings &s, PieceText &text, Piece &piece,
                 bool atEnd, int fixedAnswer, PassedLines wanted) {
    RecordingHost<TEXT> host{s, {search, fixedAnswer, false, 0}, piece, text.data, wanted};
    LineScan lines;
    bool binary = false;
    char *data = text.data;
    piece.offset = text.offset;
    setSearchBlock(search, data, text.length);
    searchWatched(scan, host, lines, data, text.length, text.offset, binary, !TEXT, [&piece] {
        piece.events.push_back({PIECE_BINARY, false, false, 0, 0, 0, 0});
    });
    // Every line of the piece ends with a line feed, but perhaps the file's
    // last; the count matters where line numbers are printed, and where a
    // line the backtracking engine gives up on is reported by its number.
    const bool numbered = s.lineNumber || (search.dialect && dialectMayGiveUp(*search.dialect));
    piece.lines = !numbered
                      ? 0
                      : countLineFeeds(data, data + text.length) +
                            (atEnd && text.length > 0 && data[text.length - 1] != '\n' ? 1 : 0);
}

// Searches a large regular file in pieces on policy.threads threads, the
// file's host taking what each piece selected in the pieces' order. The
// host's thread is one of them: it searches the next piece itself whenever
// the one it is to take is not searched yet, from the start on, while the
// others start.
template <bool TEXT>
void searchPieces(Run &run, ToolHost<TEXT> &host, int fd, uint64_t fileSize) {
    const Settings &s = run.settings;
    const uint64_t pieceBytes =
        std::max<uint64_t>(1, std::min<uint64_t>(PIECE_BYTES_LIMIT, policy.splitBytes / 32));
    const uint64_t pieceCount = (fileSize + pieceBytes - 1) / pieceBytes;
    const unsigned threads = policy.threads;
    const unsigned workers = threads - 1;
    // Pieces searched ahead of the one being taken: enough that a run of
    // slow pieces (text dense with candidates) holds up only the threads on
    // them, not those gone on ahead.
    const size_t window = PIECE_WINDOW_PER_THREAD * threads;
    std::vector<Piece> slots(window);
    const PieceSlots &buffers = pieceSlots(threads, pieceBytes);
    // The counters and flags are atomic, so that a thread takes the lock
    // only to sleep or to wake one that sleeps: on a piece not yet searched
    // (the host), or on a piece too far ahead of the host (a worker).
    std::mutex lock;
    std::condition_variable readied;  // a piece is searched: for the host's thread
    std::condition_variable freed;    // a piece is taken, so another may be read: for the workers
    // The piece the host sleeps on, or pieceCount: only its thread wakes the host.
    std::atomic<uint64_t> hostWaits{pieceCount};
    std::atomic<unsigned> workersWait{0};
    std::atomic<uint64_t> taken{0};    // pieces taken by the host
    std::atomic<uint64_t> claimed{0};  // pieces handed to a thread
    std::atomic<bool> abandon{false};
    // The bytes of the lines and events of the pieces searched but not yet taken.
    std::atomic<uint64_t> held{0};
    const uint64_t heldLimit = PIECE_HELD_PIECES_PER_THREAD * pieceBytes * threads;
    unsigned started = 0;  // threads ready to read, under the lock

    // Reads piece k and searches it with the calling thread's search
    // (none where it could not be compiled), and hands it to the host.
    auto fill = [&](uint64_t k, PieceText &text, Search *search, FilterScan *scan) {
        Piece &piece = slots[k % window];
        piece.events.clear();
        piece.kept.clear();
        piece.messages.clear();
        piece.error = 0;
        if (!search) {
            piece.error = ENOMEM;
        } else if (readPiece(fd, fileSize, k * pieceBytes, pieceBytes, text, piece.error)) {
            holdMessages(&piece.messages);
            searchPiece<TEXT>(*search, scan, s, text, piece, k + 1 == pieceCount, run.fixedAnswer,
                              host.wanted);
            holdMessages(nullptr);
        }
        piece.held = piece.kept.size() + piece.events.size() * sizeof(PieceEvent);
        held += piece.held;
        piece.ready = true;
        if (hostWaits == k) {
            std::lock_guard<std::mutex> hold(lock);
            readied.notify_one();
        }
    };
    auto work = [&](unsigned me) {
        PieceText text;
        if (buffers.base) text.bytes.lend(buffers.slot(me), buffers.slotBytes);
        SearchContext context;
        const bool ready = openContext(context, s, run.fixedAnswer);
        FilterScan *scan = context.filter.active ? context.scan.get() : nullptr;
        {
            // No worker reads a piece before every worker has its stack and
            // its search: their mmap calls would wait on the readers' page
            // faults, and the faults on them.
            std::unique_lock<std::mutex> hold(lock);
            if (++started == workers) freed.notify_all();
            freed.wait(hold, [&] { return abandon || started == workers; });
        }
        for (;;) {
            if (abandon) break;
            const uint64_t k = claimed++;
            if (k >= pieceCount) break;
            // The piece's slot is free once the host has taken the piece a
            // window before it; and the lines of the pieces not yet taken
            // stay within their budget, but for the piece the host needs next.
            auto free = [&] {
                return abandon || (k < taken + window && (held <= heldLimit || k == taken));
            };
            if (!free()) {
                std::unique_lock<std::mutex> hold(lock);
                ++workersWait;
                freed.wait(hold, free);
                --workersWait;
            }
            if (abandon) break;
            fill(k, text, ready ? &context.search : nullptr, scan);
        }
        if (ready) closeContext(context);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work, t);

    // The host's own pieces: read into the last buffer, searched with the
    // run's search. A piece it may claim is one whose slot is free and
    // within the budget, as for a worker; where none is, the piece it waits
    // for is a worker's.
    PieceText hostText;
    if (buffers.base) hostText.bytes.lend(buffers.slot(workers), buffers.slotBytes);
    FilterScan *hostScan = run.filter.filter.active ? &run.filter : nullptr;
    auto claimHere = [&]() -> uint64_t {
        uint64_t c = claimed;
        while (c < pieceCount && c < taken + window && (held <= heldLimit || c == taken))
            if (claimed.compare_exchange_weak(c, c + 1)) return c;
        return pieceCount;
    };
    uint64_t lineBase = 0;
    bool complete = true;
    for (uint64_t k = 0; k < pieceCount; ++k) {
        Piece &piece = slots[k % window];
        while (!piece.ready) {
            const uint64_t c = claimHere();
            if (c < pieceCount) {
                // The run's flag of a line the backtracking engine gave up on
                // is for the lines the host prints, not those of a piece.
                const bool tooComplex = run.search.tooComplex;
                fill(c, hostText, &run.search, hostScan);
                run.search.tooComplex = tooComplex;
                continue;
            }
            std::unique_lock<std::mutex> hold(lock);
            hostWaits = k;
            readied.wait(hold, [&] { return piece.ready.load(); });
            hostWaits = pieceCount;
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
        char *kept = piece.kept.data();
        for (const PieceEvent &e : piece.events) {
            if (!complete || host.stopped()) break;
            switch (e.kind) {
            case PIECE_TAKE:
                if (e.tooComplex) run.search.tooComplex = true;
                host.take(kept + e.kept, kept + e.kept + e.length, piece.offset + e.at,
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
        // A slot that held many lines gives their room back, so that the
        // window's slots do not each keep the room of their largest piece.
        if (piece.kept.capacity() > PIECE_KEPT_ROOM) std::vector<char>().swap(piece.kept);
        if (piece.events.capacity() * sizeof(PieceEvent) > PIECE_KEPT_ROOM)
            std::vector<PieceEvent>().swap(piece.events);
        piece.ready = false;
        held -= piece.held;
        taken = k + 1;
        if (!complete || host.stopped()) break;
        if (workersWait) {
            std::lock_guard<std::mutex> hold(lock);
            freed.notify_all();
        }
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
