// Bit lists: one fixed, zero-filled global block per list, and whole-word
// operations with straight-line paths for the one- and two-word lists of
// short patterns.
#include "bitlist/bitlist.h"

#include <atomic>
#include <cstddef>

#include "platform/platform.h"

namespace {

// The debug line buffer, one for the whole library.
char debugLine[256];

// Identities for `handle`, which is too narrow for an address; never 0.
// Threads compiling their own records at once each take their own.
std::atomic<uint16_t> lastIdentity{0};

uint16_t nextIdentity() {
    uint16_t identity;
    do identity = static_cast<uint16_t>(lastIdentity.fetch_add(1, std::memory_order_relaxed) + 1);
    while (identity == 0);
    return identity;
}

// Common part of the three allocating operations.
int16_t obtain(BitList *list, int16_t bits) {
    // A list whose old block cannot be released keeps it, rather than
    // losing it under a new one.
    if (list->allocated && !BitListFree(list)) return 0;
    const unsigned words = (static_cast<uint16_t>(bits) + 31u) / 32u;
    list->words = static_cast<int16_t>(words);
    list->bits = bits;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, words * sizeof(uint32_t));
    void *address = block ? GlobalLock(block) : nullptr;
    if (!address) {
        if (block) GlobalFree(block);
        BitListForget(list);
        return 0;
    }
    list->handle = nextIdentity();
    list->data = static_cast<uint32_t *>(address);
    list->allocated = 1;
    return 1;
}

void setWords(BitList *list, uint32_t value) {
    uint32_t *d = list->data;
    for (int i = 0; i < list->words; ++i) d[i] = value;
}

}  // namespace

int16_t BitListAlloc(BitList *list, int16_t bits) { return obtain(list, bits); }

int16_t BitListAllocOnes(BitList *list, int16_t bits) {
    if (!obtain(list, bits)) return 0;
    BitListFill(list);
    return 1;
}

int16_t BitListAllocCopy(BitList *list, const BitList *source, int16_t bits) {
    if (!obtain(list, bits)) return 0;
    BitListCopy(list, source);
    return 1;
}

int16_t BitListFree(BitList *list) {
    if (!list->allocated) return 1;
    // The handle is the block itself on this platform; `data` holds it whole.
    if (GlobalFree(list->data) != nullptr) return 0;
    BitListForget(list);
    return 1;
}

void BitListForget(BitList *list) {
    list->words = 0;
    list->bits = 0;
    list->allocated = 0;
    list->handle = 0;
    list->data = nullptr;
}

void BitListClear(BitList *list) { setWords(list, 0); }

void BitListFill(BitList *list) { setWords(list, 0xFFFFFFFFu); }

void BitListCopy(BitList *destination, const BitList *source) {
    if (destination == source) return;
    const int n = destination->words;
    const int common = source->words < n ? source->words : n;
    uint32_t *d = destination->data;
    const uint32_t *s = source->data;
    for (int i = 0; i < common; ++i) d[i] = s[i];
    // A shorter source reads as zeros above its last word.
    for (int i = common; i < n; ++i) d[i] = 0;
}

void BitListShiftUp(BitList *list, int16_t n) {
    if (n < 0) return;
    const int words = list->words;
    if (n >= 32 * words) {
        BitListClear(list);
        return;
    }
    uint32_t *d = list->data;
    const int q = n / 32;
    const int r = n % 32;
    if (words == 1) {
        d[0] <<= r;
        return;
    }
    // From the top down, so every word is read before it is overwritten.
    for (int i = words - 1; i > q; --i) d[i] = (d[i - q] << r) | (r ? d[i - q - 1] >> (32 - r) : 0);
    d[q] = d[0] << r;
    for (int i = q - 1; i >= 0; --i) d[i] = 0;
}

