// Which records the bit-parallel search may run on: the walk over a record's
// 262 lists that decides it, and a small cache of the regular records that
// passed, with the copies of their masks that the fast searches read, so
// that a search called once per line does not walk them once per line.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "agrep/agrep.h"

namespace {

// Records searched in turn (a chain, the static records, a host's own) each
// keep their slot; more than this many take turns. Every thread has a cache
// of its own (see ReadyCache), so distinct records searched at once by
// different threads never share a slot.
constexpr int READY_RECORDS = 8;

// The lists whose blocks identify a record's compile: the six working lists
// and the two masks at the ends. A record freed and its address reused, or
// zeroed, or reallocated list by list, holds other blocks (or none) here.
// The working lists and the first mask lie side by side in the record, and
// are compared as one stretch of bytes, the last mask on its own.
constexpr size_t FIRST_LISTS_BYTES = 7 * sizeof(BitList);
static_assert(offsetof(SearchInfo, charMask) - offsetof(SearchInfo, validMask) ==
                  6 * sizeof(BitList),
              "the working lists lie side by side before the masks");
constexpr size_t IDENTITY_WORDS = (FIRST_LISTS_BYTES + sizeof(BitList)) / 8;
// Lists of 16 bytes (64-bit pointers) fill whole pairs; of 12 (32-bit), the
// first stretch's last 4 bytes and the last mask make one more.
static_assert((FIRST_LISTS_BYTES + sizeof(BitList)) % 16 == 0,
              "lists compared in pairs of 64-bit words");

struct ReadyRecord {
    const SearchInfo *record;  // null: a free slot
    // The record's counter in the generation table, and its value when the
    // entry was built: a compile anywhere since then has moved it on.
    const std::atomic<uint32_t> *generation;
    uint32_t builtAt;
    uint64_t identity[IDENTITY_WORDS];
    int16_t width;
    int16_t totalBits;
    int16_t words;  // of the working lists
    uint64_t lowMasks[SEARCHINFO_CHAR_MASKS];
    uint64_t topMasks[SEARCHINFO_CHAR_MASKS];
    // A character's row of either table starts a cache line (64 and 384
    // bytes), so that its loads never straddle two, whatever slot it is in.
    alignas(64) uint64_t laneMasks[SEARCHINFO_CHAR_MASKS][AGREP_MASK_LANES];
    alignas(64) uint64_t chunkMasks[SEARCHINFO_CHAR_MASKS][AGREP_CHUNK_SHIFTS][AGREP_CHUNK_LANES];
    ChunkSteps chunkSteps;
    uint64_t chunkStart[AGREP_CHUNK_LANES];
    uint64_t shortLists[3];
    uint64_t wideLists[2 * AGREP_MASK_LANES];
    // Pointing into this entry; built once when the record is taken in, so
    // that a search, called once per line, sets no field.
    FastTables tables;
};

// ---- generations ------------------------------------------------------------------
// A compile, AGREPINIT or AGREPEMPTY on one thread must reach the caches of
// the others, which it cannot touch: it moves on the record's counter in a
// small table (records hashed by address, so two may share a counter, which
// costs only a rebuild), and an entry built at another value is stale. A
// host hands a record from one thread to another with a synchronisation of
// its own, after which the other thread's relaxed load sees the new value.
constexpr int READY_GENERATION_BITS = 10;
std::atomic<uint32_t> readyGenerations[1 << READY_GENERATION_BITS];

std::atomic<uint32_t> &generationOf(const SearchInfo *record) {
    const uint64_t address = reinterpret_cast<uintptr_t>(record);
    return readyGenerations[(address * 0x9E3779B97F4A7C15ull) >> (64 - READY_GENERATION_BITS)];
}

bool current(const ReadyRecord &entry) {
    return entry.generation->load(std::memory_order_relaxed) == entry.builtAt;
}

// ---- the calling thread's cache --------------------------------------------------------
// The slots are taken from the heap as they are first needed (each holds
// sizeof(ReadyRecord) bytes of copies) and released when the thread ends.
struct ReadyCache {
    ReadyRecord *slots[READY_RECORDS];  // null: never used
    int nextReplaced;
};

// Read on every search (lastReady) or on a miss (readyCache): one load each
// from the thread's own block, with no call.
thread_local ReadyCache *readyCache __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local const ReadyRecord *lastReady __attribute__((tls_model("initial-exec"))) = nullptr;
// Set once the thread's cache is released: what the thread searches after
// that (from another thread-exit handler) is walked each time instead.
thread_local bool readyCacheEnded __attribute__((tls_model("initial-exec"))) = false;

struct ReadyCacheRelease {
    ReadyCache *cache = nullptr;
    ~ReadyCacheRelease() {
        if (!cache) return;
        for (ReadyRecord *slot : cache->slots) delete slot;
        delete cache;
        readyCache = nullptr;
        lastReady = nullptr;
        readyCacheEnded = true;
    }
};
thread_local ReadyCacheRelease readyCacheRelease;

// The calling thread's cache, made on its first regular record; null when
// the thread has ended or the heap has no room.
ReadyCache *ownCache() {
    if (readyCache || readyCacheEnded) return readyCache;
    ReadyCache *cache = new (std::nothrow) ReadyCache{};
    if (!cache) return nullptr;
    readyCacheRelease.cache = cache;  // registers the release at thread end
    readyCache = cache;
    return cache;
}

void identify(const SearchInfo *record, uint64_t (&identity)[IDENTITY_WORDS]) {
    unsigned char bytes[sizeof identity];
    std::memcpy(bytes, &record->validMask, FIRST_LISTS_BYTES);
    std::memcpy(bytes + FIRST_LISTS_BYTES, &record->charMask[SEARCHINFO_CHAR_MASKS - 1],
                sizeof(BitList));
    std::memcpy(identity, bytes, sizeof identity);
}

// Two 64-bit words at a time.
typedef uint64_t WordPair __attribute__((vector_size(16)));

bool sameLists(const ReadyRecord &entry, const SearchInfo *record) {
    if (entry.width != record->width || entry.totalBits != record->totalBits) return false;
    // Straight from the record, two words at a time and without copies:
    // this check runs on every call, once per line.
    const unsigned char *first = reinterpret_cast<const unsigned char *>(&record->validMask);
    const unsigned char *last =
        reinterpret_cast<const unsigned char *>(&record->charMask[SEARCHINFO_CHAR_MASKS - 1]);
    constexpr size_t PAIRS = FIRST_LISTS_BYTES / 16;
    WordPair differ = {0, 0};
    for (size_t n = 0; n < PAIRS; ++n) {
        WordPair words, known;
        std::memcpy(&words, first + 16 * n, 16);
        std::memcpy(&known, &entry.identity[2 * n], 16);
        differ |= words ^ known;
    }
    // What the pairs leave of the first stretch, then the last mask.
    constexpr size_t REST = FIRST_LISTS_BYTES % 16;
    unsigned char rest[REST + sizeof(BitList)];
    if constexpr (REST > 0) std::memcpy(rest, first + 16 * PAIRS, REST);
    std::memcpy(rest + REST, last, sizeof(BitList));
    for (size_t n = 0; n < sizeof rest / 16; ++n) {
        WordPair words, known;
        std::memcpy(&words, rest + 16 * n, 16);
        std::memcpy(&known, &entry.identity[2 * (PAIRS + n)], 16);
        differ |= words ^ known;
    }
    return (differ[0] | differ[1]) == 0;
}

FastTables buildFastTables(const ReadyRecord &entry) {
    FastTables tables{true, true, entry.lowMasks};
    tables.laneMasks = &entry.laneMasks[0][0];
    tables.chunkMasks = &entry.chunkMasks[0][0][0];
    tables.chunkSteps = &entry.chunkSteps;
    tables.chunkStart = entry.chunkStart;
    tables.shortLists = entry.shortLists;
    tables.topMasks = entry.topMasks;
    tables.wideLists = entry.wideLists;
    for (int counting = 0; counting < 2; ++counting)
        tables.searches[counting] = regularSearchFor(entry.words, entry.width, counting != 0);
    return tables;
}

// Bits `first` to `first` + `count` - 1 (count 1 to 64) of `words` 32-bit
// words, zero past the last word.
uint64_t bitsOf(const uint32_t *data, int words, long first, int count) {
    const long at = first / 32;
    const unsigned offset = static_cast<unsigned>(first % 32);
    auto word = [&](long i) -> uint64_t { return i < words ? data[i] : 0; };
    uint64_t value = (word(at) | word(at + 1) << 32) >> offset;
    if (offset) value |= word(at + 2) << (64 - offset);
    return count == 64 ? value : value & ((uint64_t{1} << count) - 1);
}

// The copies of a regular record's masks that the fast searches read.
void copyMasks(const SearchInfo *record, ReadyRecord &entry) {
    const int words = record->state.words;
    const long width = record->width;
    const int chunk = static_cast<int>(64 / width * width);
    // Right-aligned in the table, as the steps over chunk lanes take them.
    const int chunkLanes = chunkLanesOf(record->width, record->totalBits);
    const int first = AGREP_CHUNK_LANES - chunkLanes;
    for (int c = 0; c < SEARCHINFO_CHAR_MASKS; ++c) {
        const uint32_t *mask = record->charMask[c].data;
        for (int i = 0; i < AGREP_MASK_LANES; ++i)
            entry.laneMasks[c][i] = 2 * i < words ? bitsOf(mask, words, 64L * i, 64) : 0;
        entry.lowMasks[c] = entry.laneMasks[c][0];
        // Lists of at most 64 bits also shifted up so that the last field
        // ends at the top bit, as the short search keeps them.
        entry.topMasks[c] =
            record->totalBits <= 64 ? entry.lowMasks[c] << (64 - record->totalBits) : 0;
        for (int i = 0; i < AGREP_CHUNK_LANES; ++i)
            entry.chunkMasks[c][0][i] =
                i >= first && i < first + chunkLanes
                    ? bitsOf(mask, words, static_cast<long>(i - first) * chunk, chunk)
                    : 0;
        // The shifted copies serve only the steps over chunk lanes, which
        // lists of one or two words never take.
        if (words > 2) shiftChunkMasks(static_cast<unsigned>(width), &entry.chunkMasks[c][0][0]);
    }
}

// The word of a list of `total` bits that starts at bit `first`, with the
// bits set that `wanted(bit)` asks for.
template <typename Wanted>
uint32_t expectedWord(long first, long total, Wanted wanted) {
    uint32_t word = 0;
    for (long b = 0; b < 32 && first + b < total; ++b)
        if (wanted(first + b)) word |= 1u << b;
    return word;
}

}  // namespace

