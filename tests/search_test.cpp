// The modern interface (duzozi.h): its refusals, its searches held equal to
// the old interface's calls on the same patterns, texts whose NULs are
// ordinary bytes, options as arguments, and the buffer scan held equal to
// line-by-line calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "duzozi.h"
#include "modern_support.h"
#include "search/pattern.h"
#include "support.h"

namespace {

// Adds nothing to LibraryTest; it exists to group the tests of the modern calls under a name of
// their own.
class ModernTest : public LibraryTest {};

// ---- refusals --------------------------------------------------------------------

struct Refusal {
    const char *name;
    const char *pattern;
    // Passed apart from the pattern, so a row can hold a NUL inside its bytes, use only the
    // beginning of a longer string, or pair a null pointer with a length that is not zero.
    size_t length;
    int engine;
    int errors;
    unsigned flags;
    // Expected in error.code; the call itself returns DZ_FAILED for every row, so the reason for a
    // refusal can be read only from the error.
    int code;
    const char *message;
};

// Each row is compiled twice, first with an error to fill and then without one, and both calls
// must refuse it. The code and the message are checked separately because one code can carry
// different messages: an empty pattern is DZ_E_NO_PATTERN for fixed and regex alike, but the regex
// row expects the regex engine's own wording.
TEST_F(ModernTest, RefusesWithACodeAndTheEnginesMessage) {
    // 512 bytes are refused for their length alone. The row with 300 bytes reads only the
    // beginning of this string and asks for 100 errors, and it must end with the same code.
    const std::string tooLong(512, 'a');
    const Refusal cases[] = {
        {"null pattern", nullptr, 3, DZ_REGEX, 0, 0, DZ_E_INVALID_ARGUMENT, "invalid argument"},
        {"empty fixed", "", 0, DZ_FIXED, 0, 0, DZ_E_NO_PATTERN, "no pattern"},
        {"empty regex", "", 0, DZ_REGEX, 0, 0, DZ_E_NO_PATTERN, "No regular expression provided"},
        {"empty soundex", "", 0, DZ_SOUNDEX, 0, 0, DZ_E_NO_PATTERN,
         "No regular expression provided"},
        {"soundex without letters", "12 34", 5, DZ_SOUNDEX, 0, 0, DZ_E_NO_PATTERN, "no pattern"},
        {"engine 0", "abc", 3, 0, 0, 0, DZ_E_INVALID_ENGINE, "invalid engine"},
        {"engine 99", "abc", 3, 99, 0, 0, DZ_E_INVALID_ENGINE, "invalid engine"},
        {"unknown flag", "abc", 3, DZ_REGEX, 0, 0x100, DZ_E_INVALID_FLAGS, "invalid flags"},
        {"negative errors", "abc", 3, DZ_MISMATCH, -1, 0, DZ_E_INVALID_ERRORS,
         "invalid error count"},
        {"errors for fixed", "abc", 3, DZ_FIXED, 1, 0, DZ_E_INVALID_ERRORS, "invalid error count"},
        {"errors for regex", "abc", 3, DZ_REGEX, 2, 0, DZ_E_INVALID_ERRORS, "invalid error count"},
        {"huge errors", "abc", 3, DZ_MISMATCH, 40000, 0, DZ_E_INVALID_ERRORS,
         "invalid error count"},
        {"NUL inside", "a\0b", 3, DZ_FIXED, 0, 0, DZ_E_NUL_IN_PATTERN, "pattern holds a NUL byte"},
        {"512 bytes fixed", tooLong.c_str(), 512, DZ_FIXED, 0, 0, DZ_E_PATTERN_TOO_LONG,
         "pattern too long"},
        {"512 bytes regex", tooLong.c_str(), 512, DZ_REGEX, 0, 0, DZ_E_PATTERN_TOO_LONG,
         "pattern too long"},
        {"512 bytes soundex", tooLong.c_str(), 512, DZ_SOUNDEX, 0, 0, DZ_E_PATTERN_TOO_LONG,
         "pattern too long"},
        {"too many errors bits", tooLong.c_str(), 300, DZ_MISMATCH, 100, 0, DZ_E_PATTERN_TOO_LONG,
         "pattern too long"},
        {"unmatched bracket", "[ab", 3, DZ_REGEX, 0, 0, DZ_E_MISSING_BRACKET, "Missing ]"},
        {"unmatched open", "\\(ab", 4, DZ_REGEX, 0, 0, DZ_E_UNMATCHED_OPEN, "Unmatched \\("},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // A value that is not null and is never dereferenced: the check for nullptr below then
        // proves that a failed compile clears the output, which a pointer starting as null could
        // not show.
        dz_pattern *pattern = reinterpret_cast<dz_pattern *>(1);
        dz_error error{};
        EXPECT_EQ(dz_compile(c.pattern, c.length, c.engine, c.errors, c.flags, &pattern, &error),
                  DZ_FAILED);
        EXPECT_EQ(pattern, nullptr);
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.message, c.message);
        // No error argument: still refused, nothing written anywhere.
        EXPECT_EQ(dz_compile(c.pattern, c.length, c.engine, c.errors, c.flags, &pattern, nullptr),
                  DZ_FAILED);
    }
    // Nothing library-wide was shown or set.
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(TALVOGETERROR(), 0);
}

