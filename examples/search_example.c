/* A host of the modern interface: compile once, search a text, scan a
 * buffer for its lines, and read a refusal's code and message. */
#include <stdio.h>
#include <string.h>

#include "duzozi.h"

static int printLine(void *context, const dz_line *line) {
    (void)context;
    printf("%llu:", (unsigned long long)line->number);
    size_t at = 0;
    for (size_t i = 0; i < line->match_count; ++i) {
        const dz_span *m = &line->matches[i];
        printf("%.*s[%.*s]", (int)(m->start - at), line->text + at, (int)(m->end - m->start),
               line->text + m->start);
        at = m->end;
    }
    printf("%.*s\n", (int)(line->length - at), line->text + at);
    return 0;
}

int main(void) {
    dz_error error;
    dz_pattern *pattern = NULL;
    dz_scratch *scratch = NULL;

    /* "optimise" with at most one mismatching character, either case. */
    if (dz_compile("optimise", 8, DZ_MISMATCH, 1, DZ_IGNORE_CASE, &pattern, &error) != DZ_OK ||
        dz_scratch_new(pattern, &scratch, &error) != DZ_OK) {
        fprintf(stderr, "%s\n", error.message);
        return 2;
    }
    static const char buffer[] = "we OPTIMIZE it\nnothing here\noptimise, optimism\n";
    uint64_t selected = 0;
    if (dz_scan(pattern, scratch, buffer, sizeof buffer - 1, DZ_SCAN_MATCHES, printLine, NULL,
                &selected, &error) != DZ_OK) {
        fprintf(stderr, "%s\n", error.message);
        return 2;
    }
    printf("%llu lines selected\n", (unsigned long long)selected);

    dz_match match;
    static const char text[] = "we optimize it";
    if (dz_search(pattern, scratch, text, strlen(text), &match, &error) == 1)
        printf("first match at %zu..%zu with %d error(s)\n", match.start, match.end, match.errors);
    dz_scratch_free(scratch);
    dz_free(pattern);

    /* The library's regular expressions: tags, and a NUL that is an ordinary byte. */
    static const char regex[] = "\\([A-Z][a-z]*\\) \\1";
    static const char names[] = "said Bond\0 Bond Bond.";
    if (dz_compile(regex, strlen(regex), DZ_REGEX, 0, 0, &pattern, &error) != DZ_OK) return 2;
    if (dz_search(pattern, NULL, names, sizeof names - 1, &match, &error) == 1)
        printf("doubled \"%.*s\" at %zu\n", (int)(match.tag_end[1] - match.tag_start[1]),
               names + match.tag_start[1], match.start);
    dz_free(pattern);

    /* A refusal: the code and the engine's own message, nothing printed by the library. */
    if (dz_compile("[abc", 4, DZ_REGEX, 0, 0, &pattern, &error) != DZ_OK)
        printf("refused: %d \"%s\"\n", error.code, error.message);
    return 0;
}
