// The edit-distance engine: a text matches where some stretch of it is
// within k insertions, deletions and substitutions of the pattern (each edit
// costs 1). Bit-parallel over 64-bit words: the pattern's rows of the
// distance table are bits, one column per text character.
//
// A compiled pattern never changes after editCompile: any number of threads
// may search with it at once. Every search keeps its working state on the
// caller's stack. Texts are bytes with an explicit length; a NUL is an
// ordinary byte and nothing at or past the length is read.
//
// Characters are bytes, or with EDIT_UTF8 the characters of UTF-8 text: a
// well-formed sequence is one character (errors count per character, matches
// never cut one) and each byte of a malformed one is a character of its own.
// A search of part of a text must begin on a character's first byte.
//
// Case rules: without EDIT_IGNORE_CASE a pattern character matches itself
// only. With it, a pattern character also matches its lower and upper case
// forms: for bytes those of Windows-1252 (AnsiLowerChar, AnsiUpperChar), with
// EDIT_UTF8 Unicode's simple case mappings (editLowerOf, editUpperOf).
//
// The match reported. Let d(e) be the fewest edits between the pattern and a
// stretch of the text that ends at e (ends and starts are character
// boundaries at or after the search's start). The match's end:
//   - the search starts at e0, the first end with d(e0) <= k;
//   - from there it follows the ends while d does not rise: e0, e0 + 1, ...
//     as long as d(e + 1) <= d(e). The last and smallest value met, dmin, is
//     the first local minimum of d; the ends where the walk holds dmin form
//     its plateau;
//   - the match ends at the plateau's first end whose last character is the
//     pattern's last character in an alignment of dmin edits (that character
//     matches it, and the pattern less its last character is within dmin of a
//     stretch ending just before it); without one, at the plateau's first end.
// The match's start, among the starts s whose stretch [s, end) is dmin edits
// from the pattern: the rightmost whose first character is the pattern's
// first character in an alignment of dmin edits (it matches it, and the rest
// of the pattern is within dmin of the rest of the stretch); without one, the
// rightmost. The match's error count is dmin.
//
// So `optimize` with 2 errors is `optimize` in "we optimize it" (not
// "optimi", where the distance first falls to 2, nor " optimize"),
// `optimizze` in "optimizze", `ptimize` in "we ptimize it" (not " ptimize",
// also one edit away), `opptimize` in "opptimize" (not "ptimize").
//
// With k at least the pattern's length the empty stretch at the search's
// start is within k, so every text matches, the empty one too; the match is
// still found by the rule above and may be empty.
#ifndef DUZOZI16_EDIT_EDIT_H
#define DUZOZI16_EDIT_EDIT_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The longest pattern, in bytes.
constexpr size_t EDIT_PATTERN_LIMIT = 511;

// Compile flags.
constexpr unsigned EDIT_IGNORE_CASE = 0x1;
constexpr unsigned EDIT_UTF8 = 0x2;

// Compile results (the old interface's codes for the same refusals).
constexpr int EDIT_OK = 0;
constexpr int EDIT_E_TOO_LONG = 4;  // more than EDIT_PATTERN_LIMIT bytes
constexpr int EDIT_E_EMPTY = 6;     // no pattern

// No end found.
constexpr size_t EDIT_NONE = SIZE_MAX;

// How a compiled pattern finds its first end within k.
enum EditScan : int {
    EDIT_SCAN_EMPTY,   // k >= the pattern's length: the search's start is one
    EDIT_SCAN_ROWS,    // one word, k <= EDIT_ROWS_LIMIT: a row of bits per error count
    EDIT_SCAN_WORD,    // one word: the distances' differences
    EDIT_SCAN_BLOCKS,  // several words, only those that can hold a distance within k
};

// The largest k searched by rows of bits: k + 1 words a character against
// the distances' constant cost, which rows beat up to here.
constexpr int EDIT_ROWS_LIMIT = 4;

// The longest pattern, in bytes of byte text (or of an ASCII pattern in
// UTF-8 text), whose lines editMarkLines marks 64 parts at a time in bytes
// of 512-bit vectors where the processor has their byte shuffles; up to
// EDIT_WORD_LANES_LIMIT it steps them in 16-bit words, 32 parts a vector.
constexpr size_t EDIT_LANES_LIMIT = 8;
constexpr size_t EDIT_WORD_LANES_LIMIT = 16;

// Character classes: a text character's class picks its row of masks. In
// byte mode a byte is its class. In UTF-8 mode an ASCII byte is its class,
// EDIT_CLASS_OTHER stands for every character absent from the pattern, and
// each other character of the pattern (its case forms too) has a class of
// its own from EDIT_CLASS_OTHER + 1 on.
constexpr unsigned EDIT_CLASS_OTHER = 128;

