// The duzozi tool's options: one table drives parsing, --help and the man page.
#ifndef DUZOZI_CLI_OPTIONS_H
#define DUZOZI_CLI_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

enum OptionId {
    OPTION_FIXED_STRINGS,
    OPTION_MAX_ERRORS,
    OPTION_ERROR_DIGITS,  // -1 ... -9
    OPTION_SOUNDEX,
    OPTION_EXTENDED_SYNTAX,  // refused
    OPTION_BASIC_SYNTAX,     // refused
    OPTION_PERL_SYNTAX,      // refused
    OPTION_REGEXP,
    OPTION_ALL_MATCH,
    OPTION_IGNORE_CASE,
    OPTION_INVERT_MATCH,
    OPTION_LINE_END,
    OPTION_COUNT,
    OPTION_ONLY_MATCHING,
    OPTION_REPLACE,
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
};

enum OptionArgument { ARGUMENT_NONE, ARGUMENT_REQUIRED, ARGUMENT_OPTIONAL };

enum OptionGroup {
    GROUP_ENGINE,
    GROUP_MATCHING,
    GROUP_OUTPUT,
    GROUP_SCANNER,
    GROUP_FILES,
    GROUP_OTHER,
};

struct OptionSpec {
    OptionId id;
    char shortName;            // 0 when the option has no short form
    const char *longName;      // null when it has no long form
    const char *aliasName;     // a second long spelling, or null
    OptionArgument argument;
    const char *argumentName;  // shown in --help and the man page
    OptionGroup group;
    const char *help;          // one sentence, for --help and the man page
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
enum ColorWhen { COLOR_NEVER, COLOR_AUTO, COLOR_ALWAYS };
enum LineEnd { LINE_END_NONE, LINE_END_LF, LINE_END_CR, LINE_END_CRLF };
enum FileNames { FILE_NAMES_DEFAULT, FILE_NAMES_ALWAYS, FILE_NAMES_NEVER };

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
    int maxErrors = 0;  // approximate engine only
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
    std::vector<std::string> patterns;  // from -e, or the first operand
    std::vector<std::string> files;     // empty: standard input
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

extern const char TOOL_NAME[];
extern const char TOOL_VERSION[];  // the library version the man page names
extern const char USAGE_LINES[];   // "Usage: ..." and "Try ..." lines

// The option as --help shows it, e.g. "-c, --count" or "    --replace=TEMPLATE".
std::string optionLabel(const OptionSpec &option);
// The whole --help text.
std::string helpText();
// The man page duzozi(1) in roff.
std::string manPage();

#endif  // DUZOZI_CLI_OPTIONS_H
