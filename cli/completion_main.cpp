// Writes duzozi's completion script for a shell: `duzozi_completion bash|zsh FILE`.
#include <cstdio>
#include <cstring>
#include <string>

#include "completion.h"

// Picks the renderer by the first argument and writes its text to the named file, with exit status
// 2 for bad usage or a failed open, write or close.
int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "bash") != 0 && std::strcmp(argv[1], "zsh") != 0)) {
        std::fputs("usage: duzozi_completion bash|zsh FILE\n", stderr);
        return 2;
    }
    const std::string script =
        std::strcmp(argv[1], "bash") == 0 ? bashCompletion() : zshCompletion();
    std::FILE *file = std::fopen(argv[2], "wb");
    if (!file) {
        std::perror(argv[2]);
        return 2;
    }
    bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    // fclose stands first so that a short write still closes the file.
    written = std::fclose(file) == 0 && written;
    return written ? 0 : 2;
}
