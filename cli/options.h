// The duzozi tool's options: one table drives parsing, --help and the man page.
#ifndef DUZOZI_CLI_OPTIONS_H
#define DUZOZI_CLI_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum OptionId {
    OPTION_FIXED_STRINGS,
    OPTION_MAX_ERRORS,
    OPTION_ERROR_DIGITS,  // -1 ... -9
    OPTION_EDITS,
    OPTION_SOUNDEX,
    OPTION_EXTENDED_SYNTAX,  // -E
    OPTION_BASIC_SYNTAX,     // -G
    OPTION_PERL_SYNTAX,      // -P
    OPTION_LIBRARY_REGEX,
    OPTION_REGEXP,
    OPTION_ALL_MATCH,
    OPTION_IGNORE_CASE,
    OPTION_INVERT_MATCH,
    OPTION_WORD_REGEXP,
    OPTION_LINE_REGEXP,
    OPTION_ENCODING,
    OPTION_LINE_END,
    OPTION_COUNT,
    OPTION_ONLY_MATCHING,
    OPTION_REPLACE,
    OPTION_SHOW_ERRORS,
    OPTION_BEST,
    OPTION_LINE_NUMBER,
    OPTION_BYTE_OFFSET,
    OPTION_WITH_FILENAME,
    OPTION_NO_FILENAME,
    OPTION_COLOR,
    OPTION_QUIET,
    OPTION_NO_MESSAGES,
    OPTION_SCANNER,
    OPTION_BLOCK_NUMBER,
    OPTION_RECURSIVE,
    OPTION_DEREFERENCE_RECURSIVE,
    OPTION_INCLUDE,
    OPTION_EXCLUDE,
    OPTION_EXCLUDE_DIR,
    OPTION_EXCLUDE_FROM,
    OPTION_DEVICES,
    OPTION_DIRECTORIES,
    OPTION_THREADS,
    OPTION_SORT,
    OPTION_TEXT,
    OPTION_BINARY_WITHOUT_MATCH,
    OPTION_BINARY_FILES,
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_FILES_WITH_MATCHES,
    OPTION_FILES_WITHOUT_MATCH,
    OPTION_MAX_COUNT,
    OPTION_AFTER_CONTEXT,
    OPTION_BEFORE_CONTEXT,
    OPTION_CONTEXT,
    OPTION_GROUP_SEPARATOR,
    OPTION_NO_GROUP_SEPARATOR,
    OPTION_PATTERN_FILE,
    OPTION_NULL,
    OPTION_NULL_DATA,
    OPTION_LABEL,
    OPTION_LINE_BUFFERED,
    OPTION_INITIAL_TAB,
    OPTION_BINARY,  // accepted, as on systems without text-mode files
    OPTION_NO_IGNORE_CASE,
    OPTION_JSON,
};

enum OptionArgument { ARGUMENT_NONE, ARGUMENT_REQUIRED, ARGUMENT_OPTIONAL };

enum OptionGroup {
    GROUP_ENGINE,
    GROUP_MATCHING,
    GROUP_OUTPUT,
    GROUP_CONTEXT,
    GROUP_SCANNER,
    GROUP_FILES,
    GROUP_OTHER,
};

struct OptionSpec {
    OptionId id;
    char shortName;         // 0 when the option has no short form
    const char *longName;   // null when it has no long form
    const char *aliasName;  // a second long spelling, or null
    OptionArgument argument;
    const char *argumentName;  // shown in --help and the man page
    OptionGroup group;
    const char *help;  // one sentence, for --help and the man page
};

struct OptionGroupSpec {
    OptionGroup group;
    const char *title;
};

extern const OptionSpec OPTION_TABLE[];
extern const size_t OPTION_TABLE_SIZE;
extern const OptionGroupSpec OPTION_GROUPS[];
extern const size_t OPTION_GROUP_COUNT;

// ---- what the command line asks for ----------------------------------------

enum Engine { ENGINE_REGEX, ENGINE_APPROXIMATE, ENGINE_SOUNDEX };
// How a regular expression is read: as grep reads it (basic, extended,
// Perl) or in the library's own language.
enum RegexDialect { DIALECT_BASIC, DIALECT_EXTENDED, DIALECT_PERL, DIALECT_LIBRARY };
enum ColorWhen { COLOR_NEVER, COLOR_AUTO, COLOR_ALWAYS };
enum LineEnd { LINE_END_NONE, LINE_END_LF, LINE_END_CR, LINE_END_CRLF };
enum Encoding { ENCODING_LOCALE, ENCODING_UTF8, ENCODING_BYTES };
enum FileNames { FILE_NAMES_DEFAULT, FILE_NAMES_ALWAYS, FILE_NAMES_NEVER };
enum ListFiles { LIST_NONE, LIST_MATCHING, LIST_NONMATCHING };

