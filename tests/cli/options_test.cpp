// The duzozi option table: every spelling of every option, the parser's
// refusals, and --help and the man page rendered from the table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"

namespace {

// A short account of the settings, to compare parses in one line.
std::string describe(const Settings &s) {
    // The fields are written in this fixed order whatever the order of the arguments, so an
    // expected text follows the code below and not the command line: "--best --edits -3 p" gives
    // "approximate/3 edits best [p]". A setting left at its default writes nothing, except the
    // engine, which comes first in each text. A new setting needs a line here before a table row
    // can check it.
    std::ostringstream out;
    // The name arrays in this function are indexed by the enum values themselves, so their entries
    // have to stay in the order of the enumerators. An enumerator added without a name here would
    // read past the end of its array.
    const char *engines[] = {"regex", "approximate", "soundex"};
    out << engines[s.engine];
    const char *dialects[] = {"", "/extended", "/perl", "/library"};
    if (s.engine == ENGINE_REGEX) out << dialects[s.dialect];
    // The error count is written even when it is 0, because -F is an approximate search with no
    // errors: "-3 -F p" gives "approximate/0 [p]", which shows that -F also resets an earlier
    // count.
    if (s.engine == ENGINE_APPROXIMATE) out << "/" << s.maxErrors;
    if (s.edits) out << " edits";
    if (s.ignoreCase) out << " i";
    if (s.wordRegexp) out << " w";
    if (s.lineRegexp) out << " x";
    // Entry 0 is for no --encoding at all. An explicit "bytes" is a value of its own, so
    // "--encoding=utf-8 --encoding=bytes" is seen to end at bytes and not at the default.
    const char *encodings[] = {"", " utf-8", " bytes"};
    out << encodings[s.encoding];
    if (s.invert) out << " v";
    if (s.count) out << " c";
    if (s.lineNumber) out << " n";
    if (s.byteOffset) out << " b";
    if (s.quiet) out << " q";
    if (s.noMessages) out << " s";
    if (s.onlyMatching) out << " o";
    if (s.allMatch) out << " all";
    if (s.scanner) out << " scanner";
    if (s.blockNumber) out << " block";
    // The flag, and not the text, tells whether the option was given. An empty template is a valid
    // one and shows as " replace=" with nothing after it.
    if (s.hasReplace) out << " replace=" << s.replace;
    if (s.showErrors) out << " show-errors";
    if (s.best) out << " best";
    // Three states are told apart here: the default is silent, always gives H, and the remaining
    // one gives h.
    if (s.fileNames != FILE_NAMES_DEFAULT) out << (s.fileNames == FILE_NAMES_ALWAYS ? " H" : " h");
    const char *colors[] = {"", " color=auto", " color=always"};
    if (s.color != COLOR_NEVER) out << colors[s.color];
    const char *ends[] = {"", " end=lf", " end=cr", " end=crlf"};
    if (s.lineEnd != LINE_END_NONE) out << ends[s.lineEnd];
    const char *lists[] = {"", " l", " L"};
    out << lists[s.listFiles];
    // A negative number means that the option was not given, since 0 is a value a user can ask
    // for: "--after-context=0" shows as "A=0", while a command without it shows no A at all. The
    // same holds for the two context counts below.
    if (s.maxCount >= 0) out << " m=" << s.maxCount;
    if (s.afterContext >= 0) out << " A=" << s.afterContext;
    if (s.beforeContext >= 0) out << " B=" << s.beforeContext;
    // A separator that is switched off and one that is empty are different settings:
    // --no-group-separator gives "no-sep", and a later --group-separator with an empty argument
    // gives "sep=". The usual "--" is left out as the default.
    if (!s.hasGroupSeparator)
        out << " no-sep";
    else if (s.groupSeparator != "--")
        out << " sep=" << s.groupSeparator;
    for (const std::string &f : s.patternFiles) out << " f=" << f;
    if (s.nullAfterName) out << " Z";
    if (s.nullData) out << " z";
    if (s.hasLabel) out << " label=" << s.label;
    if (s.lineBuffered) out << " line-buffered";
    if (s.initialTab) out << " T";
    if (s.json) out << " json";
    // Recursion and the directories method are shown separately because the options set them
    // together. "-r p" has to give both " r" and " d=recurse", and "-r -d skip p" only " d=skip",
    // which proves that the later option also cleared the recursion.
    const char *recursions[] = {"", " r", " R"};
    out << recursions[s.recursion];
    const char *directories[] = {"", " d=skip", " d=recurse"};
    out << directories[s.directories];
    // Here "read" has an entry apart from the blank one, so "--devices=read" can be told from a
    // command that has no -D.
    const char *devices[] = {"", " D=read", " D=skip"};
    out << devices[s.devices];
    // The binary method is the blank entry, so "--binary-files=binary" after another method brings
    // the text back to that of no option.
    const char *binaries[] = {"", " binary=text", " binary=without-match"};
    out << binaries[s.binaryFiles];
    const char *globs[] = {"include", "exclude", "exclude-from"};
    // Rules of the three kinds come from one list, so their order relative to each other is part
    // of what is compared, as well as their patterns.
    for (const GlobRule &g : s.globs) out << " " << globs[g.kind] << "=" << g.pattern;
    for (const std::string &d : s.excludeDirs) out << " exclude-dir=" << d;
    // Zero stands for no -j given. It cannot be mistaken for a user's number, since the parser
    // refuses "-j 0".
    if (s.threads) out << " j" << s.threads;
    if (s.sortByPath) out << " sort=path";
    if (s.help) out << " help";
    if (s.version) out << " version";
    // The brackets keep a pattern apart from the file operands after it and make spaces in it
    // visible: "-- -v -" gives "[-v] -", one pattern and one file.
    for (const std::string &p : s.patterns) out << " [" << p << "]";
    for (const std::string &f : s.files) out << " " << f;
    return out.str();
}

// One row for both tables. What the settings field means depends on the status: with PARSE_OK it
// is the account of the settings, with any other status the exact message.
struct ParseCase {
    std::vector<const char *> args;  // after the program name
    const char *settings;            // describe() of the result, or the message
    ParseStatus status;
};

// Runs the parser on one row and leaves in result a text that can be compared with the row. The
// parser gets result for its message, and that stays there after a refusal. After success the
// account of the settings takes its place.
ParseStatus parse(const std::vector<const char *> &args, std::string &result) {
    // The program name fills the first place, as in a real argv. No null pointer follows the last
    // argument, so the parser has to stop by the count it is given.
    std::vector<const char *> argv = {"duzozi"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Fresh settings for each call, so that nothing from one row reaches the next and the defaults
    // are those of the type.
    Settings s;
    ParseStatus status = parseArguments(static_cast<int>(argv.size()), argv.data(), s, result);
    if (status == PARSE_OK) result = describe(s);
    return status;
}

// Each argument is put in quotes for the failure messages, so that an empty argument or one with a
// space can still be seen.
std::string joined(const std::vector<const char *> &args) {
    std::string text;
    for (const char *a : args) text += std::string(" '") + a + "'";
    return text;
}

// Some rows fix rules that their text alone may not show. Digits in a cluster are the error count,
// so "-i2n" is -i, two errors and -n, and "-12" is twelve errors, not one and then two. For a
// repeated option the last value holds: "-m0 --max-count=7" gives m=7. Context is the exception:
// -C fills only the sides without a count of their own, so "-B 3 -C 1" gives A=1 B=3. Help and
// version need no pattern.
const ParseCase kSpellings[] = {
    // engines
    {{"-F", "p"}, "approximate/0 [p]", PARSE_OK},
    {{"--fixed-strings", "p"}, "approximate/0 [p]", PARSE_OK},
    {{"--max-errors=3", "p"}, "approximate/3 [p]", PARSE_OK},
    {{"--max-errors", "3", "p"}, "approximate/3 [p]", PARSE_OK},
    {{"-2", "p"}, "approximate/2 [p]", PARSE_OK},
    {{"-9", "p"}, "approximate/9 [p]", PARSE_OK},
    {{"-12", "p"}, "approximate/12 [p]", PARSE_OK},
    {{"-i2n", "p"}, "approximate/2 i n [p]", PARSE_OK},
    {{"-S", "p"}, "soundex [p]", PARSE_OK},
    {{"--soundex", "p"}, "soundex [p]", PARSE_OK},
    {{"-3", "-F", "p"}, "approximate/0 [p]", PARSE_OK},
    {{"-F", "-S", "p"}, "soundex [p]", PARSE_OK},
    {{"--edits", "-2", "p"}, "approximate/2 edits [p]", PARSE_OK},
    {{"-2", "--edits", "-F", "p"}, "approximate/0 edits [p]", PARSE_OK},
    {{"-G", "p"}, "regex [p]", PARSE_OK},
    {{"--basic-regexp", "p"}, "regex [p]", PARSE_OK},
    {{"-E", "p"}, "regex/extended [p]", PARSE_OK},
    {{"--extended-regexp", "p"}, "regex/extended [p]", PARSE_OK},
    {{"-P", "p"}, "regex/perl [p]", PARSE_OK},
    {{"--perl-regexp", "p"}, "regex/perl [p]", PARSE_OK},
    {{"--library-regex", "p"}, "regex/library [p]", PARSE_OK},
    // the last engine named wins, as in grep
    {{"-E", "-G", "p"}, "regex [p]", PARSE_OK},
    {{"-F", "-E", "p"}, "regex/extended [p]", PARSE_OK},
    {{"-P", "-2", "p"}, "approximate/2 [p]", PARSE_OK},
    {{"--library-regex", "-S", "--lib", "p"}, "regex/library [p]", PARSE_OK},
    // patterns and matching
    {{"-e", "a", "-e", "b", "f"}, "regex [a] [b] f", PARSE_OK},
    {{"-ea", "--regexp=b", "--regexp", "c"}, "regex [a] [b] [c]", PARSE_OK},
    {{"--all-match", "-e", "a"}, "regex all [a]", PARSE_OK},
    {{"-i", "p"}, "regex i [p]", PARSE_OK},
    {{"--ignore-case", "p"}, "regex i [p]", PARSE_OK},
    {{"-v", "p"}, "regex v [p]", PARSE_OK},
    {{"--invert-match", "p"}, "regex v [p]", PARSE_OK},
    {{"-w", "p"}, "regex w [p]", PARSE_OK},
    {{"--word-regexp", "p"}, "regex w [p]", PARSE_OK},
    {{"-x", "p"}, "regex x [p]", PARSE_OK},
    {{"--line-regexp", "-wx", "p"}, "regex w x [p]", PARSE_OK},
    {{"--line-end=lf", "p"}, "regex end=lf [p]", PARSE_OK},
    {{"--line-end", "cr", "p"}, "regex end=cr [p]", PARSE_OK},
    {{"--line-end=crlf", "p"}, "regex end=crlf [p]", PARSE_OK},
    {{"--line-end=lf", "--line-end=none", "p"}, "regex [p]", PARSE_OK},
    {{"-w", "-1", "p"}, "approximate/1 w [p]", PARSE_OK},
    {{"--word-regexp", "p"}, "regex w [p]", PARSE_OK},
    {{"-x", "-F", "p"}, "approximate/0 x [p]", PARSE_OK},
    {{"--line-regexp", "-wx", "p"}, "regex w x [p]", PARSE_OK},
    {{"--encoding=utf-8", "-1", "p"}, "approximate/1 utf-8 [p]", PARSE_OK},
    {{"--encoding", "utf8", "p"}, "regex utf-8 [p]", PARSE_OK},
    {{"--encoding=utf-8", "--encoding=bytes", "p"}, "regex bytes [p]", PARSE_OK},
    // output
    {{"-c", "p"}, "regex c [p]", PARSE_OK},
    {{"--count", "p"}, "regex c [p]", PARSE_OK},
    {{"-o", "p"}, "regex o [p]", PARSE_OK},
    {{"--only-matching", "p"}, "regex o [p]", PARSE_OK},
    {{"--replace=<&>", "p"}, "regex replace=<&> [p]", PARSE_OK},
    {{"--replace", "", "p"}, "regex replace= [p]", PARSE_OK},
    {{"--show-errors", "-1", "p"}, "approximate/1 show-errors [p]", PARSE_OK},
    {{"--best", "--edits", "-3", "p"}, "approximate/3 edits best [p]", PARSE_OK},
    {{"-n", "p"}, "regex n [p]", PARSE_OK},
    {{"--line-number", "p"}, "regex n [p]", PARSE_OK},
    {{"-b", "p"}, "regex b [p]", PARSE_OK},
    {{"--byte-offset", "p"}, "regex b [p]", PARSE_OK},
    {{"-H", "p"}, "regex H [p]", PARSE_OK},
    {{"--with-filename", "p"}, "regex H [p]", PARSE_OK},
    {{"-h", "p"}, "regex h [p]", PARSE_OK},
    {{"--no-filename", "p"}, "regex h [p]", PARSE_OK},
    {{"-H", "-h", "p"}, "regex h [p]", PARSE_OK},
    {{"--color", "p"}, "regex color=auto [p]", PARSE_OK},
    {{"--colour", "p"}, "regex color=auto [p]", PARSE_OK},
    {{"--color=always", "p"}, "regex color=always [p]", PARSE_OK},
    {{"--colour=auto", "p"}, "regex color=auto [p]", PARSE_OK},
    {{"--color=always", "--color=never", "p"}, "regex [p]", PARSE_OK},
    {{"-q", "p"}, "regex q [p]", PARSE_OK},
    {{"--quiet", "p"}, "regex q [p]", PARSE_OK},
    {{"--silent", "p"}, "regex q [p]", PARSE_OK},
    {{"-s", "p"}, "regex s [p]", PARSE_OK},
    {{"--no-messages", "p"}, "regex s [p]", PARSE_OK},
    // scanner and others
    {{"--scanner", "p", "f"}, "regex scanner [p] f", PARSE_OK},
    {{"--block-number", "p"}, "regex block [p]", PARSE_OK},
    {{"--help"}, "regex help", PARSE_OK},
    {{"-V"}, "regex version", PARSE_OK},
    {{"--version"}, "regex version", PARSE_OK},
    // files and directories
    {{"-r", "p"}, "regex r d=recurse [p]", PARSE_OK},
    {{"--recursive", "p", "d"}, "regex r d=recurse [p] d", PARSE_OK},
    {{"-R", "p"}, "regex R d=recurse [p]", PARSE_OK},
    {{"--dereference-recursive", "p"}, "regex R d=recurse [p]", PARSE_OK},
    {{"-r", "-d", "skip", "p"}, "regex d=skip [p]", PARSE_OK},
    {{"--directories=recurse", "p"}, "regex r d=recurse [p]", PARSE_OK},
    {{"--include=*.c", "--exclude", "x*", "--exclude-from=list", "p"},
     "regex include=*.c exclude=x* exclude-from=list [p]",
     PARSE_OK},
    {{"--exclude-dir=.git", "--exclude-dir=b*", "p"},
     "regex exclude-dir=.git exclude-dir=b* [p]",
     PARSE_OK},
    {{"-D", "skip", "p"}, "regex D=skip [p]", PARSE_OK},
    {{"--devices=read", "p"}, "regex D=read [p]", PARSE_OK},
    {{"-j", "8", "p"}, "regex j8 [p]", PARSE_OK},
    {{"-j1", "--threads=3", "p"}, "regex j3 [p]", PARSE_OK},
    {{"--sort=path", "p"}, "regex sort=path [p]", PARSE_OK},
    {{"--sort=path", "--sort=none", "p"}, "regex [p]", PARSE_OK},
    {{"-a", "p"}, "regex binary=text [p]", PARSE_OK},
    {{"--text", "p"}, "regex binary=text [p]", PARSE_OK},
    {{"-I", "p"}, "regex binary=without-match [p]", PARSE_OK},
    {{"--binary-files=without-match", "--binary-files=binary", "p"}, "regex [p]", PARSE_OK},
    {{"--binary-files=text", "p"}, "regex binary=text [p]", PARSE_OK},
    // operands: options anywhere, "--" ends them, "-" is standard input
    {{"p", "f1", "-n", "f2"}, "regex n [p] f1 f2", PARSE_OK},
    {{"--", "-v", "-"}, "regex [-v] -", PARSE_OK},
    {{"-e", "-v", "f"}, "regex [-v] f", PARSE_OK},
    {{"-e", "p", "-"}, "regex [p] -", PARSE_OK},
    // unambiguous abbreviations
    {{"--ign", "--inv", "--only", "p"}, "regex i v o [p]", PARSE_OK},
    {{"--max-e=4", "p"}, "approximate/4 [p]", PARSE_OK},
    {{"--after=2", "--bef", "3", "p"}, "regex A=2 B=3 [p]", PARSE_OK},
    // grep's output and selection options
    {{"-l", "p"}, "regex l [p]", PARSE_OK},
    {{"--files-with-matches", "p"}, "regex l [p]", PARSE_OK},
    {{"-L", "p"}, "regex L [p]", PARSE_OK},
    {{"--files-without-match", "p"}, "regex L [p]", PARSE_OK},
    {{"-l", "-L", "p"}, "regex L [p]", PARSE_OK},
    {{"-m", "3", "p"}, "regex m=3 [p]", PARSE_OK},
    {{"-m0", "--max-count=7", "p"}, "regex m=7 [p]", PARSE_OK},
    {{"-A", "2", "p"}, "regex A=2 [p]", PARSE_OK},
    {{"--after-context=0", "p"}, "regex A=0 [p]", PARSE_OK},
    {{"-B", "1", "p"}, "regex B=1 [p]", PARSE_OK},
    {{"--before-context", "4", "p"}, "regex B=4 [p]", PARSE_OK},
    {{"-C", "2", "-A", "5", "p"}, "regex A=5 B=2 [p]", PARSE_OK},
    {{"-B", "3", "-C", "1", "p"}, "regex A=1 B=3 [p]", PARSE_OK},
    {{"--context=3", "p"}, "regex A=3 B=3 [p]", PARSE_OK},
    {{"-2C1", "p"}, "approximate/2 A=1 B=1 [p]", PARSE_OK},
    {{"--group-separator=::", "p"}, "regex sep=:: [p]", PARSE_OK},
    {{"--no-group-separator", "p"}, "regex no-sep [p]", PARSE_OK},
    {{"--no-group-separator", "--group-separator", "", "p"}, "regex sep= [p]", PARSE_OK},
    {{"-f", "pats", "f"}, "regex f=pats f", PARSE_OK},
    {{"--file=-", "-e", "p", "f"}, "regex f=- [p] f", PARSE_OK},
    {{"-Z", "p"}, "regex Z [p]", PARSE_OK},
    {{"--null", "p"}, "regex Z [p]", PARSE_OK},
    {{"-z", "p"}, "regex z [p]", PARSE_OK},
    {{"--null-data", "p"}, "regex z [p]", PARSE_OK},
    {{"--label=in", "p"}, "regex label=in [p]", PARSE_OK},
    {{"--line-buffered", "p"}, "regex line-buffered [p]", PARSE_OK},
    {{"-T", "p"}, "regex T [p]", PARSE_OK},
    {{"--initial-tab", "p"}, "regex T [p]", PARSE_OK},
    {{"-U", "--binary", "p"}, "regex [p]", PARSE_OK},
    {{"-i", "--no-ignore-case", "p"}, "regex [p]", PARSE_OK},
    {{"--no-ignore-case", "-i", "p"}, "regex i [p]", PARSE_OK},
    {{"--json", "p"}, "regex json [p]", PARSE_OK},
};

// The two statuses divide the failures: PARSE_USAGE_ERROR is for a command line that cannot be
// read (an unknown or ambiguous option, a missing argument or pattern), PARSE_REFUSED for an
// option whose value is not accepted. 32768 is the first error count past the limit. A message
// names the option as typed, "--colour" and not "--color". "--max" fits both --max-errors and
// --max-count and so is ambiguous, while "--max-e=4" in the table above is accepted.
const ParseCase kRefusals[] = {
    {{}, "no PATTERN given", PARSE_USAGE_ERROR},
    {{"-n"}, "no PATTERN given", PARSE_USAGE_ERROR},
    {{"-y", "p"}, "invalid option -- 'y'", PARSE_USAGE_ERROR},
    {{"--bogus", "p"}, "unrecognized option '--bogus'", PARSE_USAGE_ERROR},
    {{"--co", "p"}, "option '--co' is ambiguous", PARSE_USAGE_ERROR},
    {{"--count=2", "p"}, "option '--count' doesn't allow an argument", PARSE_USAGE_ERROR},
    {{"-e"}, "option requires an argument -- 'e'", PARSE_USAGE_ERROR},
    {{"p", "--max-errors"}, "option '--max-errors' requires an argument", PARSE_USAGE_ERROR},
    {{"--max-errors=x", "p"}, "invalid number of errors 'x': give 0 to 32767", PARSE_REFUSED},
    {{"--max-errors=-1", "p"}, "invalid number of errors '-1': give 0 to 32767", PARSE_REFUSED},
    {{"--max-errors=32768", "p"},
     "invalid number of errors '32768': give 0 to 32767",
     PARSE_REFUSED},
    {{"--line-end=dos", "p"},
     "invalid line-end convention 'dos': give none, lf, cr or crlf",
     PARSE_REFUSED},
    {{"--encoding=latin-1", "p"}, "invalid encoding 'latin-1': give utf-8 or bytes", PARSE_REFUSED},
    {{"-j", "0", "p"}, "invalid number of threads '0': give 1 to 1024", PARSE_REFUSED},
    {{"--threads=2000", "p"}, "invalid number of threads '2000': give 1 to 1024", PARSE_REFUSED},
    {{"--sort=size", "p"},
     "invalid argument 'size' for '--sort': give path or none",
     PARSE_REFUSED},
    {{"-D", "open", "p"}, "unknown devices method", PARSE_REFUSED},
    {{"-d", "walk", "p"},
     "invalid argument 'walk' for '--directories': give read, skip or recurse",
     PARSE_REFUSED},
    {{"--binary-files=maybe", "p"}, "unknown binary-files type", PARSE_REFUSED},
    {{"--colour=sometimes", "p"},
     "invalid argument 'sometimes' for '--colour': give never, always or auto",
     PARSE_REFUSED},
    {{"-m", "x", "p"}, "invalid max count 'x'", PARSE_REFUSED},
    {{"-A", "-1", "p"}, "-1: invalid context length argument", PARSE_REFUSED},
    {{"--context=many", "p"}, "many: invalid context length argument", PARSE_REFUSED},
    {{"-f"}, "option requires an argument -- 'f'", PARSE_USAGE_ERROR},
    {{"--max", "3", "p"}, "option '--max' is ambiguous", PARSE_USAGE_ERROR},
};

// The checks are EXPECT and not ASSERT, so one run reports each row that fails and not just the
// first.
TEST(CliOptionsTest, EverySpellingParses) {
    for (const ParseCase &c : kSpellings) {
        std::string result;
        ParseStatus status = parse(c.args, result);
        // When a row is refused against expectation, result holds the parser's message, and
        // printing it here gives the reason at once.
        EXPECT_EQ(status, c.status) << "args:" << joined(c.args) << " -> " << result;
        EXPECT_EQ(result, c.settings) << "args:" << joined(c.args);
    }
}

// If a row that should be refused is accepted, result holds the account of the settings instead of
// a message, so the failure shows how the arguments were understood.
TEST(CliOptionsTest, RefusalsSayWhy) {
    for (const ParseCase &c : kRefusals) {
        std::string result;
        ParseStatus status = parse(c.args, result);
        EXPECT_EQ(status, c.status) << "args:" << joined(c.args) << " -> " << result;
        EXPECT_EQ(result, c.settings) << "args:" << joined(c.args);
    }
}

// Every table row has a spelling in kSpellings or kRefusals, so that adding
// an option without a test fails here.
TEST(CliOptionsTest, EveryOptionHasASpellingTest) {
    // The arguments of both tables go into one flat list. Only the presence of a spelling matters
    // here, since the two tests above check what it leads to.
    std::vector<std::string> testedArgs;
    for (const ParseCase &c : kSpellings)
        testedArgs.insert(testedArgs.end(), c.args.begin(), c.args.end());
    // A row that expects a refusal counts as a test of its option too.
    for (const ParseCase &c : kRefusals)
        testedArgs.insert(testedArgs.end(), c.args.begin(), c.args.end());
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
        const OptionSpec &o = OPTION_TABLE[i];
        // The spellings a user can type for this row. A row may lack any of the names, so each is
        // tested before it is used.
        std::vector<std::string> spellings;
        if (o.shortName) spellings.push_back(std::string("-") + o.shortName);
        if (o.longName) spellings.push_back(std::string("--") + o.longName);
        if (o.aliasName) spellings.push_back(std::string("--") + o.aliasName);
        // The error count has no fixed letter, as the digits are the option itself, so "-2" stands
        // for the whole row.
        if (o.id == OPTION_ERROR_DIGITS) spellings.push_back("-2");
        for (const std::string &spelling : spellings) {
            bool tested = false;
            // An argument counts if it is the spelling itself or the spelling followed at once by
            // "=". Thus "--max-errors=3" covers --max-errors, but "--exclude-from=list" does not
            // cover --exclude, and an abbreviation such as "--max-e=4" covers nothing. A short
            // option with its value attached, such as "-m0", does not count either, so -m needs a
            // row that has it alone, as "-m" "3" does.
            for (const std::string &a : testedArgs)
                if (a == spelling || a.rfind(spelling + "=", 0) == 0) tested = true;
            EXPECT_TRUE(tested) << spelling << " has no spelling test";
        }
    }
}

// A command line that parses without error, with the verdict of checkCombinations on the settings
// it gives.
struct ComboCase {
    std::vector<const char *> args;
    const char *message;  // null when the combination is accepted
};

// Accepted rows stand beside refused ones to mark where a rule ends. With --scanner, -v is
// accepted for --library-regex and for -S but refused for -1. Two -S patterns are refused, yet one
// pattern of two words is not. -F counts as an approximate search, so --edits, --best and
// --show-errors are accepted with it. Messages are compared whole, so a change of wording in
// checkCombinations needs the same change here.
const ComboCase kCombinations[] = {
    {{"-S", "-e", "a", "-e", "b"},
     "Soundex patterns cannot join a search chain: give one -S pattern (it may hold several "
     "words)"},
    {{"-S", "John Smith", "f"}, nullptr},
    {{"-v", "--replace=x", "p"},
     "--replace cannot be combined with -v: it prints every line and replaces the first match "
     "of the lines that match"},
    {{"--block-number", "p", "f"}, "--block-number needs --scanner"},
    {{"--library-regex", "--scanner", "--block-number", "-n", "-H", "-c", "p", "f"}, nullptr},
    {{"--library-regex", "--scanner", "p"}, "--scanner reads named files only, not standard input"},
    {{"--library-regex", "--scanner", "p", "f", "-"},
     "--scanner reads named files only, not standard input"},
    {{"--library-regex", "--scanner", "-o", "p", "f"}, "--scanner cannot be combined with -o"},
    {{"--library-regex", "--scanner", "-r", "p", "f"},
     "--scanner cannot be combined with -r or -R (it reads named files)"},
    {{"--library-regex", "--scanner", "--replace=x", "p", "f"},
     "--scanner cannot be combined with --replace"},
    {{"--library-regex", "--scanner", "-b", "p", "f"},
     "--scanner cannot be combined with -b (it numbers 512-byte blocks: --block-number)"},
    {{"--library-regex", "--scanner", "-e", "a", "-e", "b", "f"},
     "--scanner cannot be combined with several -e (it searches one pattern)"},
    {{"--scanner", "-v", "-1", "p", "f"},
     "--scanner cannot invert an approximate search: its skip value would pass over only the "
     "lines with exactly one match"},
    {{"--library-regex", "--scanner", "-v", "p", "f"}, nullptr},
    {{"--scanner", "-E", "p", "f"},
     "--scanner searches with the library's own engines: give --library-regex, -F, -S or "
     "--max-errors=N "
     "with it"},
    {{"--line-end=cr", "p"},
     "--line-end sets the line ends of the library's language: give it with --library-regex"},
    {{"--library-regex", "--line-end=cr", "p"}, nullptr},
    {{"--scanner", "-v", "-S", "p", "f"}, nullptr},
    {{"--scanner", "--library-regex", "-l", "p", "f"}, "--scanner cannot be combined with -l"},
    {{"--scanner", "--library-regex", "-C", "1", "p", "f"},
     "--scanner cannot be combined with context lines (-A, -B, -C)"},
    {{"--scanner", "--library-regex", "-z", "p", "f"}, "--scanner cannot be combined with -z"},
    {{"--json", "-c", "p"}, "--json cannot be combined with -c"},
    {{"--json", "-L", "p"}, "--json cannot be combined with -L"},
    {{"--json", "--replace=x", "p"}, "--json cannot be combined with --replace"},
    {{"--json", "-A", "2", "-v", "-n", "p"}, nullptr},
    {{"--edits", "p"}, "--edits needs an approximate search: give -N, --max-errors=N or -F"},
    {{"-S", "--show-errors", "p"},
     "--show-errors needs an approximate search: give -N, --max-errors=N or -F"},
    {{"--best", "p"}, "--best needs an approximate search: give -N, --max-errors=N or -F"},
    {{"--edits", "-F", "--best", "--show-errors", "-w", "-x", "p"}, nullptr},
    {{"-1", "--show-errors", "-v", "p"},
     "--show-errors cannot be combined with -v: the lines it selects hold no match"},
    {{"-1", "--best", "-v", "-c", "p"}, nullptr},
    {{"--scanner", "--edits", "-1", "p", "f"},
     "--scanner cannot be combined with --edits (it searches with the library's records)"},
    {{"--scanner", "-1", "--best", "p", "f"}, "--scanner cannot be combined with --best"},
    {{"--scanner", "-F", "-w", "p", "f"},
     "--scanner cannot be combined with -w or -x with an approximate search"},
    {{"--scanner", "-S", "-x", "p", "f"},
     "--scanner cannot be combined with -w or -x with a Soundex search"},
};

TEST(CliOptionsTest, CombinationsThatCannotWorkAreRefused) {
    for (const ComboCase &c : kCombinations) {
        // The argument list is built here and not through parse(), because the check below needs
        // the Settings, and parse() gives back only their text.
        std::vector<const char *> argv = {"duzozi"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Settings s;
        std::string message;
        // Parsing has to succeed before the combination can be judged, since settings from a
        // refused command line would say nothing about the rule. ASSERT therefore ends the whole
        // test at such a row.
        ASSERT_EQ(parseArguments(static_cast<int>(argv.size()), argv.data(), s, message), PARSE_OK)
            << joined(c.args) << ": " << message;
        // The same string that the parser was given now receives the reason for a refusal.
        bool accepted = checkCombinations(s, message);
        if (c.message) {
            EXPECT_FALSE(accepted) << joined(c.args);
            EXPECT_EQ(message, c.message) << joined(c.args);
        } else {
            // Here the message is the reason for a refusal that should not have happened, so it is
            // printed with the arguments.
            EXPECT_TRUE(accepted) << joined(c.args) << ": " << message;
        }
    }
}

TEST(CliOptionsTest, HelpShowsEveryOptionInItsGroup) {
    std::string help = helpText();
    // Each title has to lie after the one before it, which ties the order in the help to that of
    // OPTION_GROUPS. Starting from 0 with a strict comparison also means that the first title
    // cannot be the very start of the help.
    size_t previousGroupAt = 0;
    for (size_t g = 0; g < OPTION_GROUP_COUNT; ++g) {
        size_t groupAt = help.find(std::string(OPTION_GROUPS[g].title) + ":\n");
        // A missing title ends the test, because the position would be no use as the start of the
        // searches below.
        ASSERT_NE(groupAt, std::string::npos) << OPTION_GROUPS[g].title;
        EXPECT_GT(groupAt, previousGroupAt);
        previousGroupAt = groupAt;
        // The group's part of the help ends where the next title begins, or, for the last group,
        // where the section on regular expressions begins. An option found beyond this point is
        // listed under the wrong group.
        size_t nextGroupAt = g + 1 < OPTION_GROUP_COUNT
                                 ? help.find(std::string(OPTION_GROUPS[g + 1].title) + ":\n")
                                 : help.find("\nRegular expressions");
        for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
            if (OPTION_TABLE[i].group != OPTION_GROUPS[g].group) continue;
            // A label is followed either by a space, with its description on the same line, or by
            // a line feed when it has the line to itself, so both forms are tried. The two spaces
            // before it and the character after it keep a label from being found inside a longer
            // one.
            size_t at = help.find("  " + optionLabel(OPTION_TABLE[i]) + " ", groupAt);
            if (at == std::string::npos)
                at = help.find("  " + optionLabel(OPTION_TABLE[i]) + "\n", groupAt);
            EXPECT_TRUE(at != std::string::npos && at < nextGroupAt)
                << optionLabel(OPTION_TABLE[i]);
        }
    }
    // The comparison is by case, so the lower-case "regular expressions (" in the title about the
    // library cannot stand in for "Regular expressions (". Both titles have to be there.
    for (const char *section :
         {"Regular expressions (", "The library's regular expressions (", "Approximate patterns (",
          "Edit-distance patterns (", "Characters of UTF-8 text (", "Soundex patterns (",
          "Replacement templates (", "Exit status: "})
        EXPECT_NE(help.find(section), std::string::npos) << section;
    // The language is not POSIX, and the help says so.
    EXPECT_NE(help.find("neither POSIX basic nor extended"), std::string::npos);
    // The phrase is looked for as plain bytes, and so is the one above. If the help text is
    // wrapped anew and a line break falls inside either of them, the test fails although the words
    // are the same.
    EXPECT_NE(help.find("is no word boundary)"), std::string::npos);
}

// The limit is 79, which leaves the last of eighty columns free. The size is in bytes without the
// line feed, so a character outside ASCII would count as more than one column.
TEST(CliOptionsTest, HelpFitsEightyColumns) {
    std::istringstream lines(helpText());
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 79u) << line;
}

