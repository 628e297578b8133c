// Bit lists: storage, shifts across words, carries, comparison and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bitlist/bitlist.h"
#include "support.h"

namespace {

using Words = std::vector<uint32_t>;

// A list owned by the test, holding `bits` bits and then the given words.
struct List : BitList {
    // The base is zeroed first because BitListAlloc releases any block the list already seems to
    // hold. EXPECT is used since gtest's ASSERT macros return from the function, which a
    // constructor does not allow. Words not given stay zero.
    explicit List(int bits, const Words &words = {}) : BitList{} {
        EXPECT_EQ(BitListAlloc(this, static_cast<int16_t>(bits)), 1);
        set(words);
    }
    ~List() { BitListFree(this); }
    // A copy would share the block, and both destructors would release it.
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    // Stops at the shorter of the two: values beyond the list's words are dropped, and words
    // without a value keep what they held. The logic test relies on this when it gives three words
    // to shorter lists.
    void set(const Words &values) {
        for (size_t i = 0; i < values.size() && i < static_cast<size_t>(words); ++i)
            data[i] = values[i];
    }
    Words contents() const { return Words(data, data + words); }
};

// Highest word first, as a number is read and as the dump prints: {1, 0xAB} gives
// "000000ab,00000001". No words give an empty string. Testing i before lowering it lets the
// unsigned index stop at 0.
std::string hex(const Words &words) {
    std::string s;
    for (size_t i = words.size(); i-- > 0;) {
        char part[16];
        std::snprintf(part, sizeof part, "%s%08x", s.empty() ? "" : ",", words[i]);
        s += part;
    }
    return s;
}

class BitListTest : public LibraryTest {};

// ---- storage -------------------------------------------------------------------

TEST_F(BitListTest, AllocationSizesAndInitialStates) {
    struct Case {
        int bits;
        int words;
    };
    // The words are the bits divided by 32, rounded up, so 33 bits take 2. As an unsigned 16-bit
    // count -1 is 65535, which takes 2048.
    static const Case kCases[] = {
        {1, 1},  {31, 1},   {32, 1}, {33, 2},   {64, 2},
        {65, 3}, {511, 16}, {0, 0},  {-1, 2048}};  // the count is taken unsigned
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.bits);
        BitList zero{}, ones{};
        ASSERT_EQ(BitListAlloc(&zero, static_cast<int16_t>(c.bits)), 1);
        ASSERT_EQ(BitListAllocOnes(&ones, static_cast<int16_t>(c.bits)), 1);
        EXPECT_EQ(zero.words, c.words);
        // The bit count reads back as it was passed, so -1 stays -1 even with 2048 words behind
        // it.
        EXPECT_EQ(zero.bits, c.bits);
        EXPECT_EQ(zero.allocated, 1);
        // Holds for the list of 0 bits too: it has no words but still gets a handle of its own.
        EXPECT_NE(zero.handle, 0);
        EXPECT_NE(zero.handle, ones.handle);
        for (int i = 0; i < c.words; ++i) {
            EXPECT_EQ(zero.data[i], 0u);
            EXPECT_EQ(ones.data[i], 0xFFFFFFFFu);  // the tail of the last word too
        }
        EXPECT_EQ(BitListFree(&zero), 1);
        EXPECT_EQ(BitListFree(&ones), 1);
    }
}

TEST_F(BitListTest, ReallocationReleasesTheOldBlock) {
    // Counted before either list exists, so the two lists account for the 2 added below. The count
    // staying there shows that each new allocation gave back the block it replaced.
    const long before = platform_test::liveBlocks();
    List a(40, {1, 2});
    List source(64, {0x11111111u, 0x22222222u});
    // 100 bits need four words: the source fills the lower two and the rest are zero.
    ASSERT_EQ(BitListAllocCopy(&a, &source, 100), 1);
    EXPECT_EQ(platform_test::liveBlocks(), before + 2);
    EXPECT_EQ(a.contents(), (Words{0x11111111u, 0x22222222u, 0, 0}));
    ASSERT_EQ(BitListAllocOnes(&a, 20), 1);
    EXPECT_EQ(a.contents(), (Words{0xFFFFFFFFu}));
    EXPECT_EQ(platform_test::liveBlocks(), before + 2);
}

