// The tool's messages: the library's message box, its own complaints, and
// why a file cannot be opened. Standard output is flushed first, so that
// messages and output keep their order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tool.h"

namespace {

thread_local int messagesOfThread = 0;  // the library's, through the box

Output *standardOutput = nullptr;  // flushed before every message, to keep their order
thread_local std::string *heldMessages = nullptr;

}  // namespace

int libraryMessages() { return messagesOfThread; }

void setMessageOutput(Output *out) { standardOutput = out; }

void holdMessages(std::string *held) { heldMessages = held; }

void libraryBox(const char *message, const char *caption) {
    ++messagesOfThread;
    if (heldMessages) {
        *heldMessages += std::string("duzozi: ") + (caption ? caption : "") + ": " +
                         (message ? message : "") + "\n";
        return;
    }
    if (standardOutput) flushOutput(*standardOutput);
    std::fprintf(stderr, "duzozi: %s: %s\n", caption ? caption : "", message ? message : "");
}

void complain(const std::string &text) {
    if (heldMessages) {
        *heldMessages += "duzozi: " + text + "\n";
        return;
    }
    if (standardOutput) flushOutput(*standardOutput);
    std::fprintf(stderr, "duzozi: %s\n", text.c_str());
}

std::string openFailure(const char *name) {
    struct stat info;
    if (stat(name, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "cannot be opened";
}
