// The pattern languages and the other texts of --help and the man page.
#include "texts.h"

namespace {

const SyntaxItem STANDARD_ITEMS[] = {
    {"c", "an ordinary character matches itself; \\ makes a special one ordinary"},
    {". [abc] [^a-z]", "any character; one of a bracket expression, or none of it"},
    {"[[:alpha:]] ...",
     "the classes alpha, upper, lower, digit, xdigit, alnum, punct, space, blank, cntrl, graph "
     "and print, inside a bracket expression"},
    {"^ $", "the start and the end of the line"},
    {"* \\+ \\? \\{m,n\\}",
     "repetitions (with -E: * + ? {m,n}): any number, at least one, at most one, m to n"},
    {"\\| \\( \\)", "alternation and a group (with -E: | ( )); \\1 to \\9 match a group's text again"},
    {"\\w \\W \\s \\S", "a word character (letter, digit, underscore) or not; a space or not"},
    {"\\b \\B \\< \\>", "a word boundary or not, the start and the end of a word"},
};

const SyntaxItem REGEX_ITEMS[] = {
    {"c", "an ordinary character matches itself; so do | ? { } ( ) and a ] outside a class"},
    {".", "any character"},
    {"[abc] [a-z] [^abc]",
     "one character of the class, of the range, or not of the class; a ] or - first in the "
     "class is a member, and \\t \\n \\r \\f \\b \\\\ \\] \\- are escapes inside"},
    {"^ $",
     "the start and the end of the line, as the first and the last character of PATTERN "
     "(ordinary characters elsewhere)"},
    {"x* x+ x-",
     "zero or more, one or more, zero or one of the single element x before them: a "
     "character, . or a class"},
    {"\\( \\)", "a tag, at most nine; \\1 to \\9 match the text of a tag again"},
    {"\\< \\>", "the start and the end of a word of letters, digits and underscores"},
    {"\\b \\f \\n \\r \\t",
     "backspace, form feed, line feed, carriage return, tab (\\b is no word boundary)"},
    {"\\c", "any other character c made ordinary: \\- is a hyphen, \\. a full stop"},
};

const SyntaxItem TEMPLATE_ITEMS[] = {
    {"& \\0", "the match"},
    {"\\1 ... \\9",
     "tag 1 to 9 of a regular expression; the second to the tenth match of an approximate "
     "pattern; nothing for Soundex"},
    {"\\& \\\\", "a literal & and a literal backslash"},
    {"\\b \\f \\n \\r \\t", "backspace, form feed, line feed, carriage return, tab"},
};

}  // namespace

const SyntaxSection SYNTAX_SECTIONS[] = {
    {"Regular expressions", "the default engine, -G, -E and -P",
     "PATTERN is read as GNU grep reads it: POSIX basic by default, extended with -E, Perl's "
     "with -P. Patterns without back-references run on RE2 in linear time and report the "
     "leftmost-longest match; -P and back-references run on PCRE2, whose match is the first "
     "one found, and a line that makes it backtrack too long is reported as 'pattern too "
     "complex'. In a UTF-8 locale they read characters (., classes, \\w, -i with Unicode "
     "case folding); in the C locale bytes. The basic syntax:",
     STANDARD_ITEMS, sizeof STANDARD_ITEMS / sizeof STANDARD_ITEMS[0],
     "The two languages differ: in the library's own (--library-regex, below) | ? { } ( ) "
     "are always ordinary characters, - is the zero-or-one closure, closures apply to one "
     "character, class or . only, \\b is a backspace, ^ and $ follow --line-end, and its "
     "tags feed --replace; it reads bytes, and -i folds ASCII letters outside classes. An "
     "empty pattern matches every line in every engine."},
    {"The library's regular expressions", "with --library-regex",
     "The library's own language, neither POSIX basic nor extended:", REGEX_ITEMS,
     sizeof REGEX_ITEMS / sizeof REGEX_ITEMS[0],
     "With -i, letters match either case except inside classes and back-references. -w "
     "puts the pattern between \\< and \\>, -x between ^ and $."},
    {"Approximate patterns", "with -F, --max-errors=N or -1 ... -9",
     "PATTERN is a plain string of at most 511 bytes with no special characters. A match "
     "is a stretch of the line as long as PATTERN that differs from it in at most N "
     "characters: nothing is inserted or deleted. When N is at least the length of "
     "PATTERN, every stretch of that length matches, and a warning says so. -o prints the "
     "matching stretches that do not overlap, leftmost first.",
     nullptr, 0, nullptr},
    {"Soundex patterns", "with -S",
     "Each word of PATTERN, a run of ASCII letters, is coded as its first letter and at "
     "most three digits: BFPV 1, CGJKQSXZ 2, DT 3, L 4, MN 5, R 6; neighbours with the "
     "same digit count once, and vowels, H, W and Y separate them. A line is selected "
     "when its words code the same way in the same order, the last word of PATTERN "
     "matching every word whose code begins with its code. Case never matters: Robert, "
     "rupert and ROBERTSON all code R163.",
     nullptr, 0, nullptr},
    {"Replacement templates", "with --replace=TEMPLATE", nullptr, TEMPLATE_ITEMS,
     sizeof TEMPLATE_ITEMS / sizeof TEMPLATE_ITEMS[0],
     "Any other character after a backslash stands for itself."},
};

const size_t SYNTAX_SECTION_COUNT = sizeof SYNTAX_SECTIONS / sizeof SYNTAX_SECTIONS[0];

const char DESCRIPTION[] =
    "Search each FILE for lines that match PATTERN and print them. With no FILE, or when "
    "FILE is -, read standard input. Lines are read as bytes, of any length, with no "
    "CR LF or Ctrl-Z translation: a carriage return before the line feed stays part of "
    "the line, and a NUL byte ends the part of a line that is searched. Output lines "
    "carry, in this order, the file name, the line number and the byte offset, each "
    "followed by a colon.";

const char ERRORS_TEXT[] =
    "Errors go to standard error as 'duzozi: FILE: reason' or, for a pattern the library "
    "refuses, 'duzozi: CAPTION: MESSAGE' with the library's own caption and message; a "
    "standard pattern grep would refuse is refused with grep's reason. A pattern error "
    "prints no result. 'duzozi: FILE:LINE: pattern too complex' reports a line the "
    "backtracking engine gave up on; the search goes on, and the status is 2.";

const char EXIT_TEXT[] =
    "0 when a line was selected, 1 when none was, 2 on an error. A file that cannot be "
    "read is reported and the other files are still searched; the status is then 2, "
    "unless -q has selected a line.";