TEST_F(BitListTest, ReleaseTwiceAndWithoutStorage) {
    BitList never{};
    // A zeroed list has nothing to release, and that counts as success.
    EXPECT_EQ(BitListFree(&never), 1);
    const long before = platform_test::liveBlocks();
    BitList list{};
    ASSERT_EQ(BitListAlloc(&list, 70), 1);
    EXPECT_EQ(BitListFree(&list), 1);
    EXPECT_EQ(list.words, 0);
    EXPECT_EQ(list.bits, 0);
    EXPECT_EQ(list.allocated, 0);
    // The first release zeroed the fields, so the second finds no block and the live count does
    // not drop below where it began.
    EXPECT_EQ(BitListFree(&list), 1);
    EXPECT_EQ(platform_test::liveBlocks(), before);
}

TEST_F(BitListTest, RefusedReleaseKeepsTheList) {
    BitList list{};
    ASSERT_EQ(BitListAlloc(&list, 70), 1);
    // Copies only the fields, including the pointer, for comparison. Both name the same block, so
    // only list is ever released.
    const BitList held = list;
    platform_test::failRelease(1);
    EXPECT_EQ(BitListFree(&list), 0);
    EXPECT_EQ(list.words, held.words);
    EXPECT_EQ(list.bits, held.bits);
    EXPECT_EQ(list.allocated, 1);
    EXPECT_EQ(list.handle, held.handle);
    EXPECT_TRUE(list.data == held.data);  // packed fields compare by value
    // Nor does an allocation lose the block it cannot release.
    platform_test::failRelease(1);
    // An allocation releases the old block before asking for a new one. When that release is
    // refused it gives up and returns 0, leaving the 70-bit list usable.
    EXPECT_EQ(BitListAlloc(&list, 200), 0);
    EXPECT_EQ(list.words, held.words);
    EXPECT_TRUE(list.data == held.data);  // packed fields compare by value
    // Each refusal was for one release only, so this one goes through and the block is not leaked.
    EXPECT_EQ(BitListFree(&list), 1);
}

// Unlike a refused release, a refused allocation comes after the old block has gone, so the list
// ends up empty rather than with its former contents.
TEST_F(BitListTest, FailedAllocationLeavesNoStorage) {
    const long before = platform_test::liveBlocks();
    BitList list{}, source{};
    ASSERT_EQ(BitListAlloc(&source, 8), 1);
    for (int operation = 0; operation < 3; ++operation) {
        SCOPED_TRACE(operation);
        // Each round needs a list that holds a block again, since the failure in the round before
        // left it empty.
        ASSERT_EQ(BitListAlloc(&list, 70), 1);
        platform_test::failAllocation(1);
        const int16_t done = operation == 0   ? BitListAlloc(&list, 40)
                             : operation == 1 ? BitListAllocOnes(&list, 40)
                                              : BitListAllocCopy(&list, &source, 40);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(list.words, 0);
        EXPECT_EQ(list.bits, 0);
        EXPECT_EQ(list.allocated, 0);
        // The one block left is the source's, which a failed copy must not touch.
        EXPECT_EQ(platform_test::liveBlocks(), before + 1);  // the old block went first
    }
    BitListFree(&source);
}

// ---- shifts --------------------------------------------------------------------

struct ShiftCase {
    int bits;
    Words before;
    // Up moves bits to higher numbers, from word 0 towards word 1; down moves them back.
    bool up;
    int n;
    Words after;
};

