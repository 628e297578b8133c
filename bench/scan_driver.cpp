// Benchmark driver for the file scanner: writes the generated corpus to a
// file, or scans a file with one scan call in count-only mode and prints the
// number of selected lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corpus.h"
#include "duzozi16.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: scan_driver generate FILE BYTES [crlf]\n"
                 "       scan_driver scan a|r|s PATTERN ERRORS FILE\n");
    return 2;
}

int generate(const char *path, size_t bytes, bool crlf) {
    std::string text = makeCorpus(bytes);
    std::FILE *out = std::fopen(path, "wb");
    if (!out) return 1;
    if (crlf) {
        std::string converted;
        converted.reserve(text.size() + text.size() / 40);
        for (char c : text) {
            if (c == '\n') converted += '\r';
            converted += c;
        }
        text.swap(converted);
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

int scan(char engine, const char *pattern, int16_t errors, const char *path) {
    SFILESETFLAGS(0, 0, 0, 1, 0);  // count only; a line is selected when its result is not 0
    int16_t status = engine == 'a'   ? SCOMPILEAGREP(pattern, errors, 1)
                     : engine == 'r' ? SCOMPILERGREP(pattern, 1)
                                     : SCOMPILESGREP(pattern, 0);
    if (status != 0 || !SFILEOPEN(path)) {
        SFILECLOSE();
        return 1;
    }
    const char *(*call)() = engine == 'a' ? SFILEAGREP : engine == 'r' ? SFILERGREP : SFILESGREP;
    while (call()) {}
    std::printf("%ld\n", static_cast<long>(SFILECLOSE()));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 4 && std::strcmp(argv[1], "generate") == 0) {
        return generate(argv[2], std::strtoul(argv[3], nullptr, 10),
                        argc > 4 && std::strcmp(argv[4], "crlf") == 0);
    }
    if (argc == 6 && std::strcmp(argv[1], "scan") == 0 && std::strchr("ars", argv[2][0]) &&
        argv[2][0]) {
        return scan(argv[2][0], argv[3], static_cast<int16_t>(std::atoi(argv[4])), argv[5]);
    }
    return usage();
}