TEST(CliOptionsTest, ManPageListsEveryOption) {
    std::string page = manPage();
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
        const OptionSpec &o = OPTION_TABLE[i];
        if (o.longName) {
            // In roff source a hyphen that must stay a plain minus is written \- and bold text
            // stands between \fB and \fR. The name is therefore spelled as the page has it:
            // "max-errors" is looked for as \fB\-\-max\-errors\fR.
            std::string spelled = "\\fB\\-\\-";
            for (const char *c = o.longName; *c; ++c)
                spelled += *c == '-' ? std::string("\\-") : std::string(1, *c);
            // The \fR directly after the name makes the match exact. Without it, --exclude would
            // be satisfied by the entry of --exclude-from. It also means that an option's argument
            // has to stand outside the bold text.
            EXPECT_NE(page.find(spelled + "\\fR"), std::string::npos) << o.longName;
        }
        if (o.shortName) {
            EXPECT_NE(page.find(std::string("\\fB\\-") + o.shortName + "\\fR"), std::string::npos)
                << o.shortName;
        }
    }
}

// Compares the page in the source tree with a newly rendered one, byte for byte. This works only
// while manPage() gives the same bytes on every run, the date in its title included, so a date
// taken from the clock would break it.
TEST(CliOptionsTest, ManPageInTheTreeIsCurrent) {
    // Binary mode keeps the line ends as they are in the file, so no translation can hide or cause
    // a difference.
    std::ifstream file(DZ_MAN_PAGE, std::ios::binary);
    ASSERT_TRUE(file) << DZ_MAN_PAGE;
    std::ostringstream text;
    text << file.rdbuf();
    // The comparison is made inside EXPECT_TRUE, so a failure prints the command that renews the
    // page and not two whole pages.
    EXPECT_TRUE(text.str() == manPage()) << "cli/duzozi.1 differs from the option table: run cmake "
                                            "--build BUILD --target update_manpage";
}

}  // namespace