// A shift is a move by whole words and then by the remaining bits. Up by 33 from {0x80000001, 2,
// 3}: one word up gives {0, 0x80000001, 2}, then one bit up gives {0, 2, 5}, where 5 is 2 doubled
// plus the bit 31 that left word 1.
const ShiftCase kShiftCases[] = {
    // By 0 nothing changes, in either direction.
    {64, {0x80000001u, 0x12345678u}, true, 0, {0x80000001u, 0x12345678u}},
    {64, {0x80000001u, 0x12345678u}, false, 0, {0x80000001u, 0x12345678u}},
    {20, {0xABCDu}, true, 0, {0xABCDu}},
    // Bit 31 crosses into word 1 and back.
    {64, {0x80000000u, 0}, true, 1, {0, 1}},
    {64, {0, 1}, false, 1, {0x80000000u, 0}},
    // Whole words move; word 0 clears.
    {96, {1, 2, 3}, true, 32, {0, 1, 2}},
    {96, {1, 2, 3}, false, 32, {2, 3, 0}},
    {96, {1, 2, 3}, true, 64, {0, 0, 1}},
    {96, {0x80000001u, 2, 3}, true, 33, {0, 2, 5}},
    {96, {1, 2, 0x80000003u}, false, 33, {0x80000001u, 0x40000001u, 0}},
    // 32 x words or more clears the list.
    {64, {0xFFFFFFFFu, 0xFFFFFFFFu}, true, 64, {0, 0}},
    {64, {0xFFFFFFFFu, 0xFFFFFFFFu}, false, 500, {0, 0}},
    {10, {0x3FFu}, true, 32, {0}},
    // One word: bits leave at the top (the tail included) and the bottom.
    {10, {0x3FFu}, true, 30, {0xC0000000u}},
    {10, {0x80000003u}, false, 1, {0x40000001u}},
    // Logical, not arithmetic.
    {64, {0, 0x80000000u}, false, 40, {0x00800000u, 0}},
};

// gtest finds this by the type of its argument, so it has to stay in the namespace of ShiftCase.
// It puts the case into the test's listing in readable form.
void PrintTo(const ShiftCase &c, std::ostream *os) {
    *os << (c.up ? "up " : "down ") << c.n << " from " << hex(c.before);
}

// The parameter interface is mixed in separately because the fixture already has a base class of
// its own.
class ShiftTest : public BitListTest, public testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftTest, MovesBits) {
    const ShiftCase &c = GetParam();
    List list(c.bits, c.before);
    if (c.up)
        BitListShiftUp(&list, static_cast<int16_t>(c.n));
    else
        BitListShiftDown(&list, static_cast<int16_t>(c.n));
    // Whole words are compared, not just the declared bits, so what a shift leaves in the tail of
    // the last word counts as well.
    EXPECT_EQ(hex(list.contents()), hex(c.after));
}

INSTANTIATE_TEST_SUITE_P(Figures, ShiftTest, testing::ValuesIn(kShiftCases));

// ---- addition, comparison, copy, logic ----------------------------------------------

TEST_F(BitListTest, AdditionCarriesThroughWords) {
    struct Case {
        int bits;
        Words a, b, sum;
    };
    static const Case kCases[] = {
        {64, {0xFFFFFFFFu, 0}, {1, 0}, {0, 1}},
        // All ones plus an incoming carry leaves the word and carries on.
        {96, {1, 0xFFFFFFFFu, 7}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}, {0, 0xFFFFFFFFu, 8}},
        // All ones plus bit 6 gives bits 0 to 5; the last carry is dropped.
        {7, {0xFFFFFFFFu}, {0x40u}, {0x3Fu}},
        {64, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0x100u}, {0xFFFFFFFFu, 0xFFu}},
        {64, {0x80000000u, 0x80000000u}, {0x80000000u, 0x80000000u}, {0, 1}},
    };
    for (const Case &c : kCases) {
        List a(c.bits, c.a), b(c.bits, c.b);
        // The sum replaces the first list. In the last case 0x80000000 twice gives 0 and a carry,
        // then word 1 gives 0 plus that carry, 1, and its own carry is lost.
        BitListAdd(&a, &b);
        EXPECT_EQ(hex(a.contents()), hex(c.sum)) << hex(c.a) << " + " << hex(c.b);
    }
}

