// The pattern languages and the other texts of --help and the man page.
#include "texts.h"

namespace {

// Each row pairs a form with its meaning, the left column in the basic spelling and the -E
// spelling in brackets where it differs. Backslashes are doubled because these are C++ literals:
// "\\+" reaches the reader as \+, while a single "\b" would put a backspace character in the text.
// Neighbouring literals are joined with nothing between them, so a text broken over two source
// lines needs its space inside the quotes, as after "graph ".
const SyntaxItem STANDARD_ITEMS[] = {
    {"c", "an ordinary character matches itself; \\ makes a special one ordinary"},
    {". [abc] [^a-z]", "any character; one of a bracket expression, or none of it"},
    {"[[:alpha:]] ...",
     "the classes alpha, upper, lower, digit, xdigit, alnum, punct, space, blank, cntrl, graph "
     "and print, inside a bracket expression"},
    {"^ $", "the start and the end of the line"},
    {"* \\+ \\? \\{m,n\\}",
     "repetitions (with -E: * + ? {m,n}): any number, at least one, at most one, m to n"},
    {"\\| \\( \\)",
     "alternation and a group (with -E: | ( )); \\1 to \\9 match a group's text again"},
    {"\\w \\W \\s \\S", "a word character (letter, digit, underscore) or not; a space or not"},
    {"\\b \\B \\< \\>", "a word boundary or not, the start and the end of a word"},
};

// The same signs mean other things here than in STANDARD_ITEMS, so the two tables can't share
// rows: + is a closure without a backslash, \b is a backspace, and - after an element makes it
// optional. Thus colou-r matches color and colour, and a plain hyphen there is written \-. The
// closing text of the first section sums up these differences and has to agree with this table.
// The \c row comes last because it covers what the rows above leave over.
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

// The match numbers of an approximate pattern are shifted by one: & and \0 give the first match,
// so \1 is the second and \9 the tenth. For a regular expression \1 is tag 1 itself. The doubled
// backslash matters most in this table: a single "\0" would end the string at that point, and "\1"
// would become a byte of value 1.
const SyntaxItem TEMPLATE_ITEMS[] = {
    {"& \\0", "the match"},
    {"\\1 ... \\9",
     "tag 1 to 9 of a regular expression; the second to the tenth match of an approximate "
     "pattern; nothing for Soundex"},
    {"\\& \\\\", "a literal & and a literal backslash"},
    {"\\b \\f \\n \\r \\t", "backspace, form feed, line feed, carriage return, tab"},
};

}  // namespace

