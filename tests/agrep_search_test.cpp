// AGREP, AGREPINIT and AGREPEMPTY: the search figures, tags, refusals (also
// of records searched before), the count cap, memory failures, the local
// heap's reused block and the record's lifecycle.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "model/hamming_model.h"
#include "support.h"

namespace {

const ShownBox kNoMemory{"not enough memory", "Approximative Find Error"};

class AgrepSearchTest : public ApproximateTest {
protected:
    // Start offsets of the set slots; every slot after the first null one
    // must be null too, and every set one as long as the pattern.
    std::vector<long> tagStarts(const char *text) {
        std::vector<long> starts;
        const long length = static_cast<long>(std::strlen(record->pattern));
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            const long start = tagOffset(record->tagStart[n], text);
            const long end = tagOffset(record->tagEnd[n], text);
            if (start < 0) {
                EXPECT_EQ(end, -1) << "slot " << n;
                continue;
            }
            EXPECT_EQ(static_cast<long>(starts.size()), n) << "slot " << n << " after a null one";
            EXPECT_EQ(end - start, length) << "slot " << n;
            starts.push_back(start);
        }
        return starts;
    }
    // Puts a recognisable value in every slot: pointers into a buffer of
    // the test's own, long enough for all of them.
    void markTags() {
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            record->tagStart[n] = marks_ + n;
            record->tagEnd[n] = marks_ + n + 1;
        }
    }
    bool tagsMarked() {
        for (int n = 0; n < SEARCHINFO_TAGS; ++n)
            if (record->tagStart[n] != marks_ + n || record->tagEnd[n] != marks_ + n + 1)
                return false;
        return true;
    }

private:
    char marks_[SEARCHINFO_TAGS + 1] = {};
};

// ---- figures -------------------------------------------------------------------------

struct SearchCase {
    const char *pattern;
    int errors;
    bool caseSensitive;
    const char *text;
    int count;
    std::vector<long> starts;
};

void PrintTo(const SearchCase &c, std::ostream *os) {
    *os << "'" << c.pattern << "' errors " << c.errors << (c.caseSensitive ? "" : " any case")
        << " in '" << c.text << "'";
}

