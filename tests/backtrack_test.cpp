// Pathological backtracking finishes, and the deepest closure chain the
// program size allows does not exhaust the stack.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

using BacktrackTest = LibraryTest;

// From the first character alone, five closures can share out up to 25 characters in 142,506 ways,
// and none of them is followed by a b.
TEST_F(BacktrackTest, FiveClosuresAgainstARunWithoutTheLastCharacter) {
    Record r(SEARCHINFO_REGEX_SIZE);
    ASSERT_EQ(COMPILERGREP("a*a*a*a*a*b", 1, r), 0);
    const std::string run(25, 'a');
    EXPECT_EQ(RGREP(run.c_str(), r), 0);
    const std::string ended = run + "b";
    ASSERT_EQ(RGREP(ended.c_str(), r), 1);
    EXPECT_EQ(tagOffset(r->tagStart[0], ended.c_str()), 0);
    EXPECT_EQ(tagOffset(r->tagEnd[0], ended.c_str()), 26);
}

TEST_F(BacktrackTest, DeepestClosureChainMatchesOnItsFirstPath) {
    std::string pattern;
    // If the first closure takes the whole run, the other 254 match nothing and the pattern ends
    // without backing up, giving a match from 0 to 1000.
    for (int i = 0; i < 255; ++i) pattern += "a*";
    Record r(SEARCHINFO_REGEX_SIZE);
    ASSERT_EQ(COMPILERGREP(pattern.c_str(), 1, r), 0);
    const std::string run(1000, 'a');
    ASSERT_EQ(RGREP(run.c_str(), r), 1);
    EXPECT_EQ(tagOffset(r->tagStart[0], run.c_str()), 0);
    EXPECT_EQ(tagOffset(r->tagEnd[0], run.c_str()), 1000);
}

}  // namespace