void BitListShiftDown(BitList *list, int16_t n) {
    if (n < 0) return;
    const int words = list->words;
    if (n >= 32 * words) {
        BitListClear(list);
        return;
    }
    uint32_t *d = list->data;
    const int q = n / 32;
    const int r = n % 32;
    if (words == 1) {
        d[0] >>= r;
        return;
    }
    // From the bottom up, the mirror of the shift up.
    for (int i = 0; i < words - q - 1; ++i)
        d[i] = (d[i + q] >> r) | (r ? d[i + q + 1] << (32 - r) : 0);
    d[words - q - 1] = d[words - 1] >> r;
    for (int i = words - q; i < words; ++i) d[i] = 0;
}

// The bitwise operations share one shape: word 0 alone, words 1 and 0, or a
// loop from word 0 upward. `value(i)` gives the new word i.
namespace {

template <typename Value>
void eachWord(BitList *destination, Value value) {
    uint32_t *d = destination->data;
    switch (destination->words) {
    case 0: return;
    case 1: d[0] = value(0); return;
    case 2:
        d[1] = value(1);
        d[0] = value(0);
        return;
    default:
        for (int i = 0; i < destination->words; ++i) d[i] = value(i);
    }
}

}  // namespace

void BitListOr(BitList *destination, const BitList *source) {
    const uint32_t *d = destination->data, *s = source->data;
    eachWord(destination, [=](int i) { return d[i] | s[i]; });
}

void BitListOr3(BitList *destination, const BitList *a, const BitList *b) {
    const uint32_t *x = a->data, *y = b->data;
    eachWord(destination, [=](int i) { return x[i] | y[i]; });
}

void BitListAnd(BitList *destination, const BitList *source) {
    const uint32_t *d = destination->data, *s = source->data;
    eachWord(destination, [=](int i) { return d[i] & s[i]; });
}

void BitListAnd3(BitList *destination, const BitList *a, const BitList *b) {
    const uint32_t *x = a->data, *y = b->data;
    eachWord(destination, [=](int i) { return x[i] & y[i]; });
}

void BitListAndNot(BitList *destination, const BitList *source) {
    const uint32_t *d = destination->data, *s = source->data;
    eachWord(destination, [=](int i) { return d[i] & ~s[i]; });
}

void BitListNot(BitList *list) {
    const uint32_t *d = list->data;
    eachWord(list, [=](int i) { return ~d[i]; });
}

void BitListAdd(BitList *destination, const BitList *source) {
    uint32_t *d = destination->data;
    const uint32_t *s = source->data;
    uint64_t carry = 0;
    for (int i = 0; i < destination->words; ++i) {
        const uint64_t sum = static_cast<uint64_t>(d[i]) + s[i] + carry;
        d[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    // The carry out of the last word is dropped.
}

int16_t BitListCompare(const BitList *a, const BitList *b) {
    const uint32_t *x = a->data;
    const uint32_t *y = b->data;
    switch (a->words) {
    case 0: return 0;
    case 1: return x[0] > y[0] ? 1 : x[0] < y[0] ? -1 : 0;
    case 2:
        if (x[1] != y[1]) return x[1] > y[1] ? 1 : -1;
        return x[0] > y[0] ? 1 : x[0] < y[0] ? -1 : 0;
    default:
        for (int i = a->words - 1; i >= 0; --i)
            if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
        return 0;
    }
}

void BitListDump(const BitList *list) {
    const unsigned identity = static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFu);
    const uint32_t *d = list->data;
    // Words the list does not have print as zero.
    auto word = [&](int i) -> unsigned long { return i < list->words ? d[i] : 0; };
    if (list->words == 1) {
        wsprintf(debugLine, sizeof debugLine, "%04x: %08lx\n", identity, word(0));
    } else if (list->words == 2) {
        wsprintf(debugLine, sizeof debugLine, "%04x: %08lx,%08lx\n", identity, word(1), word(0));
    } else {
        wsprintf(debugLine, sizeof debugLine,
                 "%04x: ...,%08lx,%08lx,%08lx,%08lx,%08lx,%08lx,%08lx,%08lx\n", identity, word(7),
                 word(6), word(5), word(4), word(3), word(2), word(1), word(0));
    }
    OutputDebugString(debugLine);
}