const SearchCase kSearchCases[] = {
    // Counting mode.
    {"abc", 1, true, "xabd abc", 2, {1, 5}},
    {"ab", 1, true, "abb", 2, {0, 1}},  // one occurrence, two positions
    {"abc", 1, true, "ab", 0, {}},
    {"abc", 1, true, "", 0, {}},
    {"aB", 1, false, "AbXb", 2, {0, 2}},
    {"aB", 1, true, "AbXb", 0, {}},
    // Inverted mode.
    {"abc", 2, true, "xxc", 1, {0}},
    {"abc", 2, true, "c", 0, {}},
    {"abc", 2, true, "", 0, {}},
    {"abc", 3, true, "abcde", 3, {0, 1, 2}},
    {"abc", 5, true, "abcde", 3, {0, 1, 2}},
    {"abc", 5, true, "ab", 0, {}},
    {"abcd", 3, false, "xBxxabxx", 2, {0, 4}},
    // Exact mode: overlapping occurrences; the tags point into the text.
    {"aa", 0, true, "aaaa", 3, {0, 1, 2}},
    {"Ab", 0, false, "xaB", 1, {1}},
    {"Ab", 0, true, "xaB", 0, {}},
    {"abc", 0, true, "", 0, {}},
    {"aba", 0, true, "abababa", 3, {0, 2, 4}},
    // Codes of 128 and more, in both case forms.
    {"\xe9t\xe9", 1, false, "\xc9T\xc9", 1, {0}},
    {"\xe9t\xe9", 1, true, "\xc9T\xc9", 0, {}},
    {"\xe9t\xe9", 1, true, "\xe9T\xe9", 1, {0}},
    {"\xe9", 0, false, "\xc9\xe9x", 2, {0, 1}},
    {"\x9a\xff", 0, false, "\x8a\x9f", 1, {0}},
    {"\x9a\xffz", 1, false, "\x8a\x9fy", 1, {0}},
    {"\x9a\xffz", 1, true, "\x8a\x9fy", 0, {}},
    // More than ten matches: the count is whole, the slots hold ten.
    {"a", 0, true, "aaaaaaaaaaaaaaaaaaaaaaaaa", 25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"ab",
     1,
     true,
     "abababababababababababababababababababab",
     20,
     {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
    {"xy", 5, true, "abcdefghijklmn", 13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
};

class FigureTest : public AgrepSearchTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(FigureTest, CountAndTags) {
    const SearchCase &c = GetParam();
    ASSERT_EQ(compile(c.pattern, c.errors, c.caseSensitive), 0);
    markTags();
    EXPECT_EQ(AGREP(c.text, record), c.count);
    EXPECT_EQ(tagStarts(c.text), c.starts);
    EXPECT_EQ(record->error, 0);
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureTest, testing::ValuesIn(kSearchCases));

TEST_F(AgrepSearchTest, CountStopsAt32767) {
    const std::string text(40000, 'a');
    struct Case {
        const char *pattern;
        int errors;
    };
    static const Case kCases[] = {{"a", 0}, {"aa", 1}, {"ab", 9}, {"abca", 2}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.pattern);
        ASSERT_EQ(compile(c.pattern, c.errors), 0);
        EXPECT_EQ(AGREP(text.c_str(), record), 32767);
        EXPECT_EQ(tagStarts(text.c_str()), (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

TEST_F(AgrepSearchTest, EverySearchClearsTheTags) {
    for (int errors : {0, 1, 2}) {
        ASSERT_EQ(compile("abc", errors), 0);
        ASSERT_GT(AGREP("abcabc", record), 0);
        EXPECT_EQ(AGREP("zzz", record), 0);
        EXPECT_TRUE(tagStarts("zzz").empty());
    }
}

TEST_F(AgrepSearchTest, SearchesObtainNoMemoryUnlessIgnoringCaseExactly) {
    const std::string text(100000, 'b');
    struct Case {
        int errors;
        bool caseSensitive;
        long blocks;
    };
    static const Case kCases[] = {
        {0, true, 0}, {1, true, 0}, {1, false, 0}, {4, false, 0}, {0, false, 1}};
    for (const Case &c : kCases) {
        ASSERT_EQ(compile("abcde", c.errors, c.caseSensitive), 0);
        const long before = platform_test::allocationCount();
        AGREP(text.c_str(), record);
        EXPECT_EQ(platform_test::allocationCount() - before, c.blocks)
            << c.errors << c.caseSensitive;
    }
}

// ---- refusals -------------------------------------------------------------------------

TEST_F(AgrepSearchTest, RefusesAPreparedRecord) {
    const char *text = "abcabc";
    markTags();
    EXPECT_EQ(AGREP(text, record), -1);
    EXPECT_TRUE(tagsMarked());
    EXPECT_EQ(record->error, ERR_BAD_STATE);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AgrepSearchTest, RefusesAfterAFailedCompileUntilOneSucceeds) {
    const char *text = "abcabc";
    ASSERT_EQ(compile("abc", 1), 0);
    ASSERT_EQ(compile(std::string(300, 'a'), 1), ERR_PATTERN_TOO_LONG);
    markTags();
    EXPECT_EQ(AGREP(text, record), -1);
    EXPECT_TRUE(tagsMarked());
    ASSERT_EQ(compile("", 1), ERR_NO_PATTERN);
    EXPECT_EQ(AGREP(text, record), -1);
    ASSERT_EQ(compile("abc", 0), 0);
    EXPECT_EQ(AGREP(text, record), 2);
}

TEST_F(AgrepSearchTest, RefusesANullText) {
    for (int errors : {0, 1, 3}) {
        ASSERT_EQ(compile("abc", errors), 0);
        markTags();
        EXPECT_EQ(AGREP(nullptr, record), -1);
        EXPECT_TRUE(tagsMarked());
        EXPECT_EQ(record->error, 0);
    }
}

TEST_F(AgrepSearchTest, RefusesListsWithoutStorage) {
    const char *text = "abcabc";
    for (int errors : {1, 3}) {  // counting, inverted
        ASSERT_EQ(compile("abc", errors), 0);
        const int16_t mode = record->mode;
        ASSERT_EQ(AGREPEMPTY(record), 1);
        markTags();
        EXPECT_EQ(AGREP(text, record), -1);
        EXPECT_TRUE(tagsMarked());
        EXPECT_EQ(record->error, 0);  // emptying keeps error and mode
        EXPECT_EQ(record->mode, mode);
        // A compile without a new AGREPINIT makes it searchable again.
        ASSERT_EQ(compile("abc", errors), 0);
        EXPECT_EQ(AGREP(text, record), errors == 1 ? 2 : 4);
    }
}

TEST_F(AgrepSearchTest, RefusesAZeroedRecordNeverPrepared) {
    // Mode 0 and error 0, as a library-held record reads before its first use.
    Record zeroed(SEARCHINFO_APPROXIMATE_SIZE, 0);
    EXPECT_EQ(AGREP("abc", zeroed), -1);
    EXPECT_TRUE(zeroed->tagStart[0] == nullptr);
    EXPECT_EQ(AGREPEMPTY(zeroed), 1);
}

TEST_F(AgrepSearchTest, CaseInsensitiveExactSearchOutOfMemory) {
    const char *text = "xaBab";
    ASSERT_EQ(compile("Ab", 0, false), 0);
    ASSERT_EQ(AGREP(text, record), 2);
    const long before = platform_test::liveBlocks();
    platform_test::failAllocation(1);
    EXPECT_EQ(AGREP(text, record), -1);
    platform_test::failAllocation(0);
    EXPECT_EQ(record->error, ERR_NO_MEMORY);
    EXPECT_EQ(boxes(), std::vector<ShownBox>{kNoMemory});
    EXPECT_TRUE(tagStarts(text).empty());  // cleared before the copy was asked for
    EXPECT_EQ(platform_test::liveBlocks(), before);
    // The record refuses until it is compiled again.
    EXPECT_EQ(AGREP(text, record), -1);
    EXPECT_EQ(boxes().size(), 1u);
    ASSERT_EQ(compile("Ab", 0, false), 0);
    EXPECT_EQ(AGREP(text, record), 2);
}

// ---- records searched before --------------------------------------------------------------
// A search remembers which records' lists it found ready; each refusal must
// still come after a record was searched once.

TEST_F(AgrepSearchTest, RefusesAnEmptiedRecordSearchedBefore) {
    const char *text = "abcabc";
    for (int errors : {1, 3}) {  // counting, inverted
        ASSERT_EQ(compile("abc", errors), 0);
        ASSERT_GT(AGREP(text, record), 0);
        ASSERT_EQ(AGREPEMPTY(record), 1);
        markTags();
        EXPECT_EQ(AGREP(text, record), -1);
        EXPECT_TRUE(tagsMarked());
        ASSERT_EQ(compile("abc", errors), 0);
        EXPECT_EQ(AGREP(text, record), errors == 1 ? 2 : 4);
    }
}

TEST_F(AgrepSearchTest, RefusesAPreparedRecordSearchedBefore) {
    ASSERT_EQ(compile("abc", 1), 0);
    ASSERT_EQ(AGREP("abcabc", record), 2);
    ASSERT_EQ(AGREPEMPTY(record), 1);
    AGREPINIT(record);
    // Even with the error and mode of a compiled record: the working lists have no storage.
    record->error = 0;
    record->mode = MODE_COUNTING;
    EXPECT_EQ(AGREP("abcabc", record), -1);
}

TEST_F(AgrepSearchTest, RefusesARecordZeroedAfterASearch) {
    ASSERT_EQ(compile("abc", 1), 0);
    ASSERT_EQ(AGREP("abcabc", record), 2);
    std::vector<unsigned char> saved(record.size());
    std::memcpy(saved.data(), record.get(), record.size());
    std::memset(static_cast<void *>(record.get()), 0, record.size());
    EXPECT_EQ(AGREP("abcabc", record), -1);
    std::memcpy(static_cast<void *>(record.get()), saved.data(), record.size());
    EXPECT_EQ(AGREP("abcabc", record), 2);
}

TEST_F(AgrepSearchTest, RefusesListsOfTwoLengthsLeftByAFailedCompile) {
    ASSERT_EQ(compile("abc", 1), 0);
    ASSERT_EQ(AGREP("abcabc", record), 2);
    // The sixth allocation of a compile is the mask of code 0: this fails
    // that of code 100, after the working lists and masks 0 to 99 have
    // thirteen words, while the others keep one.
    platform_test::failAllocation(6 + 100);
    ASSERT_EQ(compile(std::string(200, 'z'), 1), ERR_NO_MEMORY);
    platform_test::failAllocation(0);
    record->error = 0;  // as a successful substitution leaves it
    markTags();
    EXPECT_EQ(AGREP("abcabc", record), -1);
    EXPECT_TRUE(tagsMarked());
}

TEST_F(AgrepSearchTest, SearchesMixedListsOfOneLengthAsTheStepByStepSearch) {
    // A failed compile of a pattern of another width but the same word
    // count leaves lists of two compiles that no compile would make: the
    // compile's 262nd allocation, the position list, fails after every list
    // but the valid bits is of the new width.
    ASSERT_EQ(compile("abcdefghijklmnop", 1), 0);  // width 2, 32 bits
    ASSERT_EQ(AGREP("abcdefghijklmnop", record), 1);
    platform_test::failAllocation(262);
    ASSERT_EQ(compile("abcdefghij", 2), ERR_NO_MEMORY);  // width 3, 30 bits
    platform_test::failAllocation(0);
    record->error = 0;
    ASSERT_TRUE(bitListsReady(record));
    ASSERT_FALSE(bitListsRegular(record));
    std::mt19937 random(5);
    for (int n = 0; n < 200; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 80);
        for (int i = 0; i < length; ++i)
            text += static_cast<char>('a' + random() % 20 + (random() % 9 == 0 ? 100 : 0));
        const int16_t count = AGREP(text.c_str(), record);
        std::vector<const char *> tags(record->tagStart, record->tagStart + SEARCHINFO_TAGS);
        const std::vector<uint32_t> state(record->state.data,
                                          record->state.data + record->state.words);
        for (int t = 0; t < SEARCHINFO_TAGS; ++t) record->tagStart[t] = record->tagEnd[t] = nullptr;
        EXPECT_EQ(count, bitParallelSearchStepwise(text.c_str(), record)) << text;
        EXPECT_EQ(tags,
                  std::vector<const char *>(record->tagStart, record->tagStart + SEARCHINFO_TAGS))
            << text;
        EXPECT_EQ(state, std::vector<uint32_t>(record->state.data,
                                               record->state.data + record->state.words))
            << text;
    }
}

TEST_F(AgrepSearchTest, SearchesTheListsARecordHoldsNowNotThoseItHeld) {
    // A host's record freed and its memory reused holds other blocks: here
    // another compiled record, and an emptied one, copied over it.
    ASSERT_EQ(compile("abc", 1), 0);
    ASSERT_EQ(AGREP("xabd abc", record), 2);
    std::vector<unsigned char> saved(record.size());
    std::memcpy(saved.data(), record.get(), record.size());

    Record other(SEARCHINFO_APPROXIMATE_SIZE);
    AGREPINIT(other);
    ASSERT_EQ(COMPILEAGREP("xyz", 1, 1, other), 0);
    std::memcpy(static_cast<void *>(record.get()), other.get(), record.size());
    const char *text = "xyz xyq abc";
    EXPECT_EQ(AGREP(text, record), 2);
    EXPECT_EQ(tagStarts(text), (std::vector<long>{0, 4}));

    ASSERT_EQ(AGREPEMPTY(other), 1);
    std::memcpy(static_cast<void *>(record.get()), other.get(), record.size());
    EXPECT_EQ(AGREP(text, record), -1);

    std::memcpy(static_cast<void *>(record.get()), saved.data(), record.size());
    EXPECT_EQ(AGREP(text, record), 1);
    EXPECT_EQ(tagStarts(text), (std::vector<long>{8}));
}

TEST_F(AgrepSearchTest, ManyRecordsSearchedInTurn) {
    // More records than the search remembers, each searched again and again.
    constexpr int RECORDS = 13;
    std::mt19937 random(11);
    std::vector<ApproximatePattern> patterns;
    for (int r = 0; r < RECORDS; ++r) {
        std::string pattern;
        const int length = 2 + static_cast<int>(random() % 59);
        for (int i = 0; i < length; ++i) pattern += static_cast<char>('a' + random() % 4);
        patterns.push_back({pattern, 1 + static_cast<int>(random() % (length - 1)), true});
    }
    EXPECT_EQ(searchedInTurn(patterns, 4 * RECORDS,
                             [&](int n) {
                                 std::string text;
                                 const int length = static_cast<int>(random() % 300);
                                 for (int i = 0; i < length; ++i)
                                     text += static_cast<char>('a' + random() % 4);
                                 return std::make_pair(static_cast<size_t>(n % RECORDS), text);
                             }),
              "");
}

// ---- the text copy of the exact search that ignores case -------------------------------------

TEST_F(AgrepSearchTest, ExactSearchIgnoringCaseAfterALongerText) {
    // The copy of a text may be made in the block of a longer one before it.
    ASSERT_EQ(compile("needle", 0, false), 0);
    const std::string longer = std::string(5000, 'x') + "NEEDLE";
    EXPECT_EQ(AGREP(longer.c_str(), record), 1);
    EXPECT_EQ(AGREP("xx", record), 0);
    const char *text = "xx needlE";
    EXPECT_EQ(AGREP(text, record), 1);
    EXPECT_EQ(tagStarts(text), std::vector<long>{3});
}

class LocalHeapTest : public LibraryTest {};

TEST_F(LocalHeapTest, AReleasedBlockServesTheNextRequestItFits) {
    const long live = platform_test::liveBlocks();
    HLOCAL first = LocalAlloc(LMEM_MOVEABLE, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(platform_test::liveBlocks(), live + 1);
    EXPECT_EQ(LocalFree(first), nullptr);
    EXPECT_EQ(platform_test::liveBlocks(), live);  // a kept block is not held
    HLOCAL second = LocalAlloc(LMEM_MOVEABLE, 60);
    EXPECT_EQ(second, first);
    EXPECT_EQ(platform_test::liveBlocks(), live + 1);
    EXPECT_EQ(LocalFree(second), nullptr);
    EXPECT_EQ(platform_test::liveBlocks(), live);
}

TEST_F(LocalHeapTest, TheLargerOfTwoReleasedBlocksIsKept) {
    // Whatever block is kept from before goes to the first request.
    HLOCAL before = LocalAlloc(LMEM_MOVEABLE, 1);
    HLOCAL small = LocalAlloc(LMEM_MOVEABLE, 100);
    HLOCAL large = LocalAlloc(LMEM_MOVEABLE, 1000);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    std::memset(LocalLock(large), 'q', 1000);
    EXPECT_EQ(LocalFree(large), nullptr);
    EXPECT_EQ(LocalFree(small), nullptr);
    HLOCAL again = LocalAlloc(LMEM_MOVEABLE, 500);
    EXPECT_EQ(again, large);
    std::memset(LocalLock(again), 'r', 500);
    EXPECT_EQ(LocalFree(again), nullptr);
    EXPECT_EQ(LocalFree(before), nullptr);
}

TEST_F(LocalHeapTest, AReusedBlockIsZeroedOnlyWhenAsked) {
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 64);
    ASSERT_NE(block, nullptr);
    std::memset(LocalLock(block), 0xAB, 64);
    LocalUnlock(block);
    ASSERT_EQ(LocalFree(block), nullptr);
    HLOCAL zeroed = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 64);
    ASSERT_EQ(zeroed, block);
    const unsigned char *bytes = static_cast<unsigned char *>(LocalLock(zeroed));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(LocalFree(zeroed), nullptr);
}

TEST_F(LocalHeapTest, TheFailureSeamsStillApply) {
    const long live = platform_test::liveBlocks();
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 32);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(LocalFree(block), nullptr);
    // A kept block that would serve does not save the failing allocation.
    platform_test::failAllocation(1);
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 32), nullptr);
    platform_test::failAllocation(0);
    EXPECT_EQ(platform_test::liveBlocks(), live);
    // A refused release leaves the block held and whole.
    block = LocalAlloc(LMEM_MOVEABLE, 32);
    std::memset(LocalLock(block), 'k', 32);
    platform_test::failRelease(1);
    EXPECT_EQ(LocalFree(block), block);
    EXPECT_EQ(platform_test::liveBlocks(), live + 1);
    EXPECT_EQ(static_cast<char *>(LocalLock(block))[31], 'k');
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(platform_test::liveBlocks(), live);
}

TEST_F(LocalHeapTest, BlocksOverTheKeptSizeAreReturned) {
    const long live = platform_test::liveBlocks();
    const size_t large = size_t{3} << 20;
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, large);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(LocalLock(block))[large - 1], 0);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(platform_test::liveBlocks(), live);
    // A small request is still served.
    HLOCAL small = LocalAlloc(LMEM_MOVEABLE, 8);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(LocalFree(small), nullptr);
}