// Goes through null arguments, a scratch of another pattern, unknown scan flags, the order of
// release and short output buffers. The steps build on each other: the scratch made for a is the
// one later offered to b.
TEST_F(ModernTest, RefusesMisuseOfTheOtherCalls) {
    dz_error error{};
    // With nowhere to put the pattern the compile is refused, yet the error argument is still
    // filled in.
    EXPECT_EQ(dz_compile("a", 1, DZ_FIXED, 0, 0, nullptr, &error), DZ_FAILED);
    EXPECT_EQ(error.code, DZ_E_INVALID_ARGUMENT);
    PatternGuard a, b;
    ASSERT_EQ(dz_compile("abc", 3, DZ_FIXED, 0, 0, &a.pattern, &error), DZ_OK);
    // The same text as a on purpose: the refusal below then shows that a scratch belongs to one
    // compiled pattern, not to any pattern with equal contents.
    ASSERT_EQ(dz_compile("abc", 3, DZ_FIXED, 0, 0, &b.pattern, &error), DZ_OK);
    ASSERT_EQ(dz_scratch_new(a.pattern, &a.scratch, &error), DZ_OK);
    EXPECT_EQ(dz_scratch_new(nullptr, &b.scratch, &error), DZ_FAILED);
    EXPECT_EQ(error.code, DZ_E_INVALID_ARGUMENT);
    EXPECT_EQ(dz_search(b.pattern, a.scratch, "abc", 3, nullptr, &error), DZ_FAILED);
    EXPECT_EQ(error.code, DZ_E_WRONG_SCRATCH);
    // A null text is refused only when its length claims bytes. With length 0, as in the next
    // search, it is an empty text, and the result is a plain 0 for no match.
    EXPECT_EQ(dz_search(a.pattern, a.scratch, nullptr, 3, nullptr, &error), DZ_FAILED);
    EXPECT_EQ(error.code, DZ_E_INVALID_ARGUMENT);
    EXPECT_EQ(dz_search(a.pattern, a.scratch, nullptr, 0, nullptr, &error), 0);
    // The callback and the counter are null as well, but the code expected is the one for the
    // unknown flag 0x80.
    EXPECT_EQ(dz_scan(a.pattern, a.scratch, "abc", 3, 0x80, nullptr, nullptr, nullptr, &error),
              DZ_FAILED);
    EXPECT_EQ(error.code, DZ_E_INVALID_FLAGS);
    EXPECT_STREQ(dz_error_message(12345), "unknown error");
    // A scratch may be released after its pattern (a sanitizer sees a read of the freed pattern).
    for (int engine : {DZ_FIXED, DZ_MISMATCH, DZ_REGEX, DZ_SOUNDEX}) {
        // Raw pointers in place of a PatternGuard, because the order of the two releases is what
        // is being tested.
        dz_pattern *pattern = nullptr;
        dz_scratch *scratch = nullptr;
        // One error for DZ_MISMATCH and none for the rest, since an error count above zero is
        // refused for the fixed and regex engines.
        ASSERT_EQ(dz_compile("abcd", 4, engine, engine == DZ_MISMATCH ? 1 : 0, 0, &pattern, &error),
                  DZ_OK);
        ASSERT_EQ(dz_scratch_new(pattern, &scratch, &error), DZ_OK);
        dz_free(pattern);
        dz_scratch_free(scratch);
    }
    // A message longer than the buffer is cut and terminated.
    dz_error_message(DZ_E_NO_MEMORY);
    // Filled with 'x' so that the terminator has to come from the call. The whole result has 9
    // characters and the buffer 4 bytes, so three characters and a NUL fit, while the return value
    // is still the full length 9.
    char code[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(dz_soundex("Robert Rupert", 13, code, sizeof code), 9);  // "R163 R163"
    EXPECT_STREQ(code, "R16");
    EXPECT_EQ(dz_soundex(nullptr, 1, code, sizeof code), DZ_FAILED);
    EXPECT_TRUE(boxes().empty());
}

// ---- the same results as the old interface ---------------------------------------------

struct Engine {
    int engine;
    // Above zero only in the DZ_MISMATCH rows of the tables below; the other engines are run with
    // 0.
    int errors;
    // Becomes DZ_IGNORE_CASE for the modern compile and a case argument of 0 for the old one, so
    // both sides get the same setting.
    bool ignoreCase;
};

// The old interface's search of a NUL-terminated text on its own record:
// the result and tag 0 as offsets.
struct OldResult {
    // 1 for a match, 0 for none, -1 for a failure: any negative or positive result is reduced to
    // these so that it can be compared directly with what dz_search returns.
    int found;
    // Meaningful only when found is 1, and 0 otherwise, so callers must look at found first.
    size_t start, end;
};

// The old calls read up to the first NUL, so the text given here must hold none. They leave
// pointers into the text in the record, which are turned into offsets here while the text is still
// alive: a match on the "ab" of "xab" gives start 1 and end 3.
OldResult oldSearch(int engine, SearchInfo *record, const std::string &text) {
    // Fixed and mismatch patterns share AGREP; only regex and soundex have a call of their own.
    int result = engine == DZ_REGEX     ? RGREP(text.c_str(), record)
                 : engine == DZ_SOUNDEX ? SGREP(text.c_str(), record)
                                        : AGREP(text.c_str(), record);
    if (result <= 0) return {result < 0 ? -1 : 0, 0, 0};
    return {1, static_cast<size_t>(record->tagStart[0] - text.c_str()),
            static_cast<size_t>(record->tagEnd[0] - text.c_str())};
}

// Returns true when the old compile accepts the pattern. For the fixed and mismatch engines the
// record is set up by AGREPINIT first, so the caller must release it with AGREPEMPTY, also when
// this returns false.
bool oldCompile(int engine, const std::string &pattern, int errors, bool ignoreCase,
                SearchInfo *record) {
    // The old argument says whether case counts, which is the reverse of ignoreCase.
    const int16_t cs = ignoreCase ? 0 : 1;
    if (engine == DZ_REGEX) return COMPILERGREP(pattern.c_str(), cs, record) == 0;
    if (engine == DZ_SOUNDEX) return COMPILESGREP(pattern.c_str(), cs, record) == 0;
    AGREPINIT(record);
    return COMPILEAGREP(pattern.c_str(), static_cast<int16_t>(errors), cs, record) == 0;
}

// The engine decides the kind of pattern: one to six characters of a small alphabet, or a regex
// joined from ready pieces. The small alphabets make matches in the equally small texts frequent,
// which gives the comparisons something to compare.
std::string randomPattern(std::mt19937 &random, int engine) {
    if (engine != DZ_REGEX)
        return randomText(random, 1 + random() % 6, engine == DZ_SOUNDEX ? "abtAT " : "abcAB");
    // Joining whole pieces keeps brackets and tags balanced. A back-reference may still name the
    // tag of an earlier piece: "\\(a\\)" followed by "\\(b.\\)\\1" makes \\1 repeat the a. That is
    // fine here, as both interfaces get the same pattern.
    static const char *const pieces[] = {"a",    "b",  "c",       "A",          ".",   "[ab]",
                                         "[^a]", "a*", "b+",      "c-",         "\\<", "\\>",
                                         "^",    "$",  "\\(a\\)", "\\(b.\\)\\1"};
    std::string pattern;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        std::string piece = pieces[random() % (sizeof pieces / sizeof *pieces)];
        // An anchor stays only at its own end of the pattern and becomes a plain "a" elsewhere.
        // With three pieces, "$" drawn second turns into "a" and drawn third is kept; a pattern of
        // one piece may be either anchor.
        if ((piece == "^" && i != 0) || (piece == "$" && i != count - 1)) piece = "a";
        pattern += piece;
    }
    return pattern;
}

