// Distinct records searched from many threads at once: every engine, with
// substitution into each thread's own destination, over one shared text,
// against the same work done alone; and a compiled record handed from one
// thread to another and compiled again in between.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agrep/agrep.h"
#include "support.h"

namespace {

// More threads than a thread's slots of fast tables, and each with more
// approximate records than its slots, so that slots turn over everywhere.
constexpr int THREADS = 20;
constexpr int ROUNDS = 2;

const char *const WORDS[] = {
    "harbour", "ledger", "clerk",   "morning", "trawler", "skipper", "mackerel", "crates",
    "mooring", "copper", "weather", "gulls",   "netting", "quay",    "lantern",  "tide",
    "which",   "with",   "program", "and",     "the",     "that",    "boats",    "season",
    "Robert",  "Rupert", "Smith",   "Smyth",   "Schmidt", "Kell",    "Annie",    "Heron",
};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// Lines of words from the list, some capitalised, some with a doubled
// word, from a fixed seed: one text for every thread.
const std::vector<std::string> &sharedLines() {
    static const std::vector<std::string> lines = [] {
        std::mt19937 random(20240611);
        std::vector<std::string> made;
        for (int n = 0; n < 100; ++n) {
            std::string line;
            const int words = 4 + static_cast<int>(random() % 10);
            for (int w = 0; w < words; ++w) {
                std::string word = WORDS[random() % WORD_COUNT];
                if (w == 0 && random() % 2) word[0] = static_cast<char>(std::toupper(word[0]));
                if (random() % 9 == 0) word += " " + word;
                if (random() % 7 == 0)
                    word[random() % word.size()] = static_cast<char>('a' + random() % 26);
                line += (w ? " " : "") + word;
            }
            made.push_back(line);
        }
        return made;
    }();
    return lines;
}

const std::string &sharedText() {
    static const std::string text = [] {
        std::string joined;
        for (const std::string &line : sharedLines()) joined += line + "\n";
        return joined;
    }();
    return text;
}

// A phrase of about `length` characters from the list, chosen by `seed`.
std::string phrase(int seed, size_t length) {
    std::string out;
    for (int n = seed; out.size() < length; ++n)
        out += std::string(out.empty() ? "" : " ") + WORDS[n % WORD_COUNT];
    return out.substr(0, length);
}

struct ApproximatePattern {
    std::string pattern;
    int errors;
    bool caseSensitive;
};

// The approximate records of thread t: exact with and without case, both
// modes, one to ten words of lists, and more of them than the slots.
std::vector<ApproximatePattern> approximatePatterns(int t) {
    return {
        {WORDS[t % WORD_COUNT], 0, true},
        {WORDS[(t + 5) % WORD_COUNT], 0, false},
        {phrase(t, 9), 1, true},
        {phrase(t + 1, 18), 2, false},
        {phrase(t + 2, 30), 1, true},
        {phrase(t + 3, 40), 3, true},
        {phrase(t + 4, 6), 4, true},  // more errors than half: agreements counted
        {phrase(t + 5, 100), 2, false},
        {phrase(t + 6, 150), 1, true},
        {WORDS[(t + 9) % WORD_COUNT], 1, false},
    };
}

struct RegexPattern {
    std::string pattern;
    bool caseSensitive;
};

std::vector<RegexPattern> regexPatterns(int t) {
    return {
        {std::string("\\<") + WORDS[t % WORD_COUNT], true},
        {"^[A-Z][a-z]*", true},
        {"\\(\\<[a-z][a-z]*\\) \\1\\>", true},
        {std::string("\\<") + std::string(WORDS[(t + 3) % WORD_COUNT]).substr(0, 3) + "[a-z]*",
         false},
        {"^\\([a-z]+\\) .*\\1", false},
    };
}

const char *const SOUNDEX_NAMES[] = {"Smith", "Robert", "Kell", "Heron", "Annie"};

// Everything the calls return and leave behind, as text: counts, tags as
// offsets into the searched line, destinations.
class Trace {
public:
    void add(const std::string &what) { entries_.push_back(what); }
    void search(const char *what, long result, const SearchInfo *record, const char *text) {
        std::string entry = std::string(what) + " " + std::to_string(result);
        for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
            const char *start = record->tagStart[n];
            const char *end = record->tagEnd[n];
            entry += " " + std::to_string(tagOffset(start, text)) + ":" +
                     std::to_string(tagOffset(end, text));
        }
        entries_.push_back(entry);
    }
    const std::vector<std::string> &entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

// The first entry where two traces part, or an empty string.
std::string firstDifference(const std::vector<std::string> &got,
                            const std::vector<std::string> &expected) {
    for (size_t n = 0; n < got.size() || n < expected.size(); ++n) {
        const std::string a = n < got.size() ? got[n] : "(none)";
        const std::string b = n < expected.size() ? expected[n] : "(none)";
        if (a != b) return "entry " + std::to_string(n) + ": " + a + " | expected: " + b;
    }
    return "";
}

// One thread's work: its own records of every engine over the shared text,
// line by line and whole, with a substitution after every match into its
// own destination.
std::vector<std::string> work(int t) {
    const std::vector<std::string> &lines = sharedLines();
    const std::string &text = sharedText();
    Trace trace;
    char destination[1024];

    const std::vector<ApproximatePattern> approximate = approximatePatterns(t);
    std::vector<std::unique_ptr<Record>> records;
    for (const ApproximatePattern &p : approximate) {
        records.push_back(std::make_unique<Record>(SEARCHINFO_APPROXIMATE_SIZE));
        SearchInfo *record = *records.back();
        AGREPINIT(record);
        trace.add("compile " +
                  std::to_string(COMPILEAGREP(p.pattern.c_str(), static_cast<int16_t>(p.errors),
                                              p.caseSensitive, record)));
    }
    const std::vector<RegexPattern> regex = regexPatterns(t);
    std::vector<std::unique_ptr<Record>> regexRecords;
    for (const RegexPattern &p : regex) {
        regexRecords.push_back(std::make_unique<Record>(SEARCHINFO_REGEX_SIZE));
        trace.add("rcompile " + std::to_string(COMPILERGREP(p.pattern.c_str(), p.caseSensitive,
                                                            *regexRecords.back())));
    }
    Record soundex(SEARCHINFO_REGEX_SIZE);
    trace.add("scompile " + std::to_string(COMPILESGREP(SOUNDEX_NAMES[t % 5], 0, soundex)));

    for (int round = 0; round < ROUNDS; ++round) {
        // Each record over every line in turn, as a host scanning a file.
        for (auto &r : records) {
            for (const std::string &line : lines) {
                const int16_t count = AGREP(line.c_str(), *r);
                trace.search("agrep", count, *r, line.c_str());
                if (count > 0) {
                    const int16_t code =
                        AGREPSUBSTITUTE(line.c_str(), "<&>", destination, sizeof destination, *r);
                    trace.add(std::to_string(code) + " " + destination);
                }
            }
            trace.search("agrep whole", AGREP(text.c_str(), *r), *r, text.c_str());
        }
        // Every record on each of a few lines: the slots turn over at every call.
        for (size_t n = 0; n < 6; ++n)
            for (auto &r : records)
                trace.search("agrep turn", AGREP(lines[n].c_str(), *r), *r, lines[n].c_str());

        for (auto &r : regexRecords) {
            for (const std::string &line : lines) {
                const int16_t found = RGREP(line.c_str(), *r);
                trace.search("rgrep", found, *r, line.c_str());
                if (found == 1) {
                    const int16_t code = RGREPSUBSTITUTE(line.c_str(), "[\\1]&", destination,
                                                         sizeof destination, *r);
                    trace.add(std::to_string(code) + " " + destination);
                }
            }
            trace.search("rgrep whole", RGREP(text.c_str(), *r), *r, text.c_str());
        }

        for (const std::string &line : lines) {
            const int16_t found = SGREP(line.c_str(), soundex);
            trace.search("sgrep", found, soundex, line.c_str());
            if (found == 1) {
                const int16_t code =
                    SGREPSUBSTITUTE(line.c_str(), "{&}", destination, sizeof destination, soundex);
                trace.add(std::to_string(code) + " " + destination);
            }
        }
    }

    for (auto &r : records) trace.add("empty " + std::to_string(AGREPEMPTY(*r)));
    return trace.entries();
}

class ThreadsTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // ^ and $ at line feeds inside the whole text; no boxes, which no
        // call here should want to show.
        TALVOOPTIONS(OPT_LINE_LF);
    }
};

