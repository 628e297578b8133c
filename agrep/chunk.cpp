// The wide bit-parallel search's steps over chunk lanes (see ListReadiness),
// several lanes to a vector register: SSE2, which every x86-64 processor
// has, or AVX2 where the processor has it.
//
// In chunk lanes every lane holds the same pattern of whole fields, so a
// step is the same few operations on every lane: the lane shifted up a
// field, the top field of the lane below moved into its lowest field, the
// character's mask added to the counts and the marks kept. No field spans
// two lanes and no addition carries out of a field in a regular record, so
// the lanes need no carries between them.
#include <cstring>

#include "agrep/agrep.h"

namespace {

// Narrowing a vector (the mixed registers below) takes __builtin_shufflevector.
#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define DZ_MIXED_REGISTERS 1
#else
#define DZ_MIXED_REGISTERS 0
#endif

typedef uint64_t Vector2 __attribute__((vector_size(16)));
typedef uint64_t Vector4 __attribute__((vector_size(32)));

#if defined(__x86_64__) || defined(__i386__)
bool avx2Allowed = true;
#else
bool avx2Allowed = false;
#endif

// Bits `first` to `first` + `count` - 1 (count 1 to 64) of `lanes` 64-bit
// lanes, zero past the last one.
uint64_t laneBits(const uint64_t *data, int lanes, long first, unsigned count) {
    const long at = first / 64;
    const unsigned offset = static_cast<unsigned>(first % 64);
    auto lane = [&](long i) -> uint64_t { return i < lanes ? data[i] : 0; };
    uint64_t value = lane(at) >> offset;
    if (offset) value |= lane(at + 1) << (64 - offset);
    return count == 64 ? value : value & ((uint64_t{1} << count) - 1);
}

// Steps the chunk lanes over at most `steps` characters, P lanes to a
// vector of type V and REGISTERS vectors; a window is tested after every
// step from the `testFrom`-th on. Inlined into the wrappers below, so that it
// is compiled for each one's instruction set.
template <typename V, int P, int REGISTERS, bool COUNTING, unsigned WIDTH>
__attribute__((always_inline)) inline const unsigned char *stepVectors(const ChunkSteps &s,
                                                                       const unsigned char *c, long steps,
                                                                       long testFrom, uint64_t *lanes,
                                                                       long *count) {
    static_assert(P * REGISTERS <= AGREP_CHUNK_LANES, "more lanes than a chunk table has");
    // The lanes in use are the last P * REGISTERS of the table's; those
    // below the fields hold zero and stay zero.
    constexpr int FIRST = AGREP_CHUNK_LANES - P * REGISTERS;
    V state[REGISTERS];
    for (int r = 0; r < REGISTERS; ++r) std::memcpy(&state[r], lanes + FIRST + r * P, sizeof(V));
    V counts = {}, marks = {};
    for (int i = 0; i < P; ++i) {
        counts[i] = s.counts;
        marks[i] = s.marks;
    }
    // Shifts by a constant take one instruction and one cycle; by a count
    // held in a register, more of both.
    const unsigned width = WIDTH ? WIDTH : s.width;
    const unsigned spill = WIDTH ? 64 / WIDTH * WIDTH - WIDTH : s.chunk - width;  // where a lane's top field starts
    const uint64_t lastField = s.lastField;
    const uint64_t threshold = s.threshold;
    const V zero = {};
    V upper = {};  // every lane but the lowest
    for (int i = 1; i < P; ++i) upper[i] = ~uint64_t{0};

    long n = 0;
    for (; n < steps && *c; ++c) {
        const uint64_t *mask = s.masks + static_cast<size_t>(*c) * AGREP_CHUNK_LANES + FIRST;
        V below = zero;
        for (int r = 0; r < REGISTERS; ++r) {
            V m;
            std::memcpy(&m, mask + r * P, sizeof m);
            const V lane = state[r];
            const V top = lane >> spill;
            // The top field of every lane moves into the lowest field of the
            // lane above: the lanes one up, the lowest taking the last of
            // the register below. Two lanes: one shuffle of both registers.
            // Four: the register's lanes rotated, then the lowest replaced
            // by the lowest of the rotated register below (a blend, which
            // more execution units can do than a shuffle across lanes).
            V into;
            if constexpr (P == 2) {
#if defined(__clang__)
                into = __builtin_shufflevector(below, top, 1, 2);
#else
                into = __builtin_shuffle(below, top, V{1, 2});
#endif
                below = top;
            } else {
#if defined(__clang__)
                const V rotated = __builtin_shufflevector(top, top, 3, 0, 1, 2);
                if (r == 0)
                    into = rotated & upper;
                else
                    into = __builtin_shufflevector(rotated, below, 4, 1, 2, 3);
#else
                const V rotated = __builtin_shuffle(top, V{3, 0, 1, 2});
                // The lowest register's lowest lane takes nothing: a mask,
                // which is quicker than inserting a zero.
                if (r == 0)
                    into = rotated & upper;
                else
                    into = __builtin_shuffle(rotated, below, V{4, 1, 2, 3});
#endif
                below = rotated;
            }
            const V shifted = (lane << width) | into;
            // add the character's mask to the counts; fields that just
            // overflowed join the marks
            state[r] = ((shifted & counts) + m) | (shifted & marks);
        }
        ++n;
        if (__builtin_expect(n >= testFrom, 0)) {
            // The last field, in the top lane, with its mark decides.
            const uint64_t value = state[REGISTERS - 1][P - 1] & lastField;
            if (__builtin_expect(COUNTING ? value < threshold : value >= threshold, 0))
                recordMatch(s.record, ++*count, reinterpret_cast<const char *>(c) + 1 - s.length,
                            reinterpret_cast<const char *>(c) + 1);
        }
    }
    for (int r = 0; r < REGISTERS; ++r) std::memcpy(lanes + FIRST + r * P, &state[r], sizeof(V));
    return c;
}

#if DZ_MIXED_REGISTERS
// The same steps with FOURS registers of four lanes and one of two on top,
// for lane counts that would leave half of a four-lane register idle.
template <int FOURS, bool COUNTING, unsigned WIDTH>
__attribute__((always_inline)) inline const unsigned char *stepMixed(const ChunkSteps &s, const unsigned char *c,
                                                                     long steps, long testFrom, uint64_t *lanes,
                                                                     long *count) {
    static_assert(4 * FOURS + 2 <= AGREP_CHUNK_LANES, "more lanes than a chunk table has");
    constexpr int FIRST = AGREP_CHUNK_LANES - 4 * FOURS - 2;
    Vector4 state[FOURS];
    Vector2 top;
    for (int r = 0; r < FOURS; ++r) std::memcpy(&state[r], lanes + FIRST + 4 * r, sizeof(Vector4));
    std::memcpy(&top, lanes + FIRST + 4 * FOURS, sizeof top);
    const unsigned width = WIDTH ? WIDTH : s.width;
    const unsigned spill = WIDTH ? 64 / WIDTH * WIDTH - WIDTH : s.chunk - width;
    const Vector4 counts = {s.counts, s.counts, s.counts, s.counts};
    const Vector4 marks = {s.marks, s.marks, s.marks, s.marks};
    const Vector2 counts2 = {s.counts, s.counts};
    const Vector2 marks2 = {s.marks, s.marks};
    const Vector4 upper = {0, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    const uint64_t lastField = s.lastField;
    const uint64_t threshold = s.threshold;

    long n = 0;
    for (; n < steps && *c; ++c) {
        const uint64_t *mask = s.masks + static_cast<size_t>(*c) * AGREP_CHUNK_LANES + FIRST;
        Vector4 below = {};
        for (int r = 0; r < FOURS; ++r) {
            Vector4 m;
            std::memcpy(&m, mask + 4 * r, sizeof m);
            const Vector4 lane = state[r];
            const Vector4 high = lane >> spill;
#if defined(__clang__)
            const Vector4 rotated = __builtin_shufflevector(high, high, 3, 0, 1, 2);
#else
            const Vector4 rotated = __builtin_shuffle(high, Vector4{3, 0, 1, 2});
#endif
            Vector4 into;
            if (r == 0)
                into = rotated & upper;
            else
                into = __builtin_shufflevector(rotated, below, 4, 1, 2, 3);
            below = rotated;
            const Vector4 shifted = (lane << width) | into;
            state[r] = ((shifted & counts) + m) | (shifted & marks);
        }
        // The two-lane register: its lower lane takes the top field of the
        // last lane below, its upper lane that of its lower lane.
        Vector2 m;
        std::memcpy(&m, mask + 4 * FOURS, sizeof m);
        const Vector2 lowBelow = __builtin_shufflevector(below, below, 0, 1);
        const Vector2 into = __builtin_shufflevector(lowBelow, top >> spill, 0, 2);
        const Vector2 shifted = (top << width) | into;
        top = ((shifted & counts2) + m) | (shifted & marks2);
        ++n;
        if (__builtin_expect(n >= testFrom, 0)) {
            const uint64_t value = top[1] & lastField;
            if (__builtin_expect(COUNTING ? value < threshold : value >= threshold, 0))
                recordMatch(s.record, ++*count, reinterpret_cast<const char *>(c) + 1 - s.length,
                            reinterpret_cast<const char *>(c) + 1);
        }
    }
    for (int r = 0; r < FOURS; ++r) std::memcpy(lanes + FIRST + 4 * r, &state[r], sizeof(Vector4));
    std::memcpy(lanes + FIRST + 4 * FOURS, &top, sizeof top);
    return c;
}
#endif

using StepChunks = const unsigned char *(*)(const ChunkSteps &, const unsigned char *, long, long, uint64_t *,
                                            long *);

template <int REGISTERS, bool COUNTING, unsigned WIDTH>
const unsigned char *stepBaseline(const ChunkSteps &s, const unsigned char *c, long steps, long testFrom,
                                  uint64_t *lanes, long *count) {
    return stepVectors<Vector2, 2, REGISTERS, COUNTING, WIDTH>(s, c, steps, testFrom, lanes, count);
}

#if defined(__x86_64__) || defined(__i386__)
template <int REGISTERS, bool COUNTING, unsigned WIDTH>
__attribute__((target("avx2"))) const unsigned char *stepAvx2(const ChunkSteps &s, const unsigned char *c,
                                                              long steps, long testFrom, uint64_t *lanes,
                                                              long *count) {
    return stepVectors<Vector4, 4, REGISTERS, COUNTING, WIDTH>(s, c, steps, testFrom, lanes, count);
}

#if DZ_MIXED_REGISTERS
template <int FOURS, bool COUNTING, unsigned WIDTH>
__attribute__((target("avx2"))) const unsigned char *stepAvx2Mixed(const ChunkSteps &s, const unsigned char *c,
                                                                   long steps, long testFrom, uint64_t *lanes,
                                                                   long *count) {
    return stepMixed<FOURS, COUNTING, WIDTH>(s, c, steps, testFrom, lanes, count);
}
#endif

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// One error takes a width of 2, two or three errors a width of 3, four to
// seven a width of 4; other widths are read at run time.
#if (defined(__x86_64__) || defined(__i386__)) && DZ_MIXED_REGISTERS
template <int FOURS, bool COUNTING>
StepChunks pickMixedWidth(unsigned width) {
    switch (width) {
    case 2: return stepAvx2Mixed<FOURS, COUNTING, 2>;
    case 3: return stepAvx2Mixed<FOURS, COUNTING, 3>;
    case 4: return stepAvx2Mixed<FOURS, COUNTING, 4>;
    default: return stepAvx2Mixed<FOURS, COUNTING, 0>;
    }
}
#endif

template <int REGISTERS, bool COUNTING, bool AVX2>
StepChunks pickWidth(unsigned width) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (AVX2) {
        switch (width) {
        case 2: return stepAvx2<REGISTERS, COUNTING, 2>;
        case 3: return stepAvx2<REGISTERS, COUNTING, 3>;
        case 4: return stepAvx2<REGISTERS, COUNTING, 4>;
        default: return stepAvx2<REGISTERS, COUNTING, 0>;
        }
    }
#endif
    switch (width) {
    case 2: return stepBaseline<REGISTERS, COUNTING, 2>;
    case 3: return stepBaseline<REGISTERS, COUNTING, 3>;
    case 4: return stepBaseline<REGISTERS, COUNTING, 4>;
    default: return stepBaseline<REGISTERS, COUNTING, 0>;
    }
}

template <bool COUNTING>
StepChunks pickSteps(int lanes, unsigned width, bool avx2) {
#if defined(__x86_64__) || defined(__i386__)
    // Moving lanes across a 256-bit register takes longer than across a
    // 128-bit one, and every step waits for it: up to four lanes take the
    // 128-bit path.
    if (avx2 && lanes > 4) {
        switch (lanes) {
#if DZ_MIXED_REGISTERS
        case 5:
        case 6: return pickMixedWidth<1, COUNTING>(width);
        case 9:
        case 10: return pickMixedWidth<2, COUNTING>(width);
#else
        case 5:
        case 6: return pickWidth<2, COUNTING, true>(width);
        case 9:
        case 10: return pickWidth<3, COUNTING, true>(width);
#endif
        case 7:
        case 8: return pickWidth<2, COUNTING, true>(width);
        case 11:
        case 12: return pickWidth<3, COUNTING, true>(width);
        default: return nullptr;
        }
    }
#else
    (void)avx2;
#endif
    switch ((lanes + 1) / 2) {
    case 1: return pickWidth<1, COUNTING, false>(width);
    case 2: return pickWidth<2, COUNTING, false>(width);
    case 3: return pickWidth<3, COUNTING, false>(width);
    case 4: return pickWidth<4, COUNTING, false>(width);
    case 5: return pickWidth<5, COUNTING, false>(width);
    case 6: return pickWidth<6, COUNTING, false>(width);
    default: return nullptr;
    }
}

}  // namespace

