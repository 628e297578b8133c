// The threads of a tree search. The walk runs on the calling thread and
// queues the files; each worker searches one file at a time into an output
// buffer of its own. A file's buffer is written when the file is done; a
// file whose output outgrows FILE_HOLD_BYTES waits for its turn at the
// descriptor and then writes as it goes, so memory stays bounded.
#include "workers.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "printer.h"
#include "tool.h"

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif
#else
constexpr bool THREAD_SANITIZER = false;
#endif

enum : size_t {
    FILE_HOLD_BYTES = 256 * 1024,    // a file's output kept before it waits for its turn
    PENDING_LIMIT_BYTES = 4u << 20,  // --sort=path: finished output waiting for earlier files
    BATCH_BYTES = 64 * 1024,         // finished files' output gathered into one write
    JOB_SHARE_LIMIT = 16,            // files a worker takes from the queue at once
    WALK_BATCH = 32,                 // files the walk queues at once
};

struct Job {
    std::string path;
    uint64_t order;
};

struct Finished {
    std::string out;
    std::string messages;
};

// The descriptor that every file's output goes to, and whose turn it is.
struct Writer {
    int fd = 1;
    bool sorted = false;
    std::mutex lock;
    std::condition_variable changed;
    uint64_t next = 0;       // sorted: the file whose output goes next
    bool streaming = false;  // unsorted: a file writes as it goes
    std::map<uint64_t, Finished> pending;
    size_t pendingBytes = 0;
    int error = 0;
    std::atomic<bool> stop{false};  // -q selected a line, a write failed, or a search was refused
    int waiting = 0;                // threads waiting for a turn
    bool batching = true;           // standard output is not a terminal: small outputs are gathered
    std::string batch;              // finished files' output not written yet

    // Under the lock, or by the file whose turn it is: bytes for the descriptor.
    void write(const char *bytes, size_t length) {
        if (batching && length < BATCH_BYTES) {
            batch.append(bytes, length);
            if (batch.size() >= BATCH_BYTES) writeBatch();
            return;
        }
        writeBatch();
        writeNow(bytes, length);
    }
    void writeBatch() {
        if (batch.empty()) return;
        writeNow(batch.data(), batch.size());
        batch.clear();
    }
    void writeNow(const char *bytes, size_t length) {
        while (length > 0 && error == 0) {
            const ssize_t n = ::write(fd, bytes, length);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                stop = true;
                return;
            }
            bytes += n;
            length -= static_cast<size_t>(n);
        }
    }
    void writeMessages(const std::string &text) {
        if (text.empty()) return;
        writeBatch();
        std::fputs(text.c_str(), stderr);
    }
    // Under the lock: the finished files whose turn has come.
    void writePending() {
        for (auto at = pending.begin(); at != pending.end() && at->first == next;
             at = pending.begin()) {
            write(at->second.out.data(), at->second.out.size());
            writeMessages(at->second.messages);
            pendingBytes -= at->second.out.size();
            pending.erase(at);
            ++next;
        }
    }
};

// One file being searched by a worker.
struct FileTurn {
    Writer &writer;
    uint64_t order = 0;
    bool owner = false;  // this file writes to the descriptor as it goes
    std::string local;   // out of order: whole outputs of this worker's files, not handed over yet
};

// Out of order: the worker's gathered outputs go to the writer.
void handOver(FileTurn &t) {
    if (t.local.empty()) return;
    Writer &w = t.writer;
    std::unique_lock<std::mutex> hold(w.lock);
    ++w.waiting;
    w.changed.wait(hold, [&] { return w.stop || !w.streaming; });
    --w.waiting;
    if (!w.stop) w.write(t.local.data(), t.local.size());
    t.local.clear();
}

bool turnCame(Writer &w, const FileTurn &t) {
    return w.stop || (w.sorted ? w.next == t.order : !w.streaming);
}

