// What the parts of the duzozi tool share: messages, exit statuses and the
// scanner mode.
#ifndef DUZOZI_CLI_TOOL_H
#define DUZOZI_CLI_TOOL_H

#include <string>

#include "options.h"
#include "output.h"

enum : int { EXIT_SELECTED = 0, EXIT_NONE_SELECTED = 1, EXIT_TROUBLE = 2 };

// Messages the library has reported through the tool's message box, on the
// calling thread (each thread compares its own count before and after a call).
int libraryMessages();

// The tool's message box for the library: "duzozi: CAPTION: MESSAGE".
void libraryBox(const char *message, const char *caption);
// The output that messages flush first, or null.
void setMessageOutput(Output *out);
// "duzozi: TEXT" on standard error, after what is buffered for standard output.
// On a thread that holds its messages (holdMessages), appended there instead.
void complain(const std::string &text);
// Messages of the calling thread go to `held` (null: to standard error again),
// to be written with the output of the file they are about.
void holdMessages(std::string *held);
// Why a named file cannot be opened for reading, as strerror says it.
std::string openFailure(const char *name);

// Runs --scanner over the named files; returns the exit status.
int runScanner(const Settings &settings, Output &out);

#endif  // DUZOZI_CLI_TOOL_H
