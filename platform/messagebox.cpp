// The message box and the debug channel: standard error unless a host (or a
// test) installs its own receiver.
#include <cstdio>

#include "platform/platform.h"

namespace {

void standardErrorBox(const char *message, const char *caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", message ? message : "");
}

MessageBoxHook activeBox = standardErrorBox;
void (*debugSink)(const char *line) = nullptr;

}  // namespace

int MessageBox(const void * /*owner*/, const char *text, const char *caption, unsigned /*style*/) {
    activeBox(text, caption);
    return 1;  // IDOK: the only button
}

MessageBoxHook setMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = activeBox;
    activeBox = hook ? hook : standardErrorBox;
    return previous;
}

void OutputDebugString(const char *line) {
    if (debugSink)
        debugSink(line);
    else
        std::fputs(line, stderr);
}

namespace platform_test {

void captureDebug(void (*sink)(const char *line)) { debugSink = sink; }

}  // namespace platform_test