// On seeded random patterns and texts of every engine: dz_search gives the
// result and match of the old call on the same text, and a text whose NULs
// are ordinary bytes matches as the old call matches the text with a byte
// that the pattern never names in their place.
TEST_F(ModernTest, SearchAgreesWithTheOldCalls) {
    // A fixed seed gives the same sequence of numbers on every run, so a failure can be repeated.
    // Adding or removing a draw anywhere below changes all the cases after it.
    std::mt19937 random(16);
    // Patterns of the mismatch rows have one to six characters, so with 5 errors allowed the count
    // can reach or pass the length of the pattern. Whatever the old compile makes of that, the
    // modern one must agree.
    const Engine engines[] = {{DZ_FIXED, 0, false},    {DZ_FIXED, 0, true},
                              {DZ_MISMATCH, 1, false}, {DZ_MISMATCH, 2, true},
                              {DZ_MISMATCH, 5, false}, {DZ_REGEX, 0, false},
                              {DZ_REGEX, 0, true},     {DZ_SOUNDEX, 0, false}};
    for (const Engine &e : engines) {
        for (int round = 0; round < 300; ++round) {
            const std::string pattern = randomPattern(random, e.engine);
            Record record(SEARCHINFO_CHAIN_SIZE);
            const bool oldCompiled =
                oldCompile(e.engine, pattern, e.errors, e.ignoreCase, record.get());
            PatternGuard g;
            dz_error error{};
            const unsigned flags = e.ignoreCase ? DZ_IGNORE_CASE : 0;
            const int compiled = dz_compile(pattern.data(), pattern.size(), e.engine, e.errors,
                                            flags, &g.pattern, &error);
            // The one accepted difference between the compiles: a soundex pattern without a
            // letter, such as one of spaces only, may pass the old compile with an empty code,
            // while the modern compile has to refuse it.
            if (e.engine == DZ_SOUNDEX && oldCompiled && record->soundexCode[0] == '\0') {
                EXPECT_EQ(compiled, DZ_FAILED);  // the modern compile refuses a code-less pattern
            } else {
                // Agreement is needed in both directions: a pattern refused by one interface and
                // taken by the other stops the test, with the pattern and the modern message
                // shown.
                ASSERT_EQ(compiled == DZ_OK, oldCompiled) << pattern << ": " << error.message;
            }
            if (compiled != DZ_OK) {
                // Pairs with the AGREPINIT in oldCompile on this early way out of the round; the
                // end of the round does the same for patterns that compiled.
                if (e.engine != DZ_REGEX && e.engine != DZ_SOUNDEX) AGREPEMPTY(record.get());
                continue;
            }
            // One scratch serves all the texts of the round, so anything left in it by one search
            // that affected the next would show up as a disagreement.
            ASSERT_EQ(dz_scratch_new(g.pattern, &g.scratch, &error), DZ_OK);
            for (int t = 0; t < 8; ++t) {
                // Lengths run from 0 to 23, so empty texts occur. The soundex alphabet has no '#',
                // which makes the second search of that engine a repeat on the same text.
                std::string text = randomText(random, random() % 24,
                                              e.engine == DZ_SOUNDEX ? "abtAT .," : "abcAB \n#");
                const OldResult old = oldSearch(e.engine, record.get(), text);
                dz_match match{};
                const int found =
                    dz_search(g.pattern, g.scratch, text.data(), text.size(), &match, &error);
                ASSERT_EQ(found, old.found) << "/" << pattern << "/ on \"" << text << "\"";
                // Offsets are compared only for a match, since oldSearch returns zeros in their
                // place otherwise.
                if (found == 1) {
                    EXPECT_EQ(match.start, old.start) << pattern << " on " << text;
                    EXPECT_EQ(match.end, old.end) << pattern << " on " << text;
                }
                // '#' is named by no pattern: a NUL in its place is the same to the engines.
                std::string withNuls = text;
                // "ab#c" becomes a, b, NUL, c and keeps its size of 4, so the old offsets still
                // apply. Pieces such as "." and "[^a]" accept a '#' and a NUL alike.
                for (char &c : withNuls)
                    if (c == '#') c = '\0';
                const int nulFound = dz_search(g.pattern, g.scratch, withNuls.data(),
                                               withNuls.size(), &match, &error);
                ASSERT_EQ(nulFound, old.found)
                    << "/" << pattern << "/ on \"" << text << "\" with NULs";
                if (nulFound == 1) {
                    EXPECT_EQ(match.start, old.start);
                }
            }
            if (e.engine != DZ_REGEX && e.engine != DZ_SOUNDEX) AGREPEMPTY(record.get());
        }
    }
}

