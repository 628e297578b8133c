// Global and local memory: zero-filled (when asked), never-moving heap
// blocks, with a counter that lets tests make a chosen allocation or release
// fail. The local heap keeps its last released block for the next request.
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

long allocations = 0;
long live = 0;
long failAllocationAt = 0;  // countdown; 0 = off
long failReleaseAt = 0;

bool allocationFails() {
    ++allocations;
    if (failAllocationAt > 0 && --failAllocationAt == 0) return true;
    return false;
}

bool releaseFails() {
    return failReleaseAt > 0 && --failReleaseAt == 0;
}

void *allocate(unsigned flags, size_t bytes) {
    if (allocationFails()) return nullptr;
    // A zero-byte request still yields a distinct block, as the old heaps did.
    void *block = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                          : std::malloc(bytes ? bytes : 1);
    if (block) ++live;
    return block;
}

void *release(void *block) {
    if (!block) return nullptr;
    if (releaseFails()) return block;
    std::free(block);
    --live;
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

// The kept block (its usable part), or null. While kept it counts as
// released, and under AddressSanitizer it is poisoned, so that a use after
// LocalFree is still caught.
void *keptLocal = nullptr;

void freeLocal(void *block) { std::free(headerOf(block)); }

// Returns the kept block to the system when the library goes away.
struct KeptLocalRelease {
    ~KeptLocalRelease() {
        if (keptLocal) freeLocal(keptLocal);
        keptLocal = nullptr;
    }
} keptLocalRelease;

void *allocateLocal(unsigned flags, size_t bytes) {
    if (allocationFails()) return nullptr;
    const size_t size = bytes ? bytes : 1;
    void *block = nullptr;
    if (keptLocal && headerOf(keptLocal)->capacity >= size) {
        block = keptLocal;
        keptLocal = nullptr;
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
    ++live;
    return block;
}

void *releaseLocal(void *block) {
    if (!block) return nullptr;
    if (releaseFails()) return block;
    --live;
    const size_t capacity = headerOf(block)->capacity;
    // Keep the larger of this block and the one kept before, if it is small enough.
    if (capacity > LOCAL_KEEP_BYTES) {
        freeLocal(block);
    } else if (keptLocal && headerOf(keptLocal)->capacity >= capacity) {
        freeLocal(block);
    } else {
        if (keptLocal) freeLocal(keptLocal);
        ASAN_POISON_MEMORY_REGION(block, capacity);
        keptLocal = block;
    }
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

void failAllocation(long nth) { failAllocationAt = nth; }
void failRelease(long nth) { failReleaseAt = nth; }
long allocationCount() { return allocations; }
long liveBlocks() { return live; }

}  // namespace platform_test
