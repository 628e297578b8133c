// AGREP: the exact search with overlapping occurrences and the step-by-step
// bit-parallel search, behind a short dispatcher.
#include <cstring>

#include "agrep/agrep.h"
#include "bitlist/bitlist.h"
#include "platform/platform.h"
#include "wassert/wassert.h"

long exactSearch(const char *text, SearchInfo *record) {
    const char *searched = text;
    const char *needle = record->pattern;
    HLOCAL block = nullptr;
    if (!record->caseSensitive) {
        // Search an upper-cased copy for the pattern the compile upper-cased.
        // The copy overwrites every byte of the block, so it need not be zeroed.
        const int length = lstrlen(text);
        block = LocalAlloc(LMEM_MOVEABLE, static_cast<size_t>(length) + 1);
        char *copy = block ? static_cast<char *>(LocalLock(block)) : nullptr;
        if (!copy) {
            if (block) LocalFree(block);
            record->error = ERR_NO_MEMORY;
            reportError(errorMessage(ERR_NO_MEMORY), approximateCaption);
            return -1;
        }
        lstrcpy(copy, text);
        searched = AnsiUpper(copy);
        needle = record->exactPattern;
    }

    const size_t length = std::strlen(record->exactPattern);
    long count = 0;
    for (const char *at = searched; *at;) {
        const char *found = std::strstr(at, needle);
        if (!found) break;
        // Tags point into the caller's text, at the same distance as in the copy.
        const char *start = text + (found - searched);
        recordMatch(record, ++count, start, start + length);
        // One character on, so that overlapping occurrences all count.
        at = found + 1;
    }

    if (block) {
        LocalUnlock(block);
        LocalFree(block);
    }
    return count;
}

long bitParallelSearchStepwise(const char *text, SearchInfo *record) {
    BitList *state = &record->state;
    BitList *overflow = &record->overflow;
    BitList *scratch = &record->scratch;
    const BitList *validMask = &record->validMask;
    const BitList *highBits = &record->highBits;
    const BitList *threshold = &record->threshold;
    const int16_t width = record->width;
    const bool counting = record->mode == MODE_COUNTING;
    const long length = lstrlen(record->pattern);

    if (counting) {
        // Every field at its largest count without overflow, and marked.
        BitListCopy(state, validMask);
        BitListAndNot(state, highBits);
        BitListCopy(overflow, highBits);
    } else {
        BitListClear(state);
        BitListClear(overflow);
    }

    long count = 0;
    long processed = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        ++processed;
        BitListShiftUp(state, width);              // counts move to the next position
        BitListAdd(state, &record->charMask[*c]);  // one more mismatch (agreement) per field
        BitListAnd(state, validMask);              // drop what left the last field
        BitListShiftUp(overflow, width);           // marks move with their fields
        BitListAnd3(scratch, state, highBits);     // fields that just overflowed
        BitListOr(overflow, scratch);              // keep their mark from now on
        BitListAnd(overflow, validMask);
        BitListAndNot(state, highBits);        // counts keep width - 1 bits
        BitListOr3(scratch, state, overflow);  // each count with its mark on top
        const int16_t order = BitListCompare(scratch, threshold);
        // A window shorter than the pattern never matches: the counting
        // mode's initial marks already see to it, the inverted mode needs
        // the test (and it keeps every tag inside the text).
        const bool match = counting ? order < 0 : order >= 0;
        if (match && processed >= length) {
            const char *end = reinterpret_cast<const char *>(c) + 1;
            recordMatch(record, ++count, end - length, end);
        }
    }
    return count;
}

long bitParallelSearch(const char *text, SearchInfo *record, const FastTables &tables) {
    long count = 0;
    if (bitParallelSearchFused(text, record, tables, &count)) return count;
    return bitParallelSearchStepwise(text, record);
}

extern "C" {

DZ_EXPORT int16_t AGREP(const char *text, SearchInfo *record) {
    if (record->error != 0) return -1;
    if (!text) return -1;
    const bool exact = record->mode == MODE_EXACT;
    // A record whose lists were emptied, or never compiled, has nothing to run.
    const FastTables *tables = nullptr;
    if (!exact) {
        if (record->mode != MODE_COUNTING && record->mode != MODE_INVERTED) return -1;
        tables = &fastTables(record);
        if (!tables->ready) return -1;
    }

    // All twenty slots null, as two block stores rather than twenty single
    // ones: this runs on every call, once per line.
    std::memset(static_cast<void *>(record->tagStart), 0, sizeof record->tagStart);
    std::memset(static_cast<void *>(record->tagEnd), 0, sizeof record->tagEnd);
    long count;
    if (exact) {
        count = exactSearch(text, record);
    } else {
        // A regular record's search straight from its tables: one call less
        // on every line of a line-by-line host.
        const RegularSearch search =
            tables->regular ? tables->searches[record->mode == MODE_COUNTING] : nullptr;
        count = search ? search(text, record, *tables) : bitParallelSearch(text, record, *tables);
    }
    if (count < 0) return -1;
    return static_cast<int16_t>(count > AGREP_MAX_COUNT ? AGREP_MAX_COUNT : count);
}

}  // extern "C"