TEST_F(BitListTest, ComparisonIsUnsignedAndHighWordFirst) {
    struct Case {
        int bits;
        Words a, b;
        // 1 when a is greater, -1 when it is smaller, 0 when they are equal. A lower word matters
        // only if all the words above it agree, as in {9, 0, 1} against {0, 0, 1}.
        int order;
    };
    static const Case kCases[] = {
        {64, {0, 1}, {0xFFFFFFFFu, 0}, 1},
        {64, {0xFFFFFFFFu, 0}, {0, 1}, -1},
        {64, {5, 9}, {5, 9}, 0},
        {32, {0x80000000u}, {1}, 1},  // unsigned, not signed
        {32, {3}, {4}, -1},
        {96, {9, 0, 1}, {0, 0, 1}, 1},
        {96, {0, 0, 0x7FFFFFFFu}, {0, 0, 0x80000000u}, -1},
        {96, {4, 5, 6}, {4, 5, 6}, 0},
    };
    for (const Case &c : kCases) {
        List a(c.bits, c.a), b(c.bits, c.b);
        EXPECT_EQ(BitListCompare(&a, &b), c.order) << hex(c.a) << " vs " << hex(c.b);
    }
    // The first list has no words to compare, so the answer is 0 although the other holds a 1.
    BitList none{};
    List one(32, {1});
    EXPECT_EQ(BitListCompare(&none, &one), 0);  // no words: equal
}

TEST_F(BitListTest, CopyKeepsTheDestinationLength) {
    // A shorter source leaves no old bits behind: the destination's word 1 goes from 0x22222222 to
    // 0.
    List shortSource(32, {0xAAAAAAAAu});
    List destination(64, {0x11111111u, 0x22222222u});
    BitListCopy(&destination, &shortSource);
    EXPECT_EQ(destination.contents(), (Words{0xAAAAAAAAu, 0}));

    // A longer source is cut to the destination's two words, and the 3 is dropped.
    List longSource(96, {1, 2, 3});
    BitListCopy(&destination, &longSource);
    EXPECT_EQ(destination.contents(), (Words{1, 2}));

    BitListCopy(&destination, &destination);
    EXPECT_EQ(destination.contents(), (Words{1, 2}));

    // A source without words acts as zero and clears the destination.
    BitList none{};
    BitListCopy(&destination, &none);
    EXPECT_EQ(destination.contents(), (Words{0, 0}));
}

