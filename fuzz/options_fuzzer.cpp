// The tool's option parser on argument vectors taken from the input (split
// on NUL bytes, each argument in a buffer of exactly its size). Where it
// accepts them, the settings must be sane: values in their ranges, patterns,
// files and the template taken from the arguments as given, and the settings
// written back as a plain command line must parse to the same settings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "options.h"

namespace {

// Splits the input into arguments, parses them and aborts on any broken promise of the parser. A
// refusal needs only a known status and a message. Accepted settings go to checkAccepted, which
// tests ranges and origins, then has commandLine write them out, parses that and compares both
// results with same. The range checks must come first, because commandLine uses the enum values as
// array indexes. Each failure ends in fail, which prints the arguments through this escaping
// function so that the case can be read from the log.
std::string shown(const std::vector<std::string> &args) {
    std::string out;
    for (const std::string &a : args) {
        out += " '";
        for (unsigned char c : a) {
            if (c >= 32 && c < 127 && c != '\\' && c != '\'') {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                // Quotes and backslashes are escaped too, so the quotes around an argument stay
                // unambiguous: a single quote prints as \x27. Four characters and the terminator
                // fit the buffer.
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        out += "'";
    }
    return out;
}

[[noreturn]] void fail(const std::vector<std::string> &args, const char *what) {
    std::fprintf(stderr, "duzozi%s: %s\n", shown(args).c_str(), what);
    std::abort();
}

// Parses args (argv[1..]) with every argument in a buffer of exactly its size.
ParseStatus parse(const std::vector<std::string> &args, Settings &settings, std::string &message) {
    // Separate heap blocks let a sanitizer see a read past the end of one argument. They are freed
    // on return, so settings that pointed into them would dangle in the later checks.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<const char *> argv = {"duzozi"};
    for (const std::string &a : args) {
        buffers.emplace_back(new char[a.size() + 1]);
        std::memcpy(buffers.back().get(), a.c_str(), a.size() + 1);
        argv.push_back(buffers.back().get());
    }
    // As in a real argv, a null pointer follows the last argument and is not counted in argc,
    // which is the arguments plus the program name.
    argv.push_back(nullptr);
    return parseArguments(static_cast<int>(args.size() + 1), argv.data(), settings, message);
}

// `value` is an argument, the end of one (-ePATTERN, --regexp=PATTERN), or
// a line of one (a pattern holding line feeds is one pattern a line): it
// stands in an argument and ends at the argument's end or a line feed.
bool fromArguments(const std::vector<std::string> &args, const std::string &value) {
    for (const std::string &a : args) {
        for (size_t at = a.find(value); at != std::string::npos; at = a.find(value, at + 1)) {
            const size_t end = at + value.size();
            if (end == a.size() || a[end] == '\n') return true;
            if (at == a.size()) break;
        }
    }
    return false;
}

bool isArgument(const std::vector<std::string> &args, const std::string &value) {
    for (const std::string &a : args)
        if (a == value) return true;
    return false;
}

// The settings as a command line in the parser's plainest spellings.
std::vector<std::string> commandLine(const Settings &s) {
    static const char *const LINE_ENDS[] = {"none", "lf", "cr", "crlf"};
    static const char *const COLORS[] = {"never", "auto", "always"};
    std::vector<std::string> args;
    if (s.engine != ENGINE_REGEX) args.push_back("--max-errors=" + std::to_string(s.maxErrors));
    if (s.engine == ENGINE_SOUNDEX) args.push_back("-S");
    const std::pair<bool, const char *> flags[] = {
        {s.ignoreCase, "-i"},
        {s.invert, "-v"},
        {s.count, "-c"},
        {s.lineNumber, "-n"},
        {s.byteOffset, "-b"},
        {s.quiet, "-q"},
        {s.noMessages, "-s"},
        {s.onlyMatching, "-o"},
        {s.allMatch, "--all-match"},
        {s.scanner, "--scanner"},
        {s.blockNumber, "--block-number"},
        {s.help, "--help"},
        {s.version, "-V"},
        {s.fileNames == FILE_NAMES_ALWAYS, "-H"},
        {s.fileNames == FILE_NAMES_NEVER, "-h"},
        {s.edits, "--edits"},
        {s.showErrors, "--show-errors"},
        {s.best, "--best"},
        {s.wordRegexp, "-w"},
        {s.lineRegexp, "-x"},
        {s.encoding == ENCODING_UTF8, "--encoding=utf-8"},
        {s.encoding == ENCODING_BYTES, "--encoding=bytes"},
    };
    for (const auto &flag : flags)
        if (flag.first) args.push_back(flag.second);
    if (s.hasReplace) args.push_back("--replace=" + s.replace);
    args.push_back(std::string("--color=") + COLORS[s.color]);
    args.push_back(std::string("--line-end=") + LINE_ENDS[s.lineEnd]);
    for (const std::string &p : s.patterns) {
        args.push_back("-e");
        args.push_back(p);
    }
    for (const std::string &f : s.patternFiles) {
        args.push_back("-f");
        args.push_back(f);
    }
    if (!s.help && !s.version) {
        args.push_back("--");
        args.insert(args.end(), s.files.begin(), s.files.end());
    }
    return args;
}

bool same(const Settings &a, const Settings &b) {
    return a.engine == b.engine && a.maxErrors == b.maxErrors && a.ignoreCase == b.ignoreCase &&
           a.invert == b.invert && a.count == b.count && a.lineNumber == b.lineNumber &&
           a.byteOffset == b.byteOffset && a.quiet == b.quiet && a.noMessages == b.noMessages &&
           a.onlyMatching == b.onlyMatching && a.allMatch == b.allMatch && a.scanner == b.scanner &&
           a.blockNumber == b.blockNumber && a.hasReplace == b.hasReplace &&
           a.replace == b.replace && a.fileNames == b.fileNames && a.color == b.color &&
           a.lineEnd == b.lineEnd && a.help == b.help && a.version == b.version &&
           a.patterns == b.patterns && a.patternFiles == b.patternFiles && a.files == b.files &&
           a.edits == b.edits && a.showErrors == b.showErrors && a.best == b.best &&
           a.wordRegexp == b.wordRegexp && a.lineRegexp == b.lineRegexp && a.encoding == b.encoding;
}

void checkAccepted(const std::vector<std::string> &args, const Settings &s) {
    if (s.engine != ENGINE_REGEX && s.engine != ENGINE_APPROXIMATE && s.engine != ENGINE_SOUNDEX)
        fail(args, "no engine");
    if (s.maxErrors < 0 || s.maxErrors > MAX_ERRORS_LIMIT) fail(args, "errors out of range");
    if (s.engine == ENGINE_REGEX && s.maxErrors != 0) fail(args, "errors for a regular expression");
    if (s.lineEnd < LINE_END_NONE || s.lineEnd > LINE_END_CRLF)
        fail(args, "no line-end convention");
    if (s.color < COLOR_NEVER || s.color > COLOR_ALWAYS) fail(args, "no colour choice");
    if (s.fileNames < FILE_NAMES_DEFAULT || s.fileNames > FILE_NAMES_NEVER)
        fail(args, "no file-name choice");
    // (-f FILE gives the patterns of FILE, read after the parse.)
    if (!s.help && !s.version && s.patterns.empty() && s.patternFiles.empty())
        fail(args, "accepted without a pattern");
    size_t lineFeeds = 0;  // each one may start another pattern
    for (const std::string &a : args)
        lineFeeds += static_cast<size_t>(std::count(a.begin(), a.end(), '\n'));
    if (s.patterns.size() + s.files.size() > args.size() + lineFeeds)
        fail(args, "more patterns and files than arguments");
    for (const std::string &p : s.patterns)
        if (!fromArguments(args, p)) fail(args, "a pattern that is no argument");
    for (const std::string &f : s.files)
        if (!isArgument(args, f)) fail(args, "a file that is no argument");
    if (s.hasReplace ? !fromArguments(args, s.replace) : !s.replace.empty())
        fail(args, "a template that is no argument");

    const std::vector<std::string> again = commandLine(s);
    Settings reparsed;
    std::string message;
    if (parse(again, reparsed, message) != PARSE_OK) {
        std::fprintf(stderr, "written back as%s: %s\n", shown(again).c_str(), message.c_str());
        fail(args, "the settings written back are refused");
    }
    if (!same(s, reparsed)) {
        std::fprintf(stderr, "written back as%s\n", shown(again).c_str());
        fail(args, "the settings written back parse differently");
    }

    // What the tool goes on to do relies on these where the combination is accepted.
    if (!checkCombinations(s, message)) {
        if (message.empty()) fail(args, "a combination refused without a message");
        return;
    }
    // (Empty patterns, which match every line, may stand beside a Soundex one.)
    size_t words = 0;
    for (const std::string &p : s.patterns) words += p.empty() ? 0 : 1;
    if (s.engine == ENGINE_SOUNDEX && words > 1) fail(args, "a Soundex chain accepted");
    if (s.hasReplace && s.invert) fail(args, "--replace with -v accepted");
    if (s.blockNumber && !s.scanner) fail(args, "--block-number without --scanner accepted");
    if (s.scanner && (s.files.empty() || isArgument(s.files, "-")))
        fail(args, "--scanner on standard input accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args;
    const char *p = reinterpret_cast<const char *>(data), *const end = p + size;
    while (p < end) {
        const char *nul =
            static_cast<const char *>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        const char *stop = nul ? nul : end;
        args.emplace_back(p, stop);
        p = stop + 1;
    }
    Settings settings;
    std::string message;
    const ParseStatus status = parse(args, settings, message);
    if (status == PARSE_OK) {
        checkAccepted(args, settings);
    } else if (status != PARSE_USAGE_ERROR && status != PARSE_REFUSED) {
        fail(args, "an unknown parse status");
    } else if (message.empty()) {
        fail(args, "refused without a message");
    }
    return 0;
}
