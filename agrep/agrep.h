// Internal operations of the approximate engine: the compile's width helper,
// the check of a record's lists, and the searches that AGREP hands over to.
#ifndef DUZOZI16_AGREP_H
#define DUZOZI16_AGREP_H

#include <cstdint>

#include "duzozi16.h"
#include "platform/cpu.h"

// Largest count AGREP returns; more matches still report only this.
constexpr long AGREP_MAX_COUNT = 32767;

// The smallest c >= 0 with 2^c >= a: 0 for a <= 1, 1 for 2, 2 for 3 and 4.
int16_t CeilLog2(long a);

// The counters of a k-mismatch record for a pattern of `length` characters
// and `errors` > 0: the mode (mismatches counted, or agreements where more
// than half may differ), the count in the last field, the field width and
// the bits of all fields.
struct AgrepCounters {
    int16_t mode;
    long k;
    int16_t width;
    long bits;
};
AgrepCounters agrepCounters(long length, long errors);

// Whether a record holds a pattern of `length` characters with `errors`:
// COMPILEAGREP refuses the others with ERR_PATTERN_TOO_LONG.
bool agrepHolds(long length, long errors);

// Sets match slot count - 1 when count is 1 to 10. In line, as the search
// loops call it for every match.
inline void recordMatch(SearchInfo *record, long count, const char *start, const char *end) {
    if (count < 1 || count > SEARCHINFO_TAGS) return;
    record->tagStart[count - 1] = start;
    record->tagEnd[count - 1] = end;
}

// The length of a record's pattern, read in line for the same reason:
// patterns are short.
inline long patternLength(const char *pattern) {
    long length = 0;
    while (pattern[length]) ++length;
    return length;
}

// Overlapping occurrences of the exact pattern; -1 (error 2 stored and
// reported) when the upper-cased copy of the text cannot be had.
long exactSearch(const char *text, SearchInfo *record);

// True when every list the bit-parallel search reads and writes holds
// storage: the six working lists of one length, the masks at least as long.
bool bitListsReady(const SearchInfo *record);

// True, for a record whose lists are ready, when they are exactly of the form
// a compile leaves them in: `totalBits` bits in fields of `width` (1 to 31)
// bits, `validMask` bits 0 to totalBits - 1, `highBits` the top bit of every
// field, `threshold` a value of at most 2^(width - 1) in the last field, and
// every character's mask (its first words) only the lowest bits of fields.
// Then no addition carries out of a field, which the fast searches rely on.
bool bitListsRegular(const SearchInfo *record);

// Lanes of the copies of the character masks that the fast searches read
// (see FastTables): the masks in 64-bit lanes, and in chunk lanes.
constexpr int AGREP_MASK_LANES = 8;    // 16 words
constexpr int AGREP_CHUNK_LANES = 12;  // the most chunks a list of 16 words takes
constexpr int AGREP_CHUNK_SHIFTS = 4;  // copies of a mask in chunk lanes, shifted up 0 to 3 fields

// The fast tables of a record: what the bit-parallel search may assume of its
// lists, the library's copies of its masks and lists, and the search kernels
// chosen for its word count and width.
//
// The masks of a regular record are copied into these library-held tables,
// which the fast searches read instead of the record's 256 blocks: one load
// per character instead of two, and nothing read past a block whatever the
// host does with them later. A chunk lane holds the whole fields that fit in
// 64 bits (64 / width of them): lane i is bits i * chunk to i * chunk +
// chunk - 1 of the list, chunk = (64 / width) * width, so that no field
// spans two lanes and no addition carries from one lane into the next.
struct FastTables;

// A bit-parallel search of a regular record.
using RegularSearch = long (*)(const char *text, SearchInfo *record, const FastTables &tables);

// The fast search for a regular record of `words` words and fields of
// `width` bits in one mode, or null where there is none.
RegularSearch regularSearchFor(int words, int width, bool counting);

struct FastTables {
    bool ready;                // bitListsReady
    bool regular;              // and bitListsRegular
    const uint64_t *lowMasks;  // regular: the low 64 bits of every character's mask
    const uint64_t *laneMasks =
        nullptr;  // regular: every mask in 64-bit lanes, AGREP_MASK_LANES a character
    // regular: every mask in chunk lanes, AGREP_CHUNK_SHIFTS copies of
    // AGREP_CHUNK_LANES lanes a character, copy k shifted up k fields
    const uint64_t *chunkMasks = nullptr;
    const struct ChunkSteps *chunkSteps = nullptr;  // regular: the record's steps over chunk lanes
    const uint64_t *chunkStart = nullptr;  // regular: counting mode's first lists in chunk lanes
    const uint64_t *shortLists =
        nullptr;  // regular: the low 64 bits of `validMask`, `highBits`, `threshold`
    const uint64_t *topMasks =
        nullptr;  // regular, 64 bits or fewer: lowMasks shifted up to end at bit 63
    RegularSearch searches[2] = {nullptr,
                                 nullptr};  // regular: regularSearchFor, inverted and counting mode
    const uint64_t *wideLists =
        nullptr;  // regular: `validMask`, then `highBits`, in AGREP_MASK_LANES lanes each
};

