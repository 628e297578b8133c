// POSIX basic and extended regular expressions, as GNU grep reads them, read
// into a small tree and written out in the syntax of RE2 or PCRE2; with the
// literal stretches every match holds, for the candidate filter.
#ifndef DUZOZI_CLI_DIALECT_TRANSLATE_H
#define DUZOZI_CLI_DIALECT_TRANSLATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "prefilter/windows.h"

enum DialectTarget { TARGET_RE2, TARGET_PCRE2 };

struct TranslateOptions {
    bool basic = true;  // POSIX basic (GNU's \| \+ \? \{m,n\}), else extended
    bool utf8 = false;  // characters of UTF-8 text, else bytes
    bool ignoreCase = false;
    bool wholeLine = false;  // -x: the match is the whole line
};

struct ClassItem {
    uint32_t low, high;  // a range of characters (low == high: one)
};

enum NamedClass : uint16_t {
    NAMED_ALPHA = 1,
    NAMED_UPPER = 2,
    NAMED_LOWER = 4,
    NAMED_DIGIT = 8,
    NAMED_XDIGIT = 16,
    NAMED_ALNUM = 32,
    NAMED_PUNCT = 64,
    NAMED_SPACE = 128,
    NAMED_BLANK = 256,
    NAMED_CNTRL = 512,
    NAMED_GRAPH = 1024,
    NAMED_PRINT = 2048,
    NAMED_WORD = 4096,
};

enum AssertKind {
    ASSERT_LINE_START,
    ASSERT_LINE_END,
    ASSERT_WORD_BOUNDARY,
    ASSERT_NOT_WORD_BOUNDARY,
    ASSERT_WORD_START,
    ASSERT_WORD_END,
};

struct RegexNode {
    enum Kind { EMPTY, LITERAL, CLASS, ANY, CONCAT, ALTERNATE, REPEAT, GROUP, BACKREF, ASSERT };
    Kind kind = EMPTY;
    uint32_t character = 0;           // LITERAL; BACKREF's group; ASSERT's kind
    std::vector<ClassItem> items;     // CLASS
    uint16_t named = 0;               // CLASS: NAMED_... bits
    bool negated = false;             // CLASS
    int min = 0, max = -1;            // REPEAT (max -1: no bound)
    int group = 0;                    // GROUP: its number from 1
    std::vector<RegexNode> children;  // CONCAT, ALTERNATE; REPEAT and GROUP: one
};

struct Translation {
    std::string pattern;  // for the target engine
    RegexNode tree;
    int groups = 0;
    bool backReferences = false;
    bool needsPcre = false;  // back-references, or word edges RE2 cannot say
    std::string error;       // why the pattern is refused, as grep says it
};

// Reads a POSIX pattern. False, with translation.error set, where grep
// refuses it.
bool parsePosix(const std::string &pattern, const TranslateOptions &options,
                Translation &translation);

// Writes the parsed tree for an engine: the syntax of that engine, with -i
// folded into the pattern where the engine's own folding is not grep's
// (RE2 on bytes folds ASCII letters only, as the C locale does).
std::string emitPattern(const Translation &translation, const TranslateOptions &options,
                        DialectTarget target);

// Whether a character is a member of a class node, in bytes (utf8 false)
// or characters; with ignoreCase, either case of an ASCII letter.
bool classHolds(const RegexNode &node, uint32_t c, bool utf8, bool ignoreCase);

// The windows of the candidate filter: for each alternative at the top of
// the pattern, the stretches of known bytes every match of it holds, in
// order. An alternative without any gives an empty list.
std::vector<std::vector<FilterWindow>> requiredWindows(const Translation &translation,
                                                       const TranslateOptions &options);

#endif  // DUZOZI_CLI_DIALECT_TRANSLATE_H