TEST_F(ThreadsTest, DistinctRecordsAtOnceGiveTheirLoneResults) {
    const long liveBefore = platform_test::liveBlocks();
    std::vector<std::vector<std::string>> alone(THREADS);
    for (int t = 0; t < THREADS; ++t) alone[t] = work(t);
    ASSERT_EQ(platform_test::liveBlocks(), liveBefore);

    // Every thread waits for the others, so that the searches overlap.
    std::vector<std::vector<std::string>> together(THREADS);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < THREADS) std::this_thread::yield();
            together[t] = work(t);
        });
    }
    for (std::thread &thread : threads) thread.join();

    for (int t = 0; t < THREADS; ++t) {
        EXPECT_GT(alone[t].size(), 1000u) << "thread " << t;
        EXPECT_EQ(firstDifference(together[t], alone[t]), "") << "thread " << t;
    }
    // Some of every engine's searches found something.
    int found[3] = {};
    for (const std::string &entry : alone[0]) {
        if (entry.rfind("agrep ", 0) == 0 && entry[6] != '0') ++found[0];
        if (entry.rfind("rgrep 1", 0) == 0) ++found[1];
        if (entry.rfind("sgrep 1", 0) == 0) ++found[2];
    }
    EXPECT_GT(found[0], 10);
    EXPECT_GT(found[1], 10);
    EXPECT_GT(found[2], 5);
    // The blocks every thread took are given back, whichever thread counted them.
    EXPECT_EQ(platform_test::liveBlocks(), liveBefore);
    EXPECT_TRUE(boxes().empty());
}

