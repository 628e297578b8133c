// Running a program for the tool's tests: arguments, standard input and
// extra environment in, standard output, standard error and status out.
#ifndef DUZOZI_TESTS_CLI_TOOL_RUNNER_H
#define DUZOZI_TESTS_CLI_TOOL_RUNNER_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace toolrun {

// Both streams are kept as raw bytes. The status is the exit code, or 128 plus the signal number
// if a signal ended the program, so signal 11 gives 139.
struct Ran {
    std::string out;
    std::string err;
    int status;
};

// A file that can't be opened reads as an empty string, just like an empty file.
inline std::string readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}

// Runs `program` (a path, or a name looked up in PATH) in `dir`.
inline Ran run(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
               const std::string &input = std::string(),
               const std::vector<std::pair<std::string, std::string>> &env = {}) {
    // Streams go through files, not pipes, so the parent can simply wait with no pipe to fill up
    // and block the child. The child opens these paths after its chdir, so `dir` must be absolute,
    // and runs that overlap in time need separate directories.
    const std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
    writeFile(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // The index in the array is the descriptor each file replaces: 0, 1, 2.
        int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i)
            if (fds[i] < 0 || dup2(fds[i], i) < 0) _exit(126);
        unsetenv("GREP_COLORS");
        unsetenv("GREP_COLOR");
        setenv("LC_ALL", "C", 1);
        // Applied last, so a caller's entry can override the LC_ALL set above.
        for (const auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        std::vector<char *> argv = {const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // Reached only when execvp fails; _exit avoids flushing stdio buffers copied from the
        // parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {readFile(out), readFile(err), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

// Shows control characters and bytes above 127, so a failing case reads well.
inline std::string visible(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        // Keeps a real line break after the visible mark, so lines stay apart.
        if (c == '\n') out += "\\n\n";
        else if (c == '\t') out += "\\t";
        else if (c == 27) out += "\\e";
        else if (c < 32 || c > 126) {
            // Byte 0xC3 becomes the four characters \xc3, plus the terminating null.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

inline std::string joined(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args) text += " '" + a + "'";
    return text;
}

// A fresh directory under the test's temporary folder.
inline std::string makeTempDir(const char *name) {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + name + ".XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy; on failure
    // the result is empty.
    std::vector<char> path(templ.begin(), templ.end());
    path.push_back('\0');
    return mkdtemp(path.data()) ? std::string(path.data()) : std::string();
}

}  // namespace toolrun

#endif  // DUZOZI_TESTS_CLI_TOOL_RUNNER_H
