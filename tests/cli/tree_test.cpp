// The built tool on directory trees, binary files and large files: a tree
// made by the test, searched with -r and -R on one thread and on several;
// the pieces of one large file against the one-thread search; binary files
// and the walk's options against GNU grep where it is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using Result = ToolResult;

// A folder of the test process's own, removed when the process ends (its
// name outlives the static objects that exit destroys).
std::string scratchDir() {
    static const char *dir = [] {
        static char name[] = "/tmp/duzozi-tree-XXXXXX";
        const char *made = mkdtemp(name);
        std::atexit([] { removeTree(name); });
        return made;
    }();
    return dir;
}

// A run in the C locale, its streams in the scratch folder (so that they
// are in no tree the tool searches).
Result run(ToolRun r) {
    r.streams = scratchDir();
    r.environment.insert(r.environment.begin(), EnvironmentSetting("LC_ALL", "C"));
    return runProgram(r);
}

// `program` in `cwd`.
Result runIn(const char *program, const std::vector<std::string> &args, const std::string &cwd,
             std::vector<EnvironmentSetting> env, const std::string &input) {
    ToolRun r;
    r.program = program;
    r.args = args;
    r.directory = cwd;
    r.environment = std::move(env);
    r.input = input;
    return run(r);
}

Result tool(const std::vector<std::string> &args, const std::string &cwd,
            std::vector<EnvironmentSetting> env = {}, const std::string &input = "") {
    return runIn(DZ_DUZOZI, args, cwd, std::move(env), input);
}

bool grepPresent() {
    static bool present = [] {
        ToolRun r;
        r.program = "grep";
        r.args = {"--version"};
        Result v = run(r);
        return v.status == 0 && v.out.find("GNU grep") != std::string::npos;
    }();
    return present;
}

