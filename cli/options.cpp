// The option table of the duzozi tool and the parser it drives.
#include "options.h"

#include <cstring>
#include <string>

const char TOOL_NAME[] = "duzozi";
const char TOOL_VERSION[] = "6.01a";
const char USAGE_LINES[] =
    "Usage: duzozi [OPTION]... PATTERN [FILE]...\n"
    "Try 'duzozi --help' for more information.\n";

const OptionSpec OPTION_TABLE[] = {
    {OPTION_FIXED_STRINGS, 'F', "fixed-strings", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "PATTERN is a plain string: the approximate engine with 0 errors."},
    {OPTION_MAX_ERRORS, 0, "max-errors", nullptr, ARGUMENT_REQUIRED, "N", GROUP_ENGINE,
     "Approximate search: select lines that hold a stretch as long as PATTERN that differs "
     "from it in at most N characters (substitutions only)."},
    {OPTION_ERROR_DIGITS, 0, nullptr, nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "The same as --max-errors=1 to --max-errors=9."},
    {OPTION_SOUNDEX, 'S', "soundex", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "Select lines with words that sound like the words of PATTERN."},
    {OPTION_EXTENDED_SYNTAX, 'E', "extended-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "Refused: PATTERN is never read as a POSIX extended expression."},
    {OPTION_BASIC_SYNTAX, 'G', "basic-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "Refused: PATTERN is never read as a POSIX basic expression."},
    {OPTION_PERL_SYNTAX, 'P', "perl-regexp", nullptr, ARGUMENT_NONE, nullptr, GROUP_ENGINE,
     "Refused: PATTERN is never read as a Perl-compatible expression."},

    {OPTION_REGEXP, 'e', "regexp", nullptr, ARGUMENT_REQUIRED, "PATTERN", GROUP_MATCHING,
     "Search for PATTERN; given more than once, select the lines that match any of the "
     "patterns (a search chain of OR nodes)."},
    {OPTION_ALL_MATCH, 0, "all-match", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "With several -e, select the lines that match every pattern (AND nodes)."},
    {OPTION_IGNORE_CASE, 'i', "ignore-case", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Ignore case: of the ASCII letters in regular expressions, of the Windows-1252 letters "
     "in approximate patterns; Soundex always ignores it."},
    {OPTION_INVERT_MATCH, 'v', "invert-match", nullptr, ARGUMENT_NONE, nullptr, GROUP_MATCHING,
     "Select the lines that do not match."},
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
    {OPTION_QUIET, 'q', "quiet", "silent", ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print nothing; stop with status 0 at the first selected line."},
    {OPTION_NO_MESSAGES, 's', "no-messages", nullptr, ARGUMENT_NONE, nullptr, GROUP_OUTPUT,
     "Print no messages about missing or unreadable files."},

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
     GROUP_FILES, "Like -r, and follow every symbolic link; a link back to a folder being "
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
     "Search with N threads (default: the cores the process may use, at most 16; one for a "
     "single input smaller than 64 MiB). Each file's output is written whole."},
    {OPTION_SORT, 0, "sort", nullptr, ARGUMENT_REQUIRED, "KEY", GROUP_FILES,
     "path: walk folders in name order and write the files' output in that order, the "
     "same with any number of threads; none: as they come (the default)."},
    {OPTION_TEXT, 'a', "text", nullptr, ARGUMENT_NONE, nullptr, GROUP_FILES,
     "Search binary files as text: a NUL is a byte like any other."},
    {OPTION_BINARY_WITHOUT_MATCH, 'I', nullptr, nullptr, ARGUMENT_NONE, nullptr, GROUP_FILES,
     "The same as --binary-files=without-match."},
    {OPTION_BINARY_FILES, 0, "binary-files", nullptr, ARGUMENT_REQUIRED, "TYPE", GROUP_FILES,
     "A file with a NUL in its first 96 KiB, or a line to print that is not UTF-8 in a UTF-8 "
     "locale, is binary. TYPE binary (the default): print no line of it but 'binary file "
     "matches' where it has a selected line; text: as -a; without-match: skip it."},

    {OPTION_HELP, 0, "help", nullptr, ARGUMENT_NONE, nullptr, GROUP_OTHER,
     "Print this help and exit."},
    {OPTION_VERSION, 'V', "version", nullptr, ARGUMENT_NONE, nullptr, GROUP_OTHER,
     "Print the tool's name and the library's version and exit."},
};
const size_t OPTION_TABLE_SIZE = sizeof OPTION_TABLE / sizeof OPTION_TABLE[0];

const OptionGroupSpec OPTION_GROUPS[] = {
    {GROUP_ENGINE, "Engines (without one of these, PATTERN is a regular expression)"},
    {GROUP_MATCHING, "Patterns and matching"},
    {GROUP_OUTPUT, "Output"},
    {GROUP_SCANNER, "The library's file scanner"},
    {GROUP_FILES, "Files and directories"},
    {GROUP_OTHER, "Other"},
};
const size_t OPTION_GROUP_COUNT = sizeof OPTION_GROUPS / sizeof OPTION_GROUPS[0];

namespace {

// ---- parsing -----------------------------------------------------------------------

const OptionSpec *findId(OptionId id) {
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i)
        if (OPTION_TABLE[i].id == id) return &OPTION_TABLE[i];
    return nullptr;
}

const OptionSpec *findShort(char c) {
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i)
        if (OPTION_TABLE[i].shortName == c) return &OPTION_TABLE[i];
    return nullptr;
}

// Exact long name or alias first, else the one option that the name abbreviates.
const OptionSpec *findLong(const std::string &name, bool &ambiguous) {
    ambiguous = false;
    const OptionSpec *prefixMatch = nullptr;
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
        const OptionSpec &o = OPTION_TABLE[i];
        for (const char *spelling : {o.longName, o.aliasName}) {
            if (!spelling) continue;
            if (name == spelling) return &o;
            if (std::strncmp(spelling, name.c_str(), name.size()) == 0) {
                if (prefixMatch && prefixMatch != &o) ambiguous = true;
                prefixMatch = &o;
            }
        }
    }
    return ambiguous ? nullptr : prefixMatch;
}