TEST_F(ModernTest, MatchesCarryErrorsTagsAndWhichPattern) {
    PatternGuard g;
    dz_error error{};
    // Two errors are allowed, but the text needs one, the A in place of the i, and the match must
    // report the 1 it used. It covers bytes 3 to 10, so end is 11, one past the last byte.
    ASSERT_EQ(dz_compile("optimize", 8, DZ_MISMATCH, 2, DZ_IGNORE_CASE, &g.pattern, &error), DZ_OK);
    dz_match m{};
    const std::string text = "we OPTAMIZE it";
    // A null scratch is accepted by the search; the tests that search many texts make one and
    // reuse it.
    ASSERT_EQ(dz_search(g.pattern, nullptr, text.data(), text.size(), &m, &error), 1);
    EXPECT_EQ(m.start, 3u);
    EXPECT_EQ(m.end, 11u);
    EXPECT_EQ(m.errors, 1);

    PatternGuard r;
    const char regex[] = "\\(a*\\)b\\(c\\)";
    ASSERT_EQ(dz_compile(regex, sizeof regex - 1, DZ_REGEX, 0, 0, &r.pattern, &error), DZ_OK);
    // The a's are at 2 and 3, the b at 4 and the c at 5. Tag 0 is the whole match, 2 to 6; tag 1
    // is "aa", 2 to 4; tag 2 is "c", 5 to 6.
    const std::string t2 = "xxaabcd";
    ASSERT_EQ(dz_search(r.pattern, nullptr, t2.data(), t2.size(), &m, &error), 1);
    EXPECT_EQ(m.tag_start[0], 2u);
    EXPECT_EQ(m.tag_end[0], 6u);
    EXPECT_EQ(m.tag_start[1], 2u);
    EXPECT_EQ(m.tag_end[1], 4u);
    EXPECT_EQ(m.tag_start[2], 5u);
    EXPECT_EQ(m.tag_end[2], 6u);
    // A tag that the pattern doesn't have is marked with DZ_NO_TAG, as 0 would be a valid offset.
    EXPECT_EQ(m.tag_start[3], DZ_NO_TAG);

    // A set: the leftmost, then longest, and which one it was; with
    // DZ_ALL_MATCH only a text that holds them all.
    const char *patterns[] = {"cd", "abc", "ab"};
    const size_t lengths[] = {2, 3, 2};
    PatternGuard any, all;
    ASSERT_EQ(dz_compile_set(patterns, lengths, 3, DZ_FIXED, 0, 0, &any.pattern, &error), DZ_OK);
    ASSERT_EQ(dz_compile_set(patterns, lengths, 3, DZ_FIXED, 0, DZ_ALL_MATCH, &all.pattern, &error),
              DZ_OK);
    // "ab" and "abc" both start at 1 and "cd" at 3. The leftmost start leaves the first two, the
    // longer of them ends at 4, and "abc" is at index 1 of the set.
    ASSERT_EQ(dz_search(any.pattern, nullptr, "xabcd", 5, &m, &error), 1);
    EXPECT_EQ(m.pattern, 1);
    EXPECT_EQ(m.start, 1u);
    EXPECT_EQ(m.end, 4u);
    // "abc" and "cd" share the c at offset 3, so occurrences that overlap each count for
    // DZ_ALL_MATCH. Without the d, in the next text, "cd" is missing and the result is 0.
    EXPECT_EQ(dz_search(all.pattern, nullptr, "xabcd", 5, &m, &error), 1);
    EXPECT_EQ(dz_search(all.pattern, nullptr, "xabc", 4, &m, &error), 0);
    EXPECT_EQ(dz_search(any.pattern, nullptr, "xxcx", 4, &m, &error), 0);
}

