// The library's own search records, one per engine, behind the static twins.
#ifndef DUZOZI16_WRAP_H
#define DUZOZI16_WRAP_H

#include "duzozi16.h"

// Zero in every byte at load (constant-initialised) and never handed out.
// Each is a whole SearchInfo, so every layout fits.
extern SearchInfo staticApproximate;
extern SearchInfo staticRegex;
extern SearchInfo staticSoundex;

#endif  // DUZOZI16_WRAP_H
