// The files a run searches: the operands, and with -r or -R the files of the
// folders below them, in walk order, with the --include, --exclude and
// --exclude-dir rules applied as grep applies them.
#ifndef DUZOZI_CLI_WALK_H
#define DUZOZI_CLI_WALK_H

#include <functional>
#include <string>
#include <vector>

#include "options.h"

// The name rules of a run, with --exclude-from read into globs.
struct NameRules {
    std::vector<GlobRule> globs;          // GLOB_INCLUDE and GLOB_EXCLUDE only
    std::vector<std::string> excludeDirs;
};

// Reads the settings' rules; a file of --exclude-from that cannot be read
// is reported and gives false.
bool readNameRules(const Settings &settings, NameRules &rules);

// Whether a file is skipped by the rules: in a walk its base name is matched
// whole, on the command line the name or any part of it after a '/'.
bool fileExcluded(const NameRules &rules, const char *name, bool commandLine);
bool directoryExcluded(const NameRules &rules, const char *name, bool commandLine);

// Hands each file to search to `visit` (its name as printed, and whether
// it was named on the command line), in walk order: "-" is standard input;
// with no operand, standard input, or with -r the current folder, whose
// files are named without "./". Folders that cannot be read are reported
// (and mark `trouble`); a link back to a folder being walked is reported as
// a warning. `stop` is read between files, to end the walk early.
void walkOperands(const Settings &settings, const NameRules &rules,
                  const std::function<void(const std::string &, bool)> &visit,
                  const std::function<bool()> &stop, bool &trouble);

#endif  // DUZOZI_CLI_WALK_H