// A NUL of the text is stood in for by a byte that every element of the
// pattern treats as it treats the NUL, classes after a closure included.
TEST_F(ModernTest, NulIsAnOrdinaryByteWhereClassesNameControlBytes) {
    struct Case {
        // A std::string, as is the text, because the bytes need a size that doesn't depend on a
        // terminator.
        std::string pattern;
        std::string text;
        int found;
        size_t start;
    };
    // Each row fails if the NUL is replaced by the wrong byte. "[^\\x01]" accepts a NUL but not
    // byte 1; "[\\x01-\\x08]" must not accept a NUL, so no byte of that range will do; and in the
    // last row a NUL treated as byte 1 would make the pair start at 0 instead of 1.
    const Case cases[] = {
        {"b*[^\x01]", std::string("\0", 1), 1, 0},
        {std::string("b*[^\x01\x02]"), std::string("\0", 1), 1, 0},
        {std::string("x[\x01-\x08]"), std::string("x\0", 2), 0, 0},
        {"x.y", std::string("x\0y", 3), 1, 0},
        {"\\(.\\)\\1", std::string("\x01\0\0", 3), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(
            dz_compile(c.pattern.data(), c.pattern.size(), DZ_REGEX, 0, 0, &g.pattern, &error),
            DZ_OK)
            << error.message;
        dz_match m{};
        ASSERT_EQ(dz_search(g.pattern, nullptr, c.text.data(), c.text.size(), &m, &error), c.found);
        if (c.found) {
            EXPECT_EQ(m.start, c.start);
        }
    }
}

// The line ends, the case and the word characters come from the compile's
// arguments, never from what the old interface set library-wide.
TEST_F(ModernTest, TakesNothingFromLibraryWideState) {
    // Line feeds as line ends and '-' as a word character are set for the old interface first, so
    // a modern compile that read these settings would give other results below.
    TALVOOPTIONS(OPT_LINE_LF | OPT_MESSAGES);
    ADDWORDCHAR("-");
    dz_error error{};
    PatternGuard plain, lines, word;
    ASSERT_EQ(dz_compile("^b", 2, DZ_REGEX, 0, 0, &plain.pattern, &error), DZ_OK);
    ASSERT_EQ(dz_compile("^b", 2, DZ_REGEX, 0, DZ_LINE_LF, &lines.pattern, &error), DZ_OK);
    ASSERT_EQ(dz_compile("\\<b", 3, DZ_REGEX, 0, 0, &word.pattern, &error), DZ_OK);
    dz_match m{};
    // Without DZ_LINE_LF the line feed is an ordinary byte and "^" holds only at offset 0, where
    // the a is. With the flag a line starts after the line feed, at 2.
    EXPECT_EQ(dz_search(plain.pattern, nullptr, "a\nb", 3, &m, &error), 0);
    ASSERT_EQ(dz_search(lines.pattern, nullptr, "a\nb", 3, &m, &error), 1);
    EXPECT_EQ(m.start, 2u);
    // The '-' is no word character to the modern call, so a word starts at the b.
    ASSERT_EQ(dz_search(word.pattern, nullptr, "a-b", 3, &m, &error), 1);
    EXPECT_EQ(m.start, 2u);
    // The old interface still sees its own settings.
    Record record(SEARCHINFO_REGEX_SIZE);
    ASSERT_EQ(COMPILERGREP("\\<b", 1, record.get()), 0);
    // The same pattern and text give 0 here: with '-' added to the word characters "a-b" is a
    // single word, and the b is inside it.
    EXPECT_EQ(RGREP("a-b", record.get()), 0);
    ASSERT_EQ(COMPILERGREP("^b", 1, record.get()), 0);
    EXPECT_EQ(RGREP("a\nb", record.get()), 1);
    // The '-' was added for the whole library, so the word table is set up again before other
    // tests use it.
    INITWORDCHARTABLE();
    // Engine messages raised during searches are returned, never shown.
    EXPECT_TRUE(boxes().empty());
}

// ---- the buffer scan ---------------------------------------------------------------------------

// On random buffers of every engine, the scan selects the lines that the
// old call selects one line at a time, with their numbers and offsets; a
// last line without a line feed counts, an empty tail does not.
TEST_F(ModernTest, ScanSelectsTheLinesOfLineByLineCalls) {
    std::mt19937 random(1600);
    const Engine engines[] = {{DZ_FIXED, 0, true},
                              {DZ_MISMATCH, 1, false},
                              {DZ_MISMATCH, 3, true},
                              {DZ_REGEX, 0, false},
                              {DZ_SOUNDEX, 0, false}};
    for (const Engine &e : engines) {
        for (int round = 0; round < 60; ++round) {
            const std::string pattern = randomPattern(random, e.engine);
            Record record(SEARCHINFO_CHAIN_SIZE);
            // Patterns that the old compile refuses, or that have an empty soundex code, are left
            // out here, so the modern compile below has to succeed for the rest.
            if (!oldCompile(e.engine, pattern, e.errors, e.ignoreCase, record.get()) ||
                (e.engine == DZ_SOUNDEX && record->soundexCode[0] == '\0')) {
                if (e.engine != DZ_REGEX && e.engine != DZ_SOUNDEX) AGREPEMPTY(record.get());
                continue;
            }
            PatternGuard g;
            dz_error error{};
            ASSERT_EQ(dz_compile(pattern.data(), pattern.size(), e.engine, e.errors,
                                 e.ignoreCase ? DZ_IGNORE_CASE : 0, &g.pattern, &error),
                      DZ_OK);
            ASSERT_EQ(dz_scratch_new(g.pattern, &g.scratch, &error), DZ_OK);
            // The line feed is in the alphabet twice to make lines short and empty lines likely,
            // and with a length of 0 to 199 the buffer itself may be empty.
            const std::string buffer = randomText(
                random, random() % 200, e.engine == DZ_SOUNDEX ? "abtAT\n\n " : "abcAB\n\n ");
            for (bool invert : {false, true}) {
                Seen expected;
                size_t at = 0;
                // Builds the expected result by hand, numbering lines from 1. "ab\\n" gives one
                // line, because at has then reached the size, while "ab\\n\\n" gives two, the
                // second of them empty.
                for (uint64_t number = 1; at < buffer.size(); ++number) {
                    size_t end = buffer.find('\n', at);
                    // The last line may lack its line feed; at then moves one past the size, which
                    // ends the loop.
                    if (end == std::string::npos) end = buffer.size();
                    const std::string line = buffer.substr(at, end - at);
                    // Comparing with invert turns the choice around: without it the lines with a
                    // match are expected, with it the lines that have none.
                    if ((oldSearch(e.engine, record.get(), line).found == 1) != invert) {
                        expected.numbers.push_back(number);
                        expected.offsets.push_back(at);
                        expected.lines.push_back(line);
                    }
                    at = end + 1;
                }
                Seen seen;
                uint64_t selected = 0;
                ASSERT_EQ(dz_scan(g.pattern, g.scratch, buffer.data(), buffer.size(),
                                  invert ? DZ_SCAN_INVERT : 0, collect, &seen, &selected, &error),
                          DZ_OK);
                EXPECT_EQ(seen.lines, expected.lines) << pattern;
                EXPECT_EQ(seen.numbers, expected.numbers) << pattern;
                EXPECT_EQ(seen.offsets, expected.offsets) << pattern;
                // The count returned through the pointer is separate from what the callback
                // collected, and both must agree.
                EXPECT_EQ(selected, expected.lines.size());
            }
            if (e.engine != DZ_REGEX && e.engine != DZ_SOUNDEX) AGREPEMPTY(record.get());
        }
    }
}

// A tag repeated by its back-reference, which the scan decides in one pass
// in place of an automaton: the lines that RGREP selects one at a time, on
// random buffers of words with doubled ones among them, ignoring case or not.
TEST_F(ModernTest, ScanDecidesRepeatedTagsAsLineByLineCalls) {
    std::mt19937 random(2100);
    const char *const patterns[] = {"\\<\\([a-z]*\\) \\1\\>", "\\<\\([ab]+\\) \\1",
                                    "\\(.*\\), \\1\\>"};
    // The words are joined without a separator, so spaces, commas and line feeds have to be drawn
    // as words themselves. "ab ab" and "a, a" make repeats frequent, and "Ab" lets the two case
    // settings give different results.
    static const char *const words[] = {"ab", "ba", "a", "b",  "abb",   "Ab",
                                        ",",  " ",  " ", "\n", "ab ab", "a, a"};
    for (const char *pattern : patterns) {
        for (bool ignoreCase : {false, true}) {
            Record record(SEARCHINFO_CHAIN_SIZE);
            ASSERT_TRUE(oldCompile(DZ_REGEX, pattern, 0, ignoreCase, record.get())) << pattern;
            PatternGuard g;
            dz_error error{};
            ASSERT_EQ(dz_compile(pattern, std::strlen(pattern), DZ_REGEX, 0,
                                 ignoreCase ? DZ_IGNORE_CASE : 0, &g.pattern, &error),
                      DZ_OK);
            // Makes sure that the compile recognised the repeated tag. Without this the comparison
            // below could pass while the one-pass decision was never used.
            ASSERT_FALSE(g.pattern->repeats.empty()) << pattern;
            ASSERT_EQ(dz_scratch_new(g.pattern, &g.scratch, &error), DZ_OK);
            for (int round = 0; round < 40; ++round) {
                std::string buffer;
                for (size_t n = random() % 120; n > 0; --n)
                    buffer += words[random() % (sizeof words / sizeof *words)];
                Seen expected;
                size_t at = 0;
                for (uint64_t number = 1; at < buffer.size(); ++number) {
                    size_t end = buffer.find('\n', at);
                    if (end == std::string::npos) end = buffer.size();
                    const std::string line = buffer.substr(at, end - at);
                    if (oldSearch(DZ_REGEX, record.get(), line).found == 1) {
                        expected.numbers.push_back(number);
                        expected.offsets.push_back(at);
                        expected.lines.push_back(line);
                    }
                    at = end + 1;
                }
                Seen seen;
                uint64_t selected = 0;
                ASSERT_EQ(dz_scan(g.pattern, g.scratch, buffer.data(), buffer.size(), 0, collect,
                                  &seen, &selected, &error),
                          DZ_OK);
                EXPECT_EQ(seen.lines, expected.lines) << pattern << " " << printable(buffer);
                EXPECT_EQ(seen.numbers, expected.numbers) << pattern;
            }
        }
    }
    // A NUL is an ordinary byte, outside every word, to the modern calls.
    PatternGuard g;
    dz_error error{};
    ASSERT_EQ(dz_compile(patterns[0], std::strlen(patterns[0]), DZ_REGEX, 0, 0, &g.pattern, &error),
              DZ_OK);
    const char text[] = "ab\0 ab\nx\0ab ab\nab ab\0\nab ab\0b\n";
    Seen seen;
    uint64_t selected = 0;
    // The size less one drops the literal's own terminator and keeps the NULs inside, which strlen
    // would stop at.
    ASSERT_EQ(
        dz_scan(g.pattern, nullptr, text, sizeof text - 1, 0, collect, &seen, &selected, &error),
        DZ_OK);
    EXPECT_EQ(seen.numbers, (std::vector<uint64_t>{2, 3, 4}));
}

TEST_F(ModernTest, ScanReportsMatchSpansAndStopsWhenAsked) {
    PatternGuard g;
    dz_error error{};
    ASSERT_EQ(dz_compile("ab", 2, DZ_FIXED, 0, 0, &g.pattern, &error), DZ_OK);
    const char bytes[] = "xabyab\nnone\nab\0ab\n";
    const std::string buffer(bytes, sizeof bytes - 1);
    Seen seen;
    uint64_t selected = 0;
    ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), DZ_SCAN_MATCHES, collect,
                      &seen, &selected, &error),
              DZ_OK);
    ASSERT_EQ(selected, 2u);
    ASSERT_EQ(seen.spans.size(), 2u);
    // In "xabyab" the matches start at 1 and 4. Spans are kept by selected line, not by line
    // number: "none" has no entry, so index 1 below is the third line of the buffer.
    ASSERT_EQ(seen.spans[0].size(), 2u);
    EXPECT_EQ(seen.spans[0][0].start, 1u);
    EXPECT_EQ(seen.spans[0][1].start, 4u);
    // The NUL is an ordinary byte: the match after it is found.
    ASSERT_EQ(seen.spans[1].size(), 2u);
    EXPECT_EQ(seen.spans[1][1].start, 3u);
    EXPECT_EQ(seen.lines[1], std::string("ab\0ab", 5));

    Seen first;
    first.stopAfter = 1;
    ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), 0, collect, &first,
                      &selected, &error),
              DZ_OK);
    EXPECT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(selected, 1u);
}