Result grep(const std::vector<std::string> &args, const std::string &cwd,
            std::vector<EnvironmentSetting> env = {}, const std::string &input = "") {
    Result g = runIn("grep", args, cwd, std::move(env), input);
    // grep names itself in its messages.
    for (size_t at = 0; (at = g.err.find("grep: ", at)) != std::string::npos; at += 8)
        g.err.replace(at, 6, "duzozi: ");
    return g;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string sortedLines(const std::string &text) {
    std::vector<std::string> all = lines(text);
    std::sort(all.begin(), all.end());
    std::string out;
    for (const std::string &l : all) out += l + "\n";
    return out;
}

// ---- the tree ---------------------------------------------------------------------------

// A tree with nested folders, hidden files and folders, a binary file, a
// file link, folder links that lead back up (a loop for -R), names that the
// tests exclude, and, unless the tests run as root, a file that
// cannot be read.
class TreeTest : public ::testing::Test {
protected:
    static std::string root;  // holds the folder "t"
    static bool unreadable;

    static void SetUpTestSuite() {
        root = scratchDir() + "/tree";
        mkdir(root.c_str(), 0755);
        const std::string t = root + "/t";
        for (const char *d : {"", "/a", "/a/b", "/a/b/c", "/.hidden", "/skip", "/a/skip", "/empty"})
            mkdir((t + d).c_str(), 0755);
        writeFile(t + "/top.txt", "alpha one\nnothing\nalpha two\n");
        writeFile(t + "/a/mid.txt", "beta\nalpha three\n");
        writeFile(t + "/a/notes.log", "alpha in a log\n");
        writeFile(t + "/a/b/deep.txt", "x\ny\nalpha deep\nalpha deeper\n");
        writeFile(t + "/a/b/c/deepest.c", "int alpha = 1;\n");
        writeFile(t + "/.hidden/secret.txt", "alpha hidden\n");
        writeFile(t + "/.dotfile", "alpha dot\n");
        writeFile(t + "/skip/skipped.txt", "alpha skipped\n");
        writeFile(t + "/a/skip/also.txt", "alpha also skipped\n");
        writeFile(t + "/binary.dat", std::string("alpha\0\x01\x02 alpha\n", 12));
        writeFile(t + "/nomatch.txt", "gamma\n");
        writeFile(root + "/outside.txt", "alpha outside\n");
        writeFile(root + "/excludes", "*.log\n*.dat\n");
        symlink("../outside.txt", (t + "/link.txt").c_str());
        symlink("..", (t + "/a/b/up").c_str());        // a loop: back to a
        symlink("../..", (t + "/a/b/c/top").c_str());  // and to t
        symlink("nowhere", (t + "/dangling").c_str());
        unreadable = geteuid() != 0;
        if (unreadable) {
            writeFile(t + "/locked.txt", "alpha locked\n");
            chmod((t + "/locked.txt").c_str(), 0);
        }
    }
};

std::string TreeTest::root;
bool TreeTest::unreadable = false;

// The walk's options against GNU grep's, on the tree: the same lines (grep
// walks in the order the folders give, so lines are compared sorted), the
// same messages and the same status.
TEST_F(TreeTest, WalksAsGrepWalks) {
    if (!grepPresent()) GTEST_SKIP() << "GNU grep is not installed";
    const std::vector<std::vector<std::string>> cases = {
        {"-r", "alpha", "t"},
        {"-R", "alpha", "t"},
        {"-r", "alpha", "t/"},
        {"-rn", "alpha", "t/a", "t/top.txt"},
        {"-rc", "alpha", "t"},
        {"-rh", "alpha", "t"},
        {"-r", "alpha", "t/link.txt"},
        {"-r", "--include=*.txt", "alpha", "t"},
        {"-r", "--include=*.c", "--include=*.log", "alpha", "t"},
        {"-r", "--exclude=*.txt", "alpha", "t"},
        {"-r", "--exclude=*.txt", "--include=deep*", "alpha", "t"},
        {"-r", "--include=deep*", "--exclude=*.txt", "alpha", "t"},
        {"-r", "--exclude=top.txt", "alpha", "t/top.txt"},
        {"-r", "--exclude-dir=skip", "alpha", "t"},
        {"-r", "--exclude-dir=.*", "alpha", "t"},
        {"-r", "--exclude-dir=a", "alpha", "t"},
        {"-r", "--exclude-dir=t", "alpha", "t"},
        {"-r", "--exclude-from=excludes", "alpha", "t"},
        {"-R", "--exclude-dir=skip", "-c", "alpha", "t"},
        {"-r", "zzz", "t"},
        {"-r", "alpha", "t", "missing"},
        {"-rs", "alpha", "t", "missing"},
        {"alpha", "t"},
        {"-s", "alpha", "t"},
        {"-d", "skip", "alpha", "t", "t/top.txt"},
        {"-r", "-D", "skip", "alpha", "t"},
    };
    Result first = tool(cases[0], root);
    ASSERT_NE(first.out.find("t/a/b/c/deepest.c:int alpha = 1;\n"), std::string::npos)
        << first.out << first.err;
    for (const auto &args : cases) {
        Result ours = tool(args, root), theirs = grep(args, root);
        EXPECT_EQ(sortedLines(ours.out), sortedLines(theirs.out)) << argumentsShown(args);
        EXPECT_EQ(sortedLines(ours.err), sortedLines(theirs.err)) << argumentsShown(args);
        EXPECT_EQ(ours.status, theirs.status) << argumentsShown(args);
    }
}

// With no file operand, -r searches the current folder, and names its files
// without "./", as grep does.
TEST_F(TreeTest, NoOperandWalksTheCurrentFolder) {
    Result r =
        tool({"-r", "--sort=path", "--exclude-dir=.*", "--exclude=.*", "deep"}, root + "/t/a");
    EXPECT_EQ(r.out, "b/deep.txt:alpha deep\nb/deep.txt:alpha deeper\n");
    EXPECT_EQ(r.status, 0);
    if (!grepPresent()) return;
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-r", "alpha"}, {"-rc", "alpha"}, {"-rH", "deep"}}) {
        Result ours = tool(args, root + "/t/a"), theirs = grep(args, root + "/t/a");
        EXPECT_EQ(sortedLines(ours.out), sortedLines(theirs.out)) << argumentsShown(args);
        EXPECT_EQ(ours.status, theirs.status) << argumentsShown(args);
    }
}

