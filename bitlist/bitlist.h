// Fixed-length bit vectors of 32-bit words, word 0 least significant, with
// the whole-vector operations of the approximate engine's shift-add matching.
#ifndef DUZOZI16_BITLIST_H
#define DUZOZI16_BITLIST_H

#include <cstdint>

#include "duzozi16.h"

// Storage. The owner sets `allocated` to 0 before the first allocation; every
// allocation first releases what the list holds. Results: 1 done, 0 failed.
int16_t BitListAlloc(BitList *list, int16_t bits);
int16_t BitListAllocOnes(BitList *list, int16_t bits);
int16_t BitListAllocCopy(BitList *list, const BitList *source, int16_t bits);
int16_t BitListFree(BitList *list);

// Marks a list as holding no storage and no words, whatever its fields held.
void BitListForget(BitList *list);

// Whole-list operations; the destination's word count governs, the other
// operands have at least as many words (BitListCopy also takes fewer).
void BitListClear(BitList *list);
void BitListFill(BitList *list);
void BitListCopy(BitList *destination, const BitList *source);
void BitListShiftUp(BitList *list, int16_t n);
void BitListShiftDown(BitList *list, int16_t n);
void BitListOr(BitList *destination, const BitList *source);
void BitListOr3(BitList *destination, const BitList *a, const BitList *b);
void BitListAnd(BitList *destination, const BitList *source);
void BitListAnd3(BitList *destination, const BitList *a, const BitList *b);
void BitListAndNot(BitList *destination, const BitList *source);
void BitListNot(BitList *list);
void BitListAdd(BitList *destination, const BitList *source);
// 1 if a > b, -1 if a < b, 0 if equal, as unsigned numbers of a's length.
int16_t BitListCompare(const BitList *a, const BitList *b);

// One line with the list's low eight words on the debug channel.
void BitListDump(const BitList *list);

#endif  // DUZOZI16_BITLIST_H
