// The modern interface's compiled pattern and scratch: records of the
// engines, compiled once and never written again, and per search the
// working copies that the engines write into.
#ifndef DUZOZI16_SEARCH_PATTERN_H
#define DUZOZI16_SEARCH_PATTERN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "duzozi.h"
#include "duzozi16.h"
#include "edit/edit.h"
#include "prefilter/filter.h"
#include "rgrep/automaton.h"
#include "rgrep/repeat.h"

struct dz_pattern {
    int engine = 0;
    unsigned flags = 0;
    int errors = 0;
    uint32_t lineEnds = 0;  // OPT_LINE_LF, OPT_LINE_CR
    // One record per pattern of the set, compiled by the engine's compile
    // call; searches run on copies of them (dz_scratch), so these stay as
    // the compile left them.
    std::vector<SearchInfo *> records;
    std::vector<size_t> lengths;  // of each pattern
    // Bytes every record treats as it treats a NUL of the text (bit per
    // byte), and whether the one chosen must also be absent from the text.
    uint64_t standIns[4] = {0, 0, 0, 0};
    bool standInAbsent = false;
    LineFilter filter;  // the candidate filter of the set, never changed by a scan
    // DZ_REGEX without back-references: an automaton per record, which
    // decides a line in linear time; empty where any record has none.
    std::vector<RegexAutomaton> automata;
    // Beside them, for a record whose program repeats a tag by its
    // back-reference, that program's one-pass decision in place of its
    // automaton (a run length of 0 for every other record).
    std::vector<RegexRepeat> repeats;
    // DZ_EDIT: one compiled pattern per pattern of the set, in place of the
    // records; searched on the caller's text itself.
    std::vector<EditPattern> edits;
};

struct dz_scratch {
    const dz_pattern *pattern = nullptr;
    int engine = 0;  // the pattern's, so that a scratch can be freed after its pattern
    std::vector<SearchInfo *> copies;      // one per record, with working lists of their own
    std::vector<char> text;                // the text searched, terminated, NULs stood in for
    size_t textLength = 0;                 // its length, without the terminator
    std::vector<dz_span> spans;            // the matches of a line
    std::vector<dz_span> found;            // of each pattern of a set, before they are merged
    std::unique_ptr<FilterScan> scan;      // the filter's map of the block being scanned
    std::vector<AutomatonScratch> states;  // per automaton: the states built so far
    const char *source = nullptr;          // DZ_EDIT: the caller's text, in place of the copy
    std::vector<EditMatch> editFound;      // DZ_EDIT: the matches of one pattern
};

// Fills `error` (when given) with code and message.
void setError(dz_error *error, int code, const char *message = nullptr);

// The searches on one scratch, shared by dz_search and dz_scan.
namespace search {

// Copies [text, text + length) into the scratch, terminated, with any NUL
// stood in for. False when no byte can stand in (error set).
bool takeText(dz_scratch &scratch, const char *text, size_t length, dz_error *error);

// Runs record n of the set on the scratch's text: the engine's result (a
// count of matches, 1 or 0), or -1 with error set.
int runRecord(dz_scratch &scratch, size_t n, dz_error *error);

// The first match of the scratch's text (leftmost, then longest, over the
// set): 1 with match filled, 0, or -1 with error set.
int firstMatch(dz_scratch &scratch, dz_match *match, dz_error *error);

// Whether the scratch's text is selected by the set: 1, 0, or -1.
int textMatches(dz_scratch &scratch, dz_error *error);

// Whether [text, text + length) is selected by the set, decided where the
// text lies, with no copy: by the automata of a regular expression, for a
// text without NULs, or by the Soundex search or the edit-distance engine,
// which read a length. 1, 0, -1 with error set, or -2 where none can decide it.
int decideInPlace(dz_scratch &scratch, const char *text, size_t length, dz_error *error);

// The non-overlapping leftmost matches of the scratch's text, in order,
// into scratch.spans: 0, or -1 with error set.
int listMatches(dz_scratch &scratch, dz_error *error);

// DZ_EDIT (search/edit.cpp): compiles one pattern of a set into p.edits
// (false with error set); whether pattern n matches the scratch's text; its
// first match there (false for none); its listed matches appended to `out`.
bool compileEdit(dz_pattern &p, const char *pattern, size_t length, dz_error *error);
int editRecord(const dz_scratch &scratch, size_t n);
int editDecide(const dz_pattern &p, const char *text,
               size_t length);  // the set on a text where it lies: 1 or 0
bool editFirst(const dz_scratch &scratch, size_t n, EditMatch &match);
void editSpans(dz_scratch &scratch, size_t n, std::vector<dz_span> &out);

}  // namespace search

#endif  // DUZOZI16_SEARCH_PATTERN_H