bool bitListsReady(const SearchInfo *record) {
    // The working lists of one compile all have the same length; a mask may
    // be longer, since only its first words are read.
    const int words = record->state.words;
    if (!record->state.allocated || words <= 0) return false;
    auto same = [words](const BitList &list) { return list.allocated && list.words == words; };
    if (!same(record->validMask) || !same(record->highBits) || !same(record->threshold) ||
        !same(record->overflow) || !same(record->scratch))
        return false;
    for (const BitList &mask : record->charMask)
        if (!mask.allocated || mask.words < words) return false;
    return true;
}

bool bitListsRegular(const SearchInfo *record) {
    const int words = record->state.words;
    const long width = record->width;
    const long total = record->totalBits;
    if (width < 1 || width > 31 || total < width || total % width != 0) return false;
    if (total > 32L * words || total <= 32L * (words - 1)) return false;
    const long last = total - width;  // lowest bit of the last field

    uint32_t lows[16];
    if (words > 16) return false;
    for (int i = 0; i < words; ++i) {
        const long first = 32L * i;
        const uint32_t valid = expectedWord(first, total, [](long) { return true; });
        const uint32_t high =
            expectedWord(first, total, [&](long bit) { return bit % width == width - 1; });
        const uint32_t lastField =
            expectedWord(first, total, [&](long bit) { return bit >= last; });
        lows[i] = expectedWord(first, total, [&](long bit) { return bit % width == 0; });
        if (record->validMask.data[i] != valid || record->highBits.data[i] != high) return false;
        if (record->threshold.data[i] & ~lastField) return false;
    }

    // The threshold's value in the last field, which spans at most two words.
    const uint32_t *t = record->threshold.data;
    const long offset = last % 32;
    uint64_t value = t[last / 32] >> offset;
    if (last / 32 + 1 < words) value |= static_cast<uint64_t>(t[last / 32 + 1]) << (32 - offset);
    if (value > (uint64_t{1} << (width - 1))) return false;

    for (const BitList &mask : record->charMask)
        for (int i = 0; i < words; ++i)
            if (mask.data[i] & ~lows[i]) return false;
    return true;
}

