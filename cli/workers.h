// Searching the files of a walk on several threads: each thread compiles a
// search of its own, and each file's output (its lines, then its messages)
// is written whole, never among another file's: in the operands' order, and
// for a walk in walk order with --sort=path, else as the files are done.
#ifndef DUZOZI_CLI_WORKERS_H
#define DUZOZI_CLI_WORKERS_H

#include "colors.h"
#include "options.h"
#include "output.h"
#include "walk.h"

struct RunOutcome {
    bool selectedAny = false;
    bool trouble = false;
};

// The cores the process may run on (sched_getaffinity), at least 1.
unsigned usableCores();

// Walks the settings' operands and searches their files on `threads`
// threads; output goes to out's descriptor, and a failed write is left in
// out.error. False when a search could not be compiled.
bool searchTree(const Settings &settings, const NameRules &rules, unsigned threads, Output &out,
                bool color, bool showNames, const Palette &palette, int fixedAnswer,
                RunOutcome &outcome);

#endif  // DUZOZI_CLI_WORKERS_H
