// The tool's standard dialects: grep's basic (-G) and extended (-E) regular
// expressions through RE2 (linear time, leftmost-longest matches), and
// Perl's (-P), or any pattern with back-references, through PCRE2 with its
// JIT and a match limit. A compiled search is read-only: threads may share
// it, each with the PCRE2 scratch this module keeps per thread.
#ifndef DUZOZI_CLI_DIALECT_MATCHER_H
#define DUZOZI_CLI_DIALECT_MATCHER_H

#include <cstddef>
#include <string>
#include <vector>

#include "prefilter/windows.h"

enum DialectSyntax { SYNTAX_BASIC, SYNTAX_EXTENDED, SYNTAX_PERL };

struct DialectSettings {
    DialectSyntax syntax = SYNTAX_BASIC;
    bool utf8 = false;  // characters of UTF-8 text, else bytes
    bool ignoreCase = false;
    bool wordRegexp = false;  // -w: the match is a whole word
    bool lineRegexp = false;  // -x: the match is the whole line
    bool allMatch = false;    // every pattern must match, else any
    bool onePass = true;      // a doubled group's lines decided in one pass (false: by PCRE2 alone)
};

struct DialectSpan {
    size_t start, end;
};

enum : int {
    DIALECT_TOO_COMPLEX = -2,  // the backtracking engine met its match limit
    DIALECT_GROUPS = 10,       // the match and groups 1 to 9
};

struct DialectSearch;

// Compiles the patterns; null with `error` set (grep's wording) when one is refused.
DialectSearch *compileDialect(const std::vector<std::string> &patterns,
                              const DialectSettings &settings, std::string &error);
void freeDialect(DialectSearch *search);

// 1 when the line matches (any pattern, or with allMatch every one), 0 when
// not, DIALECT_TOO_COMPLEX when a pattern ran into the match limit.
int dialectDecide(const DialectSearch &search, const char *line, size_t length);

// The non-empty matches of a line, leftmost first, each the longest there
// (RE2) or the first (PCRE2), the next searched from the end of the last.
// False when the match limit cut the list short.
bool dialectMatches(const DialectSearch &search, const char *line, size_t length,
                    std::vector<DialectSpan> &out);

// The first match of the line, leftmost and then longest over the patterns,
// with its groups (a group that took no part: both ends SIZE_MAX). False
// when none, or the match limit was met.
bool dialectFirstMatch(const DialectSearch &search, const char *line, size_t length,
                       DialectSpan groups[DIALECT_GROUPS]);

// Whether dialectNextMatch can be had: any of the patterns searched over
// many lines at once (not with allMatch, nor for Perl patterns).
bool dialectLooksAhead(const DialectSearch &search);
// The offset of the first match in `length` bytes of whole lines ended by
// line feeds, SIZE_MAX when none: no line before the one at that offset
// matches. The lines' own decisions stay dialectDecide's.
size_t dialectNextMatch(const DialectSearch &search, const char *text, size_t length);

// The filter's patterns: per alternative of each pattern the windows every
// match holds, in order; with allMatch, one entry a pattern (an empty list
// where a pattern has alternatives at its top). Empty when no line can be
// passed over.
std::vector<FilterPattern> dialectFilterPatterns(const DialectSearch &search);

// Whether those patterns decide the lines: each is one window with its edge
// rules, and a line that holds one (with allMatch, all) matches. In UTF-8
// text that holds for a line of ASCII bytes only, in every engine for a
// line without a NUL.
bool dialectWindowsDecide(const DialectSearch &search);

#endif  // DUZOZI_CLI_DIALECT_MATCHER_H
