// Helpers of the tool's tests: files read and written whole, scratch
// folders, and the built tool (or a peer such as GNU grep) run with its
// arguments, standard input, environment and working folder, its standard
// streams captured.
#ifndef DUZOZI16_TESTS_CLI_TOOL_SUPPORT_H
#define DUZOZI16_TESTS_CLI_TOOL_SUPPORT_H

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../common.h"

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

// A fresh folder /tmp/NAME-XXXXXX, or "" where it cannot be made.
inline std::string makeScratchDir(const std::string &name) {
    std::string templ = "/tmp/" + name + "-XXXXXX";
    std::vector<char> path(templ.begin(), templ.end());
    path.push_back('\0');
    return mkdtemp(path.data()) ? std::string(path.data()) : std::string();
}

inline int removeTreeEntry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

// Removes a folder with everything below it, links not followed; true when
// all of it is gone.
inline bool removeTree(const std::string &dir) {
    return dir.empty() || nftw(dir.c_str(), removeTreeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

struct ToolResult {
    std::string out;
    std::string err;
    int status;  // the exit status, or 128 + the signal that ended the program
};

// A variable of the program's environment: set to `value`, or unset where
// it is made with a null value.
struct EnvironmentSetting {
    std::string name;
    std::string value;
    bool set;
    EnvironmentSetting(std::string n, const char *v)
        : name(std::move(n)), value(v ? v : ""), set(v != nullptr) {}
    EnvironmentSetting(std::string n, std::string v)
        : name(std::move(n)), value(std::move(v)), set(true) {}
};

// One run of a program. The streams pass through the files .stdin, .stdout
// and .stderr of `streams` (by default the working folder).
struct ToolRun {
#ifdef DZ_DUZOZI
    std::string program = DZ_DUZOZI;  // a path, or a name looked up in PATH
#else
    std::string program;
#endif
    std::vector<std::string> args;
    std::string input;
    bool pipedInput = false;                      // standard input from a pipe instead of a file
    std::vector<EnvironmentSetting> environment;  // changes applied in turn
    std::string directory;                        // the working folder; empty: the test's own
    std::string streams;       // the folder of the stream files; empty: `directory`
    std::string appendOutput;  // standard output appended to this file, not captured
};

inline ToolResult runProgram(const ToolRun &call) {
    std::string base = call.streams.empty() ? call.directory : call.streams;
    if (base.empty()) base = ".";
    const std::string in = base + "/.stdin", out = base + "/.stdout", err = base + "/.stderr";
    if (!call.pipedInput) writeFile(in, call.input);
    int pipeFds[2] = {-1, -1};
    if (call.pipedInput && pipe(pipeFds) != 0) return {"", "pipe failed", 126};
    pid_t pid = fork();
    if (pid == 0) {
        if (!call.directory.empty() && chdir(call.directory.c_str()) != 0) _exit(126);
        const bool appending = !call.appendOutput.empty();
        int fds[3] = {call.pipedInput ? pipeFds[0] : open(in.c_str(), O_RDONLY),
                      appending ? open(call.appendOutput.c_str(), O_WRONLY | O_APPEND)
                                : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i)
            if (fds[i] < 0 || dup2(fds[i], i) < 0) _exit(126);
        if (call.pipedInput) close(pipeFds[1]);
        for (const EnvironmentSetting &setting : call.environment) {
            if (setting.set)
                setenv(setting.name.c_str(), setting.value.c_str(), 1);
            else
                unsetenv(setting.name.c_str());
        }
        std::vector<char *> argv = {const_cast<char *>(call.program.c_str())};
        for (const std::string &a : call.args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(call.program.c_str(), argv.data());
        _exit(127);
    }
    if (call.pipedInput) {
        close(pipeFds[0]);
        size_t at = 0;
        while (at < call.input.size()) {
            const ssize_t wrote = write(pipeFds[1], call.input.data() + at, call.input.size() - at);
            if (wrote <= 0) break;
            at += static_cast<size_t>(wrote);
        }
        close(pipeFds[1]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {call.appendOutput.empty() ? readFile(out) : std::string(), readFile(err),
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

// Runs `program` with `args` in `directory`, `input` as its standard input
// and `environment` changed.
inline ToolResult runProgram(const std::string &program, const std::string &directory,
                             const std::vector<std::string> &args, const std::string &input = "",
                             const std::vector<EnvironmentSetting> &environment = {}) {
    ToolRun call;
    call.program = program;
    call.args = args;
    call.input = input;
    call.environment = environment;
    call.directory = directory;
    return runProgram(call);
}

#ifdef DZ_DUZOZI
// The same with the built tool.
inline ToolResult runTool(const std::string &directory, const std::vector<std::string> &args,
                          const std::string &input = "",
                          const std::vector<EnvironmentSetting> &environment = {}) {
    return runProgram(DZ_DUZOZI, directory, args, input, environment);
}
#endif

// The arguments quoted for a failure message: " 'a' 'b'".
inline std::string argumentsShown(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args) text += " '" + a + "'";
    return text;
}

#endif  // DUZOZI16_TESTS_CLI_TOOL_SUPPORT_H