// ---- AGREPINIT and AGREPEMPTY ---------------------------------------------------------------

TEST_F(AgrepSearchTest, InitPreparesAnyRecord) {
    Record r(SEARCHINFO_APPROXIMATE_SIZE, 0xAB);  // whatever the host left in it
    const int16_t reserved = r->reserved;
    EXPECT_EQ(AGREPINIT(r), 1);
    EXPECT_EQ(r->error, ERR_BAD_STATE);
    EXPECT_EQ(r->caseSensitive, 1);
    EXPECT_EQ(r->width, -1);
    EXPECT_EQ(r->totalBits, -1);
    EXPECT_EQ(r->mode, MODE_UNCOMPILED);
    EXPECT_EQ(r->reserved, reserved);
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        EXPECT_TRUE(r->tagStart[n] == nullptr);  // packed fields compare by value
        EXPECT_TRUE(r->tagEnd[n] == nullptr);
    }
    for (const BitList &mask : r->charMask) {
        EXPECT_EQ(mask.allocated, 1);
        EXPECT_EQ(mask.words, 1);
        EXPECT_EQ(mask.bits, 1);
    }
    for (const BitList *list :
         {&r->validMask, &r->highBits, &r->threshold, &r->state, &r->overflow, &r->scratch})
        EXPECT_EQ(list->allocated, 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(AGREPEMPTY(r), 1);
    EXPECT_EQ(AGREPINIT(nullptr), 1);
    EXPECT_EQ(AGREPEMPTY(nullptr), 1);
}

