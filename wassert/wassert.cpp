// The options word, its two exports, the message box export and reportError.
#include "wassert/wassert.h"

#include "platform/platform.h"

uint32_t options = OPT_MESSAGES;

thread_local CallScope *callScope __attribute__((tls_model("initial-exec"))) = nullptr;

void reportError(const char *message, const char *caption) {
    if (CallScope *scope = callScope) {
        // Only the first message is kept, as a pointer, so its text must outlive the scope; later
        // ones just raise the count.
        if (scope->reports++ == 0) scope->message = message;
        return;
    }
    if (options & OPT_MESSAGES)
        MessageBox(nullptr, message, caption, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
}

extern "C" {

DZ_EXPORT void TALVOMESSAGES(int16_t /*flag*/) { options |= OPT_MESSAGES; }

// Replaces the whole word and returns the new value, not the old one; 0 therefore turns message
// boxes off.
DZ_EXPORT int32_t TALVOOPTIONS(int32_t value) {
    options = static_cast<uint32_t>(value);
    return value;
}

DZ_EXPORT TalvoMessageBox TALVOSETMESSAGEBOX(TalvoMessageBox box) { return setMessageBoxHook(box); }

}  // extern "C"