TEST_F(BitListTest, LogicOnOneTwoAndMoreWords) {
    // One, two and three words take the three paths of every operation.
    for (int words = 1; words <= 3; ++words) {
        SCOPED_TRACE(words);
        const Words x = {0xF0F0F0F0u, 0x0000FFFFu, 0x12345678u};
        const Words y = {0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        // Works out the expected words with plain 32-bit operators, for as many words as this
        // round's lists have. A function pointer is enough because the lambdas passed in capture
        // nothing.
        auto expect = [&](uint32_t (*op)(uint32_t, uint32_t)) {
            Words w;
            for (int i = 0; i < words; ++i) w.push_back(op(x[i], y[i]));
            return hex(w);
        };
        const int bits = 32 * words;
        // The result list starts with sevens, so a word that a three-operand call failed to write
        // would show.
        List d(bits, x), a(bits, x), b(bits, y), r(bits, {7, 7, 7});
        BitListOr(&d, &b);
        EXPECT_EQ(hex(d.contents()), expect([](uint32_t p, uint32_t q) { return p | q; }));
        BitListOr3(&r, &a, &b);
        EXPECT_EQ(hex(r.contents()), expect([](uint32_t p, uint32_t q) { return p | q; }));
        // The two-operand calls overwrite their first list, so d goes back to x before the next
        // one.
        d.set(x);
        BitListAnd(&d, &b);
        EXPECT_EQ(hex(d.contents()), expect([](uint32_t p, uint32_t q) { return p & q; }));
        BitListAnd3(&r, &a, &b);
        EXPECT_EQ(hex(r.contents()), expect([](uint32_t p, uint32_t q) { return p & q; }));
        d.set(x);
        // Clears in d the bits set in b: in word 0, 0xF0F0F0F0 with 0xFF00FF00 leaves 0x00F000F0.
        BitListAndNot(&d, &b);
        EXPECT_EQ(hex(d.contents()), expect([](uint32_t p, uint32_t q) { return p & ~q; }));
        d.set(x);
        BitListNot(&d);
        EXPECT_EQ(hex(d.contents()), expect([](uint32_t p, uint32_t) { return ~p; }));
        // Neither clearing nor filling depends on the old contents, so d is not reset here.
        BitListClear(&d);
        EXPECT_EQ(hex(d.contents()), expect([](uint32_t, uint32_t) { return 0u; }));
        BitListFill(&d);
        EXPECT_EQ(hex(d.contents()), expect([](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    }
}

TEST_F(BitListTest, ListWithoutWordsIsLeftAlone) {
    BitList none{};
    // Has two words while the destination has none. The operations must go by the destination's
    // count, or they would write through its null pointer.
    List other(64, {1, 2});
    BitListShiftUp(&none, 3);
    BitListShiftDown(&none, 3);
    BitListOr(&none, &other);
    BitListAnd3(&none, &other, &other);
    BitListAdd(&none, &other);
    BitListNot(&none);
    BitListFill(&none);
    EXPECT_EQ(none.words, 0);
    EXPECT_TRUE(none.data == nullptr);
}

// ---- against a bit-by-bit model ------------------------------------------------------

// Lists as vectors of bits, shifted, added and compared one bit at a time.
std::vector<int> toBits(const Words &w) {
    std::vector<int> bits(32 * w.size());
    // Bit i is bit i % 32 of word i / 32, so the lowest bit of word 1 lands at index 32.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = (w[i / 32] >> (i % 32)) & 1;
    return bits;
}

// The inverse of toBits. It expects a multiple of 32 bits, since the division would otherwise
// leave no word for the last ones.
Words fromBits(const std::vector<int> &bits) {
    Words w(bits.size() / 32, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) w[i / 32] |= 1u << (i % 32);
    return w;
}

TEST_F(BitListTest, ShiftsAddAndCompareAgreeWithBitModel) {
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        // From 1 to 17 words, which covers the short lists and loops over many words.
        const int words = 1 + static_cast<int>(random() % 17);
        Words a(words), b(words);
        for (int i = 0; i < words; ++i) {
            // Runs of ones make carries travel far.
            a[i] = random() % 4 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
            // Words shared with a make the comparison go on to lower words; with independent ones
            // the top word would nearly always decide.
            b[i] = random() % 3 == 0 ? a[i] : static_cast<uint32_t>(random());
        }
        // Runs from 0 to 39 past the last bit, so some shifts push everything out.
        const int n = static_cast<int>(random() % (32 * words + 40));
        const std::string row = "round " + std::to_string(round) + " words " +
                                std::to_string(words) + " n " + std::to_string(n) + " a " + hex(a) +
                                " b " + hex(b);

        std::vector<int> bits = toBits(a), up(bits.size(), 0), down(bits.size(), 0);
        for (size_t i = 0; i < bits.size(); ++i) {
            // Bits moved past either end are dropped, and the places they leave stay 0. Below, i
            // is checked against n first because the unsigned difference would wrap.
            if (i + n < bits.size()) up[i + n] = bits[i];
            if (i >= static_cast<size_t>(n)) down[i - n] = bits[i];
        }
        std::vector<int> sum = toBits(a), addend = toBits(b);
        int carry = 0;
        for (size_t i = 0; i < sum.size(); ++i) {
            // s is between 0 and 3: its low bit stays and the rest carries, so 1 + 1 + 1 leaves 1
            // and carries 1. The carry out of the top bit is dropped, as in BitListAdd.
            const int s = sum[i] + addend[i] + carry;
            sum[i] = s & 1;
            carry = s >> 1;
        }
        int order = 0;
        // Goes down from the highest bit and stops at the first difference, which alone decides
        // the order.
        for (size_t i = bits.size(); i-- > 0 && order == 0;)
            if (bits[i] != addend[i]) order = bits[i] > addend[i] ? 1 : -1;

        List l(32 * words, a), r(32 * words, b);
        BitListShiftUp(&l, static_cast<int16_t>(n));
        ASSERT_EQ(hex(l.contents()), hex(fromBits(up))) << "up, " << row;
        // Shifts and addition work in place, so a is put back before each further check. The
        // comparison changes neither list, and the addition can follow it directly.
        l.set(a);
        BitListShiftDown(&l, static_cast<int16_t>(n));
        ASSERT_EQ(hex(l.contents()), hex(fromBits(down))) << "down, " << row;
        l.set(a);
        ASSERT_EQ(BitListCompare(&l, &r), order) << "compare, " << row;
        BitListAdd(&l, &r);
        ASSERT_EQ(hex(l.contents()), hex(fromBits(sum))) << "add, " << row;
    }
}

// ---- debug dump ------------------------------------------------------------------------

std::vector<std::string> &debugLines() {
    // Static, so that the debug callback can reach the lines without capturing anything.
    static std::vector<std::string> lines;
    return lines;
}

class DumpTest : public BitListTest {
protected:
    void SetUp() override {
        BitListTest::SetUp();
        // The lines outlive a single test, so those of an earlier one must go before capture
        // starts.
        debugLines().clear();
        platform_test::captureDebug([](const char *line) { debugLines().push_back(line); });
    }
    void TearDown() override {
        // Capture stops before the base class tears down, so nothing printed from there on is
        // collected.
        platform_test::captureDebug(nullptr);
        BitListTest::TearDown();
    }
    // The label of a dumped line: the low 16 bits of the address of the list itself, not of its
    // data, as four hex digits.
    static std::string identity(const BitList *list) {
        char id[8];
        std::snprintf(id, sizeof id, "%04x",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(list) & 0xFFFFu));
        return id;
    }
};

TEST_F(DumpTest, ThreeFormatsHighestWordFirst) {
    List one(20, {0xABCu});
    List two(64, {0x1u, 0xDEADBEEFu});
    List three(96, {0x11u, 0x22u, 0x33u});
    // Each word holds its own index, so the line shows which words were printed: 7 down to 0. With
    // three or more words the dump gives the lowest eight after the dots, and word 8 is left out.
    List nine(288, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    BitListDump(&one);
    BitListDump(&two);
    BitListDump(&three);
    BitListDump(&nine);
    ASSERT_EQ(debugLines().size(), 4u);
    EXPECT_EQ(debugLines()[0], identity(&one) + ": 00000abc\n");
    EXPECT_EQ(debugLines()[1], identity(&two) + ": deadbeef,00000001\n");
    // Words the list does not have print as zeros.
    EXPECT_EQ(debugLines()[2], identity(&three) +
                                   ": ...,00000000,00000000,00000000,00000000,00000000,"
                                   "00000033,00000022,00000011\n");
    EXPECT_EQ(debugLines()[3], identity(&nine) +
                                   ": ...,00000007,00000006,00000005,00000004,00000003,"
                                   "00000002,00000001,00000000\n");
}

}  // namespace