// The drain of a worker's output: keep what the file printed, up to a
// limit; past it, wait for the file's turn and write from then on.
void drainFile(Output &out, void *context) {
    FileTurn &t = *static_cast<FileTurn *>(context);
    if (!t.owner && out.length < FILE_HOLD_BYTES) {
        growOutput(out, out.capacity);
        return;
    }
    if (!t.owner) {
        handOver(t);
        std::unique_lock<std::mutex> hold(t.writer.lock);
        ++t.writer.waiting;
        t.writer.changed.wait(hold, [&] { return turnCame(t.writer, t); });
        --t.writer.waiting;
        t.writer.writeBatch();
        if (t.writer.stop) {
            out.length = 0;
            if (out.error == 0) out.error = t.writer.error ? t.writer.error : ECANCELED;
            return;
        }
        t.owner = true;
        if (!t.writer.sorted) t.writer.streaming = true;
    }
    // The turn is this file's until it is done: no lock is needed to write.
    t.writer.writeNow(out.data, out.length);
    out.length = 0;
    if (t.writer.error && out.error == 0) out.error = t.writer.error;
}

// The file is done: its output is written now, or kept for its turn.
void finishFile(FileTurn &t, Output &out, std::string &messages) {
    Writer &w = t.writer;
    if (!w.sorted && !t.owner && messages.empty()) {
        // Out of order, a small output joins the worker's own batch.
        t.local.append(out.data, out.length);
        out.length = 0;
        if (t.local.size() >= BATCH_BYTES || !w.batching) handOver(t);
        return;
    }
    if (!w.sorted) handOver(t);
    std::unique_lock<std::mutex> hold(w.lock);
    if (!t.owner && w.sorted && w.next != t.order &&
        w.pendingBytes + out.length <= PENDING_LIMIT_BYTES) {
        w.pending[t.order] = {std::string(out.data, out.length), messages};
        w.pendingBytes += out.length;
    } else {
        if (!t.owner) {
            ++w.waiting;
            w.changed.wait(hold, [&] { return turnCame(w, t); });
            --w.waiting;
        }
        if (!w.stop) w.write(out.data, out.length);
        w.writeMessages(messages);
        if (w.sorted) {
            w.next = t.order + 1;
            w.writePending();
        } else {
            w.streaming = false;
        }
    }
    out.length = 0;
    messages.clear();
    t.owner = false;
    if (w.waiting) w.changed.notify_all();
}

struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::vector<PendingFolder> folders;  // out of order: folders for the workers to read
    int walking = 1;                     // folders queued or being read, and the operands' walk
    bool ended = false;                  // the walk is over
    int idle = 0;                        // workers waiting for a job
};

}  // namespace

