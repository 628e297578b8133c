// The option table of the duzozi tool and the parser it drives.
#include "options.h"

#include <cstring>
#include <string>

const char TOOL_VERSION[] = "6.01a";
// Both lines end in a line feed, so the text can be written out as it stands, with nothing added
// between or after them.
const char USAGE_LINES[] =
    "Usage: duzozi [OPTION]... PATTERN [FILE]...\n"
    "Try 'duzozi --help' for more information.\n";

// One row an option: id, short letter or 0, long name, alias, whether it takes an argument, that
// argument's name in the help, group, help text. The parser matches names against these rows
// alone, but what an option does is its case in applyOption, so a new row needs a case there too.
// A new long name can also turn an abbreviation that used to work into an ambiguous one. A row
// with an alias must have a long name as well, because parseArguments builds a string from it
// without a test.
const OptionSpec OPTION_TABLE[] = {
    {OPTION_FIXED_STRINGS, 'F', "fixed-strings", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "PATTERN is a plain string: the approximate engine with 0 errors."},
    {OPTION_MAX_ERRORS, 0, "max-errors", nullptr, ARGUMENT_REQUIRED, "N", GROUP_ENGINE,
     "Approximate search: select lines that hold a stretch as long as PATTERN that differs "
     "from it in at most N characters (substitutions only)."},
    {OPTION_ERROR_DIGITS, 0, nullptr, nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "The same as --max-errors=1 to --max-errors=9."},
    {OPTION_EDITS, 0, "edits", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "With -N or --max-errors=N, the errors are insertions, deletions and substitutions "
     "(edit distance): select lines that hold a stretch within N edits of PATTERN."},
    {OPTION_SOUNDEX, 'S', "soundex", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "Select lines with words that sound like the words of PATTERN."},
    {OPTION_BASIC_SYNTAX, 'G', "basic-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "PATTERN is a POSIX basic regular expression, as GNU grep reads it (the default)."},
    {OPTION_EXTENDED_SYNTAX, 'E', "extended-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "PATTERN is a POSIX extended regular expression, as GNU grep reads it."},
    {OPTION_PERL_SYNTAX, 'P', "perl-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "PATTERN is a Perl-compatible regular expression (PCRE2)."},
    {OPTION_LIBRARY_REGEX, 0, "library-regex", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "PATTERN is a regular expression in the duzozi16 library's own language, with its tags, "
     "line-end conventions and search chains."},

    {OPTION_REGEXP, 'e', "regexp", nullptr, ARGUMENT_REQUIRED, "PATTERN", GROUP_MATCHING,
     "Search for PATTERN; given more than once, select the lines that match any of the "
     "patterns (one search in grep's syntax, a search chain of OR nodes for the library's "
     "engines). A PATTERN that holds line feeds, here or as the operand, is one pattern a "
     "line, as in grep."},
    {OPTION_ALL_MATCH, 0, "all-match", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "With several -e, select the lines that match every pattern (AND nodes)."},
    {OPTION_IGNORE_CASE, 'i', "ignore-case", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Ignore case: in grep's syntax of every letter, classes included (ASCII letters in the C "
     "locale, Unicode's in a UTF-8 one); of the ASCII letters in the library's regular "
     "expressions, of the Windows-1252 letters in approximate patterns; Soundex always "
     "ignores it."},
    {OPTION_PATTERN_FILE, 'f', "file", nullptr, ARGUMENT_REQUIRED, "FILE", GROUP_MATCHING,
     "Search for the patterns of FILE, one a line, beside those of -e (- reads them from "
     "standard input); an empty line matches every line, an empty FILE none."},
    {OPTION_NO_IGNORE_CASE, 0, "no-ignore-case", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Case matters again: undoes an -i given before."},
    {OPTION_INVERT_MATCH, 'v', "invert-match", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Select the lines that do not match."},
    {OPTION_WORD_REGEXP, 'w', "word-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Select only matches that are whole words: neither preceded nor followed by a letter, "
     "digit or underscore. For Soundex (-S), the words a match covers code exactly as the "
     "pattern's."},
    {OPTION_LINE_REGEXP, 'x', "line-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Select only matches that are the whole line. For Soundex (-S), the words a match "
     "covers, coded exactly as the pattern's, are the whole line."},
    {OPTION_ENCODING, 0, "encoding", nullptr, ARGUMENT_REQUIRED, "ENCODING", GROUP_MATCHING,
     "How the approximate engines read text: utf-8 (errors count characters, matches never "
     "cut one, -i folds Unicode's simple case forms, a malformed byte is a character of "
     "its own) or bytes (Windows-1252 case); default utf-8 in a UTF-8 locale, else bytes."},
    {OPTION_LINE_END, 0, "line-end", nullptr, ARGUMENT_REQUIRED, "CONVENTION", GROUP_MATCHING,
     "The characters that end a line for ^ and $ in a regular expression: none, lf, cr or "
     "crlf (default none: $ matches at the end of each line)."},

    {OPTION_COUNT, 'c', "count", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print only the number of selected lines of each file."},
    {OPTION_ONLY_MATCHING, 'o', "only-matching", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print each match of each selected line on a line of its own."},
    {OPTION_REPLACE, 0, "replace", nullptr, ARGUMENT_REQUIRED, "TEMPLATE", GROUP_OUTPUT,
     "Print every line, the first match of each selected line replaced by the expansion of "
     "TEMPLATE."},
    {OPTION_SHOW_ERRORS, 0, "show-errors", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Approximate search: prefix each selected line with the fewest errors of a match in it "
     "(with -o, each match with its own)."},
    {OPTION_BEST, 0, "best", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Approximate search: select only the lines whose matches have the fewest errors found "
     "in the whole input (read twice; standard input is kept in a temporary file)."},
    {OPTION_LINE_NUMBER, 'n', "line-number", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Prefix each output line with its line number, from 1."},
    {OPTION_BYTE_OFFSET, 'b', "byte-offset", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Prefix each output line with the 0-based byte offset of the line in its file (with "
     "-o, of the match)."},
    {OPTION_WITH_FILENAME, 'H', "with-filename", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Prefix each output line with the file name (the default when more than one file is "
     "given)."},
    {OPTION_NO_FILENAME, 'h', "no-filename", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Never prefix output lines with the file name."},
    {OPTION_COLOR, 0, "color", "colour", ARGUMENT_OPTIONAL, "WHEN", GROUP_OUTPUT,
     "Highlight matches, file names, line numbers and separators: never (the default), "
     "always, or auto (when standard output is a terminal); plain --color means auto."},
    {OPTION_FILES_WITH_MATCHES, 'l', "files-with-matches", nullptr, ARGUMENT_NONE, nullptr,
     GROUP_OUTPUT,
     "Print only the name of each file with a selected line, and stop reading it there."},
    {OPTION_FILES_WITHOUT_MATCH, 'L', "files-without-match", nullptr, ARGUMENT_NONE, nullptr,
     GROUP_OUTPUT, "Print only the name of each file without a selected line."},
    {OPTION_MAX_COUNT, 'm', "max-count", nullptr, ARGUMENT_REQUIRED, "NUM", GROUP_OUTPUT,
     "Stop reading a file after NUM selected lines (its trailing context is still printed)."},
    {OPTION_NULL, 'Z', "null", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print a NUL byte after each file name, instead of the colon or the line feed."},
    {OPTION_NULL_DATA, 'z', "null-data", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Lines of input and output end with a NUL byte, not a line feed, which is then an "
     "ordinary character."},
    {OPTION_LABEL, 0, "label", nullptr, ARGUMENT_REQUIRED, "LABEL", GROUP_OUTPUT,
     "Show standard input as LABEL where a file name is shown."},
    {OPTION_LINE_BUFFERED, 0, "line-buffered", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Write out each output line at once."},
    {OPTION_INITIAL_TAB, 'T', "initial-tab", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Put a tab before the text of each line that has a prefix, and align line numbers and "
     "byte offsets to the width the file's size needs."},
    {OPTION_JSON, 0, "json", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print one JSON object a line in ripgrep's message format: begin, match (with its "
     "submatches), context and end for each file with a selected line, then a summary; "
     "text that is not valid UTF-8 as base64 under \"bytes\"."},
    {OPTION_BINARY, 'U', "binary", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Accepted, for grep's scripts: files are always read as they are."},
    {OPTION_QUIET, 'q', "quiet", "silent", ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print nothing; stop with status 0 at the first selected line."},
    {OPTION_NO_MESSAGES, 's', "no-messages", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print no messages about missing or unreadable files."},

    {OPTION_AFTER_CONTEXT, 'A', "after-context", nullptr, ARGUMENT_REQUIRED, "NUM", GROUP_CONTEXT,
     "Print NUM lines of context after each selected line."},
    {OPTION_BEFORE_CONTEXT, 'B', "before-context", nullptr, ARGUMENT_REQUIRED, "NUM", GROUP_CONTEXT,
     "Print NUM lines of context before each selected line."},
    {OPTION_CONTEXT, 'C', "context", nullptr, ARGUMENT_REQUIRED, "NUM", GROUP_CONTEXT,
     "Print NUM lines of context before and after each selected line, where -A or -B does "
     "not say otherwise. Unlike grep, -NUM is not a context length: it is the number of "
     "errors (-2 is --max-errors=2)."},
    {OPTION_GROUP_SEPARATOR, 0, "group-separator", nullptr, ARGUMENT_REQUIRED, "SEP", GROUP_CONTEXT,
     "Print SEP on a line of its own between groups of lines that are not adjacent (default --)."},
    {OPTION_NO_GROUP_SEPARATOR, 0, "no-group-separator", nullptr, ARGUMENT_NONE, nullptr,
     GROUP_CONTEXT, "Print nothing between groups of lines."},

    {OPTION_SCANNER, 0, "scanner", nullptr, ARGUMENT_NONE, nullptr, GROUP_SCANNER,
     "Scan named files with the library's own file scanner and print its lines as it gives "
     "them: text mode (CR LF reads as LF, Ctrl-Z ends the file), pieces of at most 1023 "
     "characters searched with their line feed; -H, -n, --block-number and -c choose its "
     "prefixes and its count."},
    {OPTION_BLOCK_NUMBER, 0, "block-number", nullptr, ARGUMENT_NONE, nullptr, GROUP_SCANNER,
     "With --scanner, prefix each line with the number, from 0, of the 512-byte block of "
     "the file in which it ends."},

    {OPTION_RECURSIVE, 'r', "recursive", nullptr, ARGUMENT_NONE, nullptr, GROUP_FILES,
     "Search the files of each directory operand and of the folders below it (with no "
     "file operand, of the current directory); symbolic links are followed only where "
     "they are named on the command line."},
    {OPTION_DEREFERENCE_RECURSIVE, 'R', "dereference-recursive", nullptr, ARGUMENT_NONE, nullptr,
     GROUP_FILES,
     "Like -r, and follow every symbolic link; a link back to a folder being "
     "searched is reported once and not followed."},
    {OPTION_INCLUDE, 0, "include", nullptr, ARGUMENT_REQUIRED, "GLOB", GROUP_FILES,
     "Search only files whose name matches GLOB (fnmatch(3); in a walk, the base name)."},
    {OPTION_EXCLUDE, 0, "exclude", nullptr, ARGUMENT_REQUIRED, "GLOB", GROUP_FILES,
     "Skip files whose name matches GLOB; where --include and --exclude both match, the "
     "last given decides."},
    {OPTION_EXCLUDE_DIR, 0, "exclude-dir", nullptr, ARGUMENT_REQUIRED, "GLOB", GROUP_FILES,
     "In a walk, skip folders whose name matches GLOB."},
    {OPTION_EXCLUDE_FROM, 0, "exclude-from", nullptr, ARGUMENT_REQUIRED, "FILE", GROUP_FILES,
     "Skip files whose name matches a GLOB read from FILE, one a line."},
    {OPTION_DEVICES, 'D', "devices", nullptr, ARGUMENT_REQUIRED, "ACTION", GROUP_FILES,
     "Devices, FIFOs and sockets: read or skip them (default: read those named on the "
     "command line, skip those met in a walk)."},
    {OPTION_DIRECTORIES, 'd', "directories", nullptr, ARGUMENT_REQUIRED, "ACTION", GROUP_FILES,
     "A directory operand: read (report it, the default), skip, or recurse (as -r)."},
    {OPTION_THREADS, 'j', "threads", nullptr, ARGUMENT_REQUIRED, "N", GROUP_FILES,
     "Search with N threads (default: the cores the process may use, at most 16 for several "
     "files and 8 for the pieces of one file; one for a single input smaller than 64 MiB). "
     "Each file's output is written whole."},
    {OPTION_SORT, 0, "sort", nullptr, ARGUMENT_REQUIRED, "KEY", GROUP_FILES,
     "path: walk folders in name order and write the files' output in that order, the "
     "same with any number of threads; none: as they come (the default)."},
    {OPTION_TEXT, 'a', "text", nullptr, ARGUMENT_NONE, nullptr, GROUP_FILES,
     "Search binary files as text: a NUL is a byte like any other."},
    {OPTION_BINARY_WITHOUT_MATCH, 'I', nullptr, nullptr, ARGUMENT_NONE, nullptr, GROUP_FILES,
     "The same as --binary-files=without-match."},
    {OPTION_BINARY_FILES, 0, "binary-files", nullptr, ARGUMENT_REQUIRED, "TYPE", GROUP_FILES,
     "A file with a NUL in its first 96 KiB is binary, and so is, in a UTF-8 locale, a line "
     "to print that is not UTF-8. TYPE binary (the default): print none of it (such a line "
     "is left out, the rest of its file printed) but 'binary file matches' where it has a "
     "selected line; text: as -a; without-match: skip it."},

    {OPTION_HELP, 0, "help", nullptr, ARGUMENT_NONE, nullptr, GROUP_OTHER,
     "Print this help and exit."},
    {OPTION_VERSION, 'V', "version", nullptr, ARGUMENT_NONE, nullptr, GROUP_OTHER,
     "Print the tool's name and the library's version and exit."},
};
// Taken here because sizeof needs the complete array, and here the initializer sets its length;
// the count follows the rows without upkeep.
const size_t OPTION_TABLE_SIZE = sizeof OPTION_TABLE / sizeof OPTION_TABLE[0];

// Each group that a row of OPTION_TABLE names has one heading here. A new group needs its heading
// in this array as well as its rows in the table.
const OptionGroupSpec OPTION_GROUPS[] = {
    {GROUP_ENGINE, "Engines (without one of these, PATTERN is a POSIX basic regular expression)"},
    {GROUP_MATCHING, "Patterns and matching"},
    {GROUP_OUTPUT, "Output"},
    {GROUP_CONTEXT, "Context (lines around the selected ones, marked - instead of :)"},
    {GROUP_SCANNER, "The library's file scanner"},
    {GROUP_FILES, "Files and directories"},
    {GROUP_OTHER, "Other"},
};
const size_t OPTION_GROUP_COUNT = sizeof OPTION_GROUPS / sizeof OPTION_GROUPS[0];

namespace {

// ---- parsing -----------------------------------------------------------------------

const OptionSpec *findId(OptionId id) {
    // A linear search is enough for a table this short. parseArguments dereferences the result
    // without a test, which holds as long as the row it asks for, OPTION_ERROR_DIGITS, stays in
    // the table.
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i)
        if (OPTION_TABLE[i].id == id) return &OPTION_TABLE[i];
    return nullptr;
}

// Options without a short letter hold 0 in that field, so a search for '\0' would find the first
// of them. The cluster loop in parseArguments stops at the end of the string and so never asks for
// it. Case counts: -h and -H are different options.
const OptionSpec *findShort(char c) {
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i)
        if (OPTION_TABLE[i].shortName == c) return &OPTION_TABLE[i];
    return nullptr;
}

// Exact long name or alias first, else the one option that the name abbreviates.
const OptionSpec *findLong(const std::string &name, bool &ambiguous) {
    // The caller reads the flag only when the result is null, to choose between "ambiguous" and
    // "unrecognized".
    ambiguous = false;
    const OptionSpec *prefixMatch = nullptr;
    // The loop runs to the end even after a prefix has matched, because a later row may still be
    // spelled exactly like the name. An exact hit returns at once and wins over longer names:
    // --null is found although null-data begins the same way.
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
        const OptionSpec &o = OPTION_TABLE[i];
        for (const char *spelling : {o.longName, o.aliasName}) {
            // Rows may lack the long name, the alias or both, and comparing a std::string with a
            // null pointer is undefined.
            if (!spelling) continue;
            if (name == spelling) return &o;
            // Compares just as many characters as the user typed, so --max-e finds max-errors. An
            // empty name, as in "--=x", is a prefix of every spelling and comes out ambiguous.
            if (std::strncmp(spelling, name.c_str(), name.size()) == 0) {
                // Two spellings of the same row do not clash: --colo begins both color and colour
                // and still means one option. --co also begins count and context, so it is
                // refused.
                if (prefixMatch && prefixMatch != &o) ambiguous = true;
                prefixMatch = &o;
            }
        }
    }
    return ambiguous ? nullptr : prefixMatch;
}

// A count of lines: decimal digits, at most 18 of them.
bool parseLines(const std::string &text, int64_t &value) {
    // Eighteen digits make at most 999999999999999999, which is below the largest int64_t (about
    // 9.2e18), so the sum below cannot overflow. Leading zeros use up digits too: a number of 19
    // characters is refused however small it is.
    if (text.empty() || text.size() > 18) return false;
    int64_t n = 0;
    for (char c : text) {
        // Signs and blanks are refused here as well, so a parsed count is never negative. That
        // leaves negative values free to mean "not given" in the settings.
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    // Written only on success; after a failure the caller's old value stands.
    value = n;
    return true;
}

// The stricter sibling of parseLines, for numbers of errors and of threads. It takes plain digits,
// stores only on success, and refuses anything above MAX_ERRORS_LIMIT, so that limit binds threads
// too, before their own is tested.
bool parseCount(const std::string &text, int &value) {
    // Nine digits stay below 2^31, so n cannot overflow even where long has 32 bits. The limit is
    // tested after the loop for that reason.
    if (text.empty() || text.size() > 9) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > MAX_ERRORS_LIMIT) return false;
    value = static_cast<int>(n);
    return true;
}

// Applies one option; `spelled` is the option as the user wrote it.
ParseStatus applyOption(const OptionSpec &option, const std::string &spelled, bool hasValue,
                        const std::string &value, Settings &s, std::string &message) {
    // Options are applied in command-line order and mostly overwrite a field, so the last one
    // given wins; patterns, pattern files and globs are appended instead. Only single values are
    // judged here, while clashes between options wait for checkCombinations, when every option is
    // known. There is no default case, so a compiler can warn about an id left out; such an option
    // would otherwise be accepted and do nothing.
    switch (option.id) {
    case OPTION_FIXED_STRINGS:
        // Plain strings have no engine of their own. Since the number of errors is set here too,
        // order matters: "-F -2" searches with 2 errors, "-2 -F" with 0.
        s.engine = ENGINE_APPROXIMATE;
        s.maxErrors = 0;
        break;
    case OPTION_MAX_ERRORS:
    case OPTION_ERROR_DIGITS:
        // The digit form -N arrives here with its number as the value, just like --max-errors=N. A
        // refused number leaves s.maxErrors as it was. The message spells out the upper bound, so
        // it has to follow any change of MAX_ERRORS_LIMIT.
        if (!parseCount(value, s.maxErrors)) {
            message = "invalid number of errors '" + value + "': give 0 to 32767";
            return PARSE_REFUSED;
        }
        s.engine = ENGINE_APPROXIMATE;
        break;
    case OPTION_SOUNDEX: s.engine = ENGINE_SOUNDEX; break;
    // A modifier, not an engine: it may stand before or after -N, and checkCombinations refuses it
    // when the engine chosen in the end is not the approximate one.
    case OPTION_EDITS: s.edits = true; break;
    case OPTION_WORD_REGEXP: s.wordRegexp = true; break;
    case OPTION_LINE_REGEXP: s.lineRegexp = true; break;
    case OPTION_ENCODING:
        // These spellings are compared exactly, so "Utf-8" is refused.
        if (value == "utf-8" || value == "utf8" || value == "UTF-8")
            s.encoding = ENCODING_UTF8;
        else if (value == "bytes")
            s.encoding = ENCODING_BYTES;
        else {
            message = "invalid encoding '" + value + "': give utf-8 or bytes";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_SHOW_ERRORS: s.showErrors = true; break;
    case OPTION_BEST: s.best = true; break;
    case OPTION_BASIC_SYNTAX:
        // The dialect has a meaning only beside ENGINE_REGEX. A later -F or -S changes the engine
        // and leaves the dialect behind, so code that asks for the dialect must ask for the engine
        // too.
        s.engine = ENGINE_REGEX;
        s.dialect = DIALECT_BASIC;
        s.maxErrors = 0;  // the last engine named wins, and a regular expression has no errors
        break;
    case OPTION_EXTENDED_SYNTAX:
        s.engine = ENGINE_REGEX;
        s.dialect = DIALECT_EXTENDED;
        s.maxErrors = 0;  // the last engine named wins, and a regular expression has no errors
        break;
    case OPTION_PERL_SYNTAX:
        s.engine = ENGINE_REGEX;
        s.dialect = DIALECT_PERL;
        s.maxErrors = 0;  // the last engine named wins, and a regular expression has no errors
        break;
    case OPTION_LIBRARY_REGEX:
        // The library's language shares ENGINE_REGEX with the grep and Perl syntaxes; only the
        // dialect tells them apart, as checkCombinations does with `standard`.
        s.engine = ENGINE_REGEX;
        s.dialect = DIALECT_LIBRARY;
        s.maxErrors = 0;  // the last engine named wins, and a regular expression has no errors
        break;
    // Kept whole for now. parseArguments cuts patterns at their line feeds once the whole command
    // line is read, so that the PATTERN operand gets the same treatment.
    case OPTION_REGEXP: s.patterns.push_back(value); break;
    case OPTION_ALL_MATCH: s.allMatch = true; break;
    case OPTION_IGNORE_CASE: s.ignoreCase = true; break;
    case OPTION_INVERT_MATCH: s.invert = true; break;
    case OPTION_LINE_END:
        if (value == "none")
            s.lineEnd = LINE_END_NONE;
        else if (value == "lf")
            s.lineEnd = LINE_END_LF;
        else if (value == "cr")
            s.lineEnd = LINE_END_CR;
        else if (value == "crlf")
            s.lineEnd = LINE_END_CRLF;
        else {
            message = "invalid line-end convention '" + value + "': give none, lf, cr or crlf";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_COUNT: s.count = true; break;
    case OPTION_ONLY_MATCHING: s.onlyMatching = true; break;
    case OPTION_REPLACE:
        // The flag is separate from the text because an empty template is a valid request: it
        // removes the match.
        s.hasReplace = true;
        s.replace = value;
        break;
    case OPTION_LINE_NUMBER: s.lineNumber = true; break;
    case OPTION_BYTE_OFFSET: s.byteOffset = true; break;
    // -H and -h write the same field, so the later one decides.
    case OPTION_WITH_FILENAME: s.fileNames = FILE_NAMES_ALWAYS; break;
    case OPTION_NO_FILENAME: s.fileNames = FILE_NAMES_NEVER; break;
    case OPTION_COLOR:
        // The missing value must be tested first: plain --color means auto, while "--color=" has a
        // value, an empty one, and is refused below. This is the one case that needs hasValue.
        if (!hasValue || value == "auto" || value == "tty" || value == "if-tty")
            s.color = COLOR_AUTO;
        else if (value == "always" || value == "yes" || value == "force")
            s.color = COLOR_ALWAYS;
        else if (value == "never" || value == "no" || value == "none")
            s.color = COLOR_NEVER;
        else {
            // Names the option as `spelled`, so a user who typed --colour reads --colour in the
            // complaint.
            message = "invalid argument '" + value + "' for '" + spelled +
                      "': give never, always or auto";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_QUIET: s.quiet = true; break;
    case OPTION_NO_MESSAGES: s.noMessages = true; break;
    case OPTION_SCANNER: s.scanner = true; break;
    case OPTION_BLOCK_NUMBER: s.blockNumber = true; break;
    case OPTION_RECURSIVE:
        // Recursion and the directory action are set together, here and for -R, and
        // OPTION_DIRECTORIES keeps them in step. After any of these options, recursion is on
        // exactly when directories is DIRECTORIES_RECURSE.
        s.recursion = RECURSE_COMMAND_LINE_LINKS;
        s.directories = DIRECTORIES_RECURSE;
        break;
    case OPTION_DEREFERENCE_RECURSIVE:
        s.recursion = RECURSE_ALL_LINKS;
        s.directories = DIRECTORIES_RECURSE;
        break;
    // Includes, excludes and exclude files share one list because their order carries meaning:
    // where several match a name, the last given decides. Separate lists would lose that order.
    case OPTION_INCLUDE: s.globs.push_back({GLOB_INCLUDE, value}); break;
    case OPTION_EXCLUDE: s.globs.push_back({GLOB_EXCLUDE, value}); break;
    // The value stored is the name of a file of globs, not a glob. The kind tells them apart, and
    // nothing is read while parsing.
    case OPTION_EXCLUDE_FROM: s.globs.push_back({GLOB_EXCLUDE_FROM, value}); break;
    case OPTION_EXCLUDE_DIR: s.excludeDirs.push_back(value); break;
    case OPTION_DEVICES:
        if (value == "read")
            s.devices = DEVICES_READ;
        else if (value == "skip")
            s.devices = DEVICES_SKIP;
        else {
            message = "unknown devices method";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_DIRECTORIES:
        if (value == "read")
            s.directories = DIRECTORIES_READ;
        else if (value == "skip")
            s.directories = DIRECTORIES_SKIP;
        else if (value == "recurse")
            s.directories = DIRECTORIES_RECURSE;
        else {
            message =
                "invalid argument '" + value + "' for '--directories': give read, skip or recurse";
            return PARSE_REFUSED;
        }
        // "-d recurse" means -r, but it must not weaken an earlier -R: links are set to the -r
        // rule only if no recursion was chosen yet. "-R -d recurse" still follows all links.
        if (s.directories == DIRECTORIES_RECURSE && s.recursion == RECURSE_NONE)
            s.recursion = RECURSE_COMMAND_LINE_LINKS;
        // A later read or skip cancels an earlier -r or -R: "-r -d skip" walks nothing, while "-d
        // skip -r" walks.
        if (s.directories != DIRECTORIES_RECURSE) s.recursion = RECURSE_NONE;
        break;
    case OPTION_THREADS:
        // parseCount accepts 0, which is a valid number of errors but not of threads, hence the
        // lower bound here. The tests must stay in this order, as s.threads holds the new number
        // only after parseCount succeeds.
        if (!parseCount(value, s.threads) || s.threads < 1 || s.threads > THREADS_LIMIT) {
            message = "invalid number of threads '" + value + "': give 1 to " +
                      std::to_string(THREADS_LIMIT);
            return PARSE_REFUSED;
        }
        break;
    case OPTION_SORT:
        if (value == "path")
            s.sortByPath = true;
        else if (value == "none")
            s.sortByPath = false;
        else {
            message = "invalid argument '" + value + "' for '--sort': give path or none";
            return PARSE_REFUSED;
        }
        break;
    // -a, -I and --binary-files write one field, so "-a -I" ends as without-match.
    case OPTION_TEXT: s.binaryFiles = BINARY_FILES_TEXT; break;
    case OPTION_BINARY_WITHOUT_MATCH: s.binaryFiles = BINARY_FILES_WITHOUT_MATCH; break;
    case OPTION_BINARY_FILES:
        if (value == "binary")
            s.binaryFiles = BINARY_FILES_BINARY;
        else if (value == "text")
            s.binaryFiles = BINARY_FILES_TEXT;
        else if (value == "without-match")
            s.binaryFiles = BINARY_FILES_WITHOUT_MATCH;
        else {
            message = "unknown binary-files type";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_HELP: s.help = true; break;
    case OPTION_VERSION: s.version = true; break;
    // -l and -L exclude each other by sharing a field: the later one replaces the earlier.
    case OPTION_FILES_WITH_MATCHES: s.listFiles = LIST_MATCHING; break;
    case OPTION_FILES_WITHOUT_MATCH: s.listFiles = LIST_NONMATCHING; break;
    case OPTION_MAX_COUNT:
        // 0 is accepted and differs from not giving -m at all, which shows as a negative maxCount
        // in checkCombinations.
        if (!parseLines(value, s.maxCount)) {
            message = "invalid max count '" + value + "'";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_AFTER_CONTEXT:
    case OPTION_BEFORE_CONTEXT:
    case OPTION_CONTEXT: {
        // The three context options share the parse and its message. The number goes through a
        // local so that one call serves three fields. -C is stored apart from the other two, and
        // parseArguments merges it after the last option.
        int64_t lines = 0;
        if (!parseLines(value, lines)) {
            message = value + ": invalid context length argument";
            return PARSE_REFUSED;
        }
        if (option.id == OPTION_AFTER_CONTEXT)
            s.afterContext = lines;
        else if (option.id == OPTION_BEFORE_CONTEXT)
            s.beforeContext = lines;
        else
            s.context = lines;
        break;
    }
    case OPTION_GROUP_SEPARATOR:
        // The text and the flag are separate: --no-group-separator only clears the flag, and a
        // later --group-separator sets both again. An empty SEP is therefore not the same as no
        // separator.
        s.hasGroupSeparator = true;
        s.groupSeparator = value;
        break;
    case OPTION_NO_GROUP_SEPARATOR: s.hasGroupSeparator = false; break;
    // Only the name is recorded, but that is enough for parseArguments to stop taking the first
    // operand as PATTERN.
    case OPTION_PATTERN_FILE: s.patternFiles.push_back(value); break;
    case OPTION_NULL: s.nullAfterName = true; break;
    case OPTION_NULL_DATA: s.nullData = true; break;
    case OPTION_LABEL:
        s.hasLabel = true;
        s.label = value;
        break;
    case OPTION_LINE_BUFFERED: s.lineBuffered = true; break;
    case OPTION_INITIAL_TAB: s.initialTab = true; break;
    // Listed so that it is recognized; it changes no setting.
    case OPTION_BINARY: break;
    case OPTION_NO_IGNORE_CASE: s.ignoreCase = false; break;
    case OPTION_JSON: s.json = true; break;
    }
    return PARSE_OK;
}

}  // namespace

// Reads the command line into `s`, which must come in with its defaults: lists are appended to and
// unset fields stay as they are. Malformed options give PARSE_USAGE_ERROR, bad values
// PARSE_REFUSED, both with `message` filled and `s` possibly half changed. Operands are collected
// first and sorted into PATTERN and files after the loop, because an -e or -f may still follow
// them. checkCombinations belongs after this call: it relies on the merged context lengths and the
// split patterns.
ParseStatus parseArguments(int argc, const char *const *argv, Settings &s, std::string &message) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // A lone "-" is an operand, the name for standard input, and so is an empty argument; its
        // first character already differs from '-', so arg[1] is not read past the end. Options
        // may follow operands: in "foo file -i" the -i still counts.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            operands.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            // Only the first "--" is dropped. A second one, or a file named -x after it, is taken
            // as an operand.
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // --name, --name=value, --name value
            const char *equals = std::strchr(arg + 2, '=');
            // The name ends at the first '=', so the value may hold more of them: --regexp=a=b
            // searches for "a=b".
            std::string name = equals ? std::string(arg + 2, equals) : std::string(arg + 2);
            bool ambiguous = false;
            const OptionSpec *option = findLong(name, ambiguous);
            if (!option) {
                message = std::string(ambiguous ? "option '--" + name + "' is ambiguous"
                                                : "unrecognized option '--" + name + "'");
                return PARSE_USAGE_ERROR;
            }
            // Messages show the full name even if the user abbreviated it: --max-e is reported as
            // --max-errors. An alias is kept only when it was typed in full.
            std::string spelled = "--" + std::string(option->longName);
            if (name != option->longName && option->aliasName && name == option->aliasName)
                spelled = "--" + name;
            // "--label=" has a value, an empty one, and so does not consume the next argument.
            bool hasValue = equals != nullptr;
            std::string value = equals ? std::string(equals + 1) : std::string();
            if (option->argument == ARGUMENT_NONE && hasValue) {
                message = "option '" + spelled + "' doesn't allow an argument";
                return PARSE_USAGE_ERROR;
            }
            // The next argument is taken whatever it looks like: "--regexp -v" searches for "-v".
            // An optional argument is never taken this way, so in "--color always" the word always
            // is an operand.
            if (option->argument == ARGUMENT_REQUIRED && !hasValue) {
                if (i + 1 >= argc) {
                    message = "option '" + spelled + "' requires an argument";
                    return PARSE_USAGE_ERROR;
                }
                // Moves the outer loop past the value too, otherwise it would be read again as an
                // option or an operand.
                value = argv[++i];
                hasValue = true;
            }
            ParseStatus status = applyOption(*option, spelled, hasValue, value, s, message);
            if (status != PARSE_OK) return status;
            continue;
        }
        // A cluster of short options: -inv, -e PATTERN, -ePATTERN, -2.
        for (const char *p = arg + 1; *p;) {
            // A run of digits is one number: -12 allows 12 errors, not 1 and then 2. Runs that a
            // letter divides are applied one after the other, so -1i2 ends with 2 errors and -i
            // set. Digits after an option that needs a value never get here: in -A3 the 3 belongs
            // to -A.
            if (*p >= '0' && *p <= '9') {
                const char *digits = p;
                while (*p >= '0' && *p <= '9') ++p;
                std::string number(digits, p);
                // The row for digits has no name and takes no argument by the table, so neither
                // name search can find it; its number is handed over directly.
                ParseStatus status = applyOption(*findId(OPTION_ERROR_DIGITS), "-" + number, true,
                                                 number, s, message);
                if (status != PARSE_OK) return status;
                continue;
            }
            // A '-' inside a cluster finds no row and is refused like any unknown letter.
            const OptionSpec *option = findShort(*p);
            if (!option) {
                message = std::string("invalid option -- '") + *p + "'";
                return PARSE_USAGE_ERROR;
            }
            std::string spelled = std::string("-") + *p;
            // Stepping past the letter first leaves p at the rest of the cluster, which is the
            // value of an option that needs one.
            ++p;
            if (option->argument == ARGUMENT_REQUIRED) {
                std::string value;
                // The rest of the cluster comes before the next argument: -ie foo searches for
                // "foo", but -ei searches for "i" and does not ignore case.
                if (*p) {
                    value = p;
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    message = "option requires an argument -- '" + spelled.substr(1) + "'";
                    return PARSE_USAGE_ERROR;
                }
                ParseStatus status = applyOption(*option, spelled, true, value, s, message);
                if (status != PARSE_OK) return status;
                // The rest of the cluster was used up as the value, so the loop over its letters
                // must end here.
                break;
            }
            ParseStatus status = applyOption(*option, spelled, false, std::string(), s, message);
            if (status != PARSE_OK) return status;
        }
    }
    // As in grep, -A and -B win over -C wherever they come.
    if (s.afterContext < 0) s.afterContext = s.context;
    // Negative stands for "not given", which keeps an explicit 0 apart: "-C 3 -A 0" gives 3 lines
    // before and none after. It has to wait for the end of the loop, since -C may come after -A.
    if (s.beforeContext < 0) s.beforeContext = s.context;
    // Must come before the search for a PATTERN, so that --help alone is no error. Options are
    // still parsed to the end first, so an unknown one beside --help is reported. Files are not
    // filled in and patterns not split on this path.
    if (s.help || s.version) return PARSE_OK;
    size_t first = 0;
    // One -e or -f anywhere makes all operands files: in "foo -e bar" foo is a file. With -f alone
    // s.patterns stays empty here.
    if (s.patterns.empty() && s.patternFiles.empty()) {
        if (operands.empty()) {
            message = "no PATTERN given";
            return PARSE_USAGE_ERROR;
        }
        s.patterns.push_back(operands[0]);
        first = 1;
    }
    s.files.assign(operands.begin() + static_cast<std::ptrdiff_t>(first), operands.end());
    // As in grep, a pattern that holds line feeds is one pattern a line
    // ("a\n" is "a" and the empty pattern).
    std::vector<std::string> lines;
    // Each pattern gives one more than its line feeds, in order: "a\nb" pushes "a" (from 0, end
    // 1), then "b" from 2 on. A pattern without a line feed passes unchanged, and an empty one
    // stays one empty pattern instead of vanishing.
    for (const std::string &pattern : s.patterns) {
        size_t at = 0;
        for (size_t end; (end = pattern.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(pattern.substr(at, end - at));
        lines.push_back(pattern.substr(at));
    }
    s.patterns.swap(lines);
    return PARSE_OK;
}

// Judges the options together, which applyOption cannot do while later ones may still change the
// picture. The first clash found sets `message` and returns false; the order of the tests
// therefore chooses which one the user reads, and some tests build on earlier ones. `message` is
// untouched when all is well.
bool checkCombinations(const Settings &s, std::string &message) {
    size_t words = 0;  // the empty pattern matches every line beside a Soundex one
    for (const std::string &pattern : s.patterns) words += pattern.empty() ? 0 : 1;
    // Counted after the split at line feeds, so one -e holding two non-empty lines is refused as
    // well, while "smith jones" on one line is a single pattern.
    if (s.engine == ENGINE_SOUNDEX && words > 1) {
        message =
            "Soundex patterns cannot join a search chain: give one -S pattern (it may "
            "hold several words)";
        return false;
    }
    if (s.hasReplace && s.invert) {
        message =
            "--replace cannot be combined with -v: it prints every line and replaces "
            "the first match of the lines that match";
        return false;
    }
    if (s.json) {
        // Tests from top to bottom and names only the first clash: with --json -c -l the message
        // speaks of -c.
        const char *clash = s.count                           ? "-c"
                            : s.listFiles == LIST_MATCHING    ? "-l"
                            : s.listFiles == LIST_NONMATCHING ? "-L"
                            : s.hasReplace                    ? "--replace"
                            : s.scanner                       ? "--scanner"
                                                              : nullptr;
        if (clash) {
            message = std::string("--json cannot be combined with ") + clash;
            return false;
        }
    }
    // Looks at the engine that won, not at whether an approximate option was ever given: "-2
    // --best -E" is refused because -E came last. -F passes, as it is the approximate engine with
    // 0 errors.
    if (s.engine != ENGINE_APPROXIMATE && (s.edits || s.showErrors || s.best)) {
        message = std::string(s.edits        ? "--edits"
                              : s.showErrors ? "--show-errors"
                                             : "--best") +
                  " needs an approximate search: give -N, --max-errors=N or -F";
        return false;
    }
    // Only an approximate search gets this far with showErrors set, so the engine needs no second
    // test.
    if (s.showErrors && s.invert) {
        message = "--show-errors cannot be combined with -v: the lines it selects hold no match";
        return false;
    }
    // True for the basic, extended and Perl syntaxes. The two tests that follow keep them away
    // from features that belong to the library.
    const bool standard = s.engine == ENGINE_REGEX && s.dialect != DIALECT_LIBRARY;
    // "--line-end=none" passes with any syntax, as it cannot be told from not giving the option.
    if (standard && s.lineEnd != LINE_END_NONE) {
        message =
            "--line-end sets the line ends of the library's language: give it with "
            "--library-regex";
        return false;
    }
    if (standard && s.scanner) {
        message =
            "--scanner searches with the library's own engines: give --library-regex, -F, "
            "-S or --max-errors=N with it";
        return false;
    }
    if (s.blockNumber && !s.scanner) {
        message = "--block-number needs --scanner";
        return false;
    }
    // Everything below concerns the scanner alone. An engine of ENGINE_REGEX can here only be the
    // library's own dialect, since the others were refused above.
    if (!s.scanner) return true;
    // This comes before the recursion test, so --scanner -r without operands is told about
    // standard input, not about -r.
    if (s.files.empty()) {
        message = "--scanner reads named files only, not standard input";
        return false;
    }
    // One "-" among several names is enough to refuse the whole command.
    for (const std::string &f : s.files) {
        if (f == "-") {
            message = "--scanner reads named files only, not standard input";
            return false;
        }
    }
    // Yields the text for the first clash, or null for none. -m and the context lengths are tested
    // with >= 0, so "-m 0" or "-A 0" clashes too. -w and -x are refused only for the approximate
    // and Soundex engines and pass with --library-regex. "several -e" is also what a single
    // pattern with a line feed gets, because it was split into two.
    const char *clash = s.recursion != RECURSE_NONE ? "-r or -R (it reads named files)"
                        : s.onlyMatching            ? "-o"
                        : s.edits      ? "--edits (it searches with the library's records)"
                        : s.showErrors ? "--show-errors"
                        : s.best       ? "--best"
                        : (s.wordRegexp || s.lineRegexp) && s.engine == ENGINE_APPROXIMATE
                            ? "-w or -x with an approximate search"
                        : (s.wordRegexp || s.lineRegexp) && s.engine == ENGINE_SOUNDEX
                            ? "-w or -x with a Soundex search"
                        : s.hasReplace          ? "--replace"
                        : s.byteOffset          ? "-b (it numbers 512-byte blocks: --block-number)"
                        : s.patterns.size() > 1 ? "several -e (it searches one pattern)"
                        : !s.patternFiles.empty()                     ? "-f"
                        : s.listFiles == LIST_MATCHING                ? "-l"
                        : s.listFiles == LIST_NONMATCHING             ? "-L"
                        : s.maxCount >= 0                             ? "-m"
                        : s.afterContext >= 0 || s.beforeContext >= 0 ? "context lines (-A, -B, -C)"
                        : s.nullData                                  ? "-z"
                        : s.nullAfterName                             ? "-Z"
                        : s.initialTab                                ? "-T"
                                                                      : nullptr;
    if (clash) {
        message = std::string("--scanner cannot be combined with ") + clash;
        return false;
    }
    // Includes -F, which runs on the approximate engine: "--scanner -F -v" is refused. With
    // --library-regex or -S, -v passes.
    if (s.invert && s.engine == ENGINE_APPROXIMATE) {
        message =
            "--scanner cannot invert an approximate search: its skip value would pass "
            "over only the lines with exactly one match";
        return false;
    }
    return true;
}
