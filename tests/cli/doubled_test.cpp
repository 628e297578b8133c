// A doubled group's one-pass decision against PCRE2 alone: seeded random
// patterns of that form (and of forms close to it, which keep PCRE2's
// decision) over random lines, in bytes and in UTF-8 text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dialect/doubled.h"
#include "dialect/matcher.h"

namespace {

// Owns both compiled searches and frees them on scope exit. The pointers start null because a
// failed assertion in compilePair returns before the later one is set, and the destructor still
// reads both. A copied Pair would free the same searches twice, so it is passed by reference.
struct Pair {
    DialectSearch *fast = nullptr, *plain = nullptr;
    ~Pair() {
        freeDialect(fast);
        freeDialect(plain);
    }
};

// Compiles one pattern twice, differing only in onePass, so a disagreement can come only from that
// setting. The settings arrive by value, which keeps the toggling away from the caller. It returns
// void because ASSERT_NE needs that to leave the function.
void compilePair(Pair &pair, const std::string &pattern, DialectSettings s) {
    std::string error;
    s.onePass = true;
    pair.fast = compileDialect({pattern}, s, error);
    ASSERT_NE(pair.fast, nullptr) << pattern << ": " << error;
    s.onePass = false;
    pair.plain = compileDialect({pattern}, s, error);
    ASSERT_NE(pair.plain, nullptr) << pattern << ": " << error;
}

// Parses and builds without compiling a search. A pattern that fails to parse gives false, the
// same answer as one that parses but is not of the form.
bool doubledForm(const std::string &pattern, bool utf8, bool ignoreCase = false) {
    TranslateOptions options;
    options.utf8 = utf8;
    options.ignoreCase = ignoreCase;
    Translation translation;
    if (!parsePosix(pattern, options, translation)) return false;
    RegexRepeat repeat;
    return buildDoubled(translation, options, 0, repeat);
}

// Which patterns take the one-pass decision.
TEST(DoubledTest, TheFormsItReads) {
    struct Case {
        const char *pattern;
        bool utf8, ignoreCase, read;
    } cases[] = {
        {"\\<\\([a-z]*\\) \\1\\>", false, false, true},
        {"\\<\\([a-z][a-z]*\\) \\1\\>", false, false, true},
        {"\\([a-z]\\+\\)-\\1", true, false, true},
        {"\\(.*\\)[ ,]\\1", false, false, true},
        {"\\<\\([a-z]*\\) \\1\\>", false, true, true},  // -i: asked of the line in lower case
        {"\\([a-z]*\\)\\1", false, false, false},       // no run between the copies
        {"\\(ab*\\) \\1", false, false, false},         // not one element in the group
        {"\\([a-z]*\\) \\1x", false, false, false},     // something after the copy
        {"\\(a*\\) \\1\\|b", false, false, false},      // alternatives
    };
    for (const Case &c : cases)
        EXPECT_EQ(doubledForm(c.pattern, c.utf8, c.ignoreCase), c.read) << c.pattern;
}

// The bytes the decision leaves to PCRE2.
TEST(DoubledTest, TheLinesItReads) {
    // The line is a std::string because two cases hold a NUL. Their explicit lengths (3 + 1 + 3 =
    // 7 and 26 + 1 + 5 = 32) keep the bytes after it, where a plain literal would end at "the".
    struct Case {
        std::string line;
        bool utf8, read;
    } cases[] = {
        {"the the cat", false, true},
        {std::string("the\0the", 7), false, false},
        {"caf\xc3\xa9 caf\xc3\xa9", false, true},
        {"caf\xc3\xa9 caf\xc3\xa9", true, false},
        {"a long line of plain ASCII words", true, true},
        {std::string("a long line of plain ASCII\0words", 32), true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(doubledReads(c.line.data(), c.line.size(), c.utf8), c.read) << c.line;
}

// The distribution includes both bounds, hence size() - 1; an empty list would wrap that to the
// largest size_t, so the list must have an element.
std::string pick(std::mt19937 &random, const std::vector<std::string> &from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
}

TEST(DoubledTest, SelectsAsPcre2Does) {
    // The fixed seed makes a failure repeatable. Adding or reordering a draw changes every later
    // pattern and line.
    std::mt19937 random(20270104);
    const std::vector<std::string> bodies = {
        "[a-z]", "[ab]", "a",     ".",           "[^ ]", "[[:alpha:]]", "\\w", "[a-c_]",
        "[^a-]", "\\W",  "[A-Z]", "[[:upper:]]", "B"};
    const std::vector<std::string> runs = {" ",   "-",   "[ -]", ".", "a",   "[^a]",
                                           "\\W", "\\s", "b",    "A", "[^B]"};
    // The NUL is built by count, since the literal "\0" would convert to an empty string. "\xff"
    // can never occur in valid UTF-8.
    const std::vector<std::string> pieces = {"a",    "b",
                                             "ab",   " ",
                                             "-",    "_",
                                             "A",    "aa",
                                             "ba ",  "\xc3\xa9",
                                             "\x01", "B",
                                             "Ab",   std::string(1, '\0'),
                                             "\xff", "\xe2\x80\x94",
                                             "x"};
    int read = 0;
    for (int round = 0; round < 400; ++round) {
        // The two remainders repeat every six rounds and cover all four combinations: round 2 is
        // bytes with -i, round 5 is UTF-8 with -i.
        const bool utf8 = round % 2 == 1, ignoreCase = round % 3 == 2;
        std::string group = pick(random, bodies);
        const int form = std::uniform_int_distribution<int>(0, 3)(random);
        // With the body "[ab]" the forms give "[ab]*", "[ab]\+" and "[ab][ab]*". The last form
        // ignores the body and gives "ab*", two elements, which the one-pass decision does not
        // take.
        group = form == 0   ? group + "*"
                : form == 1 ? group + "\\+"
                : form == 2 ? group + group + "*"
                            : "ab*";
        std::string pattern = random() % 2 ? "\\<" : "";
        pattern += "\\(" + group + "\\)";
        // One to three elements, never none, so something always stands between the group and its
        // copy.
        for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) pattern += pick(random, runs);
        pattern += "\\1";
        if (random() % 2) pattern += "\\>";
        DialectSettings s;
        s.utf8 = utf8;
        s.ignoreCase = ignoreCase;
        // Only counted: a pattern that is not of the form is still compared below.
        read += doubledForm(pattern, utf8, ignoreCase) ? 1 : 0;
        Pair pair;
        compilePair(pair, pattern, s);
        for (int line = 0; line < 60; ++line) {
            std::string text;
            // Zero to eleven pieces, so empty lines are tried too.
            for (int k = static_cast<int>(random() % 12); k > 0; --k) text += pick(random, pieces);
            const int fast = dialectDecide(*pair.fast, text.data(), text.size());
            const int plain = dialectDecide(*pair.plain, text.data(), text.size());
            ASSERT_EQ(fast, plain) << "pattern " << pattern << (utf8 ? " (UTF-8)" : "")
                                   << (ignoreCase ? " -i" : "") << " line [" << text << "]";
        }
    }
    // Without this floor the test could pass with both searches taking the same path. About a
    // quarter of the 400 rounds draw "ab*", so roughly 300 is the most to expect.
    EXPECT_GT(read, 200);  // most of the patterns took the one-pass decision
}

}  // namespace