// The filter's windows never span a NUL, yet a NUL is an ordinary byte to
// the engines: lines that hold one are decided by the engine all the same.
TEST_F(ModernTest, ScanFindsMatchesThatSpanANul) {
    struct Case {
        const char *pattern;
        int engine;
        int errors;
    };
    // On the odd line "x.yq" matches with the NUL as its any-byte, and "quixotic" matches
    // "qu\\0xotic" with one error, the NUL for the i. The last pattern needs "quix" unbroken,
    // which the line never has, so it must select nothing.
    const Case cases[] = {
        {"x.yq", DZ_REGEX, 0}, {"quixotic", DZ_MISMATCH, 1}, {"qu\\(i\\)x", DZ_REGEX, 0}};
    std::string buffer;
    // 3000 lines that none of the patterns match come first, which makes the line with the NULs
    // number 3001 and gives the filter a long stretch to pass over.
    for (int i = 0; i < 3000; ++i) buffer += "some ordinary words of a line\n";
    const size_t at = buffer.size();
    const char odd[] = "x\0yq qu\0xotic qui\0xotic\n";
    buffer += std::string(odd, sizeof odd - 1);
    buffer += "more words\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(dz_compile(c.pattern, std::strlen(c.pattern), c.engine, c.errors, 0, &g.pattern,
                             &error),
                  DZ_OK);
        // The test is about lines that the filter could pass over, so it would prove nothing for a
        // pattern compiled without an active one.
        ASSERT_TRUE(g.pattern->filter.active);
        Seen seen;
        uint64_t selected = 0;
        ASSERT_EQ(dz_scan(g.pattern, nullptr, buffer.data(), buffer.size(), 0, collect, &seen,
                          &selected, &error),
                  DZ_OK);
        // Only the regex that begins with q, the third case, expects 0; the mismatch pattern also
        // begins with q but is told apart by its engine.
        EXPECT_EQ(selected, c.pattern[0] == 'q' && c.engine == DZ_REGEX ? 0u : 1u);
        if (selected == 1) {
            EXPECT_EQ(seen.offsets[0], at);
            EXPECT_EQ(seen.numbers[0], 3001u);
        }
    }
}

