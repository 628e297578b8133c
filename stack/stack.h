// The error register and the search chain.
#ifndef DUZOZI16_STACK_H
#define DUZOZI16_STACK_H

#include <cstdint>

#include "duzozi16.h"

// Library-wide error code; the chain clears it per evaluation and sets 1 on a malformed chain.
extern int16_t errorRegister;

#endif  // DUZOZI16_STACK_H
