// The bit-parallel search with its ten list operations fused into one pass
// per character: one integer for lists of one to four words (two where the
// compiler has no 128-bit integer), a loop over 64-bit lanes (shift, add with
// carry and masks together) for longer ones. The lists, tags and count come
// out as the step-by-step search leaves them.
#include "agrep/agrep.h"
#include "platform/platform.h"

namespace {

constexpr int MAX_FUSED_WORDS = 16;  // totalBits < 512

#if defined(__SIZEOF_INT128__)
using Word128 = unsigned __int128;  // three and four words
#endif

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

using Search = long (*)(const char *, SearchInfo *);

// A compile gives a list of at most 64 bits a width of 1 to 5 (a width of 6
// needs k >= 16, so at least 17 positions), one of at most 128 bits a width
// of 1 to 6; any other width is read at run time.
template <typename Word, int WORDS, bool COUNTING>
Search pickShort(int width) {
    switch (width) {
    case 1: return searchShort<Word, WORDS, COUNTING, 1>;
    case 2: return searchShort<Word, WORDS, COUNTING, 2>;
    case 3: return searchShort<Word, WORDS, COUNTING, 3>;
    case 4: return searchShort<Word, WORDS, COUNTING, 4>;
    case 5: return searchShort<Word, WORDS, COUNTING, 5>;
    case 6:
        if (WORDS > 2) return searchShort<Word, WORDS, COUNTING, 6>;
        [[fallthrough]];
    default: return searchShort<Word, WORDS, COUNTING, 0>;
    }
}

template <bool COUNTING>
Search pick(int words, int width) {
    switch (words) {
    case 1: return pickShort<uint32_t, 1, COUNTING>(width);
    case 2: return pickShort<uint64_t, 2, COUNTING>(width);
#if defined(__SIZEOF_INT128__)
    case 3: return pickShort<Word128, 3, COUNTING>(width);
    case 4: return pickShort<Word128, 4, COUNTING>(width);
#else
    case 3: return searchWide<3, COUNTING>;
    case 4: return searchWide<4, COUNTING>;
#endif
    case 5: return searchWide<5, COUNTING>;
    case 6: return searchWide<6, COUNTING>;
    case 7: return searchWide<7, COUNTING>;
    case 8: return searchWide<8, COUNTING>;
    case 9: return searchWide<9, COUNTING>;
    case 10: return searchWide<10, COUNTING>;
    case 11: return searchWide<11, COUNTING>;
    case 12: return searchWide<12, COUNTING>;
    case 13: return searchWide<13, COUNTING>;
    case 14: return searchWide<14, COUNTING>;
    case 15: return searchWide<15, COUNTING>;
    case 16: return searchWide<16, COUNTING>;
    default: return nullptr;
    }
}

}  // namespace

bool bitParallelSearchFused(const char *text, SearchInfo *record, long *count) {
    const int words = record->state.words;
    const int width = record->width;
    // Shifts of a whole word or more, and longer lists, take the plain path.
    if (width < 1 || width > 31 || words < 1 || words > MAX_FUSED_WORDS) return false;
    const Search search = record->mode == MODE_COUNTING ? pick<true>(words, width)
                                                        : pick<false>(words, width);
    if (!search) return false;
    *count = search(text, record);
    return true;
}
