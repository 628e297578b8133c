// Helpers of the tool's tests: files read and written whole, and the built
// tool run in a folder of fixtures with its standard streams captured.
#ifndef DUZOZI16_TESTS_CLI_TOOL_SUPPORT_H
#define DUZOZI16_TESTS_CLI_TOOL_SUPPORT_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct ToolResult {
    std::string out;
    std::string err;
    int status;  // the exit status, or 128 + the signal that ended the tool
};

// A variable of the tool's environment: set to `value`, or unset where it is null.
using EnvironmentSetting = std::pair<const char *, const char *>;

// Runs the built tool (DZ_DUZOZI) with `args` in `directory`, `input` as its
// standard input and `environment` changed, and returns what it printed and
// its status. The streams pass through files in `directory` (.stdin,
// .stdout, .stderr).
inline ToolResult runTool(const std::string &directory, const std::vector<std::string> &args,
                          const std::string &input = "",
                          const std::vector<EnvironmentSetting> &environment = {}) {
    const std::string in = directory + "/.stdin", out = directory + "/.stdout",
                      err = directory + "/.stderr";
    writeFile(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        int fds[3] = {open(in.c_str(), O_RDONLY),
                      open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i)
            if (fds[i] < 0 || dup2(fds[i], i) < 0) _exit(126);
        for (const EnvironmentSetting &setting : environment) {
            if (setting.second)
                setenv(setting.first, setting.second, 1);
            else
                unsetenv(setting.first);
        }
        std::vector<char *> argv = {const_cast<char *>(DZ_DUZOZI)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(DZ_DUZOZI, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {readFile(out), readFile(err),
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

#endif  // DUZOZI16_TESTS_CLI_TOOL_SUPPORT_H