int chunkLanesOf(int width, int totalBits) {
    const int perLane = 64 / width;
    return (totalBits / width + perLane - 1) / perLane;
}

ChunkSteps chunkStepsOf(const SearchInfo *record, const uint64_t *chunkMasks) {
    ChunkSteps s{};
    const unsigned width = static_cast<unsigned>(record->width);
    s.width = width;
    s.chunk = 64 / width * width;
    const long fields = record->totalBits / record->width;
    const long perLane = 64 / width;
    s.lanes = chunkLanesOf(record->width, record->totalBits);
    // The lowest bit of every field: all ones over the lane's chunk divided
    // by all ones over one field.
    const uint64_t chunkBits = s.chunk == 64 ? ~uint64_t{0} : (uint64_t{1} << s.chunk) - 1;
    const uint64_t lows = chunkBits / ((uint64_t{1} << width) - 1);
    s.marks = lows << (width - 1);
    s.counts = chunkBits & ~s.marks;
    const unsigned offset = static_cast<unsigned>((fields - 1) % perLane * width);
    s.lastField = ((uint64_t{1} << width) - 1) << offset;
    // The threshold's value in the last field, which a regular record's
    // threshold alone holds; the field spans at most two words.
    const BitList &t = record->threshold;
    const long last = record->totalBits - record->width;
    const long word = last / 32;
    uint64_t value = static_cast<uint64_t>(t.data[word]) >> (last % 32);
    if (word + 1 < t.words) value |= static_cast<uint64_t>(t.data[word + 1]) << (32 - last % 32);
    s.threshold = (value & ((uint64_t{1} << width) - 1)) << offset;
    s.masks = chunkMasks;
    return s;
}