namespace {

// The man page's sections in the order of man-pages(7), after a dated title,
// and --help's three examples before anything else but the usage lines.
TEST(CliOptionsTest, ManPageHasItsSectionsAndHelpOpensWithExamples) {
    const std::string page = manPage();
    // The title has to be the very first thing on the page. Only the first digit of the date is
    // fixed, so a new date does not need a change here.
    EXPECT_EQ(page.find(".TH DUZOZI 1 \"2"), 0u) << page.substr(0, 60);
    // The title line is at 0, so the strict comparison below holds for the first section as well.
    size_t previous = 0;
    for (const char *section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH DIAGNOSTICS",
          ".SH \"EXIT STATUS\"", ".SH ENVIRONMENT", ".SH EXAMPLES", ".SH \"SEE ALSO\""}) {
        // The line feed makes the heading match to the end of its line. Headings of two words are
        // in quotes because a roff macro splits its arguments at spaces.
        const size_t at = page.find(std::string(section) + "\n");
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GT(at, previous) << section;
        previous = at;
    }
    // Each variable has to appear in bold at the start of a .B request. A mention in running text
    // is not enough.
    for (const char *variable : {"GREP_COLORS", "LC_ALL", "DUZOZI_NO_FILTER"})
        EXPECT_NE(page.find(".B " + std::string(variable)), std::string::npos) << variable;

    const std::string help = helpText();
    const size_t examples = help.find("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos);
    EXPECT_LT(examples, help.find("Search each FILE"));
    // 11 is the length of "\nExamples:\n": nine characters and two line feeds. The stream thus
    // starts at the first line under the title.
    std::istringstream lines(help.substr(examples + 11));
    std::string line;
    int commands = 0;
    // The examples end at the first empty line, so an empty line between two of them would cut the
    // count short. Only lines that begin with two spaces and the tool's name are counted, which
    // leaves room for lines of explanation among them.
    while (std::getline(lines, line) && !line.empty())
        if (line.rfind("  duzozi ", 0) == 0) ++commands;
    EXPECT_EQ(commands, 3);
    // -NUM is the error count, which the help says where grep's reader looks for context.
    EXPECT_NE(help.find("-NUM is"), std::string::npos);
}

}  // namespace