bool searchTree(const Settings &s, const NameRules &rules, unsigned threads, Output &mainOut,
                bool color, bool showNames, const Palette &palette, int fixedAnswer,
                RunOutcome &outcome) {
    Writer writer;
    writer.fd = mainOut.fd;
    writer.batching = !isatty(mainOut.fd);
    // Named files keep the command line's order; a walk's files come as they
    // are done unless --sort=path asks for the walk's order.
    writer.sorted = s.sortByPath || s.recursion == RECURSE_NONE;
    Queue queue;
    std::mutex outcomeLock;
    bool compiled = true;

    auto stopWalk = [&writer]() { return writer.stop.load(); };
    auto work = [&]() {
        // A descriptor table of the thread's own: the files it opens and
        // closes are its alone, and the kernel's lock on a shared table is
        // not taken by every thread for every file. (ThreadSanitizer takes a
        // descriptor's number for one object in every thread, and would see
        // races between the tables: under it the table stays shared.)
        if (!THREAD_SANITIZER) unshare(CLONE_FILES);
        SearchContext context;
        Output out;
        const bool ready = openContext(context, s, fixedAnswer) && openOutput(out, writer.fd);
        Run run{s, context.search, *context.scan, out, color, showNames, false};
        run.fixedAnswer = fixedAnswer;
        prepareRun(run, palette);
        FileTurn turn{writer, 0, false, {}};
        out.drain = drainFile;
        out.drainContext = &turn;
        std::string messages;
        std::vector<Job> jobs;
        std::vector<PendingFolder> folders;
        std::string walkMessages;
        bool walkTrouble = false;
        for (;;) {
            jobs.clear();
            PendingFolder folder;
            bool reading = false;
            {
                // A share of what is queued, so that the queue's lock is
                // taken once for several small files; a folder to read
                // where files run short.
                std::unique_lock<std::mutex> hold(queue.lock);
                ++queue.idle;
                queue.changed.wait(hold, [&] {
                    return queue.ended || !queue.jobs.empty() || !queue.folders.empty();
                });
                --queue.idle;
                if (!queue.folders.empty() && (queue.jobs.size() < 4 * threads || writer.stop)) {
                    folder = std::move(queue.folders.back());
                    queue.folders.pop_back();
                    reading = true;
                } else {
                    if (queue.jobs.empty()) break;
                    size_t share =
                        std::min<size_t>(JOB_SHARE_LIMIT, 1 + queue.jobs.size() / (2 * threads));
                    for (; share > 0; --share) {
                        jobs.push_back(std::move(queue.jobs.front()));
                        queue.jobs.pop_front();
                    }
                }
            }
            if (reading) {
                if (!writer.stop) {
                    holdMessages(&walkMessages);
                    walkFolder(
                        s, rules, folder,
                        [&](const std::string &path, bool) {
                            jobs.push_back({path, 0});
                        },
                        [&](PendingFolder &&f) { folders.push_back(std::move(f)); }, stopWalk,
                        walkTrouble);
                    holdMessages(nullptr);
                }
                if (!walkMessages.empty()) {
                    std::lock_guard<std::mutex> hold(writer.lock);
                    writer.writeMessages(walkMessages);
                    walkMessages.clear();
                }
                std::lock_guard<std::mutex> hold(queue.lock);
                for (Job &job : jobs) queue.jobs.push_back(std::move(job));
                for (PendingFolder &f : folders) queue.folders.push_back(std::move(f));
                queue.walking += static_cast<int>(folders.size()) - 1;
                if (queue.walking == 0) queue.ended = true;
                folders.clear();
                jobs.clear();
                if (queue.idle) queue.changed.notify_all();
                continue;
            }
            for (Job &job : jobs) {
                turn.order = job.order;
                if (ready && !writer.stop) {
                    holdMessages(&messages);
                    searchFile(run, job.path);
                    holdMessages(nullptr);
                }
                finishFile(turn, out, messages);
                if (run.stop || !ready) {
                    std::lock_guard<std::mutex> hold(writer.lock);
                    writer.stop = true;
                    writer.changed.notify_all();
                }
            }
        }
        handOver(turn);
        std::lock_guard<std::mutex> hold(outcomeLock);
        if (!ready) compiled = false;
        outcome.selectedAny |= run.selectedAny;
        outcome.trouble |= run.trouble || walkTrouble;
        out.drain = nullptr;
        out.length = 0;
        closeOutput(out);
        closeContext(context);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

    uint64_t order = 0;
    bool walkTrouble = false;
    auto stop = [&writer]() { return writer.stop.load(); };
    // The walk's files are queued a few at a time, so that the queue's lock
    // is not taken for each.
    std::vector<Job> found;
    auto queueFound = [&]() {
        std::lock_guard<std::mutex> hold(queue.lock);
        for (Job &job : found) queue.jobs.push_back(std::move(job));
        found.clear();
        if (queue.idle) queue.changed.notify_all();
    };
    auto onFile = [&](const std::string &path, bool) {
        found.push_back({path, order++});
        if (found.size() >= WALK_BATCH || order <= threads) queueFound();
    };
    if (writer.sorted) {
        // In walk order: one thread walks, the workers search.
        walkOperands(s, rules, onFile, stop, walkTrouble);
    } else {
        // As they come: the operands here, their folders read by the workers.
        std::vector<PendingFolder> folders;
        walkOperandsDeferred(
            s, rules, onFile, [&](PendingFolder &&f) { folders.push_back(std::move(f)); }, stop,
            walkTrouble);
        std::lock_guard<std::mutex> hold(queue.lock);
        for (PendingFolder &f : folders) queue.folders.push_back(std::move(f));
        queue.walking += static_cast<int>(folders.size());
    }
    queueFound();
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        if (--queue.walking == 0 || writer.sorted) queue.ended = true;
        queue.changed.notify_all();
    }
    for (std::thread &t : pool) t.join();
    writer.writeBatch();
    outcome.trouble |= walkTrouble;
    if (writer.error && mainOut.error == 0) mainOut.error = writer.error;
    return compiled;
}
