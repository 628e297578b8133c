// Which records the bit-parallel search may run on: the walk over a record's
// 262 lists that decides it, and a small cache of the records that passed,
// so that a search called once per line does not walk them once per line.
#include <cstring>

#include "agrep/agrep.h"

namespace {

// Records searched in turn (a chain, the static records, a host's own) each
// keep their slot; more than this many take turns. Like the rest of the
// library-wide state, the cache is shared by every caller without a lock.
constexpr int READY_RECORDS = 8;

// The lists whose blocks identify a record's compile: the first and the last
// that a compile allocates, and the two masks at the ends. A record freed and
// its address reused, or zeroed, holds other blocks (or none) here.
constexpr int IDENTITY_LISTS = 4;

struct ReadyRecord {
    const SearchInfo *record;  // null: a free slot
    BitList identity[IDENTITY_LISTS];
    bool regular;
    uint64_t lowMasks[SEARCHINFO_CHAR_MASKS];
};

ReadyRecord readyRecords[READY_RECORDS];
int nextReplaced = 0;

void identify(const SearchInfo *record, BitList (&identity)[IDENTITY_LISTS]) {
    identity[0] = record->state;
    identity[1] = record->validMask;
    identity[2] = record->charMask[0];
    identity[3] = record->charMask[SEARCHINFO_CHAR_MASKS - 1];
}

bool sameLists(const ReadyRecord &entry, const SearchInfo *record) {
    BitList now[IDENTITY_LISTS];
    identify(record, now);
    return std::memcmp(now, entry.identity, sizeof now) == 0;
}

ListReadiness readinessOf(const ReadyRecord &entry) {
    return {true, entry.regular, entry.regular ? entry.lowMasks : nullptr};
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
        const uint32_t high = expectedWord(first, total, [&](long bit) { return bit % width == width - 1; });
        const uint32_t lastField = expectedWord(first, total, [&](long bit) { return bit >= last; });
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

ListReadiness listReadiness(const SearchInfo *record) {
    for (const ReadyRecord &entry : readyRecords)
        if (entry.record == record && sameLists(entry, record)) return readinessOf(entry);
    if (!bitListsReady(record)) return {false, false, nullptr};

    // The record's own slot if its lists have changed under it, else the next in turn.
    ReadyRecord *slot = nullptr;
    for (ReadyRecord &entry : readyRecords)
        if (entry.record == record) slot = &entry;
    if (!slot) {
        slot = &readyRecords[nextReplaced];
        nextReplaced = (nextReplaced + 1) % READY_RECORDS;
    }
    slot->record = record;
    identify(record, slot->identity);
    slot->regular = bitListsRegular(record);
    if (slot->regular) {
        const bool twoWords = record->state.words > 1;
        for (int c = 0; c < SEARCHINFO_CHAR_MASKS; ++c) {
            const uint32_t *mask = record->charMask[c].data;
            slot->lowMasks[c] = mask[0] | (twoWords ? static_cast<uint64_t>(mask[1]) << 32 : 0);
        }
    }
    return readinessOf(*slot);
}

void forgetListReadiness(const SearchInfo *record) {
    for (ReadyRecord &entry : readyRecords)
        if (entry.record == record) entry.record = nullptr;
}
