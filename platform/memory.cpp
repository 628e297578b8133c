// Global and local memory: zero-filled, never-moving heap blocks, with a
// counter that lets tests make a chosen allocation or release fail.
#include "platform/platform.h"

#include <cstdlib>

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

}  // namespace

HGLOBAL GlobalAlloc(unsigned flags, size_t bytes) { return allocate(flags, bytes); }
void *GlobalLock(HGLOBAL block) { return block; }
HGLOBAL GlobalFree(HGLOBAL block) { return release(block); }

HLOCAL LocalAlloc(unsigned flags, size_t bytes) { return allocate(flags, bytes); }
void *LocalLock(HLOCAL block) { return block; }
int LocalUnlock(HLOCAL /*block*/) { return 0; }
HLOCAL LocalFree(HLOCAL block) { return release(block); }

namespace platform_test {

void failAllocation(long nth) { failAllocationAt = nth; }
void failRelease(long nth) { failReleaseAt = nth; }
long allocationCount() { return allocations; }
long liveBlocks() { return live; }

}  // namespace platform_test