// Each row holds a title, the options it applies to, an introduction, an item table with its
// count, and a closing text. Prose sections pass a null table with count 0, and the introduction
// or closing text may be null too, so code walking the rows must test these pointers. The first
// section refers to the library's language as "below", which fixes their order. The edit-distance
// example works out so: for optimize in 'we optimize it', the ends after optimi, optimiz and
// optimize have distances 2, 1 and 0, and the next end rises to 1, so the match stops at optimize.
const SyntaxSection SYNTAX_SECTIONS[] = {
    {"Regular expressions", "the default engine, -G, -E and -P",
     "PATTERN is read as GNU grep reads it: POSIX basic by default (-G), extended with -E, Perl's "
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
     "matching stretches that do not overlap, leftmost first. --edits counts insertions and "
     "deletions too.",
     nullptr, 0, nullptr},
    {"Edit-distance patterns", "with --edits and -F, --max-errors=N or -1 ... -9",
     "A match is a stretch of the line within N insertions, deletions and substitutions "
     "of PATTERN, each one error; with N at least the length of PATTERN every line "
     "matches, and a warning says so. The match that -o, --color and --replace show ends "
     "at the first local minimum of the distance over the ends: from the first end where "
     "the distance is at most N, on while it does not rise, at the first end of its "
     "lowest value whose last character is the last of PATTERN in an alignment of that "
     "distance, else at the first end of that value. It starts at the rightmost start "
     "that gives the distance, preferring one whose first character is the first of "
     "PATTERN in such an alignment. So optimize with 2 errors shows optimize in 'we "
     "optimize it', not optimi nor ' optimize', and optmize in 'we optmize it'. -o "
     "searches on from the end of each match. With -w or -x a match starts and ends at "
     "word edges, or is the whole line: the first such end within N, on over those ends "
     "while the distance does not rise and the stretch overlaps the match so far, and the "
     "rightmost start of that distance.",
     nullptr, 0, nullptr},
    {"Characters of UTF-8 text", "with --encoding=utf-8, default in a UTF-8 locale",
     "Both approximate engines count errors in characters: naive is one error from "
     "the word with a diaeresis on its i, a pattern's length is its characters, and no match cuts "
     "a character. "
     "With -i a letter matches its simple lower and upper case forms (Latin, Greek, "
     "Cyrillic and the other cased scripts). Each byte of a malformed sequence is a "
     "character of its own. The word characters of a whole-word match (-w) are letters, digits and "
     "underscores, "
     "and every character from U+00C0 on but for punctuation and symbols. --scanner "
     "always reads bytes.",
     nullptr, 0, nullptr},
    {"Soundex patterns", "with -S",
     "Each word of PATTERN, a run of ASCII letters, is coded as its first letter and at "
     "most three digits: BFPV 1, CGJKQSXZ 2, DT 3, L 4, MN 5, R 6; neighbours with the "
     "same digit count once, and vowels, H, W and Y separate them. A line is selected "
     "when its words code the same way in the same order, the last word of PATTERN "
     "matching every word whose code begins with its code. Case never matters: Robert, "
     "rupert and ROBERTSON all code R163. -o, --color and --replace show a match as the "
     "whole words it covers. With -w those words code exactly as PATTERN does: Smith (S53) "
     "then matches Smyth, not Smithson (S532); with -x they are, besides, the whole line, with "
     "nothing before the first or after the last. An empty PATTERN matches every line; "
     "with -x only the empty ones, with -w those with a place between two non-word characters.",
     nullptr, 0, nullptr},
    {"Replacement templates", "with --replace=TEMPLATE", nullptr, TEMPLATE_ITEMS,
     sizeof TEMPLATE_ITEMS / sizeof TEMPLATE_ITEMS[0],
     "Any other character after a backslash stands for itself."},
};

// Taken from the array itself, so a new section is counted without an edit here. The division has
// to be done in this file, where the initializer fixes the array's bound; an extern declaration
// without a bound has no size to divide.
const size_t SYNTAX_SECTION_COUNT = sizeof SYNTAX_SECTIONS / sizeof SYNTAX_SECTIONS[0];

const char DESCRIPTION[] =
    "Search each FILE for lines that match PATTERN and print them. With no FILE, or when "
    "FILE is -, read standard input. Lines are read as bytes, of any length, with no "
    "CR LF or Ctrl-Z translation: a carriage return before the line feed stays part of "
    "the line. A file with NUL bytes is binary (--binary-files); with -a a NUL is a "
    "byte like any other, in the lines selected and in the matches shown. Output lines "
    "carry, in this order, the file name, the line number, the byte offset and, with "
    "--show-errors, the errors of the match, each followed by a colon.";

// The last message corresponds to tooComplex in Search: searchLine gives 0 for such a line, not
// -1, so the line counts as not matching and the search can go on, while the flag keeps the event
// for the exit status. A refused standard pattern leaves its reason in Search's error string; the
// library reports its own refusals with a caption and message.
const char ERRORS_TEXT[] =
    "Errors go to standard error as 'duzozi: FILE: reason' or, for a pattern the library "
    "refuses, 'duzozi: CAPTION: MESSAGE' with the library's own caption and message; a "
    "standard pattern grep would refuse is refused with grep's reason. A pattern error "
    "prints no result. 'duzozi: FILE:LINE: pattern too complex' reports a line the "
    "backtracking engine gave up on; the search goes on, and the status is 2.";

// An error outranks the other two results. With one file that matches and one that can't be read,
// the status is 2, though the matching lines are still printed; under -q the same two files give 0
// once a line has been selected.
const char EXIT_TEXT[] =
    "0 when a line was selected, 1 when none was, 2 on an error. A file that cannot be "
    "read is reported and the other files are still searched; the status is then 2, "
    "unless -q has selected a line.";