void chunksFromLanes(const ChunkSteps &s, const uint64_t *lanes, int laneCount, uint64_t *chunks) {
    const int first = AGREP_CHUNK_LANES - s.lanes;
    for (int i = 0; i < first; ++i) chunks[i] = 0;
    for (int i = 0; i < s.lanes; ++i)
        chunks[first + i] = laneBits(lanes, laneCount, static_cast<long>(i) * s.chunk, s.chunk);
}

void lanesFromChunks(const ChunkSteps &s, const uint64_t *chunks, uint64_t *lanes, int laneCount) {
    const uint64_t chunkBits = s.chunk == 64 ? ~uint64_t{0} : (uint64_t{1} << s.chunk) - 1;
    const int first = AGREP_CHUNK_LANES - s.lanes;
    for (int i = 0; i < laneCount; ++i) lanes[i] = 0;
    unsigned at = 0;
    for (int i = 0; i < s.lanes; ++i, at += s.chunk) {
        const uint64_t value = chunks[first + i] & chunkBits;
        const unsigned lane = at / 64;
        const unsigned offset = at % 64;
        if (lane < static_cast<unsigned>(laneCount)) lanes[lane] |= value << offset;
        if (offset && lane + 1 < static_cast<unsigned>(laneCount)) lanes[lane + 1] |= value >> (64 - offset);
    }
}

const unsigned char *stepChunks(const ChunkSteps &s, const unsigned char *c, long steps, long testFrom,
                                uint64_t *lanes, long *count) {
#if defined(__x86_64__) || defined(__i386__)
    const bool avx2 = avx2Allowed && haveAvx2();
#else
    const bool avx2 = false;
#endif
    const StepChunks step = s.counting ? pickSteps<true>(s.lanes, s.width, avx2)
                                       : pickSteps<false>(s.lanes, s.width, avx2);
    return step(s, c, steps, testFrom, lanes, count);
}

bool allowChunkAvx2(bool allow) {
    const bool was = avx2Allowed;
#if defined(__x86_64__) || defined(__i386__)
    avx2Allowed = allow;
#else
    (void)allow;
#endif
    return was;
}