// What the walk meets: a loop of links is reported once each way in with -R
// and not followed; links met in a walk are not followed with -r; the FIFO
// is passed over; an unreadable file is reported and makes the status 2.
TEST_F(TreeTest, LoopsLinksDevicesAndUnreadableFiles) {
    // A FIFO of its own: grep -R would wait on it for ever, so the other
    // cases run without it.
    const std::string fifo = root + "/t/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Unlink {
        std::string path;
        ~Unlink() { unlink(path.c_str()); }
    } removeAfter{fifo};
    Result r = tool({"-R", "--sort=path", "-c", "alpha", "t"}, root);
    EXPECT_EQ(r.err.find("fifo"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("duzozi: t/a/b/up: warning: recursive directory loop\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("duzozi: t/a/b/c/top: warning: recursive directory loop\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("t/link.txt:1\n"), std::string::npos) << r.out;
    r = tool({"-r", "--sort=path", "-c", "alpha", "t"}, root);
    EXPECT_EQ(r.out.find("link.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("loop"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("dangling"), std::string::npos) << r.err;
    if (!unreadable) {
        std::cout << "running as root: the unreadable file's case is skipped\n";
        EXPECT_EQ(r.status, 0);
        return;
    }
    EXPECT_NE(r.err.find("duzozi: t/locked.txt: Permission denied\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
}

// Any number of threads gives the one thread's output under --sort=path;
// without it each file's lines still come whole and in their order.
TEST_F(TreeTest, ThreadsGiveTheOneThreadOutput) {
    // A wider tree: many files, some with many lines, so that threads overlap.
    const std::string wide = root + "/wide";
    mkdir(wide.c_str(), 0755);
    std::mt19937 random(7);
    for (int d = 0; d < 12; ++d) {
        const std::string dir = wide + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < 25; ++f) {
            std::string text;
            const int count = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? 40000 : 30;
            for (int i = 0; i < count; ++i)
                text +=
                    (std::uniform_int_distribution<int>(0, 3)(random) == 0 ? "alpha " : "beta ") +
                    std::to_string(i) + "\n";
            writeFile(dir + "/f" + std::to_string(f) + ".txt", text);
        }
    }
    const std::vector<std::vector<std::string>> cases = {{"-rn", "alpha", "wide"},
                                                         {"-rc", "alpha", "wide"},
                                                         {"-rvb", "alpha", "wide"},
                                                         {"-r", "alpha", "wide", "t"}};
    for (const auto &args : cases) {
        std::vector<std::string> sorted = args, one = args, many = args;
        sorted.insert(sorted.begin(), "--sort=path");
        one.insert(one.begin(), {"--sort=path", "-j", "1"});
        many.insert(many.begin(), {"--sort=path", "-j", "8"});
        Result a = tool(one, root), b = tool(many, root);
        EXPECT_TRUE(a.out == b.out) << argumentsShown(args);
        EXPECT_EQ(a.err, b.err) << argumentsShown(args);
        EXPECT_EQ(a.status, b.status) << argumentsShown(args);

        // Unsorted, on 8 threads: the lines of each file form one run, the
        // same as that file's lines on one thread.
        std::vector<std::string> loose = args;
        loose.insert(loose.begin(), {"-j", "8"});
        Result c = tool(loose, root);
        std::map<std::string, std::vector<std::string>> expected, got;
        std::vector<std::string> order;
        for (const std::string &l : lines(a.out)) expected[l.substr(0, l.find(':'))].push_back(l);
        std::string last;
        for (const std::string &l : lines(c.out)) {
            const std::string name = l.substr(0, l.find(':'));
            if (name != last) {
                EXPECT_EQ(std::find(order.begin(), order.end(), name), order.end())
                    << name << " comes twice" << argumentsShown(args);
                order.push_back(name);
                last = name;
            }
            got[name].push_back(l);
        }
        EXPECT_TRUE(got == expected) << argumentsShown(args);
        EXPECT_EQ(c.status, a.status) << argumentsShown(args);
    }
    // Named files keep the command line's order on any number of threads.
    Result named =
        tool({"-j", "4", "alpha", "t/top.txt", "t/a/mid.txt", "t/a/b/deep.txt", "t/top.txt"}, root);
    EXPECT_EQ(named.out,
              "t/top.txt:alpha one\nt/top.txt:alpha two\nt/a/mid.txt:alpha "
              "three\nt/a/b/deep.txt:alpha deep\n"
              "t/a/b/deep.txt:alpha deeper\nt/top.txt:alpha one\nt/top.txt:alpha two\n");
}

// ---- one large file in pieces ------------------------------------------------------------

// The pieces of one file, made small by DUZOZI_SPLIT_BYTES so that many lines
// cross their ends, against the one-thread search: the same bytes out for
// every option set, NULs and the binary part included, and a line longer
// than a thread's read buffer.
TEST(SplitTest, PiecesGiveTheOneThreadOutput) {
    const std::string dir = scratchDir();
    std::mt19937 random(11);
    for (int variant = 0; variant < 5; ++variant) {
        std::string text;
        while (text.size() < 300000) {
            const int kind = std::uniform_int_distribution<int>(0, 99)(random);
            const size_t length = kind == 0
                                      ? std::uniform_int_distribution<size_t>(500, 5000)(random)
                                      : std::uniform_int_distribution<size_t>(0, 50)(random);
            for (size_t k = 0; k < length; ++k)
                text += "aabbcd x"[std::uniform_int_distribution<int>(0, 7)(random)];
            text += '\n';
        }
        if (variant == 1) text.pop_back();      // no line feed at the end
        if (variant == 2) text[200000] = '\0';  // binary from a line in the middle
        if (variant == 3)
            text[std::uniform_int_distribution<size_t>(0, 90000)(random)] = '\0';  // from the start
        if (variant == 4) {
            std::string line(400000, 'x');
            for (size_t k = 0; k < line.size(); k += 997) line[k] = "abcd"[k % 4];
            text.insert(text.find('\n', 150000) + 1, line + "abcdab\n");
        }
        const std::string file = dir + "/big.txt";
        writeFile(file, text);
        const std::vector<std::vector<std::string>> cases = {
            {"-n", "-b", "ab"},
            {"-c", "ab"},
            {"-v", "-n", "ab"},
            {"-c", "-v", "ab"},
            {"-n", "-F", "abc"},
            {"-o", "-b", "a[bc]"},
            {"-n", "-2", "abcdab"},
            {"-a", "-n", "ab"},
            {"-a", "-c", "-v", "x"},
            {"-q", "cd"},
            {"-m", "5", "-n", "ab"},
            {"-m", "9", "-c", "-v", "ab"},
            {"-o", "-n", "-2", "abcdab"},
            {"-I", "-c", "ab"},
            {"-n", "-e", "ab", "-e", "cd"},
            {"--all-match", "-e", "ab", "-e", "cd"}};
        for (auto args : cases) {
            args.push_back(file);
            std::vector<std::string> one = args;
            one.insert(one.begin(), {"-j", "1"});
            const Result a = tool(one, dir);
            // Two threads: the host's own and one more; four: three more.
            for (const char *threads : {"2", "4"}) {
                std::vector<std::string> many = args;
                many.insert(many.begin(), {"-j", threads});
                for (const char *split : {"4096", "100000"}) {
                    Result b = tool(many, dir, {{"DUZOZI_SPLIT_BYTES", split}});
                    EXPECT_TRUE(a.out == b.out)
                        << "variant " << variant << ", -j " << threads << ", split " << split
                        << argumentsShown(args) << "\n"
                        << a.out.size() << " bytes against " << b.out.size();
                    EXPECT_EQ(a.err, b.err) << "variant " << variant << argumentsShown(args);
                    EXPECT_EQ(a.status, b.status) << "variant " << variant << argumentsShown(args);
                }
            }
        }
    }
}

// A line the backtracking engine gives up on, inside a piece, is reported
// with its number in the file and makes the status 2, as with one thread,
// whether or not line numbers are printed.
TEST(SplitTest, PieceReportsALineTooComplex) {
    const std::string dir = scratchDir();
    std::string text;
    for (int k = 0; k < 20000; ++k) text += k % 7 ? "ab cd\n" : "aa\n";
    const size_t at = text.find('\n', text.size() / 2) + 1;
    text.insert(at, std::string(40, 'a') + "c\n");
    const std::string line = std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1);
    const std::string file = dir + "/big.txt";
    writeFile(file, text);
    for (const std::vector<std::string> &options :
         std::vector<std::vector<std::string>>{{"-c"}, {"-n"}, {"-c", "-v"}}) {
        std::vector<std::string> args = {"-P"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"(a|aa)+$", file});
        std::vector<std::string> one = args;
        one.insert(one.begin(), {"-j", "1"});
        const Result a = tool(one, dir);
        EXPECT_EQ(a.err, "duzozi: " + file + ":" + line + ": pattern too complex\n")
            << argumentsShown(args);
        EXPECT_EQ(a.status, 2);
        std::vector<std::string> many = args;
        many.insert(many.begin(), {"-j", "4"});
        const Result b = tool(many, dir, {{"DUZOZI_SPLIT_BYTES", "4096"}});
        EXPECT_EQ(a.out, b.out) << argumentsShown(args);
        EXPECT_EQ(a.err, b.err) << argumentsShown(args);
        EXPECT_EQ(a.status, b.status) << argumentsShown(args);
    }
}

// ---- binary files ------------------------------------------------------------------------

// Binary files against GNU grep 3.8: the message, where it goes and when,
// the counts (NULs end lines), -a, -I and --binary-files; and in a UTF-8
// locale a line to print that is not UTF-8.
TEST(BinaryTest, AsGrepTreatsThem) {
    if (!grepPresent()) GTEST_SKIP() << "GNU grep is not installed";
    const std::string dir = scratchDir() + "/binary";
    mkdir(dir.c_str(), 0755);
    writeFile(dir + "/nul.bin", std::string("one alpha\0two alpha\nthree\nalpha four\n", 37));
    writeFile(dir + "/late.bin",
              std::string(50000, 'x') + "\nalpha\n" + std::string("\0\nalpha again\n", 14));
    writeFile(dir + "/text.txt", "alpha text\nbeta\n");
    writeFile(dir + "/latin.txt", "caf\xe9 alpha\nplain alpha\n");
    const std::vector<std::vector<std::string>> cases = {
        {"alpha", "nul.bin"},
        {"-c", "alpha", "nul.bin"},
        {"-n", "alpha", "nul.bin", "text.txt"},
        {"-v", "alpha", "nul.bin"},
        {"-c", "-v", "alpha", "nul.bin"},
        {"-o", "alpha", "nul.bin"},
        {"-q", "alpha", "nul.bin"},
        {"-s", "alpha", "nul.bin"},
        {"zzz", "nul.bin"},
        {"-a", "alpha", "nul.bin"},
        {"-a", "-c", "alpha", "nul.bin"},
        {"--text", "-n", "two", "nul.bin"},
        {"--binary-files=text", "^two", "nul.bin"},
        {"-I", "alpha", "nul.bin", "text.txt"},
        {"-I", "-c", "alpha", "nul.bin"},
        {"--binary-files=without-match", "alpha", "nul.bin"},
        {"--binary-files=binary", "four", "nul.bin"},
        {"^two", "nul.bin"},
        {"alpha", "late.bin"},
        {"-c", "alpha", "late.bin"},
        {"-F", "alpha", "nul.bin"},
        {"-r", "alpha", "."},
    };
    ASSERT_EQ(tool(cases[0], dir).err, "duzozi: nul.bin: binary file matches\n");
    for (const auto &args : cases) {
        std::vector<std::string> ours = args;
        // grep reads the pattern as its own language: these are the same in both.
        Result a = tool(ours, dir), g = grep(args, dir);
        EXPECT_EQ(sortedLines(a.out), sortedLines(g.out)) << argumentsShown(args);
        EXPECT_EQ(sortedLines(a.err), sortedLines(g.err)) << argumentsShown(args);
        EXPECT_EQ(a.status, g.status) << argumentsShown(args);
    }
    const std::vector<EnvironmentSetting> utf8 = {{"LC_ALL", "C.UTF-8"}};
    for (const auto &args : std::vector<std::vector<std::string>>{{"alpha", "latin.txt"},
                                                                  {"-c", "alpha", "latin.txt"},
                                                                  {"-a", "alpha", "latin.txt"},
                                                                  {"plain", "latin.txt"}}) {
        Result a = tool(args, dir, utf8), g = grep(args, dir, utf8);
        EXPECT_EQ(a.out, g.out) << "UTF-8" << argumentsShown(args);
        EXPECT_EQ(a.err, g.err) << "UTF-8" << argumentsShown(args);
        EXPECT_EQ(a.status, g.status) << "UTF-8" << argumentsShown(args);
    }
    // Standard input, as grep names it.
    Result a = tool({"hello"}, dir, {}, std::string("bin\0hello\n", 10));
    EXPECT_EQ(a.err, "duzozi: (standard input): binary file matches\n");
    EXPECT_EQ(a.status, 0);
}

// With -a a NUL is a byte like any other: it no longer hides what follows it
// from any engine, and it can stand where a pattern allows any byte.
TEST(BinaryTest, TextSearchSeesPastNuls) {
    const std::string dir = scratchDir();
    const std::string input("bin\0hello world\nno\0thing\nhel\0o\n", 31);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"-a", "hello"}, std::string("bin\0hello world\n", 16)},
        {{"-a", "-F", "world"}, std::string("bin\0hello world\n", 16)},
        {{"-a", "-1", "hello"}, std::string("bin\0hello world\nhel\0o\n", 22)},
        {{"-a", "-S", "Helo"}, std::string("bin\0hello world\nhel\0o\n", 22)},
        {{"-a", "-S", "Bin"}, std::string("bin\0hello world\n", 16)},
        {{"-a", "-c", "thing"}, "1\n"},
        {{"-a", "o.t"}, std::string("no\0thing\n", 9)},
        {{"-a", "l.o"}, std::string("bin\0hello world\nhel\0o\n", 22)},
        {{"-a", "^hel.o"}, std::string("hel\0o\n", 6)},
        {{"-a", "-v", "o"}, ""},
        {{"-a", "-n", "-e", "zzz", "-e", "thing"}, std::string("2:no\0thing\n", 11)},
    };
    for (const Case &c : cases) {
        Result r = tool(c.args, dir, {}, input);
        EXPECT_EQ(r.out, c.out) << argumentsShown(c.args);
        EXPECT_EQ(r.err, "") << argumentsShown(c.args);
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << argumentsShown(c.args);
    }
}

