// Shared test helpers: a recording message box, a fixture that resets the
// library-wide state, records allocated at exactly their kind's size, a
// guard for test-wide settings, and the fast approximate searches held to the
// step-by-step one.
#ifndef DUZOZI16_TESTS_SUPPORT_H
#define DUZOZI16_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "agrep/agrep.h"
#include "duzozi16.h"
#include "platform/platform.h"

struct ShownBox {
    std::string message;
    std::string caption;
    bool operator==(const ShownBox &o) const { return message == o.message && caption == o.caption; }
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

// A text as a quoted literal, with quotes, backslashes and bytes outside
// printable ASCII escaped, for failure messages that reproduce a case.
inline std::string printable(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out + "\"";
}

// Offset of a tag pointer from the start of the text, or -1 when it is null.
inline long tagOffset(const char *tag, const char *text) { return tag ? static_cast<long>(tag - text) : -1; }

// A zero-terminated copy of s in a block of exactly its size, so that a
// sanitizer sees a read past the terminator.
struct ExactText {
    char *data;
    explicit ExactText(const std::string &s) : data(static_cast<char *>(std::malloc(s.size() + 1))) {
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
    return SearchOutcome{count, tagPairs(record), listContents(record->state), listContents(record->overflow),
                         listContents(record->scratch)};
}

// Sets a test-wide setting for the guard's scope and puts the old value back
// however the scope is left, a failed assertion included, so that no test
// sees another's.
template <typename T>
class ScopedSetting {
public:
    ScopedSetting(T &setting, T value) : setting_(setting), saved_(setting) { setting_ = value; }
    ~ScopedSetting() { setting_ = saved_; }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;

private:
    T &setting_;
    T saved_;
};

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
    const SearchOutcome stepwise = searchOutcome(record, bitParallelSearchStepwise(text.c_str(), record));
    const FastTables own = fastTables(record);
    scrambleSearch(record, seed);
    long count = -1;
    if (!bitParallelSearchFused(text.c_str(), record, tables ? *tables : own, &count)) return "no fused path";
    return outcomeDifference(searchOutcome(record, count), stepwise);
}

#endif  // DUZOZI16_TESTS_SUPPORT_H
