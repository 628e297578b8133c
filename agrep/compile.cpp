// COMPILEAGREP: a pattern and an error count become the counting masks,
// threshold and field masks of an approximate record, or its exact pattern.
#include "agrep/agrep.h"
#include "bitlist/bitlist.h"
#include "platform/platform.h"
#include "wassert/wassert.h"

namespace {

int16_t fail(SearchInfo *record, int16_t code) {
    record->error = code;
    reportError(errorMessage(code), approximateCaption);
    return code;
}

// One pass over `text`: position j of the pattern is marked in the mask of
// the j-th character of text, cleared as a mismatch when counting, set as an
// agreement when inverted.
void markPositions(SearchInfo *record, const char *text, BitList *position) {
    BitListClear(position);
    position->data[0] |= 1u;
    const bool counting = record->mode == MODE_COUNTING;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        BitList *mask = &record->charMask[*c];
        if (counting)
            BitListAndNot(mask, position);
        else
            BitListOr(mask, position);
        BitListShiftUp(position, record->width);
    }
}

// Marks the pattern in both case forms through a work copy from the local
// heap. False when the copy cannot be had.
bool markBothCases(SearchInfo *record, int length, BitList *position) {
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<size_t>(length) + 1);
    char *copy = block ? static_cast<char *>(LocalLock(block)) : nullptr;
    if (!copy) {
        if (block) LocalFree(block);
        return false;
    }
    lstrcpy(copy, record->pattern);
    markPositions(record, AnsiLower(copy), position);
    lstrcpy(copy, record->pattern);
    markPositions(record, AnsiUpper(copy), position);
    LocalUnlock(block);
    LocalFree(block);
    return true;
}

}  // namespace

int16_t CeilLog2(long a) {
    int16_t c = 0;
    while ((1L << c) < a) ++c;
    return c;
}

AgrepCounters agrepCounters(long length, long errors) {
    // Count mismatches, or agreements when more than half may differ; the
    // doubling is done in long, so large counts cannot wrap to counting mode.
    AgrepCounters c{MODE_COUNTING, errors, 0, 0};
    if (2L * errors > length) {
        c.mode = MODE_INVERTED;
        c.k = length - errors > 0 ? length - errors : 0;
    }
    c.width = static_cast<int16_t>(CeilLog2(c.k + 1) + 1);
    c.bits = c.width * length;
    return c;
}

bool agrepHolds(long length, long errors) {
    if (length <= 0 || length >= SEARCHINFO_PATTERN_BYTES) return false;
    return errors <= 0 || agrepCounters(length, errors).bits < SEARCHINFO_PATTERN_BYTES;
}

extern "C" {

DZ_EXPORT int16_t COMPILEAGREP(const char *pattern, int16_t errors, int16_t caseSensitive,
                               SearchInfo *record) {
    // Whatever follows may change the lists, or leave them half changed.
    forgetFastTables(record);
    const int length = lstrlen(pattern);
    if (length >= SEARCHINFO_PATTERN_BYTES) return fail(record, ERR_PATTERN_TOO_LONG);
    if (length == 0) return fail(record, ERR_NO_PATTERN);
    lstrcpy(record->pattern, pattern);
    record->caseSensitive = caseSensitive;

    // No errors (a negative count included): a plain substring search.
    if (errors <= 0) {
        record->mode = MODE_EXACT;
        lstrcpy(record->exactPattern, record->pattern);
        if (!caseSensitive) AnsiUpper(record->exactPattern);
        record->error = 0;
        return 0;
    }

    // A refused pattern still leaves its mode and widths in the record.
    const AgrepCounters counters = agrepCounters(length, errors);
    const long k = counters.k;
    record->mode = counters.mode;
    record->width = counters.width;
    record->totalBits = static_cast<int16_t>(counters.bits);
    if (record->totalBits >= SEARCHINFO_PATTERN_BYTES) return fail(record, ERR_PATTERN_TOO_LONG);

    const int16_t bits = record->totalBits;
    const int16_t width = record->width;
    const int last = width * (length - 1);  // lowest bit of the last field

    if (!BitListAlloc(&record->state, bits) || !BitListAlloc(&record->overflow, bits) ||
        !BitListAlloc(&record->scratch, bits) || !BitListAlloc(&record->threshold, bits))
        return fail(record, ERR_NO_MEMORY);

    // k in the last field.
    record->threshold.data[0] = static_cast<uint32_t>(k);
    BitListShiftUp(&record->threshold, static_cast<int16_t>(last));

    // The top bit of every field.
    if (!BitListAlloc(&record->highBits, bits)) return fail(record, ERR_NO_MEMORY);
    for (int j = 0; j < length; ++j) {
        BitListShiftUp(&record->highBits, width);
        record->highBits.data[0] |= 1u << (width - 1);
    }

    if (record->mode == MODE_COUNTING) {
        // Threshold (k + 1) in the last field: at most k mismatches is below it.
        record->scratch.data[last / 32] |= 1u << (last % 32);
        BitListAdd(&record->threshold, &record->scratch);
        // Every character starts as a mismatch at every position.
        BitListCopy(&record->scratch, &record->highBits);
        BitListShiftDown(&record->scratch, static_cast<int16_t>(width - 1));
        for (BitList &mask : record->charMask)
            if (!BitListAllocCopy(&mask, &record->scratch, bits))
                return fail(record, ERR_NO_MEMORY);
    } else {
        // Every character starts without an agreement.
        for (BitList &mask : record->charMask)
            if (!BitListAlloc(&mask, bits)) return fail(record, ERR_NO_MEMORY);
    }

    BitList position;
    BitListForget(&position);
    if (!BitListAlloc(&position, bits)) return fail(record, ERR_NO_MEMORY);
    if (caseSensitive) {
        markPositions(record, record->pattern, &position);
    } else if (!markBothCases(record, length, &position)) {
        BitListFree(&position);
        return fail(record, ERR_NO_MEMORY);
    }

    // All ones plus the bit just above the last field (which the position
    // list now holds, or lost past its last word) is bits 0 to totalBits - 1.
    if (!BitListAllocOnes(&record->validMask, bits)) {
        BitListFree(&position);
        return fail(record, ERR_NO_MEMORY);
    }
    BitListAdd(&record->validMask, &position);
    BitListFree(&position);

    record->error = 0;
    return 0;
}

}  // extern "C"