// A record's fast tables, from the calling thread's small cache of the
// regular records found ready since their last compile, AGREPINIT or
// AGREPEMPTY (the calls that change a record's lists) on any thread; a
// record not in it, whose working lists, end masks, width or bit count are
// no longer what they were, or whose lists are not regular, is walked again.
// The fast searches read the contents the cache took of the masks, valid
// bits, top bits and threshold (of every regular record, whatever its mode),
// so a host that edits those lists of a compiled record by hand compiles it
// again before searching with the change. The answer stays valid until the
// thread's next call.
const FastTables &fastTables(const SearchInfo *record);

// Drops the record from that cache, and from every other thread's: each
// call that changes its lists first does so.
void forgetFastTables(const SearchInfo *record);

// The bit-parallel search of a record whose lists are ready: the fused path
// where one exists for the record's word count, else the step-by-step one.
long bitParallelSearch(const char *text, SearchInfo *record, const FastTables &tables);

// The ten list operations per character, one call each.
long bitParallelSearchStepwise(const char *text, SearchInfo *record);

// The same steps fused into one pass per character over whole words, for
// 1 to 16 words and a width below 32; false when the record has no such path.
// Regular lists take the faster paths that rely on their form. Leaves the
// lists, tags and count exactly as the step-by-step search does.
bool bitParallelSearchFused(const char *text, SearchInfo *record, const FastTables &tables,
                            long *count);

// The wide search's steps over chunk lanes, several to a vector register.
struct ChunkSteps;

// The steps of one instruction set, mode and lane count (see stepChunks).
using ChunkStepper = const unsigned char *(*)(const ChunkSteps &run, const unsigned char *c,
                                              long steps, long testFrom, uint64_t *chunks,
                                              long *count);

struct ChunkSteps {
    unsigned width;         // of a field, 1 to 31
    unsigned chunk;         // bits of a lane in use: (64 / width) * width
    int lanes;              // chunk lanes the fields take, 1 to AGREP_CHUNK_LANES
    uint64_t counts;        // in every lane: the count bits of its fields
    uint64_t marks;         // in every lane: their top bits
    uint64_t lastField;     // in lane `lanes` - 1: the bits of the last field
    uint64_t threshold;     // there: the threshold's value in the last field
    const uint64_t *masks;  // every character's mask in chunk lanes (FastTables)
    ChunkStepper steppers[CPU_LEVELS]
                         [2];  // for these lanes and width: [cpuLevel()][counting], null where none
    bool counting;             // counting mode, else inverted
    SearchInfo *record;        // where matches are recorded
    long length;               // of a match
};

// Chunk lanes that fields of `width` bits take in a list of `totalBits`.
// A chunk table holds them right-aligned: chunk lane i of n in slot
// AGREP_CHUNK_LANES - n + i, zero below.
int chunkLanesOf(int width, int totalBits);

// Fills copies 1 to AGREP_CHUNK_SHIFTS - 1 of one character's row of a chunk
// table from copy 0: each the one before shifted up a field over the lanes,
// fields of `width` bits.
void shiftChunkMasks(unsigned width, uint64_t *row);

// The steps of a regular record over chunk lanes, from its chunk table; the
// mode, record and match length are set by the search.
ChunkSteps chunkStepsOf(const SearchInfo *record, const uint64_t *chunkMasks);

// A list's counts with their marks on top, between `laneCount` 64-bit lanes
// and AGREP_CHUNK_LANES right-aligned chunk lanes.
void chunksFromLanes(const ChunkSteps &steps, const uint64_t *lanes, int laneCount,
                     uint64_t *chunks);
void lanesFromChunks(const ChunkSteps &steps, const uint64_t *chunks, uint64_t *lanes,
                     int laneCount);

// Steps `chunks` (the counts with their marks on top) as `run` says over at
// most `steps` characters from c, stopping at the terminating zero; from the
// `testFrom`-th step on, each window whose last field passes the threshold
// counts (in *count) and is recorded. Returns where it stopped.
const unsigned char *stepChunks(const ChunkSteps &run, const unsigned char *c, long steps,
                                long testFrom, uint64_t *chunks, long *count);

// Sets, one bit per byte, the bytes other than NUL that the compiled record
// treats exactly as a NUL of the text wherever it meets one.
void approximateStandIns(const SearchInfo *record, uint64_t (&bytes)[4]);

// The positions of the pattern that the `pattern`-long match at `at`
// disagrees with: its mismatches (0 for an exact record).
int approximateMismatches(const SearchInfo *record, const char *at);

// The window every match of a compiled record holds, for the candidate
// filter: the pattern, a byte set per position, `errors` as its budget.
// False when the record gives none (no compile, or every stretch matches).
struct FilterWindow;
bool approximateWindow(const SearchInfo *record, int errors, FilterWindow &window);

#endif  // DUZOZI16_AGREP_H
