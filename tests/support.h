// Shared test helpers: a recording message box, a fixture that resets the
// library-wide state, and records allocated at exactly their kind's size.
#ifndef DUZOZI16_TESTS_SUPPORT_H
#define DUZOZI16_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

#endif  // DUZOZI16_TESTS_SUPPORT_H
