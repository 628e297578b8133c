/* A first host: compile a Soundex pattern and search a few texts with it. */
#include <stdio.h>
#include <stdlib.h>

#include "duzozi16.h"

int main(int argc, char **argv) {
    const char *pattern = argc > 1 ? argv[1] : "John Smith";
    static const char *const texts[] = {"Jon Smyth was here", "Jonas Smith", "JOHN-SMITH"};
    /* SEARCHINFO_SOUNDEX_SIZE bytes would do; a whole record serves every
     * engine and keeps the compiler's bounds checks quiet. */
    SearchInfo *record = calloc(1, sizeof *record);
    if (!record) return 2;
    if (COMPILESGREP(pattern, 0, record) != 0) {
        free(record);
        return 2;
    }
    printf("pattern \"%s\" codes as %s\n", pattern, record->soundexCode);
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        if (SGREP(texts[i], record) == 1)
            printf("%-20s match \"%.*s\"\n", texts[i],
                   (int)(record->tagEnd[0] - record->tagStart[0]), record->tagStart[0]);
        else
            printf("%-20s no match\n", texts[i]);
    }
    free(record);
    return 0;
}
