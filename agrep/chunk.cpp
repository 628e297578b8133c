// The wide bit-parallel search's steps over chunk lanes (see FastTables),
// several lanes to a vector register: AVX2 where the processor has it, else
// SSE2, which every x86-64 processor has and a 32-bit x86 one may; the
// baseline's vectors are built for what the target has (plain code on
// 32-bit x86 without SSE2).
//
// In chunk lanes every lane holds the same pattern of whole fields, so a
// step is the same few operations on every lane: the lane shifted up a
// field, the top field of the lane below moved into its lowest field, the
// character's mask added to the counts and the marks kept. No field spans
// two lanes and no addition carries out of a field in a regular record, so
// the lanes need no carries between them.
//
// Before the first window is tested, the steps go several characters at a
// time: the lanes shifted up as many fields, and the characters' masks,
// each shifted up as far as its character is from the last one (copies the
// fast tables keep), added together. Most of a short line lies before its
// first test, so these steps are most of the work there.
#include <cstring>

#include "agrep/agrep.h"
#include "agrep/instances.h"
#include "platform/cpu.h"

namespace {

// Builds of the steps besides the baseline: AVX2 on x86; SSE2 on 32-bit x86,
// whose baseline has no vector instructions (on x86-64 the baseline is SSE2).
#if defined(__x86_64__) || defined(__i386__)
#define DZ_CHUNK_AVX2 1
#else
#define DZ_CHUNK_AVX2 0
#endif
#if defined(__i386__) && !defined(__SSE2__)
#define DZ_CHUNK_SSE2 1
#else
#define DZ_CHUNK_SSE2 0
#endif

// Narrowing a vector (the mixed registers below) takes __builtin_shufflevector.
#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12)
#define DZ_MIXED_REGISTERS 1
#else
#define DZ_MIXED_REGISTERS 0
#endif

typedef uint64_t Vector2 __attribute__((vector_size(16)));
typedef uint64_t Vector4 __attribute__((vector_size(32)));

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

// Where a character's copies of its mask begin in the chunk table: copy k,
// the mask shifted up k fields, AGREP_CHUNK_LANES words after copy k - 1.
constexpr size_t CHUNK_ROW = static_cast<size_t>(AGREP_CHUNK_SHIFTS) * AGREP_CHUNK_LANES;

// The counts (with the marks on top) of every register shifted up `up` bits,
// the bits of each lane from bit `spill` on (its top fields) moving into the
// lowest bits of the lane above, and `added` added to the counts; fields
// that overflow join the marks. With TOP, a register of two lanes lies above
// the REGISTERS ones of four (`top`, its masks `addedTop`), for lane counts
// that would leave half of a four-lane register idle.
template <typename V, int P, int REGISTERS, bool TOP>
__attribute__((always_inline)) inline void advance(V (&state)[REGISTERS], Vector2 &top,
                                                   const V (&added)[REGISTERS],
                                                   const Vector2 &addedTop, unsigned up,
                                                   unsigned spill, const V &counts, const V &marks,
                                                   const V &upper) {
    static_assert(!TOP || P == 4, "a two-lane register only on top of four-lane ones");
    V below = {};
    for (int r = 0; r < REGISTERS; ++r) {
        const V lane = state[r];
        const V high = lane >> spill;
        // The top fields of every lane move into the lowest fields of the
        // lane above: the lanes one up, the lowest taking the last of the
        // register below. Two lanes: one shuffle of both registers. Four:
        // the register's lanes rotated, then the lowest replaced by the
        // lowest of the rotated register below (a blend, which more
        // execution units can do than a shuffle across lanes).
        V into;
        if constexpr (P == 2) {
#if defined(__clang__)
            into = __builtin_shufflevector(below, high, 1, 2);
#else
            into = __builtin_shuffle(below, high, V{1, 2});
#endif
            below = high;
        } else {
#if defined(__clang__)
            const V rotated = __builtin_shufflevector(high, high, 3, 0, 1, 2);
            if (r == 0)
                into = rotated & upper;
            else
                into = __builtin_shufflevector(rotated, below, 4, 1, 2, 3);
#else
            const V rotated = __builtin_shuffle(high, V{3, 0, 1, 2});
            // The lowest register's lowest lane takes nothing: a mask,
            // which is quicker than inserting a zero.
            if (r == 0)
                into = rotated & upper;
            else
                into = __builtin_shuffle(rotated, below, V{4, 1, 2, 3});
#endif
            below = rotated;
        }
        const V shifted = (lane << up) | into;
        state[r] = ((shifted & counts) + added[r]) | (shifted & marks);
    }
#if DZ_MIXED_REGISTERS
    if constexpr (TOP) {
        // The two-lane register: its lower lane takes the top fields of the
        // last lane below, its upper lane those of its lower lane.
        const Vector2 counts2 = __builtin_shufflevector(counts, counts, 0, 1);
        const Vector2 marks2 = __builtin_shufflevector(marks, marks, 0, 1);
        const Vector2 lowBelow = __builtin_shufflevector(below, below, 0, 1);
        const Vector2 into = __builtin_shufflevector(lowBelow, top >> spill, 0, 2);
        const Vector2 shifted = (top << up) | into;
        top = ((shifted & counts2) + addedTop) | (shifted & marks2);
    }
#else
    static_assert(!TOP, "a two-lane register on top takes __builtin_shufflevector");
    (void)top;
    (void)addedTop;
#endif
}

// The sum, register by register, of the masks of GROUP characters in turn,
// the first one's shifted up GROUP - 1 fields and the last one's not at all,
// from their rows of the chunk table (already past the unused lanes), the
// registers' lanes beginning `from` lanes into each row.
template <typename V, int P, int REGISTERS, int GROUP>
__attribute__((always_inline)) inline void sumMasks(const uint64_t *const (&rows)[GROUP], int from,
                                                    V (&added)[REGISTERS]) {
    for (int r = 0; r < REGISTERS; ++r) {
        std::memcpy(&added[r], rows[GROUP - 1] + from + r * P, sizeof(V));
        for (int g = 0; g < GROUP - 1; ++g) {
            V m;
            std::memcpy(
                &m, rows[g] + static_cast<size_t>(GROUP - 1 - g) * AGREP_CHUNK_LANES + from + r * P,
                sizeof m);
            added[r] += m;
        }
    }
}

// The rows of the next GROUP characters, or false where the text ends among
// them (no character past its terminating zero is read).
template <int GROUP>
__attribute__((always_inline)) inline bool nextRows(const unsigned char *c, const uint64_t *masks,
                                                    const uint64_t *(&rows)[GROUP]) {
    for (int g = 0; g < GROUP; ++g) {
        const unsigned character = c[g];
        if (!character) return false;
        rows[g] = masks + character * CHUNK_ROW;
    }
    return true;
}

// The steps before the first test (at most `untested` of them, *n counting
// them), GROUP characters at a time: the lanes shifted up GROUP fields and
// the masks, each shifted up as far as its character is from the last one,
// added at once. The same as GROUP single steps where no count can pass its
// mark more than once in GROUP of them: at most 2^(width - 1), a count of
// width - 1 bits plus one per step then stays within its field. The last
// GROUP - 1 characters or fewer are left to the single steps.
template <typename V, int P, int REGISTERS, bool TOP, int GROUP>
__attribute__((always_inline)) inline const unsigned char *stepGroups(
    const unsigned char *c, long untested, long *n, const uint64_t *masks, V (&state)[REGISTERS],
    Vector2 &top, unsigned width, unsigned chunk, const V &counts, const V &marks, const V &upper) {
    for (; *n + GROUP <= untested; c += GROUP, *n += GROUP) {
        const uint64_t *rows[GROUP];
        if (!nextRows<GROUP>(c, masks, rows)) break;
        V added[REGISTERS];
        sumMasks<V, P, REGISTERS, GROUP>(rows, 0, added);
        Vector2 addedTop[1] = {};
        if constexpr (TOP) sumMasks<Vector2, 2, 1, GROUP>(rows, P * REGISTERS, addedTop);
        advance<V, P, REGISTERS, TOP>(state, top, added, addedTop[0], GROUP * width,
                                      chunk - GROUP * width, counts, marks, upper);
    }
    return c;
}

// Steps before the first test: `steps` or fewer, up to the one before the
// `testFrom`-th.
inline long untestedSteps(long steps, long testFrom) {
    if (testFrom > steps) return steps;
    return testFrom > 0 ? testFrom - 1 : 0;
}

// Steps the chunk lanes over at most `steps` characters, P lanes to a
// vector of type V and REGISTERS vectors, with TOP one more of two lanes
// above them; a window is tested after every step from the `testFrom`-th
// on, and the steps before that go GROUP characters at a time. Inlined into
// the wrappers below, so that it is compiled for each one's instruction set.
template <typename V, int P, int REGISTERS, bool TOP, bool COUNTING, unsigned WIDTH, int GROUP>
__attribute__((always_inline)) inline const unsigned char *stepVectors(const ChunkSteps &s,
                                                                       const unsigned char *c,
                                                                       long steps, long testFrom,
                                                                       uint64_t *lanes,
                                                                       long *count) {
    constexpr int USED = P * REGISTERS + (TOP ? 2 : 0);
    static_assert(USED <= AGREP_CHUNK_LANES, "more lanes than a chunk table has");
    static_assert(GROUP >= 1 && GROUP <= AGREP_CHUNK_SHIFTS,
                  "a group takes one copy of the masks per character");
    // The lanes in use are the last USED of the table's; those below the
    // fields hold zero and stay zero.
    constexpr int FIRST = AGREP_CHUNK_LANES - USED;
    V state[REGISTERS];
    for (int r = 0; r < REGISTERS; ++r) std::memcpy(&state[r], lanes + FIRST + r * P, sizeof(V));
    Vector2 top = {};
    if constexpr (TOP) std::memcpy(&top, lanes + FIRST + P * REGISTERS, sizeof top);
    V counts = {}, marks = {};
    for (int i = 0; i < P; ++i) {
        counts[i] = s.counts;
        marks[i] = s.marks;
    }
    // Shifts by a constant take one instruction and one cycle; by a count
    // held in a register, more of both.
    const unsigned width = WIDTH ? WIDTH : s.width;
    const unsigned chunk = WIDTH ? 64 / WIDTH * WIDTH : s.chunk;
    const uint64_t lastField = s.lastField;
    const uint64_t threshold = s.threshold;
    // Held here, not read through `s` at every step: the call that records
    // a match could change it, as far as the compiler knows.
    const uint64_t *const masks = s.masks + FIRST;
    SearchInfo *const record = s.record;
    const long length = s.length;
    V upper = {};  // every lane but the lowest
    for (int i = 1; i < P; ++i) upper[i] = ~uint64_t{0};

    long n = 0;
    if constexpr (GROUP > 1)
        c = stepGroups<V, P, REGISTERS, TOP, GROUP>(c, untestedSteps(steps, testFrom), &n, masks,
                                                    state, top, width, chunk, counts, marks, upper);
    for (; n < steps && *c; ++c) {
        const uint64_t *const row = masks + static_cast<size_t>(*c) * CHUNK_ROW;
        V added[REGISTERS];
        for (int r = 0; r < REGISTERS; ++r) std::memcpy(&added[r], row + r * P, sizeof(V));
        Vector2 addedTop = {};
        if constexpr (TOP) std::memcpy(&addedTop, row + P * REGISTERS, sizeof addedTop);
        advance<V, P, REGISTERS, TOP>(state, top, added, addedTop, width, chunk - width, counts,
                                      marks, upper);
        ++n;
        if (__builtin_expect(n >= testFrom, 0)) {
            // The last field, in the top lane, with its mark decides.
            const uint64_t value = (TOP ? top[1] : state[REGISTERS - 1][P - 1]) & lastField;
            if (__builtin_expect(COUNTING ? value < threshold : value >= threshold, 0))
                recordMatch(record, ++*count, reinterpret_cast<const char *>(c) + 1 - length,
                            reinterpret_cast<const char *>(c) + 1);
        }
    }
    for (int r = 0; r < REGISTERS; ++r) std::memcpy(lanes + FIRST + r * P, &state[r], sizeof(V));
    if constexpr (TOP) std::memcpy(lanes + FIRST + P * REGISTERS, &top, sizeof top);
    return c;
}

// Characters stepped at a time before the first test: as many as no count
// of a field of WIDTH bits can pass its mark more than once in, and copies
// of the masks there are. A WIDTH of 0 (read at run time) stands for 5 or more.
constexpr int groupOf(unsigned width) {
    return width == 1 ? 1 : width == 2 ? 2 : AGREP_CHUNK_SHIFTS;
}

// The builds of the steps, one family an instruction set: run<REGISTERS,
// WIDTH> is stepVectors compiled for it. Fields of 1 to 4 bits (one error takes
// a width of 2, two or three errors a width of 3, four to seven a width of
// 4) have a path each; wider ones are read at run time (WIDTH 0).
#define DZ_CHUNK_FAMILY(NAME, ATTRIBUTES)                                                       \
    template <typename V, int P, bool TOP, bool COUNTING>                                       \
    struct NAME {                                                                               \
        template <int REGISTERS, int WIDTH>                                                     \
        ATTRIBUTES static const unsigned char *run(const ChunkSteps &s, const unsigned char *c, \
                                                   long steps, long testFrom, uint64_t *lanes,  \
                                                   long *count) {                               \
            constexpr unsigned W = static_cast<unsigned>(WIDTH);                                \
            return stepVectors<V, P, REGISTERS, TOP, COUNTING, W, groupOf(W)>(                  \
                s, c, steps, testFrom, lanes, count);                                           \
        }                                                                                       \
    };

DZ_CHUNK_FAMILY(BaselineSteps, )
#if DZ_CHUNK_SSE2
DZ_CHUNK_FAMILY(Sse2Steps, __attribute__((target("sse2"))))
#endif
#if DZ_CHUNK_AVX2
DZ_CHUNK_FAMILY(Avx2Steps, __attribute__((target("avx2"))))
#endif
#undef DZ_CHUNK_FAMILY

// A family's steps for one register count, by width.
template <typename Family, int REGISTERS>
struct ChunkWidths {
    using Pointer = ChunkStepper;
    template <int WIDTH>
    static Pointer of() {
        return Family::template run<REGISTERS, WIDTH>;
    }
    static Pointer otherwise() { return Family::template run<REGISTERS, 0>; }
};

// A family's steps by register count, then width.
template <typename Family>
struct ChunkRegisters {
    using Pointer = ChunkStepper;
    template <int REGISTERS>
    static Pointer of(unsigned width) {
        return instanceFor<ChunkWidths<Family, REGISTERS>>(static_cast<int>(width),
                                                           IntRange<1, 4>{});
    }
    static Pointer otherwise(unsigned) { return nullptr; }
};

template <typename Family, typename Registers>
ChunkStepper pickRegisters(int registers, unsigned width) {
    return instanceFor<ChunkRegisters<Family>>(registers, Registers{}, width);
}

template <bool COUNTING>
ChunkStepper pickSteps(int lanes, unsigned width, CpuLevel level) {
#if DZ_CHUNK_AVX2
    // Moving lanes across a 256-bit register takes longer than across a
    // 128-bit one, and every step waits for it: up to four lanes take the
    // 128-bit path. Five, six, nine or ten lanes would leave half of a
    // four-lane register idle, and take a two-lane one on top where the
    // compiler can build it.
    if (level == CPU_AVX2 && lanes > 4) {
#if DZ_MIXED_REGISTERS
        if (lanes % 4 == 1 || lanes % 4 == 2)
            return pickRegisters<Avx2Steps<Vector4, 4, true, COUNTING>, IntRange<1, 2>>(lanes / 4,
                                                                                        width);
#endif
        return pickRegisters<Avx2Steps<Vector4, 4, false, COUNTING>, IntRange<2, 3>>(
            (lanes + 3) / 4, width);
    }
#endif
    // Two lanes to a 128-bit register; below SSE2, the baseline's vectors.
    const int pairs = (lanes + 1) / 2;
#if DZ_CHUNK_SSE2
    if (level >= CPU_SSE2)
        return pickRegisters<Sse2Steps<Vector2, 2, false, COUNTING>, IntRange<1, 6>>(pairs, width);
#else
    (void)level;
#endif
    return pickRegisters<BaselineSteps<Vector2, 2, false, COUNTING>, IntRange<1, 6>>(pairs, width);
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
    // Picked once here for every level, so that a search makes no choice
    // at all: the search is called once per line.
    for (int level = 0; level < CPU_LEVELS; ++level) {
        s.steppers[level][0] = pickSteps<false>(s.lanes, width, static_cast<CpuLevel>(level));
        s.steppers[level][1] = pickSteps<true>(s.lanes, width, static_cast<CpuLevel>(level));
    }
    return s;
}

void shiftChunkMasks(unsigned width, uint64_t *row) {
    const unsigned chunk = 64 / width * width;
    const uint64_t chunkBits = chunk == 64 ? ~uint64_t{0} : (uint64_t{1} << chunk) - 1;
    for (int k = 1; k < AGREP_CHUNK_SHIFTS; ++k) {
        const uint64_t *from = row + static_cast<size_t>(k - 1) * AGREP_CHUNK_LANES;
        uint64_t *to = row + static_cast<size_t>(k) * AGREP_CHUNK_LANES;
        // Each lane up a field, the top field of the lane below (none below
        // the lowest) in its lowest field; what leaves the top lane is gone.
        for (int i = 0; i < AGREP_CHUNK_LANES; ++i)
            to[i] = ((from[i] << width) | (i > 0 ? from[i - 1] >> (chunk - width) : 0)) & chunkBits;
    }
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
        if (offset && lane + 1 < static_cast<unsigned>(laneCount))
            lanes[lane + 1] |= value >> (64 - offset);
    }
}

const unsigned char *stepChunks(const ChunkSteps &s, const unsigned char *c, long steps,
                                long testFrom, uint64_t *lanes, long *count) {
    return s.steppers[cpuLevel()][s.counting](s, c, steps, testFrom, lanes, count);
}