// A thread that runs what it is handed, one task at a time; `run` returns
// when the task is done, which orders everything before and after it.
class Worker {
public:
    Worker() : thread_([this] { loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void run(std::function<void()> task) {
        std::unique_lock<std::mutex> hold(lock_);
        task_ = std::move(task);
        wake_.notify_all();
        wake_.wait(hold, [this] { return !task_; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stopping_ || task_; });
            if (stopping_) return;
            task_();
            task_ = nullptr;
            wake_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::function<void()> task_;
    bool stopping_ = false;
    std::thread thread_;
};

// Counts and tags of an approximate record over every line.
std::vector<std::string> searchLines(SearchInfo *record) {
    Trace trace;
    for (const std::string &line : sharedLines())
        trace.search("agrep", AGREP(line.c_str(), record), record, line.c_str());
    return trace.entries();
}

// What a fresh record compiled from the pattern finds.
std::vector<std::string> freshSearch(const std::string &pattern, int errors, bool caseSensitive) {
    Record record(SEARCHINFO_APPROXIMATE_SIZE);
    AGREPINIT(record);
    EXPECT_EQ(COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(errors), caseSensitive, record),
              0);
    std::vector<std::string> found = searchLines(record);
    EXPECT_EQ(AGREPEMPTY(record), 1);
    return found;
}

class HandOverTest : public ThreadsTest {
protected:
    void TearDown() override {
        EXPECT_EQ(AGREPEMPTY(record), 1);
        EXPECT_EQ(AGREPEMPTY(other), 1);
        ThreadsTest::TearDown();
    }
    Record record{SEARCHINFO_APPROXIMATE_SIZE};
    Record other{SEARCHINFO_APPROXIMATE_SIZE};
};

// A record searched on one thread, compiled again on another, then searched
// on the first again: the first thread's copies of the old masks are not used.
TEST_F(HandOverTest, RecompiledOnAnotherThreadIsSearchedWithTheNewPattern) {
    // Patterns of one length and error count: lists of the same sizes.
    const std::string first = "harbour clerk", second = "mooring quay ", third = "copper lanter";
    const std::vector<std::string> firstFound = freshSearch(first, 2, true);
    const std::vector<std::string> secondFound = freshSearch(second, 2, true);
    const std::vector<std::string> thirdFound = freshSearch(third, 2, true);
    ASSERT_NE(firstFound, secondFound);
    ASSERT_NE(secondFound, thirdFound);

    Worker worker;
    AGREPINIT(record);
    ASSERT_EQ(COMPILEAGREP(first.c_str(), 2, 1, record), 0);
    std::vector<std::string> found;
    worker.run([&] { found = searchLines(record); });
    EXPECT_EQ(firstDifference(found, firstFound), "");

    ASSERT_EQ(COMPILEAGREP(second.c_str(), 2, 1, record), 0);
    worker.run([&] { found = searchLines(record); });
    EXPECT_EQ(firstDifference(found, secondFound), "");
    EXPECT_EQ(firstDifference(searchLines(record), secondFound), "");

    // Compiled on the worker; this thread's copies are the old ones.
    worker.run([&] { EXPECT_EQ(COMPILEAGREP(third.c_str(), 2, 1, record), 0); });
    EXPECT_EQ(firstDifference(searchLines(record), thirdFound), "");
    worker.run([&] { found = searchLines(record); });
    EXPECT_EQ(firstDifference(found, thirdFound), "");
}

// The same with the very blocks kept: the new masks written into the old
// lists, as a compile that reuses them would, and the engine told. Nothing
// about the lists themselves tells the worker's copies are old.
TEST_F(HandOverTest, ListsRewrittenInPlaceOnAnotherThreadAreSearchedAnew) {
    const std::string first = "trawler skipper", second = "netting lantern";
    const std::vector<std::string> secondFound = freshSearch(second, 1, false);
    AGREPINIT(record);
    AGREPINIT(other);
    ASSERT_EQ(COMPILEAGREP(first.c_str(), 1, 0, record), 0);
    ASSERT_EQ(COMPILEAGREP(second.c_str(), 1, 0, other), 0);
    ASSERT_EQ(record->state.words, other->state.words);

    Worker worker;
    std::vector<std::string> found;
    worker.run([&] { found = searchLines(record); });
    ASSERT_NE(found, secondFound);

    std::vector<uint16_t> handles;
    for (int c = 0; c < SEARCHINFO_CHAR_MASKS; ++c) {
        handles.push_back(record->charMask[c].handle);
        std::memcpy(record->charMask[c].data, other->charMask[c].data,
                    sizeof(uint32_t) * static_cast<size_t>(record->state.words));
    }
    std::strcpy(record->pattern, other->pattern);
    forgetFastTables(record);
    worker.run([&] { found = searchLines(record); });
    EXPECT_EQ(firstDifference(found, secondFound), "");
    for (int c = 0; c < SEARCHINFO_CHAR_MASKS; ++c)
        ASSERT_EQ(record->charMask[c].handle, handles[c]);
}

}  // namespace
