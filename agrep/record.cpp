// AGREPINIT and AGREPEMPTY: preparing an approximate record and releasing
// the storage of its bit lists.
#include "agrep/agrep.h"
#include "bitlist/bitlist.h"

namespace {

// The six working lists, in the order they are released.
BitList *workingList(SearchInfo *record, int n) {
    BitList *lists[] = {&record->validMask, &record->highBits, &record->threshold,
                        &record->state,     &record->overflow, &record->scratch};
    return lists[n];
}

constexpr int WORKING_LISTS = 6;

}  // namespace

extern "C" {

DZ_EXPORT int16_t AGREPINIT(SearchInfo *record) {
    if (!record) return 1;
    forgetFastTables(record);
    // No compiled pattern yet: searches refuse the record. No message.
    record->error = ERR_BAD_STATE;
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        record->tagStart[n] = nullptr;
        record->tagEnd[n] = nullptr;
    }
    // The record is taken as new: whatever its lists held is not released.
    // A mask whose one-bit storage cannot be had is allocated by the compile.
    for (BitList &mask : record->charMask) {
        BitListForget(&mask);
        BitListAlloc(&mask, 1);
    }
    for (int n = 0; n < WORKING_LISTS; ++n) BitListForget(workingList(record, n));
    record->caseSensitive = 1;
    record->width = -1;
    record->totalBits = -1;
    record->mode = MODE_UNCOMPILED;
    return 1;
}

DZ_EXPORT int16_t AGREPEMPTY(SearchInfo *record) {
    if (!record) return 1;
    forgetFastTables(record);
    for (BitList &mask : record->charMask)
        if (!BitListFree(&mask)) return 0;
    for (int n = 0; n < WORKING_LISTS; ++n)
        if (!BitListFree(workingList(record, n))) return 0;
    return 1;
}

}  // extern "C"
