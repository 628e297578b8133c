// The bit-parallel search with its ten list operations fused into one pass
// per character, in two families.
//
// Regular lists (see bitListsRegular) take paths that rely on their form: no
// addition carries out of a field, so 64-bit lanes need no carry chain; bits
// past the last field never reach back below it, so they are masked off only
// at the end; and the comparison with the threshold is decided by the last
// field alone. They read the library's copies of the masks (FastTables),
// never the record's blocks. Lists of one or two words are one 64-bit
// integer with the masks from a flat table. Longer ones are worked on with
// the counts and their marks on top: first in chunk lanes, several to a
// vector register (agrep/chunk.cpp), for the first few pattern lengths of
// the text (all of a line shorter than that) and to the end in inverted
// mode; then, in counting mode, as 64-bit lanes of the list itself. Once
// every field past the first lane has overflowed there (no window there can
// match any more), only the first lane is kept up until one of its fields is
// about to pass into the second, and the final lists are worked out again
// from the last pattern-length characters.
//
// Any other lists take the general paths: one integer for lists of one to
// four words (two where the compiler has no 128-bit integer), a loop over
// 64-bit lanes (shift, add with carry and masks together) for longer ones.
//
// Either way the lists, tags and count come out as the step-by-step search
// leaves them.
#include <climits>
#include <cstring>
#include <utility>

#include "agrep/agrep.h"
#include "agrep/instances.h"
#include "platform/platform.h"