// ---- output safety -------------------------------------------------------------------------

// An input that is the output is refused, as grep refuses it; the other
// inputs are still searched.
TEST(OutputTest, InputThatIsTheOutputIsRefused) {
    const std::string dir = scratchDir() + "/safety";
    mkdir(dir.c_str(), 0755);
    writeFile(dir + "/other.txt", "hello other\n");
    for (const auto &args :
         std::vector<std::vector<std::string>>{{"hello", "out.txt", "other.txt"},
                                               {"-r", "hello", "."},
                                               {"-j", "1", "-r", "hello", "."}}) {
        writeFile(dir + "/out.txt", "hello\n");
        ToolRun r;
        r.args = args;
        r.directory = dir;
        r.appendOutput = dir + "/out.txt";
        Result ours = run(r);
        const std::string outputName = args[0] == "hello" ? "out.txt" : "./out.txt";
        EXPECT_EQ(ours.err, "duzozi: " + outputName + ": input file is also the output\n")
            << argumentsShown(args);
        EXPECT_EQ(ours.status, 2) << argumentsShown(args);
        const std::string otherName = args[0] == "hello" ? "other.txt" : "./other.txt";
        EXPECT_EQ(readFile(dir + "/out.txt"), "hello\n" + otherName + ":hello other\n")
            << argumentsShown(args);
        if (grepPresent() && args[0] != "-j") {
            writeFile(dir + "/out.txt", "hello\n");
            r.program = "grep";
            Result theirs = run(r);
            EXPECT_EQ(theirs.status, 2);
            EXPECT_EQ(readFile(dir + "/out.txt"), "hello\n" + otherName + ":hello other\n")
                << argumentsShown(args);
        }
    }
    // Counting reads the file once and writes after: grep allows it.
    writeFile(dir + "/out.txt", "hello\n");
    ToolRun r;
    r.args = {"-c", "hello", "out.txt"};
    r.directory = dir;
    r.appendOutput = dir + "/out.txt";
    EXPECT_EQ(run(r).status, 0);
    EXPECT_EQ(readFile(dir + "/out.txt"), "hello\n1\n");
}

// A failed write of --help or -V is reported, with status 2.
TEST(OutputTest, WriteErrorsOfHelpAndVersion) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const char *option : {"--help", "-V", "--version"}) {
        ToolRun r;
        r.args = {option};
        r.appendOutput = "/dev/full";
        Result res = run(r);
        EXPECT_EQ(res.err, "duzozi: write error: No space left on device\n") << option;
        EXPECT_EQ(res.status, 2) << option;
    }
    const std::string dir = scratchDir() + "/full";
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < 50; ++i)
        writeFile(dir + "/f" + std::to_string(i), std::string(5000, 'a') + "\n");
    ToolRun r;
    r.args = {"-r", "a", dir};
    r.appendOutput = "/dev/full";
    Result res = run(r);
    EXPECT_NE(res.err.find("write error: No space left on device"), std::string::npos) << res.err;
    EXPECT_EQ(res.status, 2);
}

}  // namespace
