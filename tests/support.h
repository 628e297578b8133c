// Shared test helpers: a recording message box, a fixture that resets the
// library-wide state, records allocated at exactly their kind's size, and
// the fast approximate searches held to the step-by-step one and the model
// (common.h has the helpers the tool's tests share).
#ifndef DUZOZI16_TESTS_SUPPORT_H
#define DUZOZI16_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "agrep/agrep.h"
#include "common.h"
#include "duzozi16.h"
#include "model/hamming_model.h"
#include "platform/platform.h"

struct ShownBox {
    std::string message;
    std::string caption;
    bool operator==(const ShownBox &o) const {
        return message == o.message && caption == o.caption;
    }
};

inline std::vector<ShownBox> &shownBoxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}

inline void recordBox(const char *message, const char *caption) {
    shownBoxes().push_back({message ? message : "(null)", caption ? caption : "(null)"});
}

inline void PrintTo(const ShownBox &b, std::ostream *os) {
    *os << "{\"" << b.message << "\", \"" << b.caption << "\"}";
}

// Resets options, the error register and the memory seams around every test,
// and records every message box shown.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        TALVOOPTIONS(OPT_MESSAGES);
        TALVORESETERROR(0);
        shownBoxes().clear();
        TALVOSETMESSAGEBOX(recordBox);
        platform_test::failAllocation(0);
        platform_test::failRelease(0);
    }
    void TearDown() override {
        TALVOSETMESSAGEBOX(nullptr);
        platform_test::failAllocation(0);
        platform_test::failRelease(0);
        TALVOOPTIONS(OPT_MESSAGES);
    }
    static std::vector<ShownBox> &boxes() { return shownBoxes(); }
};

// A record of exactly `bytes` bytes on the heap, so that a sanitizer sees any
// access past the size of its kind. Filled with `fill` to start.
class Record {
public:
    explicit Record(size_t bytes = SEARCHINFO_CHAIN_SIZE, unsigned char fill = 0)
        : bytes_(bytes), data_(static_cast<unsigned char *>(std::malloc(bytes))) {
        std::memset(data_, fill, bytes);
    }
    ~Record() { std::free(data_); }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    SearchInfo *get() { return reinterpret_cast<SearchInfo *>(data_); }
    SearchInfo *operator->() { return get(); }
    operator SearchInfo *() { return get(); }
    size_t size() const { return bytes_; }

private:
    size_t bytes_;
    unsigned char *data_;
};

// A prepared approximate record of exactly its kind's size, emptied after
// each test; AGREPEMPTY must release every list.
class ApproximateTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        AGREPINIT(record);
    }
    void TearDown() override {
        EXPECT_EQ(AGREPEMPTY(record), 1);
        LibraryTest::TearDown();
    }
    int16_t compile(const std::string &pattern, int errors, bool caseSensitive = true) {
        return COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(errors), caseSensitive, record);
    }
    Record record{SEARCHINFO_APPROXIMATE_SIZE};
};

inline Record regexRecord(unsigned char fill = 0) { return Record(SEARCHINFO_REGEX_SIZE, fill); }

// Offset of a tag pointer from the start of the text, or -1 when it is null.
inline long tagOffset(const char *tag, const char *text) {
    return tag ? static_cast<long>(tag - text) : -1;
}

// A zero-terminated copy of s in a block of exactly its size, so that a
// sanitizer sees a read past the terminator.
struct ExactText {
    char *data;
    explicit ExactText(const std::string &s)
        : data(static_cast<char *>(std::malloc(s.size() + 1))) {
        std::memcpy(data, s.c_str(), s.size() + 1);
    }
    ~ExactText() { std::free(data); }
    ExactText(const ExactText &) = delete;
    ExactText &operator=(const ExactText &) = delete;
};

// What an approximate search leaves behind: its count, the ten tag pairs and
// the contents of the working lists; two searches agree when these do.
struct SearchOutcome {
    long count;
    std::vector<const char *> tags;
    std::vector<uint32_t> state, overflow, scratch;
    bool operator==(const SearchOutcome &o) const {
        return count == o.count && tags == o.tags && state == o.state && overflow == o.overflow &&
               scratch == o.scratch;
    }
};

inline std::vector<uint32_t> listContents(const BitList &list) {
    return std::vector<uint32_t>(list.data, list.data + list.words);
}

// The ten tag pairs of a record, start then end of each.
inline std::vector<const char *> tagPairs(const SearchInfo *record) {
    std::vector<const char *> tags;
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        const char *start = record->tagStart[n];  // copied: the field is packed
        const char *end = record->tagEnd[n];
        tags.push_back(start);
        tags.push_back(end);
    }
    return tags;
}

inline SearchOutcome searchOutcome(SearchInfo *record, long count) {
    return SearchOutcome{count, tagPairs(record), listContents(record->state),
                         listContents(record->overflow), listContents(record->scratch)};
}

// ---- the fast approximate searches against the step-by-step one ----------------

// The same junk (from `seed`) in the lists a search sets before every run,
// and every tag null, so that whatever a search leaves unwritten shows.
inline void scrambleSearch(SearchInfo *record, uint32_t seed) {
    std::mt19937 random(seed);
    for (BitList *list : {&record->state, &record->overflow, &record->scratch})
        for (int i = 0; i < list->words; ++i) list->data[i] = static_cast<uint32_t>(random());
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = nullptr;
}

