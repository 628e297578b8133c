// The library-wide error register and its three exports.
#include "stack/stack.h"

int16_t errorRegister = 0;

extern "C" {

DZ_EXPORT int16_t TALVOGETERROR(void) { return errorRegister; }

DZ_EXPORT int16_t TALVOSETERROR(int16_t code) {
    if (errorRegister != 0) return errorRegister;
    errorRegister = code;
    return 0;
}

DZ_EXPORT int16_t TALVORESETERROR(int16_t code) {
    int16_t previous = errorRegister;
    errorRegister = code;
    return previous;
}

}  // extern "C"
