// Writes the duzozi(1) man page, rendered from the option table, to the
// file named by its argument (standard output without one).
#include <cstdio>
#include <string>

#include "options.h"

int main(int argc, char **argv) {
    std::string page = manPage();
    std::FILE *file = argc > 1 ? std::fopen(argv[1], "wb") : stdout;
    if (!file) {
        std::perror(argv[1]);
        return 2;
    }
    bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
    if (file != stdout) written = std::fclose(file) == 0 && written;
    return written ? 0 : 2;
}
