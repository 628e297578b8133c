// Searching one file operand ("-" for standard input) for the tool.
#ifndef DUZOZI_CLI_FILES_H
#define DUZOZI_CLI_FILES_H

#include <string>

#include "printer.h"

// Searches the file and prints what it selects; a file that cannot be read
// is reported and marks the run's trouble.
void searchFile(Run &run, const std::string &operand);

#endif  // DUZOZI_CLI_FILES_H