struct EditPattern {
    int length = 0;  // characters of the pattern, m
    int errors = 0;  // k, at most m
    int blocks = 0;  // 64-bit words of a mask: (m + 63) / 64
    int pad = 0;     // 64 * blocks - m
    EditScan scan = EDIT_SCAN_EMPTY;
    unsigned flags = 0;
    // Per class, `blocks` words: bit pad + i set where the class matches
    // pattern character i, so that the last character is the top bit of the
    // last word and the bits below the first are rows that match nothing.
    std::vector<uint64_t> masks;
    // EDIT_SCAN_ROWS: per class, the pattern's bits that it does not match.
    std::vector<uint64_t> rows;
    // Per class, `blocks` words for the pattern read backwards: bit i set
    // where the class matches pattern character m - 1 - i.
    std::vector<uint64_t> reverse;
    // UTF-8: the classes of the code points U+0080 to U+07FF, and of the
    // pattern's other characters (keys of editDecode) sorted by key.
    std::vector<uint16_t> nearClasses;
    std::vector<std::pair<uint32_t, uint16_t>> farClasses;
    // Bytes, m <= EDIT_LANES_LIMIT: the top byte of each byte's mask; m <=
    // EDIT_WORD_LANES_LIMIT: the top 16 bits of each byte's mask as two
    // tables, the low bytes for the 256 bytes and then the high bytes. And
    // whether some byte from 128 up has bits there. In UTF-8, for an ASCII
    // pattern of as many bytes, the masks of the bytes from 128 up stay clear.
    std::vector<uint8_t> laneMasks;
    bool laneHigh = false;
};

struct EditMatch {
    size_t start = 0;  // byte offsets in the text
    size_t end = 0;    // one past the match's last byte
    int errors = 0;    // edits between the pattern and [start, end)
};

// Compiles `length` bytes of `pattern` for at most `errors` edits (0 or
// more; more than the pattern's length counts as its length) into `out`.
// EDIT_OK, EDIT_E_TOO_LONG or EDIT_E_EMPTY; may throw std::bad_alloc.
int editCompile(const char *pattern, size_t length, int errors, unsigned flags, EditPattern &out);

// The first end e >= from with d(e) <= k for a search of [from, length), or
// EDIT_NONE.
size_t editScan(const EditPattern &p, const char *text, size_t length, size_t from);

// Whether some stretch of [0, length) is within k of the pattern.
inline bool editMatches(const EditPattern &p, const char *text, size_t length) {
    return editScan(p, text, length, 0) != EDIT_NONE;
}

// The match reported for a search of [from, length) (see above): true with
// `match` filled, false when nothing there is within k.
bool editFind(const EditPattern &p, const char *text, size_t length, size_t from, EditMatch &match);

// The non-overlapping matches of [0, length), in order, appended to `out`:
// each further search starts at the previous match's end, one character
// further after an empty match; empty matches are not listed.
void editFindAll(const EditPattern &p, const char *text, size_t length,
                 std::vector<EditMatch> &out);

// ---- the lines of a block ------------------------------------------------------------

// How many parts of a block editMarkLines scans at once.
constexpr int EDIT_LINE_STREAMS = 4;

// Whether editMarkLines takes the pattern: one word of differences, and k
// below its length (with k at its length every line matches).
bool editMarksLines(const EditPattern &p);

// The lines of [text, text + length) that hold a match, each searched from
// its start as editMatches searches a line: bit i of `marks` set on one byte
// of each such line's first match that is not a NUL, bit i of `lineFeeds`
// for each line feed; (length + 63) / 64 words each, all written (the mark
// may fall on a later match of the line where the parts are scanned in
// vectors, EDIT_WORD_LANES_LIMIT). Returns whether the block holds a NUL.
// Only for a pattern editMarksLines takes.
bool editMarkLines(const EditPattern &p, const unsigned char *text, size_t length, uint64_t *marks,
                   uint64_t *lineFeeds);

// Where the processor has 512-bit byte shuffles (cpuByteShuffles) and the
// build has their code (editRegionsTake): for a byte pattern of at most
// EDIT_WORD_LANES_LIMIT characters and k below its length, bit i set where
// the line of byte marks[i] of the stretch from starts[i] (i < count <= 64)
// holds a match within k among the stretch's first `steps` bytes (at most
// EDIT_REGION_LIMIT). The stretch is read as if a line started at its
// start, and each line feed ends a line (a mark on one is on the line it
// ends). The test reads `steps` bytes of each stretch rounded up to
// EDIT_REGION_STEP.
constexpr size_t EDIT_REGION_LIMIT = 48;
constexpr size_t EDIT_REGION_STEP = 16;
bool editRegionsTake(const EditPattern &p);
uint64_t editRegionsHold(const EditPattern &p, const unsigned char *const *starts,
                         const unsigned char *marks, size_t count, size_t steps);

// ---- UTF-8 ------------------------------------------------------------------------

// A malformed byte b is the character of key EDIT_MALFORMED + b.
constexpr uint32_t EDIT_MALFORMED = 0x110000;

// The character at text[at] (at < length): its key (code point, or
// EDIT_MALFORMED + byte), and `at` moved past it. A well-formed sequence is
// one of Unicode's: shortest form, no surrogates, at most U+10FFFF.
uint32_t editDecode(const unsigned char *text, size_t length, size_t &at);

// The start of the character that ends at `at` (from < at), for a text
// whose characters are read from `from` on.
size_t editCharBefore(const unsigned char *text, size_t from, size_t at);

// Unicode's simple lower and upper case mappings of a code point (the
// character itself where it has none).
uint32_t editLowerOf(uint32_t c);
uint32_t editUpperOf(uint32_t c);

#endif  // DUZOZI16_EDIT_EDIT_H