bool parseCount(const std::string &text, int &value) {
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

const char *syntaxName(OptionId id) {
    switch (id) {
    case OPTION_EXTENDED_SYNTAX: return "POSIX extended regular expressions";
    case OPTION_BASIC_SYNTAX: return "POSIX basic regular expressions";
    default: return "Perl-compatible regular expressions";
    }
}

// Applies one option; `spelled` is the option as the user wrote it.
ParseStatus applyOption(const OptionSpec &option, const std::string &spelled, bool hasValue,
                        const std::string &value, Settings &s, std::string &message) {
    switch (option.id) {
    case OPTION_FIXED_STRINGS:
        s.engine = ENGINE_APPROXIMATE;
        s.maxErrors = 0;
        break;
    case OPTION_MAX_ERRORS:
    case OPTION_ERROR_DIGITS:
        if (!parseCount(value, s.maxErrors)) {
            message = "invalid number of errors '" + value + "': give 0 to 32767";
            return PARSE_REFUSED;
        }
        s.engine = ENGINE_APPROXIMATE;
        break;
    case OPTION_SOUNDEX: s.engine = ENGINE_SOUNDEX; break;
    case OPTION_EXTENDED_SYNTAX:
    case OPTION_BASIC_SYNTAX:
    case OPTION_PERL_SYNTAX:
        message = spelled + " is not supported: duzozi does not read " + syntaxName(option.id) +
                  ". It speaks the duzozi16 library's own language, in which | ? { } ( ) are "
                  "ordinary characters, - is the zero-or-one closure and \\b is a backspace "
                  "(see 'duzozi --help')";
        return PARSE_REFUSED;
    case OPTION_REGEXP: s.patterns.push_back(value); break;
    case OPTION_ALL_MATCH: s.allMatch = true; break;
    case OPTION_IGNORE_CASE: s.ignoreCase = true; break;
    case OPTION_INVERT_MATCH: s.invert = true; break;
    case OPTION_LINE_END:
        if (value == "none") s.lineEnd = LINE_END_NONE;
        else if (value == "lf") s.lineEnd = LINE_END_LF;
        else if (value == "cr") s.lineEnd = LINE_END_CR;
        else if (value == "crlf") s.lineEnd = LINE_END_CRLF;
        else {
            message = "invalid line-end convention '" + value + "': give none, lf, cr or crlf";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_COUNT: s.count = true; break;
    case OPTION_ONLY_MATCHING: s.onlyMatching = true; break;
    case OPTION_REPLACE:
        s.hasReplace = true;
        s.replace = value;
        break;
    case OPTION_LINE_NUMBER: s.lineNumber = true; break;
    case OPTION_BYTE_OFFSET: s.byteOffset = true; break;
    case OPTION_WITH_FILENAME: s.fileNames = FILE_NAMES_ALWAYS; break;
    case OPTION_NO_FILENAME: s.fileNames = FILE_NAMES_NEVER; break;
    case OPTION_COLOR:
        if (!hasValue || value == "auto" || value == "tty" || value == "if-tty") s.color = COLOR_AUTO;
        else if (value == "always" || value == "yes" || value == "force") s.color = COLOR_ALWAYS;
        else if (value == "never" || value == "no" || value == "none") s.color = COLOR_NEVER;
        else {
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
        s.recursion = RECURSE_COMMAND_LINE_LINKS;
        s.directories = DIRECTORIES_RECURSE;
        break;
    case OPTION_DEREFERENCE_RECURSIVE:
        s.recursion = RECURSE_ALL_LINKS;
        s.directories = DIRECTORIES_RECURSE;
        break;
    case OPTION_INCLUDE: s.globs.push_back({GLOB_INCLUDE, value}); break;
    case OPTION_EXCLUDE: s.globs.push_back({GLOB_EXCLUDE, value}); break;
    case OPTION_EXCLUDE_FROM: s.globs.push_back({GLOB_EXCLUDE_FROM, value}); break;
    case OPTION_EXCLUDE_DIR: s.excludeDirs.push_back(value); break;
    case OPTION_DEVICES:
        if (value == "read") s.devices = DEVICES_READ;
        else if (value == "skip") s.devices = DEVICES_SKIP;
        else {
            message = "unknown devices method";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_DIRECTORIES:
        if (value == "read") s.directories = DIRECTORIES_READ;
        else if (value == "skip") s.directories = DIRECTORIES_SKIP;
        else if (value == "recurse") s.directories = DIRECTORIES_RECURSE;
        else {
            message = "invalid argument '" + value + "' for '--directories': give read, skip or recurse";
            return PARSE_REFUSED;
        }
        if (s.directories == DIRECTORIES_RECURSE && s.recursion == RECURSE_NONE)
            s.recursion = RECURSE_COMMAND_LINE_LINKS;
        if (s.directories != DIRECTORIES_RECURSE) s.recursion = RECURSE_NONE;
        break;
    case OPTION_THREADS:
        if (!parseCount(value, s.threads) || s.threads < 1 || s.threads > THREADS_LIMIT) {
            message = "invalid number of threads '" + value + "': give 1 to " + std::to_string(THREADS_LIMIT);
            return PARSE_REFUSED;
        }
        break;
    case OPTION_SORT:
        if (value == "path") s.sortByPath = true;
        else if (value == "none") s.sortByPath = false;
        else {
            message = "invalid argument '" + value + "' for '--sort': give path or none";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_TEXT: s.binaryFiles = BINARY_FILES_TEXT; break;
    case OPTION_BINARY_WITHOUT_MATCH: s.binaryFiles = BINARY_FILES_WITHOUT_MATCH; break;
    case OPTION_BINARY_FILES:
        if (value == "binary") s.binaryFiles = BINARY_FILES_BINARY;
        else if (value == "text") s.binaryFiles = BINARY_FILES_TEXT;
        else if (value == "without-match") s.binaryFiles = BINARY_FILES_WITHOUT_MATCH;
        else {
            message = "unknown binary-files type";
            return PARSE_REFUSED;
        }
        break;
    case OPTION_HELP: s.help = true; break;
    case OPTION_VERSION: s.version = true; break;
    }
    return PARSE_OK;
}

}  // namespace

ParseStatus parseArguments(int argc, const char *const *argv, Settings &s, std::string &message) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            operands.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // --name, --name=value, --name value
            const char *equals = std::strchr(arg + 2, '=');
            std::string name = equals ? std::string(arg + 2, equals) : std::string(arg + 2);
            bool ambiguous = false;
            const OptionSpec *option = findLong(name, ambiguous);
            if (!option) {
                message = std::string(ambiguous ? "option '--" + name + "' is ambiguous"
                                                : "unrecognized option '--" + name + "'");
                return PARSE_USAGE_ERROR;
            }
            std::string spelled = "--" + std::string(option->longName);
            if (name != option->longName && option->aliasName && name == option->aliasName)
                spelled = "--" + name;
            bool hasValue = equals != nullptr;
            std::string value = equals ? std::string(equals + 1) : std::string();
            if (option->argument == ARGUMENT_NONE && hasValue) {
                message = "option '" + spelled + "' doesn't allow an argument";
                return PARSE_USAGE_ERROR;
            }
            if (option->argument == ARGUMENT_REQUIRED && !hasValue) {
                if (i + 1 >= argc) {
                    message = "option '" + spelled + "' requires an argument";
                    return PARSE_USAGE_ERROR;
                }
                value = argv[++i];
                hasValue = true;
            }
            ParseStatus status = applyOption(*option, spelled, hasValue, value, s, message);
            if (status != PARSE_OK) return status;
            continue;
        }
        // A cluster of short options: -inv, -e PATTERN, -ePATTERN, -2.
        for (const char *p = arg + 1; *p;) {
            if (*p >= '0' && *p <= '9') {
                const char *digits = p;
                while (*p >= '0' && *p <= '9') ++p;
                std::string number(digits, p);
                ParseStatus status =
                    applyOption(*findId(OPTION_ERROR_DIGITS), "-" + number, true, number, s, message);
                if (status != PARSE_OK) return status;
                continue;
            }
            const OptionSpec *option = findShort(*p);
            if (!option) {
                message = std::string("invalid option -- '") + *p + "'";
                return PARSE_USAGE_ERROR;
            }
            std::string spelled = std::string("-") + *p;
            ++p;
            if (option->argument == ARGUMENT_REQUIRED) {
                std::string value;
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
                break;
            }
            ParseStatus status = applyOption(*option, spelled, false, std::string(), s, message);
            if (status != PARSE_OK) return status;
        }
    }
    if (s.help || s.version) return PARSE_OK;
    size_t first = 0;
    if (s.patterns.empty()) {
        if (operands.empty()) {
            message = "no PATTERN given";
            return PARSE_USAGE_ERROR;
        }
        s.patterns.push_back(operands[0]);
        first = 1;
    }
    s.files.assign(operands.begin() + static_cast<std::ptrdiff_t>(first), operands.end());
    return PARSE_OK;
}

bool checkCombinations(const Settings &s, std::string &message) {
    if (s.engine == ENGINE_SOUNDEX && s.patterns.size() > 1) {
        message = "Soundex patterns cannot join a search chain: give one -S pattern (it may "
                  "hold several words)";
        return false;
    }
    if (s.hasReplace && s.invert) {
        message = "--replace cannot be combined with -v: it prints every line and replaces "
                  "the first match of the lines that match";
        return false;
    }
    if (s.blockNumber && !s.scanner) {
        message = "--block-number needs --scanner";
        return false;
    }
    if (!s.scanner) return true;
    if (s.files.empty()) {
        message = "--scanner reads named files only, not standard input";
        return false;
    }
    for (const std::string &f : s.files) {
        if (f == "-") {
            message = "--scanner reads named files only, not standard input";
            return false;
        }
    }
    const char *clash = s.recursion != RECURSE_NONE ? "-r or -R (it reads named files)"
                        : s.onlyMatching ? "-o"
                        : s.hasReplace ? "--replace"
                        : s.byteOffset ? "-b (it numbers 512-byte blocks: --block-number)"
                        : s.patterns.size() > 1 ? "several -e (it searches one pattern)"
                                                : nullptr;
    if (clash) {
        message = std::string("--scanner cannot be combined with ") + clash;
        return false;
    }
    if (s.invert && s.engine == ENGINE_APPROXIMATE) {
        message = "--scanner cannot invert an approximate search: its skip value would pass "
                  "over only the lines with exactly one match";
        return false;
    }
    return true;
}
