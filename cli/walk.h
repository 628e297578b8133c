// The files a run searches: the operands, and with -r or -R the files of the
// folders below them, in walk order, with the --include, --exclude and
// --exclude-dir rules applied as grep applies them.
#ifndef DUZOZI_CLI_WALK_H
#define DUZOZI_CLI_WALK_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

// The name rules of a run, with --exclude-from read into globs.
struct NameRules {
    std::vector<GlobRule> globs;  // GLOB_INCLUDE and GLOB_EXCLUDE only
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

// A folder of a walk left for another thread to read: its path as printed,
// the folders above it (for the loops of links), and how it was reached.
struct PendingFolder {
    std::string path;
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    bool bare = false;   // the implicit current folder: its files are named without "./"
    bool named = false;  // an operand: a link to it is followed
};

// As walkOperands, but each folder is handed to `defer` to be read later,
// on any thread, by walkFolder.
void walkOperandsDeferred(const Settings &settings, const NameRules &rules,
                          const std::function<void(const std::string &, bool)> &visit,
                          const std::function<void(PendingFolder &&)> &defer,
                          const std::function<bool()> &stop, bool &trouble);
// Reads one folder: its files go to `visit`, its folders to `defer`.
void walkFolder(const Settings &settings, const NameRules &rules, const PendingFolder &folder,
                const std::function<void(const std::string &, bool)> &visit,
                const std::function<void(PendingFolder &&)> &defer,
                const std::function<bool()> &stop, bool &trouble);

#endif  // DUZOZI_CLI_WALK_H
