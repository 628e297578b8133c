/* duzozi: the library's interface for new code. If a function does not
 * appear in this file (or in duzozi16.h, the interface for hosts of the old
 * library), it is not part of the library's published interface.
 *
 * A pattern is compiled once into a dz_pattern, which never changes after
 * dz_compile returns: any number of threads may search with it at once, each
 * with its own dz_scratch (the per-search working space). Texts are bytes
 * with an explicit length; a NUL byte is an ordinary byte and nothing is read
 * at or past the length. Every option is an argument: nothing library-wide
 * (the old interface's options word, error register, word table, message
 * box) is read or written. Every failure is returned: as a code, and, when
 * the caller passes a dz_error, with its message, the same texts the engines
 * of the old interface show. Nothing is printed.
 *
 * Calls that can fail return DZ_OK (0) on success and DZ_FAILED (-1) on
 * failure; dz_search returns 1 or 0 for a match or none. */
#ifndef DUZOZI_H
#define DUZOZI_H

#include <stddef.h>
#include <stdint.h>

#if defined(DUZOZI16_BUILDING)
#define DZ_API __attribute__((visibility("default")))
#else
#define DZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- engines ---------------------------------------------------------------- */
#define DZ_FIXED 1    /* the pattern as a substring (errors must be 0) */
#define DZ_MISMATCH 2 /* at most `errors` substituted characters (k mismatches) */
#define DZ_REGEX 3    /* the library's own regular expressions */
#define DZ_SOUNDEX 4  /* words that sound like the pattern's words */
#define DZ_EDIT 5     /* at most `errors` insertions, deletions and substitutions (edit distance) */

/* ---- compile flags ------------------------------------------------------------ */
#define DZ_IGNORE_CASE 0x1u /* letters match either case (Windows-1252 letters) */
#define DZ_LINE_LF 0x2u     /* DZ_REGEX: a line feed inside a text ends a line for ^ and $ */
#define DZ_LINE_CR 0x4u     /* DZ_REGEX: a carriage return does */
#define DZ_ALL_MATCH 0x8u   /* several patterns: a line is selected when all match, not any */
#define DZ_UTF8 0x10u       /* DZ_EDIT: characters of UTF-8 text, not bytes (see below) */

/* ---- scan flags ------------------------------------------------------------------ */
#define DZ_SCAN_INVERT 0x1u  /* select the lines that do not match */
#define DZ_SCAN_MATCHES 0x2u /* report the match spans of each selected line */

/* ---- results and error codes -------------------------------------------------------
 * The engines' codes keep the numbers and messages of the old interface
 * (duzozi16.h); the codes of 100 and above are this interface's own. */
#define DZ_OK 0
#define DZ_FAILED (-1)
#define DZ_E_NO_MEMORY 2          /* "not enough memory" */
#define DZ_E_PATTERN_TOO_LONG 4   /* "pattern too long" */
#define DZ_E_NO_PATTERN 6         /* "no pattern", "No regular expression provided" */
#define DZ_E_MISSING_BRACKET 25   /* "Missing ]"; 25 to 34: the regular-expression compile */
#define DZ_E_UNMATCHED_OPEN 34    /* "Unmatched \(" */
#define DZ_E_INVALID_ARGUMENT 100 /* "invalid argument": a null pointer where one is needed */
#define DZ_E_INVALID_ENGINE 101   /* "invalid engine" */
#define DZ_E_INVALID_FLAGS 102    /* "invalid flags" */
#define DZ_E_INVALID_ERRORS 103   /* "invalid error count": negative, or not 0 for DZ_FIXED */
#define DZ_E_NUL_IN_PATTERN 104   /* "pattern holds a NUL byte" */
#define DZ_E_WRONG_SCRATCH 105    /* "scratch made for another pattern" */
#define DZ_E_EVERY_BYTE 106       /* "pattern holds every byte value": no byte can stand for NUL */

#define DZ_MESSAGE_BYTES 128

/* A failure: its code, and its message (always terminated, cut to fit). */
typedef struct dz_error {
    int code;
    char message[DZ_MESSAGE_BYTES];
} dz_error;

/* The message of a code, or "unknown error"; never null. */
DZ_API const char *dz_error_message(int code);

/* ---- patterns ----------------------------------------------------------------------- */

typedef struct dz_pattern dz_pattern;