// One compiled pattern shared by 16 threads, each with its own scratch and
// its own buffer, gives each thread what it gives alone.
TEST_F(ModernTest, OnePatternSharedByThreads) {
    const Engine engines[] = {{DZ_MISMATCH, 1, true},
                              {DZ_MISMATCH, 4, false},
                              {DZ_REGEX, 0, true},
                              {DZ_SOUNDEX, 0, false}};
    // Runs parallel to engines, so entry e of one belongs to entry e of the other, and the bound
    // of the loop below has to follow both. The second pattern is 20 characters long and allows 4
    // errors.
    const char *patterns[] = {"abcab", "abcabcabcabcabcabcab", "\\<\\(a.\\)b*\\1", "abt"};
    for (size_t e = 0; e < 4; ++e) {
        PatternGuard g;
        dz_error error{};
        ASSERT_EQ(
            dz_compile(patterns[e], std::strlen(patterns[e]), engines[e].engine, engines[e].errors,
                       engines[e].ignoreCase ? DZ_IGNORE_CASE : 0, &g.pattern, &error),
            DZ_OK);
        // Only the compiled pattern is handed over and the guard's scratch stays unset: the
        // pattern is what the threads share, so searching must not change it.
        const SharedScans counts = scanFromThreads(g.pattern, 0, static_cast<unsigned>(e));
        EXPECT_EQ(counts.together, counts.alone) << patterns[e];
    }
}

}  // namespace