namespace {

constexpr int MAX_FUSED_WORDS = 16;  // totalBits < 512

#if defined(__SIZEOF_INT128__)
using Word128 = unsigned __int128;  // three and four words
#endif

// ---- any lists ----------------------------------------------------------------------------

// A list of up to four words as one integer, word 0 lowest.
template <typename Word, int WORDS>
Word loadWord(const BitList &list) {
    Word value = 0;
    for (int i = 0; i < WORDS; ++i) value |= static_cast<Word>(list.data[i]) << (32 * i);
    return value;
}

template <typename Word, int WORDS>
void storeWord(BitList &list, Word value) {
    for (int i = 0; i < WORDS; ++i) list.data[i] = static_cast<uint32_t>(value >> (32 * i));
}

// Up to four words as one integer: shifts, the addition with its carries and
// the comparison are the integer's own. WIDTH is the field width as a
// constant (shifts by a constant are cheaper), or 0 to read it from the record.
template <typename Word, int WORDS, bool COUNTING, unsigned WIDTH>
long searchShort(const char *text, SearchInfo *record) {
    const Word valid = loadWord<Word, WORDS>(record->validMask);
    const Word high = loadWord<Word, WORDS>(record->highBits);
    const Word threshold = loadWord<Word, WORDS>(record->threshold);
    const unsigned width = WIDTH ? WIDTH : static_cast<unsigned>(record->width);
    const long length = lstrlen(record->pattern);
    const BitList *masks = record->charMask;
    // AND with the valid bits then AND NOT the top bits is one AND; a field
    // that overflows is one whose top bit the masked sum has.
    const Word keep = valid & ~high;
    const Word overflowing = valid & high;

    Word state = COUNTING ? keep : 0;
    Word overflow = COUNTING ? high : 0;
    Word scratch = 0;
    long count = 0;
    const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
    for (; *c; ++c) {
        // shift counts up a position, add the character's mask
        const Word sum = static_cast<Word>((state << width) + loadWord<Word, WORDS>(masks[*c]));
        // marks move up; fields that just overflowed gain one
        overflow = static_cast<Word>((overflow << width) | (sum & overflowing)) & valid;
        // counts keep width - 1 bits; the last field with its mark decides
        state = sum & keep;
        scratch = state | overflow;
        const bool match = COUNTING ? scratch < threshold : scratch >= threshold;
        if (match) {
            const char *end = reinterpret_cast<const char *>(c) + 1;
            if (end - text >= length) recordMatch(record, ++count, end - length, end);
        }
    }

    storeWord<Word, WORDS>(record->state, state);
    storeWord<Word, WORDS>(record->overflow, overflow);
    if (reinterpret_cast<const char *>(c) != text) storeWord<Word, WORDS>(record->scratch, scratch);
    return count;
}

// A 64-bit lane shifted up by the field width: the bits that stay, and the
// bits that leave its top for the lane above.
struct LaneShift {
    unsigned width;   // 1 to 31
    uint64_t factor;  // 2^width
};

struct Shifted {
    uint64_t kept;
    uint64_t out;
};

inline Shifted shiftLane(uint64_t lane, const LaneShift &shift) {
#if defined(__SIZEOF_INT128__)
    // One widening multiplication gives both halves; shifts by a count held
    // in a register cost more on common processors.
    const unsigned __int128 product = static_cast<unsigned __int128>(lane) * shift.factor;
    return {static_cast<uint64_t>(product), static_cast<uint64_t>(product >> 64)};
#else
    return {lane << shift.width, lane >> (64 - shift.width)};
#endif
}

// Three to sixteen words, worked on as 64-bit lanes: the words in pairs, an
// odd last word alone in its lane's low half. The valid bits are zero in the
// missing half, so nothing that passes the last word survives a step, as in
// the word-by-word operations.
template <int WORDS, bool COUNTING>
long searchWide(const char *text, SearchInfo *record) {
    constexpr int LANES = (WORDS + 1) / 2;
    auto load = [](const BitList &list, uint64_t *lanes) {
        for (int i = 0; i < LANES; ++i) {
            lanes[i] = list.data[2 * i];
            if (2 * i + 1 < WORDS) lanes[i] |= static_cast<uint64_t>(list.data[2 * i + 1]) << 32;
        }
    };
    auto store = [](const uint64_t *lanes, BitList &list) {
        for (int i = 0; i < LANES; ++i) {
            list.data[2 * i] = static_cast<uint32_t>(lanes[i]);
            if (2 * i + 1 < WORDS) list.data[2 * i + 1] = static_cast<uint32_t>(lanes[i] >> 32);
        }
    };
    uint64_t valid[LANES], high[LANES], threshold[LANES], keep[LANES], overflowing[LANES];
    uint64_t state[LANES], overflow[LANES], scratch[LANES] = {};
    load(record->validMask, valid);
    load(record->highBits, high);
    load(record->threshold, threshold);
    for (int i = 0; i < LANES; ++i) {
        keep[i] = valid[i] & ~high[i];
        overflowing[i] = valid[i] & high[i];
        state[i] = COUNTING ? keep[i] : 0;
        overflow[i] = COUNTING ? high[i] : 0;
    }
    const unsigned width = static_cast<unsigned>(record->width);
    const LaneShift shift{width, uint64_t{1} << width};
    const long length = lstrlen(record->pattern);
    const BitList *masks = record->charMask;

    long count = 0;
    const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
    for (; *c; ++c) {
        const uint32_t *mask = masks[*c].data;
        // From the low lane up: each lane takes the bits that the shift
        // moves out of the lane below, and the addition's carry.
        uint64_t stateBelow = 0;
        uint64_t overflowBelow = 0;
        uint64_t carry = 0;
        for (int i = 0; i < LANES; ++i) {
            uint64_t m = mask[2 * i];
            if (2 * i + 1 < WORDS) m |= static_cast<uint64_t>(mask[2 * i + 1]) << 32;
            const Shifted s = shiftLane(state[i], shift);
            const Shifted o = shiftLane(overflow[i], shift);
            uint64_t sum = (s.kept | stateBelow) + m;
            const uint64_t carryOut = sum < m;
            sum += carry;
            carry = carryOut | (sum < carry);
            overflow[i] = (o.kept | overflowBelow | (sum & overflowing[i])) & valid[i];
            state[i] = sum & keep[i];
            scratch[i] = state[i] | overflow[i];
            stateBelow = s.out;
            overflowBelow = o.out;
        }
        // Compare from the top lane down.
        int order = 0;
        for (int i = LANES - 1; i >= 0; --i) {
            if (scratch[i] != threshold[i]) {
                order = scratch[i] > threshold[i] ? 1 : -1;
                break;
            }
        }
        const bool match = COUNTING ? order < 0 : order >= 0;
        if (match) {
            const char *end = reinterpret_cast<const char *>(c) + 1;
            if (end - text >= length) recordMatch(record, ++count, end - length, end);
        }
    }

    store(state, record->state);
    store(overflow, record->overflow);
    if (reinterpret_cast<const char *>(c) != text) store(scratch, record->scratch);
    return count;
}

// ---- regular lists ------------------------------------------------------------------------

// The low 64 bits of a list of one or two words, from the search.
void storeLowWords(BitList &list, uint64_t value) {
    list.data[0] = static_cast<uint32_t>(value);
    if (list.words > 1) list.data[1] = static_cast<uint32_t>(value >> 32);
}

// Sets the tags of a match whose window ends with the character at `last`;
// out of line, so that the loop does not work out the window's ends for
// every character.
__attribute__((noinline)) void recordWindow(SearchInfo *record, long count, const char *last,
                                            long length) {
    recordMatch(record, count, last + 1 - length, last + 1);
}

// One or two words as one 64-bit integer, shifted up so that the last field
// ends at the top bit: what passes the last field leaves the integer by
// itself, and the last field with its mark decides a comparison of the whole
// integer with the threshold shifted up alike, since the fields below it
// only add less than one unit of it.
//
// In inverted mode (more errors than half the pattern, where windows match
// often) the matches are counted without a branch per window, as a mispredicted
// branch costs more than the count; the ends of the first ten are stored in a
// small table, chunk by chunk while fewer than ten have been found. Counting
// mode, where matches are rare, takes a branch on each window.
constexpr int SHORT_TAGS = SEARCHINFO_TAGS;
constexpr int SHORT_CHUNK = 16;

template <bool COUNTING, unsigned WIDTH>
long searchRegularShort(const char *text, SearchInfo *record, const FastTables &tables) {
    const unsigned width = WIDTH ? WIDTH : static_cast<unsigned>(record->width);
    // The low words of the valid bits, top bits and threshold, as the
    // fast tables hold them, shifted up as the masks are.
    const unsigned base = static_cast<unsigned>(64 - record->totalBits);
    const uint64_t *masks = tables.topMasks;
    const uint64_t high = tables.shortLists[1] << base;
    const uint64_t counts = ~high;
    const uint64_t threshold = tables.shortLists[2] << base;
    const long fields = record->totalBits / static_cast<long>(width);
    // In counting mode the length matters below only when it passes the
    // fields, which a terminator at the end of the fields rules out: the
    // compile leaves one there, and the pattern is then not read through on
    // every call. -1: not read, no more than the fields.
    long length = COUNTING && record->pattern[fields] == '\0' ? -1 : patternLength(record->pattern);

    uint64_t state = COUNTING ? (tables.shortLists[0] << base) & counts : 0;
    uint64_t overflow = COUNTING ? high : 0;
    auto step = [&](unsigned c) {
        // shift counts up a position, add the character's mask
        const uint64_t sum = (state << width) + masks[c];
        // counts keep width - 1 bits
        state = sum & counts;
        // marks move up; fields that just overflowed gain one
        overflow = (overflow << width) | (sum ^ state);
    };
    // The last field with its mark decides.
    auto passes = [&]() -> long {
        const uint64_t marked = state | overflow;
        return COUNTING ? marked < threshold : marked >= threshold;
    };

    // No window shorter than the pattern matches, so the first length - 1
    // characters are only stepped over. In counting mode the initial marks
    // already keep windows shorter than the fields from matching, so this
    // loop, and its exit on every call, is needed only when the pattern is
    // longer than its fields.
    const long stepped = COUNTING && length <= fields ? 1 : length;
    const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
    for (long i = 1; i < stepped && *c; ++i, ++c) step(*c);
    long count = 0;
    // The last characters of the first windows; room for a chunk begun with nine.
    const unsigned char *ends[SHORT_TAGS + SHORT_CHUNK];
    if (COUNTING) {
        for (; *c; ++c) {
            step(*c);
            if (__builtin_expect(passes(), 0)) {
                if (count < SHORT_TAGS) ends[count] = c;
                ++count;
            }
        }
    } else {
        while (*c && count < SHORT_TAGS) {
            for (int k = 0; k < SHORT_CHUNK && *c; ++k, ++c) {
                step(*c);
                ends[count] = c;
                count += passes();
            }
        }
        for (; *c; ++c) {
            step(*c);
            count += passes();
        }
    }

    if (count && length < 0) length = patternLength(record->pattern);
    for (long m = 0; m < count && m < SHORT_TAGS; ++m)
        recordWindow(record, m + 1, reinterpret_cast<const char *>(ends[m]), length);

    // Back to the lists' own places; what passed the last field has gone.
    storeLowWords(record->state, state >> base);
    storeLowWords(record->overflow, overflow >> base);
    if (reinterpret_cast<const char *>(c) != text)
        storeLowWords(record->scratch, (state | overflow) >> base);
    return count;
}

// a < b for two-lane numbers, high lanes first.
inline bool pairBelow(uint64_t aHigh, uint64_t aLow, uint64_t bHigh, uint64_t bLow) {
#if defined(__SIZEOF_INT128__)
    using Pair = unsigned __int128;
    return ((static_cast<Pair>(aHigh) << 64) | aLow) < ((static_cast<Pair>(bHigh) << 64) | bLow);
#else
    return aHigh < bHigh || (aHigh == bHigh && aLow < bLow);
#endif
}

// Three to sixteen words as LANES 64-bit lanes, the words in pairs and an odd
// last word alone in its lane's low half.
template <int LANES>
struct WideList {
    uint64_t lanes[LANES];
};

template <int LANES>
WideList<LANES> loadLanes(const BitList &list) {
    WideList<LANES> wide;
    for (int i = 0; i < LANES; ++i) {
        wide.lanes[i] = list.data[2 * i];
        if (2 * i + 1 < list.words)
            wide.lanes[i] |= static_cast<uint64_t>(list.data[2 * i + 1]) << 32;
    }
    return wide;
}

template <int LANES>
void storeLanes(BitList &list, const WideList<LANES> &value) {
    for (int i = 0; i < LANES; ++i) {
        const uint64_t lane = value.lanes[i];
        list.data[2 * i] = static_cast<uint32_t>(lane);
        if (2 * i + 1 < list.words) list.data[2 * i + 1] = static_cast<uint32_t>(lane >> 32);
    }
}

// What every step of the wide search reads besides the list it updates.
template <int LANES>
struct WideSteps {
    WideList<LANES> high;
    unsigned width;
    unsigned spill;  // 64 - width: where the bits leaving a lane come from
};

// One step over every lane, on the counts with their marks on top (what
// `scratch` holds after each step): the marks never leave the top bits and
// the counts never reach past them, so the shifted list splits into the
// counts, which the mask is added to, and the marks, which the sum's top
// bits join.
//
// From the low lane up, each lane takes the bits the shift moves out of the
// lane below; a field that spans two lanes may also carry out of the lower
// one. That carry cannot run on through the upper lane (no field carries into
// the next), so each lane's own carry is known before the carry into it is
// added, and the lanes need not wait for one another.
template <int LANES, unsigned WIDTH>
inline void stepLanes(WideList<LANES> &marked, const uint64_t *mask,
                      const WideSteps<LANES> &steps) {
    const unsigned width = WIDTH ? WIDTH : steps.width;
    const unsigned spill = WIDTH ? 64 - WIDTH : steps.spill;
    constexpr bool SPANNING = WIDTH == 0 || 64 % WIDTH != 0;
    uint64_t below = 0;
    uint64_t carry = 0;
    for (int i = 0; i < LANES; ++i) {
        const uint64_t m = mask[i];
        const uint64_t lane = marked.lanes[i];
        const uint64_t high = steps.high.lanes[i];
        // shift counts and marks up a position
        const uint64_t shifted = (lane << width) | below;
        below = lane >> spill;
        // add the character's mask to the counts
        const uint64_t raw = (shifted & ~high) + m;
        const uint64_t sum = SPANNING ? raw + carry : raw;
        if (SPANNING) carry = raw < m;
        // fields that just overflowed join the marks
        marked.lanes[i] = sum | (shifted & high);
    }
}

// 64-bit lane J of a list from its `count` chunk lanes of fields of WIDTH
// bits (`from`, the lowest first): the two or three chunk lanes it takes
// bits of, at places known when compiling.
template <unsigned WIDTH, int J>
inline uint64_t laneOfChunks(const uint64_t *from, int count) {
    constexpr long CHUNK = 64 / WIDTH * WIDTH;
    constexpr uint64_t CHUNK_BITS = CHUNK == 64 ? ~uint64_t{0} : (uint64_t{1} << CHUNK) - 1;
    uint64_t lane = 0;
    for (long i = 64L * J / CHUNK; i <= (64L * J + 63) / CHUNK; ++i) {
        // Chunk lane i starts `at` bits above the lane's lowest bit.
        const uint64_t value = i < count ? from[i] & CHUNK_BITS : 0;
        const long at = i * CHUNK - 64L * J;
        lane |= at >= 0 ? value << at : value >> -at;
    }
    return lane;
}

template <unsigned WIDTH, int... J>
inline void lanesOfChunks(const uint64_t *from, int count, uint64_t *lanes,
                          std::integer_sequence<int, J...>) {
    ((lanes[J] = laneOfChunks<WIDTH, J>(from, count)), ...);
}

// lanesFromChunks, lane by lane in straight-line code where WIDTH is known
// when compiling (WIDTH 0, read at run time, takes lanesFromChunks itself).
template <int LANES, unsigned WIDTH>
inline void lanesOfChunks(const ChunkSteps &chunks, const uint64_t *chunkLanes, uint64_t *lanes) {
    if constexpr (WIDTH == 0) {
        lanesFromChunks(chunks, chunkLanes, lanes, LANES);
    } else {
        const int count = chunks.lanes;
        lanesOfChunks<WIDTH>(chunkLanes + (AGREP_CHUNK_LANES - count), count, lanes,
                             std::make_integer_sequence<int, LANES>{});
    }
}

// The lists from chunk lanes: the counts, the marks, and both, within the
// valid bits; `scratch` only when a character was stepped. The valid and top
// bits are the fast tables' copies, lane by lane.
template <int LANES, unsigned WIDTH>
void storeChunkLists(SearchInfo *record, const ChunkSteps &chunks, const uint64_t *chunkLanes,
                     const uint64_t *wideLists, bool stepped) {
    uint64_t lanes[LANES];
    lanesOfChunks<LANES, WIDTH>(chunks, chunkLanes, lanes);
    const uint64_t *valid = wideLists;
    const uint64_t *high = wideLists + AGREP_MASK_LANES;
    const int words = record->state.words;
    uint32_t *state = record->state.data;
    uint32_t *overflow = record->overflow.data;
    uint32_t *scratch = stepped ? record->scratch.data : nullptr;
    auto put = [words](uint32_t *list, int i, uint64_t value) {
        list[2 * i] = static_cast<uint32_t>(value);
        if (2 * i + 1 < words) list[2 * i + 1] = static_cast<uint32_t>(value >> 32);
    };
    for (int i = 0; i < LANES; ++i) {
        const uint64_t marked = lanes[i] & valid[i];
        put(state, i, marked & ~high[i]);
        put(overflow, i, marked & high[i]);
        if (scratch) put(scratch, i, marked);
    }
}

// Inverted mode's first lists in chunk lanes: nothing counted, nothing marked.
constexpr uint64_t NO_CHUNKS[AGREP_CHUNK_LANES] = {};

template <int LANES, bool COUNTING, unsigned WIDTH>
long searchRegularWide(const char *text, SearchInfo *record, const FastTables &tables) {
    // A division by a constant is a multiplication.
    const long fields = record->totalBits / (WIDTH ? static_cast<long>(WIDTH) : record->width);
    const long length = static_cast<long>(std::strlen(record->pattern));
    // Keeping up the first lane alone starts only after a few pattern lengths,
    // so that the final lists are worked out again from a small part of the text.
    const long keepFirstAfter = 4 * fields;

    // No window shorter than the pattern matches, so the first length - 1
    // characters are only stepped over; then every lane is kept up for a
    // while, and to the end in inverted mode. These steps run in chunk
    // lanes, several to a vector register; a text that ends here (a line
    // shorter than the pattern, say) needs nothing else.
    ChunkSteps chunks = *tables.chunkSteps;
    chunks.counting = COUNTING;
    chunks.record = record;
    chunks.length = length;
    // Counting mode starts with every field at its largest count and marked.
    // (Copied from a constant table: one copy of either start, no branch.)
    uint64_t chunkLanes[AGREP_CHUNK_LANES];
    std::memcpy(chunkLanes, COUNTING ? tables.chunkStart : NO_CHUNKS, sizeof chunkLanes);
    const long firstSteps =
        COUNTING ? (length - 1 > keepFirstAfter ? length - 1 : keepFirstAfter) : LONG_MAX;
    long count = 0;
    const unsigned char *c = stepChunks(chunks, reinterpret_cast<const unsigned char *>(text),
                                        firstSteps, length, chunkLanes, &count);
    if (!*c) {
        storeChunkLists<LANES, WIDTH>(record, chunks, chunkLanes, tables.wideLists,
                                      reinterpret_cast<const char *>(c) != text);
        return count;
    }

    const WideList<LANES> valid = loadLanes<LANES>(record->validMask);
    const WideList<LANES> threshold = loadLanes<LANES>(record->threshold);
    WideSteps<LANES> steps;
    steps.high = loadLanes<LANES>(record->highBits);
    steps.width = WIDTH ? WIDTH : static_cast<unsigned>(record->width);
    steps.spill = 64 - steps.width;
    const unsigned width = steps.width;
    const uint64_t *lowMasks = tables.lowMasks;
    auto maskOf = [&tables](unsigned char character) {
        return tables.laneMasks + static_cast<size_t>(character) * AGREP_MASK_LANES;
    };

    // The last field, the valid bits less the valid bits shifted down a
    // field, lies in the top two lanes.
    const uint64_t lastHigh = valid.lanes[LANES - 1] ^ (valid.lanes[LANES - 1] >> width);
    const uint64_t lastLow = valid.lanes[LANES - 2] ^ ((valid.lanes[LANES - 2] >> width) |
                                                       (valid.lanes[LANES - 1] << (64 - width)));
    const uint64_t thresholdHigh = threshold.lanes[LANES - 1];
    const uint64_t thresholdLow = threshold.lanes[LANES - 2];

    // The first lane's whole fields; the top one of them, about to pass on.
    const unsigned firstFields = 64 / width;
    const uint64_t firstBits =
        firstFields * width == 64 ? ~uint64_t{0} : (uint64_t{1} << (firstFields * width)) - 1;
    const uint64_t firstHigh = steps.high.lanes[0] & firstBits;
    const uint64_t topMark = uint64_t{1} << (firstFields * width - 1);

    // The counts with their marks on top.
    WideList<LANES> marked;
    lanesOfChunks<LANES, WIDTH>(chunks, chunkLanes, marked.lanes);
    bool keptFirst = false;
    // The last field with its mark decides.
    auto matches = [&] {
        const bool below =
            pairBelow(marked.lanes[LANES - 1] & lastHigh, marked.lanes[LANES - 2] & lastLow,
                      thresholdHigh, thresholdLow);
        return COUNTING ? below : !below;
    };

    // Counting mode: every lane while a field past the first lane may still
    // match, the first lane alone in between.
    while (COUNTING && *c) {
        for (; *c; ++c) {
            stepLanes<LANES, WIDTH>(marked, maskOf(*c), steps);
            if (__builtin_expect(matches(), 0))
                recordWindow(record, ++count, reinterpret_cast<const char *>(c), length);
            // Every field from the top one of the first lane on has overflowed?
            uint64_t open = ~marked.lanes[0] & topMark;
            for (int i = 1; i < LANES; ++i) open |= ~marked.lanes[i] & steps.high.lanes[i];
            if (!open) break;
        }
        if (!*c) break;
        ++c;

        // The first lane alone. A field past it never matches again before
        // one of the first lane's fields reaches it: those that overflowed
        // keep their marks, and a marked last field is at least the
        // threshold. So no step here can match.
        keptFirst = true;
        uint64_t state = marked.lanes[0] & ~firstHigh;
        uint64_t overflow = marked.lanes[0] & firstHigh;
        while (*c) {
            const uint64_t sum = (state << width) + lowMasks[*c];
            ++c;
            overflow = (overflow << width) | (sum & firstHigh);
            state = sum & ~firstHigh;
            if (!(overflow & topMark)) break;
        }
        // Back to every lane: the fields past the first lane all marked, their
        // counts (which no longer matter) zero.
        marked.lanes[0] = (state | overflow) & firstBits;
        for (int i = 1; i < LANES; ++i) marked.lanes[i] = steps.high.lanes[i];
    }

    if (keptFirst) {
        // Every field of the final lists started within the last `fields`
        // characters; the steps over them alone give the lists in full.
        std::memcpy(chunkLanes, tables.chunkStart, sizeof chunkLanes);
        long none = 0;
        stepChunks(chunks, c - fields, fields, LONG_MAX, chunkLanes, &none);
        lanesOfChunks<LANES, WIDTH>(chunks, chunkLanes, marked.lanes);
    }

    // The counts, the marks, and both, within the valid bits.
    for (int i = 0; i < LANES; ++i) marked.lanes[i] &= valid.lanes[i];
    WideList<LANES> part = marked;
    for (int i = 0; i < LANES; ++i) part.lanes[i] &= ~steps.high.lanes[i];
    storeLanes<LANES>(record->state, part);
    for (int i = 0; i < LANES; ++i) part.lanes[i] = marked.lanes[i] & steps.high.lanes[i];
    storeLanes<LANES>(record->overflow, part);
    if (reinterpret_cast<const char *>(c) != text) storeLanes<LANES>(record->scratch, marked);
    return count;
}

// ---- choosing the path --------------------------------------------------------------------

// A regular list of one or two words: widths 1 to 5 built, any other read
// at run time.
template <bool COUNTING>
struct RegularShortWidths {
    using Pointer = RegularSearch;
    template <int WIDTH>
    static Pointer of() {
        return searchRegularShort<COUNTING, WIDTH>;
    }
    static Pointer otherwise() { return searchRegularShort<COUNTING, 0>; }
};

// Wider regular lists in LANES 128-bit lanes. One error takes a width of 2,
// two or three errors a width of 3; any other width is read at run time.
template <int LANES, bool COUNTING>
struct RegularWideWidths {
    using Pointer = RegularSearch;
    template <int WIDTH>
    static Pointer of() {
        return searchRegularWide<LANES, COUNTING, WIDTH>;
    }
    static Pointer otherwise() { return searchRegularWide<LANES, COUNTING, 0>; }
};

template <bool COUNTING>
struct RegularWideLanes {
    using Pointer = RegularSearch;
    template <int LANES>
    static Pointer of(int width) {
        return instanceFor<RegularWideWidths<LANES, COUNTING>>(width, IntRange<2, 3>{});
    }
    static Pointer otherwise(int) { return nullptr; }
};

template <bool COUNTING>
RegularSearch pickRegular(int words, int width) {
    const int lanes = (words + 1) / 2;
    if (lanes == 1) return instanceFor<RegularShortWidths<COUNTING>>(width, IntRange<1, 5>{});
    return instanceFor<RegularWideLanes<COUNTING>>(lanes, IntRange<2, 8>{}, width);
}

using Search = long (*)(const char *, SearchInfo *);

// A compile gives a list of at most 64 bits a width of 1 to 5 (a width of 6
// needs k >= 16, so at least 17 positions), one of at most 128 bits a width
// of 1 to 6; any other width is read at run time.
template <typename Word, int WORDS, bool COUNTING>
struct ShortWidths {
    using Pointer = Search;
    template <int WIDTH>
    static Pointer of() {
        return searchShort<Word, WORDS, COUNTING, WIDTH>;
    }
    static Pointer otherwise() { return searchShort<Word, WORDS, COUNTING, 0>; }
};

// Lists of one word in a 32-bit integer, of two in a 64-bit one, of three
// or four in a 128-bit one where the compiler has it.
template <bool COUNTING>
struct ShortWords {
    using Pointer = Search;
    template <int WORDS>
    static Pointer of(int width) {
        if constexpr (WORDS == 1)
            return instanceFor<ShortWidths<uint32_t, 1, COUNTING>>(width, IntRange<1, 5>{});
        else if constexpr (WORDS == 2)
            return instanceFor<ShortWidths<uint64_t, 2, COUNTING>>(width, IntRange<1, 5>{});
#if defined(__SIZEOF_INT128__)
        else
            return instanceFor<ShortWidths<Word128, WORDS, COUNTING>>(width, IntRange<1, 6>{});
#else
        else
            return nullptr;
#endif
    }
    static Pointer otherwise(int) { return nullptr; }
};

template <bool COUNTING>
struct WideWords {
    using Pointer = Search;
    template <int WORDS>
    static Pointer of(int) {
        return searchWide<WORDS, COUNTING>;
    }
    static Pointer otherwise(int) { return nullptr; }
};

#if defined(__SIZEOF_INT128__)
constexpr int SHORT_WORDS = 4;
#else
constexpr int SHORT_WORDS = 2;
#endif

template <bool COUNTING>
Search pick(int words, int width) {
    if (words <= SHORT_WORDS)
        return instanceFor<ShortWords<COUNTING>>(words, IntRange<1, SHORT_WORDS>{}, width);
    return instanceFor<WideWords<COUNTING>>(words, IntRange<SHORT_WORDS + 1, MAX_FUSED_WORDS>{},
                                            width);
}

}  // namespace

RegularSearch regularSearchFor(int words, int width, bool counting) {
    if (width < 1 || width > 31 || words < 1 || words > MAX_FUSED_WORDS) return nullptr;
    return counting ? pickRegular<true>(words, width) : pickRegular<false>(words, width);
}

bool bitParallelSearchFused(const char *text, SearchInfo *record, const FastTables &tables,
                            long *count) {
    const bool counting = record->mode == MODE_COUNTING;
    if (tables.regular) {
        // Picked when the record was found ready, for the width and word
        // count it still has.
        const RegularSearch search = tables.searches[counting];
        if (search) {
            *count = search(text, record, tables);
            return true;
        }
    }
    const int words = record->state.words;
    const int width = record->width;
    // Shifts of a whole word or more, and longer lists, take the plain path.
    if (width < 1 || width > 31 || words < 1 || words > MAX_FUSED_WORDS) return false;
    const Search search = counting ? pick<true>(words, width) : pick<false>(words, width);
    if (!search) return false;
    *count = search(text, record);
    return true;
}