/* Compiles `length` bytes of `pattern` (no terminator needed) for `engine`
 * with `errors` mismatches (DZ_MISMATCH) or edits (DZ_EDIT; 0 for the other
 * engines) and the DZ_IGNORE_CASE, DZ_LINE_LF, DZ_LINE_CR and DZ_UTF8 flags.
 * On DZ_OK *result is the pattern; on DZ_FAILED *result is null and `error`,
 * when given, says why. A pattern holds at most 511 bytes and no NUL byte.
 * With DZ_MISMATCH and errors at least the pattern's length every stretch of
 * that length matches.
 *
 * DZ_EDIT: a text matches where some stretch of it is within `errors`
 * insertions, deletions and substitutions of the pattern (each counts 1).
 * The match reported ends at the first local minimum of that distance over
 * the ends, from the first end where it is within `errors` (at the first end
 * of a run of equal distances there, or at the first whose last character
 * is the pattern's last one in an alignment of that distance), and starts
 * at the rightmost start that gives the distance (or the rightmost whose
 * first character is the pattern's first one in such an alignment); its
 * `errors` is the distance. So `optimize` with 2 errors finds `optimize` in
 * "we optimize it", `optmize` in "we optmize it", `ptimize` in "we ptimize
 * it". With errors at least the pattern's length every text matches, the
 * empty one too, and the match may be empty. DZ_IGNORE_CASE: a pattern
 * character also matches its lower and upper case forms. DZ_UTF8: errors
 * and the pattern's length count characters of UTF-8 text, matches never
 * cut one, a malformed byte is a character of its own, and case forms are
 * Unicode's simple case mappings; without it, bytes and Windows-1252. */
DZ_API int dz_compile(const char *pattern, size_t length, int engine, int errors, unsigned flags,
                      dz_pattern **result, dz_error *error);

/* Compiles `count` patterns (1 to 1000) searched together: a text matches
 * when any of them does (all of them, with DZ_ALL_MATCH), and the match
 * reported is the leftmost, then longest, of theirs. */
DZ_API int dz_compile_set(const char *const *patterns, const size_t *lengths, size_t count,
                          int engine, int errors, unsigned flags, dz_pattern **result,
                          dz_error *error);

/* Releases a pattern; null is ignored. A scratch made for it may still be
 * released with dz_scratch_free, but no longer used for a search. */
DZ_API void dz_free(dz_pattern *pattern);

/* ---- scratch: the working space of one search at a time -------------------------------- */

typedef struct dz_scratch dz_scratch;

/* Makes a scratch for searches with `pattern`. A scratch serves one search
 * at a time: give each thread its own. It grows with the longest line it is
 * used on and is released by dz_scratch_free. */
DZ_API int dz_scratch_new(const dz_pattern *pattern, dz_scratch **result, dz_error *error);
DZ_API void dz_scratch_free(dz_scratch *scratch);

/* ---- searching one text ------------------------------------------------------------------ */

#define DZ_TAGS 10
#define DZ_NO_TAG SIZE_MAX

/* A match: offsets from the start of the text searched. */
typedef struct dz_match {
    size_t start;
    size_t end;  /* one past the match's last byte */
    int errors;  /* DZ_MISMATCH: the characters that differ; DZ_EDIT: the edits; else 0 */
    int pattern; /* which pattern of a set matched (0 for one pattern) */
    size_t tag_start[DZ_TAGS]; /* DZ_REGEX: tag 0 the match, 1 to 9 the \( \) parts; */
    size_t tag_end[DZ_TAGS];   /* DZ_NO_TAG where a tag is unset */
} dz_match;

/* Searches `length` bytes of `text` for the pattern's first match. Returns
 * 1 and fills *match (when given), 0 when nothing matches, DZ_FAILED on a
 * failure. `scratch` is one made for this pattern, or null: the call then
 * makes and releases its own (slower). */
DZ_API int dz_search(const dz_pattern *pattern, dz_scratch *scratch, const char *text,
                     size_t length, dz_match *match, dz_error *error);

/* ---- scanning a buffer for its selected lines ------------------------------------------------ */

typedef struct dz_span {
    size_t start; /* offsets in the line */
    size_t end;
} dz_span;

/* A selected line, valid during the callback. */
typedef struct dz_line {
    const char *text;       /* into the scanned buffer */
    size_t length;          /* without its line feed */
    uint64_t number;        /* 1 for the buffer's first line */
    uint64_t offset;        /* of its first byte in the buffer */
    const dz_span *matches; /* DZ_SCAN_MATCHES: the non-overlapping leftmost matches, in order
                             * (DZ_EDIT: each from the previous one's end; empty ones left out) */
    size_t match_count;
} dz_line;

/* Called for each selected line; a nonzero return ends the scan. */
typedef int (*dz_line_callback)(void *context, const dz_line *line);

/* Finds the selected lines of `length` bytes of `buffer`: lines end at a line
 * feed, and a last line without one counts when it is not empty. Candidate
 * lines are found by the library's filter, then decided by the engine.
 * Calls `callback` (when not null) for each selected line in order, and
 * stores their number in *selected (when given). DZ_OK, also when the
 * callback ended the scan, or DZ_FAILED. */
DZ_API int dz_scan(const dz_pattern *pattern, dz_scratch *scratch, const char *buffer,
                   size_t length, unsigned flags, dz_line_callback callback, void *context,
                   uint64_t *selected, dz_error *error);

/* ---- Soundex codes ------------------------------------------------------------------------------ */

/* Writes the Soundex code of the words of `length` bytes of `text` into
 * `code` of `size` bytes (terminated, cut to fit) and returns the code's full
 * length, so that a caller can size the buffer; DZ_FAILED for a null argument. */
DZ_API long dz_soundex(const char *text, size_t length, char *code, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* DUZOZI_H */
