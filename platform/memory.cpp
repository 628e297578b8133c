// Global and local memory: zero-filled (when asked), never-moving heap
// blocks, with a counter that lets tests make a chosen allocation or release
// fail. The local heap keeps each thread's last released block for that
// thread's next request.
#include "platform/platform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DZ_ADDRESS_SANITIZER 1
#endif
#if defined(DZ_ADDRESS_SANITIZER) && defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#if !defined(ASAN_POISON_MEMORY_REGION)
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

// ---- the failure seams --------------------------------------------------------------
// Countdowns; 0 = off. Read on every allocation and release, written only
// while a test has armed them, so that exactly one call fails.
std::atomic<long> failAllocationAt{0};
std::atomic<long> failReleaseAt{0};

// One step down an armed countdown; true for the step that reaches zero.
__attribute__((noinline)) bool countDown(std::atomic<long> &at) {
    long left = at.load(std::memory_order_relaxed);
    while (left > 0)
        if (at.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
    return false;
}

// In line: every allocation and release asks.
inline bool armedFails(std::atomic<long> &at) {
    return at.load(std::memory_order_relaxed) > 0 && countDown(at);
}

// ---- what each thread holds -----------------------------------------------------------
// Every thread counts its own allocations and blocks (a block released by
// another thread than took it counts there), so that an allocation made line
// by line writes nothing another thread writes; a count asked for adds up
// those of the running threads and of the threads that have ended. Each
// thread also keeps its own released local block (see the local heap).
struct ThreadMemory {
    std::atomic<long> allocations{0};  // written by the owning thread only
    std::atomic<long> live{0};
    void *kept = nullptr;  // the kept local block, or null
    ThreadMemory *previous = nullptr;
    ThreadMemory *next = nullptr;
};

std::mutex threadsLock;  // over the list and the ended threads' counts
ThreadMemory *runningThreads = nullptr;
std::atomic<long> endedAllocations{0};  // also of calls made without a ThreadMemory
std::atomic<long> endedLive{0};

// The calling thread's, read on every call; null until its first call.
thread_local ThreadMemory *threadMemory __attribute__((tls_model("initial-exec"))) = nullptr;
// Set once the thread's ThreadMemory is released: what the thread allocates
// after that (from another thread-exit handler) is counted with the ended
// threads and never kept.
thread_local bool threadMemoryEnded __attribute__((tls_model("initial-exec"))) = false;

void freeLocal(void *block);

struct ThreadMemoryRelease {
    ThreadMemory *memory = nullptr;
    ~ThreadMemoryRelease() {
        if (!memory) return;
        {
            std::lock_guard<std::mutex> hold(threadsLock);
            if (memory->previous)
                memory->previous->next = memory->next;
            else
                runningThreads = memory->next;
            if (memory->next) memory->next->previous = memory->previous;
            endedAllocations.fetch_add(memory->allocations.load(std::memory_order_relaxed),
                                       std::memory_order_relaxed);
            endedLive.fetch_add(memory->live.load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
        }
        if (memory->kept) freeLocal(memory->kept);
        delete memory;
        threadMemory = nullptr;
        threadMemoryEnded = true;
    }
};
thread_local ThreadMemoryRelease threadMemoryRelease;

__attribute__((noinline)) ThreadMemory *newThreadMemory() {
    if (threadMemoryEnded) return nullptr;
    ThreadMemory *memory = new (std::nothrow) ThreadMemory;
    if (!memory) return nullptr;
    {
        std::lock_guard<std::mutex> hold(threadsLock);
        memory->next = runningThreads;
        if (runningThreads) runningThreads->previous = memory;
        runningThreads = memory;
    }
    threadMemoryRelease.memory = memory;  // registers the release at thread end
    threadMemory = memory;
    return memory;
}

// The calling thread's, or null when it has none.
inline ThreadMemory *ownMemory() {
    ThreadMemory *memory = threadMemory;
    return memory ? memory : newThreadMemory();
}

// Adds to one of the calling thread's counts, which no other thread writes:
// no read-modify-write needed.
inline void count(std::atomic<long> &own, long change) {
    own.store(own.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

inline void countAllocation(ThreadMemory *memory) {
    if (memory)
        count(memory->allocations, 1);
    else
        endedAllocations.fetch_add(1, std::memory_order_relaxed);
}

inline void countLive(ThreadMemory *memory, long change) {
    if (memory)
        count(memory->live, change);
    else
        endedLive.fetch_add(change, std::memory_order_relaxed);
}

long sumOf(std::atomic<long> ThreadMemory::*field, const std::atomic<long> &ended) {
    std::lock_guard<std::mutex> hold(threadsLock);
    long total = ended.load(std::memory_order_relaxed);
    for (const ThreadMemory *memory = runningThreads; memory; memory = memory->next)
        total += (memory->*field).load(std::memory_order_relaxed);
    return total;
}

inline bool allocationFails(ThreadMemory *memory) {
    countAllocation(memory);
    return armedFails(failAllocationAt);
}

inline bool releaseFails() { return armedFails(failReleaseAt); }

void *allocate(unsigned flags, size_t bytes) {
    ThreadMemory *memory = ownMemory();
    if (allocationFails(memory)) return nullptr;
    // A zero-byte request still yields a distinct block, as the old heaps did.
    void *block = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                          : std::malloc(bytes ? bytes : 1);
    if (block) countLive(memory, 1);
    return block;
}

void *release(void *block) {
    if (!block) return nullptr;
    if (releaseFails()) return block;
    std::free(block);
    countLive(ownMemory(), -1);
    return nullptr;
}

// ---- the local heap ----------------------------------------------------------------
// The engines take one short-lived copy of a pattern or a text per call and
// release it before they return; searching line by line, that is one block
// per line. A released block of up to LOCAL_KEEP_BYTES is therefore kept and
// handed out again for any request it is large enough for. Each local block
// carries its capacity in a header in front of it.

constexpr size_t LOCAL_KEEP_BYTES = size_t{1} << 20;

// As aligned as malloc's own blocks, on every word size.
struct alignas(std::max_align_t) LocalHeader {
    size_t capacity;  // usable bytes after the header
};
static_assert(sizeof(LocalHeader) % alignof(std::max_align_t) == 0, "local blocks stay aligned");

LocalHeader *headerOf(void *block) { return static_cast<LocalHeader *>(block) - 1; }

// A thread's kept block (its usable part) is its ThreadMemory's `kept`.
// While kept it counts as released, and under AddressSanitizer it is
// poisoned, so that a use after LocalFree is still caught. It goes back to
// the system when the thread ends.
void freeLocal(void *block) { std::free(headerOf(block)); }

// Any request: the kept block when it is large enough, else one from the system.
__attribute__((noinline)) void *allocateLocalAny(unsigned flags, size_t size) {
    ThreadMemory *memory = ownMemory();
    if (allocationFails(memory)) return nullptr;
    void *block = nullptr;
    void *kept = memory ? memory->kept : nullptr;
    if (kept && headerOf(kept)->capacity >= size) {
        block = kept;
        memory->kept = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        if (flags & LMEM_ZEROINIT) std::memset(block, 0, size);
    } else {
        if (size > SIZE_MAX - sizeof(LocalHeader)) return nullptr;
        void *raw = (flags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(LocalHeader) + size)
                                            : std::malloc(sizeof(LocalHeader) + size);
        if (!raw) return nullptr;
        LocalHeader *header = static_cast<LocalHeader *>(raw);
        header->capacity = size;
        block = header + 1;
    }
    countLive(memory, 1);
    return block;
}

// A search line by line asks at every line for a block the kept one serves:
// that road, with no seam armed, is taken here in a few instructions; every
// other goes through allocateLocalAny, which does the same on it.
void *allocateLocal(unsigned flags, size_t bytes) {
    const size_t size = bytes ? bytes : 1;
    ThreadMemory *memory = threadMemory;
    void *block = memory ? memory->kept : nullptr;
    if (!block || headerOf(block)->capacity < size ||
        failAllocationAt.load(std::memory_order_relaxed) > 0)
        return allocateLocalAny(flags, size);
    memory->kept = nullptr;
    count(memory->allocations, 1);
    count(memory->live, 1);
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    if (flags & LMEM_ZEROINIT) std::memset(block, 0, size);
    return block;
}

__attribute__((noinline)) void *releaseLocalAny(void *block) {
    if (releaseFails()) return block;
    ThreadMemory *memory = ownMemory();
    countLive(memory, -1);
    const size_t capacity = headerOf(block)->capacity;
    void *kept = memory ? memory->kept : nullptr;
    // Keep the larger of this block and the one kept before, if it is small enough.
    if (capacity > LOCAL_KEEP_BYTES || !memory) {
        freeLocal(block);
    } else if (kept && headerOf(kept)->capacity >= capacity) {
        freeLocal(block);
    } else {
        if (kept) freeLocal(kept);
        ASAN_POISON_MEMORY_REGION(block, capacity);
        memory->kept = block;
    }
    return nullptr;
}

// The other half of the line-by-line road: the block goes back to a thread
// that keeps none, as releaseLocalAny would do with it.
void *releaseLocal(void *block) {
    if (!block) return nullptr;
    ThreadMemory *memory = threadMemory;
    const size_t capacity = headerOf(block)->capacity;
    if (!memory || memory->kept || capacity > LOCAL_KEEP_BYTES ||
        failReleaseAt.load(std::memory_order_relaxed) > 0)
        return releaseLocalAny(block);
    count(memory->live, -1);
    ASAN_POISON_MEMORY_REGION(block, capacity);
    memory->kept = block;
    return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(unsigned flags, size_t bytes) { return allocate(flags, bytes); }
void *GlobalLock(HGLOBAL block) { return block; }
HGLOBAL GlobalFree(HGLOBAL block) { return release(block); }

HLOCAL LocalAlloc(unsigned flags, size_t bytes) { return allocateLocal(flags, bytes); }
void *LocalLock(HLOCAL block) { return block; }
int LocalUnlock(HLOCAL /*block*/) { return 0; }
HLOCAL LocalFree(HLOCAL block) { return releaseLocal(block); }

namespace platform_test {

void failAllocation(long nth) { failAllocationAt.store(nth, std::memory_order_relaxed); }
void failRelease(long nth) { failReleaseAt.store(nth, std::memory_order_relaxed); }
long allocationCount() { return sumOf(&ThreadMemory::allocations, endedAllocations); }
long liveBlocks() { return sumOf(&ThreadMemory::live, endedLive); }

}  // namespace platform_test
