// The error register and the search chain.
#ifndef DUZOZI16_STACK_H
#define DUZOZI16_STACK_H

#include <cstdint>

#include "duzozi16.h"

// Library-wide error code; the chain clears it per evaluation and sets 1 on a malformed chain.
extern int16_t errorRegister;

// ---- the search chain ----------------------------------------------------------

// First member of the chain; null when the chain is empty.
extern SearchInfo *chainHead;
// While the chain is built, the last member pushed; during and after an
// evaluation, the member at which the evaluation stands.
extern SearchInfo *chainCursor;
// The last member pushed, where the next push appends.
extern SearchInfo *chainTail;
// The text of the current TALVO call.
extern const char *chainText;

// Evaluates the chain from chainCursor on chainText, right to left; -1 with
// errorRegister set to 1 (when clear) at a malformation.
int16_t evaluateChain();

#endif  // DUZOZI16_STACK_H