namespace {

const FastTables NOT_READY{false, false, nullptr};
const FastTables IRREGULAR{true, false, nullptr};

// A record other than the one searched last: another slot, or a walk.
__attribute__((noinline)) const FastTables &lookUp(const SearchInfo *record) {
    ReadyCache *cache = ownCache();
    ReadyRecord *stale = nullptr;  // this record's entry, out of date
    if (cache) {
        for (ReadyRecord *entry : cache->slots) {
            if (!entry || entry->record != record) continue;
            if (current(*entry) && sameLists(*entry, record)) {
                lastReady = entry;
                return entry->tables;
            }
            stale = entry;
        }
    }
    if (stale) stale->record = nullptr;
    if (!bitListsReady(record)) return NOT_READY;
    // Lists of no compile's form are walked at every search: the paths that
    // take them read the record's own blocks. So is every record of a
    // thread that has no cache.
    if (!bitListsRegular(record) || !cache) return IRREGULAR;

    // The record's old slot if it had one, else the next in turn.
    ReadyRecord *taken = stale;
    if (!taken) {
        ReadyRecord *&next = cache->slots[cache->nextReplaced];
        cache->nextReplaced = (cache->nextReplaced + 1) % READY_RECORDS;
        if (!next) next = new (std::nothrow) ReadyRecord;  // every part read is written below
        taken = next;
    }
    if (!taken) return IRREGULAR;
    ReadyRecord &slot = *taken;
    lastReady = &slot;
    slot.generation = &generationOf(record);
    slot.builtAt = slot.generation->load(std::memory_order_relaxed);
    slot.record = record;
    identify(record, slot.identity);
    slot.width = record->width;
    slot.totalBits = record->totalBits;
    slot.words = record->state.words;
    copyMasks(record, slot);
    slot.chunkSteps = chunkStepsOf(record, &slot.chunkMasks[0][0][0]);
    // Counting mode starts with the valid bits: every field at its largest
    // count, and marked.
    uint64_t valid[AGREP_MASK_LANES] = {};
    for (int i = 0; i < record->validMask.words && i < 2 * AGREP_MASK_LANES; ++i)
        valid[i / 2] |= static_cast<uint64_t>(record->validMask.data[i]) << (32 * (i % 2));
    chunksFromLanes(slot.chunkSteps, valid, AGREP_MASK_LANES, slot.chunkStart);
    const BitList *shortLists[] = {&record->validMask, &record->highBits, &record->threshold};
    for (int n = 0; n < 3; ++n)
        slot.shortLists[n] = bitsOf(shortLists[n]->data, shortLists[n]->words, 0, 64);
    for (int i = 0; i < AGREP_MASK_LANES; ++i) {
        slot.wideLists[i] = bitsOf(record->validMask.data, record->validMask.words, 64L * i, 64);
        slot.wideLists[AGREP_MASK_LANES + i] =
            bitsOf(record->highBits.data, record->highBits.words, 64L * i, 64);
    }
    slot.tables = buildFastTables(slot);
    return slot.tables;
}

}  // namespace

const FastTables &fastTables(const SearchInfo *record) {
    const ReadyRecord *last = lastReady;
    if (last && last->record == record && sameLists(*last, record) && current(*last))
        return last->tables;
    return lookUp(record);
}

void forgetFastTables(const SearchInfo *record) {
    generationOf(record).fetch_add(1, std::memory_order_relaxed);
}