// These records are allocated at an approximate record's size, smaller than
// the whole SearchInfo that gcc sees through the pointer when it checks the
// masks' and working lists' members read below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
TEST_F(AgrepSearchTest, InitIgnoresFailedMaskAllocations) {
    Record r(SEARCHINFO_APPROXIMATE_SIZE);
    platform_test::failAllocation(3);
    EXPECT_EQ(AGREPINIT(r), 1);
    platform_test::failAllocation(0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(r->charMask[2].allocated, 0);
    EXPECT_EQ(r->charMask[3].allocated, 1);
    // The compile allocates the missing mask like any other.
    ASSERT_EQ(COMPILEAGREP("abc", 1, 1, r), 0);
    EXPECT_EQ(r->charMask[2].allocated, 1);
    EXPECT_EQ(AGREP("abd", r), 1);
    EXPECT_EQ(AGREPEMPTY(r), 1);
}

TEST_F(AgrepSearchTest, EmptyReleasesEverythingAndMayRepeat) {
    const long before = platform_test::liveBlocks();
    Record r(SEARCHINFO_APPROXIMATE_SIZE);
    AGREPINIT(r);
    ASSERT_EQ(COMPILEAGREP("approximately", 3, 0, r), 0);
    ASSERT_EQ(COMPILEAGREP("exactly", 0, 0, r), 0);
    EXPECT_EQ(platform_test::liveBlocks(), before + 262);
    EXPECT_EQ(AGREPEMPTY(r), 1);
    EXPECT_EQ(platform_test::liveBlocks(), before);
    EXPECT_EQ(r->mode, MODE_EXACT);
    EXPECT_EQ(r->error, 0);
    EXPECT_EQ(AGREPEMPTY(r), 1);
    // Preparing and compiling an emptied record again leaks nothing either.
    AGREPINIT(r);
    ASSERT_EQ(COMPILEAGREP("again", 1, 1, r), 0);
    EXPECT_EQ(AGREPEMPTY(r), 1);
    EXPECT_EQ(platform_test::liveBlocks(), before);
}

TEST_F(AgrepSearchTest, EmptyStopsAtTheFirstRefusedRelease) {
    struct Case {
        long nth;             // the release that is refused
        int masksReleased;    // masks released before it
        int workingReleased;  // working lists released before it
    };
    // 256 masks in code order, then the six working lists.
    static const Case kCases[] = {{1, 0, 0},     {100, 99, 0},  {256, 255, 0},
                                  {257, 256, 0}, {259, 256, 2}, {262, 256, 5}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.nth);
        const long before = platform_test::liveBlocks();
        Record r(SEARCHINFO_APPROXIMATE_SIZE);
        AGREPINIT(r);
        ASSERT_EQ(COMPILEAGREP("pattern", 2, 1, r), 0);
        platform_test::failRelease(c.nth);
        EXPECT_EQ(AGREPEMPTY(r), 0);
        platform_test::failRelease(0);
        for (int m = 0; m < 256; ++m)
            EXPECT_EQ(r->charMask[m].allocated, m >= c.masksReleased) << m;
        const BitList *working[] = {&r->validMask, &r->highBits, &r->threshold,
                                    &r->state,     &r->overflow, &r->scratch};
        for (int w = 0; w < 6; ++w) EXPECT_EQ(working[w]->allocated, w >= c.workingReleased) << w;
        EXPECT_EQ(AGREPEMPTY(r), 1);
        EXPECT_EQ(platform_test::liveBlocks(), before);
    }
}
#pragma GCC diagnostic pop

TEST_F(AgrepSearchTest, RecompileWithALongerPattern) {
    ASSERT_EQ(compile("ab", 1), 0);
    EXPECT_EQ(AGREP("xb ab", record), 2);
    const std::string longer(200, 'z');
    ASSERT_EQ(compile(longer, 1), 0);
    std::string text = std::string(100, 'y') + longer + "y" + longer;
    text[100 + 50] = 'q';  // one mismatch in the first copy
    text[100 + 201 + 9] = 'q';
    text[100 + 201 + 19] = 'q';  // two in the second
    EXPECT_EQ(AGREP(text.c_str(), record), 1);
    EXPECT_EQ(tagStarts(text.c_str()), std::vector<long>{100});
    ASSERT_EQ(compile("ab", 1), 0);
    EXPECT_EQ(AGREP("xb ab", record), 2);
}

}  // namespace