// Empty when two outcomes agree; else what differs, `got`'s count first.
inline std::string outcomeDifference(const SearchOutcome &got, const SearchOutcome &want) {
    if (got == want) return "";
    std::string what = "count " + std::to_string(got.count) + " vs " + std::to_string(want.count);
    if (got.tags != want.tags) what += ", tags";
    if (got.state != want.state) what += ", state";
    if (got.overflow != want.overflow) what += ", overflow";
    if (got.scratch != want.scratch) what += ", scratch";
    return what;
}

// Empty when the fused search leaves the count, tags and lists that the
// step-by-step search leaves, each run from the same junk; else what
// differs. The fused search reads `tables`, or by default the record's own
// fast tables (the path AGREP takes).
inline std::string fusedAgainstStepwise(SearchInfo *record, const std::string &text, uint32_t seed,
                                        const FastTables *tables = nullptr) {
    scrambleSearch(record, seed);
    const SearchOutcome stepwise =
        searchOutcome(record, bitParallelSearchStepwise(text.c_str(), record));
    const FastTables own = fastTables(record);
    scrambleSearch(record, seed);
    long count = -1;
    if (!bitParallelSearchFused(text.c_str(), record, tables ? *tables : own, &count))
        return "no fused path";
    return outcomeDifference(searchOutcome(record, count), stepwise);
}

// ---- texts and records for the approximate searches ------------------------------

// How randomText mixes copies of the pattern into random runs: a copy one
// time in `copyOneIn`, at times only a suffix of the pattern (`suffixes`),
// with fewer than `changesBelow` characters changed; otherwise a run of 1 to
// `longestRun` random characters.
struct TextMix {
    uint32_t copyOneIn;
    bool suffixes;
    uint32_t changesBelow;
    uint32_t longestRun;
};

// A text of `length` characters from `byte(random)` and copies of the
// pattern, some with mismatches, so that fields overflow and come back.
template <typename Byte>
std::string randomText(const std::string &pattern, long length, std::mt19937 &random,
                       const TextMix &mix, Byte byte) {
    std::string text;
    while (static_cast<long>(text.size()) < length) {
        if (random() % mix.copyOneIn == 0) {
            std::string copy =
                mix.suffixes ? pattern.substr(random() % 3 == 0 ? random() % pattern.size() : 0)
                             : pattern;
            const int changes = static_cast<int>(random() % mix.changesBelow);
            for (int i = 0; i < changes && !copy.empty(); ++i)
                copy[random() % copy.size()] = static_cast<char>(byte(random));
            text += copy;
        } else {
            const int run = 1 + static_cast<int>(random() % mix.longestRun);
            for (int i = 0; i < run; ++i) text += static_cast<char>(byte(random));
        }
    }
    text.resize(static_cast<size_t>(length));
    return text;
}

struct ApproximatePattern {
    std::string text;
    int errors;
    bool caseSensitive;
};

// Records searched in turn, as the chain and the file scanner do: a record
// of exactly its kind's size compiled for each pattern, then `searches`
// searches, the n-th of record and text `next(n)` (a pair of an index into
// `patterns` and a text). Empty when every count and the first ten starts
// are the Hamming model's; else the first search that differed. Every
// record is emptied after.
template <typename Next>
std::string searchedInTurn(const std::vector<ApproximatePattern> &patterns, int searches,
                           Next next) {
    std::vector<std::unique_ptr<Record>> records;
    std::string what;
    for (const ApproximatePattern &p : patterns) {
        records.push_back(std::make_unique<Record>(SEARCHINFO_APPROXIMATE_SIZE));
        AGREPINIT(*records.back());
        const int16_t code = COMPILEAGREP(p.text.c_str(), static_cast<int16_t>(p.errors),
                                          p.caseSensitive, *records.back());
        if (code != 0 && what.empty())
            what = "compile " + std::to_string(code) + " of " + printable(p.text);
    }
    for (int n = 0; n < searches && what.empty(); ++n) {
        const std::pair<size_t, std::string> search = next(n);
        const ApproximatePattern &p = patterns[search.first];
        const std::string &text = search.second;
        Record &record = *records[search.first];
        const std::vector<long> starts = hammingMatches(p.text, p.errors, p.caseSensitive, text);
        const long expected = std::min(static_cast<long>(starts.size()), 32767L);
        const long count = AGREP(text.c_str(), record);
        std::string differs;
        if (count != expected)
            differs = "count " + std::to_string(count) + " vs model " + std::to_string(expected);
        for (size_t slot = 0; differs.empty() && slot < starts.size() && slot < SEARCHINFO_TAGS;
             ++slot)
            if (tagOffset(record->tagStart[slot], text.c_str()) != starts[slot])
                differs = "slot " + std::to_string(slot) + " starts at " +
                          std::to_string(tagOffset(record->tagStart[slot], text.c_str())) +
                          " vs model " + std::to_string(starts[slot]);
        if (!differs.empty())
            what = "search " + std::to_string(n) + " by record " + std::to_string(search.first) +
                   ": " + differs + ": pattern " + printable(p.text) + " errors " +
                   std::to_string(p.errors) + (p.caseSensitive ? "" : " any case") + " text " +
                   printable(text);
    }
    for (auto &record : records)
        if (AGREPEMPTY(*record) != 1 && what.empty()) what = "AGREPEMPTY refused";
    return what;
}

#endif  // DUZOZI16_TESTS_SUPPORT_H