// Each row pairs a command as typed in a shell with what it prints. The patterns that hold
// backslashes or brackets are in single quotes so that the shell passes them on unchanged, and the
// C++ literal doubles each backslash once more. In the fourth row, separate differs from seperate
// in one letter and so is within the two errors allowed. In the last, S\(m.\)th finds Smith, its
// tag 1 is mi, and the template turns the word into <mi>.
const Example EXAMPLES[] = {
    {"duzozi -n '[A-Z][a-z]* Kel\\+' data/sample.txt",
     "Lines with a capitalised word before Kel, Kell or Kelll, with their line numbers (POSIX "
     "basic syntax, as grep reads it)."},
    {"duzozi -E -o '[0-9]{4}-[0-9]{2}-[0-9]{2}' log.txt",
     "Every date of log.txt written as 2024-01-02 (extended syntax)."},
    {"duzozi -n -S Robert data/sample.txt",
     "Lines with words that sound like Robert (Rupert, Roberts), with their line numbers."},
    {"duzozi -2 -o seperate notes.txt",
     "Every stretch of notes.txt that differs from seperate in at most two characters."},
    {"duzozi -i -C 2 -n error app.log",
     "Each line that holds error in any case, with two lines of context before and after it."},
    {"duzozi -l -Z -S Smith *.txt | xargs -0 wc -l",
     "The files with a word that sounds like Smith, their names ended by NUL bytes for xargs -0."},
    {"duzozi --json -1 color notes.txt",
     "One JSON object a line, as ripgrep writes them, for each line within one error of color."},
    {"duzozi --replace='[&]' '\\<the\\>' story.txt",
     "Every line of story.txt, the first word the of each line in brackets."},
    {"duzozi --library-regex --replace='<\\1>' 'S\\(m.\\)th' story.txt",
     "The library's own language: its tag 1 in the replacement."},
};
// Follows the table, which has nine rows at present.
const size_t EXAMPLE_COUNT = sizeof EXAMPLES / sizeof EXAMPLES[0];
// Written by hand, so unlike EXAMPLE_COUNT it doesn't change with the table. It must not exceed
// EXAMPLE_COUNT, or a loop over that many rows would read past the array's end.
const size_t HELP_EXAMPLE_COUNT = 3;

// Some of these rows rest on order. GREP_COLOR is applied before GREP_COLORS, so an mt or ms in
// the latter has the last word on the colour of matches. LC_ALL comes before LC_CTYPE and LANG, so
// LC_ALL=C gives bytes even when LANG names a UTF-8 locale. The two DUZOZI_ switches treat the
// value 0 like an unset variable, and both promise unchanged output: the filter and the automaton
// may save time but must never alter which lines are selected.
const SyntaxItem ENVIRONMENT_ITEMS[] = {
    {"GREP_COLORS",
     "The colours of --color, read as grep reads them: a colon-separated list of ms (matches "
     "in selected lines), mc (matches in context lines), mt (both), sl (selected lines), cx "
     "(context lines), fn (file names), ln (line numbers), bn (byte offsets) and se "
     "(separators), each =SGR parameters such as 01;31, and the booleans rv (with -v, sl and "
     "cx trade places) and ne (no erase to the end of the line). The default is "
     "ms=01;31:mc=01;31:sl=:cx=:fn=35:ln=32:bn=32:se=36. The older GREP_COLOR, when set, "
     "gives the colour of matches, as mt does, before GREP_COLORS is read."},
    {"LC_ALL, LC_CTYPE, LANG",
     "The locale, in that order of precedence. In a UTF-8 locale the standard dialects and "
     "the approximate engines read characters of UTF-8 text; in the C locale, bytes. "
     "Messages are in English."},
    {"TERM", "--color=auto colours nothing when TERM is unset or dumb."},
    {"DUZOZI_NO_FILTER",
     "When set to anything but 0, every line is searched by the engines, without the filter "
     "that finds candidate lines first; the output is the same, only slower (for comparison)."},
    {"DUZOZI_NO_AUTOMATON",
     "When set to anything but 0, regular expressions decide each line with the library's "
     "own search instead of the tool's automaton; the output is the same."},
};
// Counts rows, not variables: the locale row names three, so five rows cover seven names in the
// left column.
const size_t ENVIRONMENT_ITEM_COUNT = sizeof ENVIRONMENT_ITEMS / sizeof ENVIRONMENT_ITEMS[0];
