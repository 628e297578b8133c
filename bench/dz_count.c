/* Counts the lines of a file that a pattern selects through the modern
 * interface's dz_scan, for bench/compare.sh beside the tool's -c.
 * Usage: dz_count fixed|mismatch|edit|regex|soundex ERRORS [FLAGS] PATTERN FILE
 * FLAGS: i ignores case, u (edit) reads characters of UTF-8 text; iu both. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "duzozi.h"

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: dz_count ENGINE ERRORS [i|u|iu] PATTERN FILE\n");
        return 2;
    }
    int arg = 1;
    const char *name = argv[arg++];
    const int errors = atoi(argv[arg++]);
    unsigned flags = 0;
    if (argc == 6) {
        const char *given = argv[arg++];
        if (strchr(given, 'i')) flags |= DZ_IGNORE_CASE;
        if (strchr(given, 'u')) flags |= DZ_UTF8;
    }
    const char *pattern = argv[arg++];
    const char *file = argv[arg];
    const int engine = strcmp(name, "fixed") == 0      ? DZ_FIXED
                       : strcmp(name, "mismatch") == 0 ? DZ_MISMATCH
                       : strcmp(name, "regex") == 0    ? DZ_REGEX
                       : strcmp(name, "edit") == 0     ? DZ_EDIT
                                                       : DZ_SOUNDEX;
    int fd = open(file, O_RDONLY);
    if (fd < 0) {
        perror(file);
        return 2;
    }
    dz_error error;
    dz_pattern *compiled = NULL;
    dz_scratch *scratch = NULL;
    if (dz_compile(pattern, strlen(pattern), engine, errors, flags, &compiled, &error) != DZ_OK ||
        dz_scratch_new(compiled, &scratch, &error) != DZ_OK) {
        fprintf(stderr, "dz_count: %s\n", error.message);
        return 2;
    }
    /* Blocks of whole lines, as a host reading a file would scan them; a
     * line longer than the buffer grows it. */
    size_t capacity = 256 << 10, held = 0;
    char *buffer = malloc(capacity);
    uint64_t selected = 0;
    for (;;) {
        if (!buffer) {
            fprintf(stderr, "dz_count: out of memory\n");
            return 2;
        }
        const ssize_t got = read(fd, buffer + held, capacity - held);
        if (got < 0) {
            perror(file);
            return 2;
        }
        held += (size_t)got;
        const char *last =
            got > 0 ? memrchr(buffer, '\n', held) : (held ? buffer + held - 1 : NULL);
        if (!last) {
            if (got == 0) break;
            if (held == capacity) buffer = realloc(buffer, capacity *= 2);
            continue;
        }
        const size_t whole = (size_t)(last - buffer) + 1;
        uint64_t count = 0;
        if (dz_scan(compiled, scratch, buffer, whole, 0, NULL, NULL, &count, &error) != DZ_OK) {
            fprintf(stderr, "dz_count: %s\n", error.message);
            return 2;
        }
        selected += count;
        memmove(buffer, buffer + whole, held - whole);
        held -= whole;
        if (got == 0 && held == 0) break;
    }
    close(fd);
    printf("%llu\n", (unsigned long long)selected);
    dz_scratch_free(scratch);
    dz_free(compiled);
    free(buffer);
    return 0;
}