enum Recursion { RECURSE_NONE, RECURSE_COMMAND_LINE_LINKS, RECURSE_ALL_LINKS };
enum Devices { DEVICES_DEFAULT, DEVICES_READ, DEVICES_SKIP };  // default: read named ones only
enum Directories { DIRECTORIES_READ, DIRECTORIES_SKIP, DIRECTORIES_RECURSE };
enum BinaryFiles { BINARY_FILES_BINARY, BINARY_FILES_TEXT, BINARY_FILES_WITHOUT_MATCH };
enum GlobKind { GLOB_INCLUDE, GLOB_EXCLUDE, GLOB_EXCLUDE_FROM };

// One --include, --exclude or --exclude-from, in the order given.
struct GlobRule {
    GlobKind kind;
    std::string pattern;  // a file name for GLOB_EXCLUDE_FROM
};

enum : int { MAX_ERRORS_LIMIT = 32767, THREADS_LIMIT = 1024 };

struct Settings {
    Engine engine = ENGINE_REGEX;
    RegexDialect dialect = DIALECT_BASIC;  // for ENGINE_REGEX
    bool utf8 = false;  // the locale's text is UTF-8 (main reads it once): the standard dialects
        // read characters, and the approximate engines unless --encoding says otherwise
    int maxErrors = 0;                    // approximate engine only
    bool edits = false;                   // the errors are insertions, deletions and substitutions
    bool showErrors = false;              // prefix lines with the fewest errors of their matches
    bool best = false;                    // select only the lines of the fewest errors in the input
    bool wordRegexp = false;              // a match is a whole word
    bool lineRegexp = false;              // a match is the whole line
    Encoding encoding = ENCODING_LOCALE;  // how the approximate engines read characters
    bool ignoreCase = false;
    bool invert = false;
    bool count = false;
    bool lineNumber = false;
    bool byteOffset = false;
    bool quiet = false;
    bool noMessages = false;
    bool onlyMatching = false;
    bool allMatch = false;
    bool scanner = false;
    bool blockNumber = false;
    bool hasReplace = false;
    std::string replace;
    FileNames fileNames = FILE_NAMES_DEFAULT;
    ColorWhen color = COLOR_NEVER;
    LineEnd lineEnd = LINE_END_NONE;
    ListFiles listFiles = LIST_NONE;
    int64_t maxCount = -1;       // -m: selected lines per file, -1 for no limit
    int64_t afterContext = -1;   // -A, -C: -1 when not asked for
    int64_t beforeContext = -1;  // -B, -C
    int64_t context = -1;        // -C: for whichever of -A and -B is not given
    bool hasGroupSeparator = true;
    std::string groupSeparator = "--";
    bool nullAfterName = false;  // -Z
    bool nullData = false;       // -z: lines end at NUL bytes
    bool hasLabel = false;
    std::string label;  // the name shown for standard input
    bool lineBuffered = false;
    bool initialTab = false;
    bool json = false;
    Recursion recursion = RECURSE_NONE;
    Directories directories = DIRECTORIES_READ;
    Devices devices = DEVICES_DEFAULT;
    BinaryFiles binaryFiles = BINARY_FILES_BINARY;
    std::vector<GlobRule> globs;
    std::vector<std::string> excludeDirs;
    int threads = 0;          // 0: as many as the process may use
    bool sortByPath = false;  // --sort=path
    bool help = false;
    bool version = false;
    std::vector<std::string> patternFiles;  // from -f, read before the search ("-": standard input)
    std::vector<std::string> patterns;      // from -e, or the first operand
    std::vector<std::string> files;         // empty: standard input
};

enum ParseStatus {
    PARSE_OK,
    PARSE_USAGE_ERROR,  // message, then the usage lines
    PARSE_REFUSED,      // message alone
};

// Reads argv[1..argc-1] into settings. On failure, message holds the text
// that follows "duzozi: " on standard error.
ParseStatus parseArguments(int argc, const char *const *argv, Settings &settings,
                           std::string &message);

// Checks that the options asked for can be combined; message as above.
bool checkCombinations(const Settings &settings, std::string &message);

// ---- texts -----------------------------------------------------------------------

extern const char TOOL_VERSION[];  // the library version the man page names
extern const char USAGE_LINES[];   // "Usage: ..." and "Try ..." lines

// The option as --help shows it, e.g. "-c, --count" or "    --replace=TEMPLATE".
std::string optionLabel(const OptionSpec &option);
// The whole --help text.
std::string helpText();
// The man page duzozi(1) in roff.
std::string manPage();

#endif  // DUZOZI_CLI_OPTIONS_H
