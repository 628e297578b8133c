// The patterns whose lines one fixed window decides: a run of single-byte
// positions with anchors and word edges only at its two ends, such as
// \<the\> or [a-z]ing\>. A line matches exactly when it holds the window
// with its edge rules (prefilter/windows.h), so the filter's line check
// selects it without an engine.
//
// For selecting lines, a repetition at either end of a pattern with nothing
// beyond it (no anchor, no word edge) counts only its least copies: a line
// holds [a-z]+ing\> exactly when it holds [a-z]ing\>, and x*the exactly
// when it holds the. Neither -w nor -x takes that shortening.
#ifndef DUZOZI_CLI_DIALECT_EDGES_H
#define DUZOZI_CLI_DIALECT_EDGES_H

#include <vector>

#include "dialect/translate.h"
#include "prefilter/windows.h"

// The windows that decide the parsed pattern, one for each alternative at
// its top, in `out`; with wordRegexp (-w), each a whole word. False for any
// other pattern (back-references, an inner anchor or edge, a repetition
// inside, more than DIALECT_EDGE_WINDOW_LIMIT positions, a position that is
// not one byte, -x). In UTF-8 text the window holds ASCII alone (with -i,
// letters but K and S and no classes), and the
// decision is sound only for a line of ASCII bytes: a byte above 0x7F next
// to the window may be a word character. There no edge may ask for a word
// character beyond the window (\B beside a letter, \> before one).
bool decidingWindows(const Translation &translation, const TranslateOptions &options,
                     bool wordRegexp, std::vector<FilterWindow> &out);

enum : size_t { DIALECT_EDGE_WINDOW_LIMIT = 64 };

#endif  // DUZOZI_CLI_DIALECT_EDGES_H
