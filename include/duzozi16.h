/* duzozi16: approximate, regular-expression and Soundex text search with a
 * C interface. If a function does not appear in this file, it is not part of
 * the library's published interface.
 *
 * Every export that works on a record takes a SearchInfo pointer as its last
 * argument. Compile and substitution calls return 0 or an error code (also
 * stored in the record's `error`); search calls return a count or 1/0, and -1
 * when they refuse or fail. Nothing throws and nothing takes a lock. Calls on
 * distinct records (compiles, searches, substitutions into distinct
 * destinations) may run at the same time on different threads; a record is
 * used by one thread at a time. The library-wide state (options, the error
 * register, the word table, the static records, the scanner, the chain, the
 * message box) is shared by every caller: README.md, "Threads". */
#ifndef DUZOZI16_H
#define DUZOZI16_H

#include <stddef.h>
#include <stdint.h>

#if defined(DUZOZI16_BUILDING)
#define DZ_EXPORT __attribute__((visibility("default")))
#else
#define DZ_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- options word (TALVOOPTIONS) ---------------------------------------- */
#define OPT_LINE_LF 0x1L  /* line feed ends a line for ^ and $ */
#define OPT_LINE_CR 0x2L  /* carriage return ends a line for ^ and $ */
#define OPT_MESSAGES 0x8L /* errors are shown through the message box */

/* ---- error codes ---------------------------------------------------------- */
#define ERR_SOUNDEX_INPUT (-1)     /* SGREP refused: earlier error or no text */
#define ERR_CHAIN 1                /* errorRegister only: malformed chain */
#define ERR_BAD_STATE 1            /* "bad state in automaton" */
#define ERR_NO_MEMORY 2            /* "not enough memory" */
#define ERR_NO_SPACE 3             /* "not enough space in destination string" */
#define ERR_PATTERN_TOO_LONG 4     /* "pattern too long" */
#define ERR_NO_PREVIOUS_SEARCH 5   /* "no previous search" */
#define ERR_NO_PATTERN 6           /* "no pattern" and its variants */
#define ERR_NO_PROGRAM 20          /* RGREP on a record without a program; no message */
#define ERR_MISSING_BRACKET 25     /* "Missing ]" */
#define ERR_EMPTY_CLOSURE 26       /* "Empty closure in beginning of pattern" */
#define ERR_ILLEGAL_CLOSURE 27     /* "Illegal closure after special character" */
#define ERR_TOO_MANY_TAGS 28       /* "Too many \(\) pairs" */
#define ERR_EMPTY_TAG 29           /* "Null pattern inside \(\)" */
#define ERR_UNMATCHED_CLOSE 30     /* "Unmatched \)" */
#define ERR_EMPTY_WORD 31          /* "Null pattern inside \<\>" */
#define ERR_CYCLIC_REFERENCE 32    /* "Cyclical reference in tag \number" */
#define ERR_UNDEFINED_REFERENCE 33 /* "Undetermined reference" */
#define ERR_UNMATCHED_OPEN 34      /* "Unmatched \(" */

/* ---- approximate compile modes (SearchInfo.mode) -------------------------- */
#define MODE_UNCOMPILED (-1) /* after AGREPINIT */
#define MODE_INVERTED 0      /* 2 x errors > length: counts agreements */
#define MODE_COUNTING 1      /* 0 < 2 x errors <= length: counts mismatches */
#define MODE_EXACT 2         /* errors = 0: substring search */

/* ---- chain member kinds (SearchInfo.kind) --------------------------------- */
#define KIND_OPERATOR 0    /* operator node; operator code in `error` */
#define KIND_APPROXIMATE 1 /* searched with AGREP */
#define KIND_REGEX 2       /* searched with RGREP */

/* ---- chain operator codes (operator node's `error`) ----------------------- */
#define OP_FALSE 0
#define OP_NOT 1
#define OP_AND 2
#define OP_OR 3
#define OP_NAND 4
#define OP_NOR 5
#define OP_ADD 6
#define OP_SUB 7
#define OP_BITNOT 8
#define OP_BITAND 9
#define OP_BITOR 10
#define OP_BITXOR 11
#define OP_BITNAND 12
#define OP_BITNOR 13

/* ---- regular-expression program opcodes (SearchInfo.program) -------------- */
#define RX_END 0
#define RX_CHAR 1
#define RX_ANY 2
#define RX_SET 3
#define RX_NOTSET 4
#define RX_LINESTART 5
#define RX_LINEEND 6
#define RX_TAGOPEN 7
#define RX_TAGCLOSE 8
#define RX_WORDSTART 9
#define RX_WORDEND 10
#define RX_BACKREF 11
#define RX_STAR 12
#define RX_OPTIONAL 14

#define SEARCHINFO_PATTERN_BYTES 512 /* pattern: 511 characters and the terminator */
#define SEARCHINFO_TAGS 10
#define SEARCHINFO_PROGRAM_BYTES 1056
#define SEARCHINFO_CHAR_MASKS 256

/* All records use 2-byte packing so the field order and byte positions match
 * the 16-bit layout, shifted only by the pointer width. */
#pragma pack(push, 2)

/* A bit vector of 32-bit words, word 0 least significant, with its own block. */
typedef struct BitList {
    int16_t words;     /* 32-bit words of storage */
    int16_t bits;      /* bit count asked for at allocation */
    int16_t allocated; /* nonzero while the list holds storage */
    uint16_t handle;   /* identity of the storage block */
    uint32_t *data;    /* the storage */
} BitList;

/* The search record shared by every engine. Allocate at least
 * SEARCHINFO_APPROXIMATE_SIZE bytes for an approximate record,
 * SEARCHINFO_REGEX_SIZE for a regular-expression or Soundex record and
 * SEARCHINFO_CHAIN_SIZE (sizeof(SearchInfo)) for every chain member. */
typedef struct SearchInfo {
    int16_t error; /* last failure code, 0 when ready; operator code in a chain node */
    char pattern[SEARCHINFO_PATTERN_BYTES]; /* copy of the compiled pattern */
    const char *tagStart[SEARCHINFO_TAGS];  /* start of match tag n, null when unset */
    const char *tagEnd[SEARCHINFO_TAGS];    /* one past the end of match tag n */
    int16_t caseSensitive;                  /* nonzero: letters match only their own case */
    int16_t reserved;                       /* never touched by the library */
    union {
        struct { /* approximate engine */
            BitList validMask;
            BitList highBits;
            BitList threshold;
            BitList state;
            BitList overflow;
            BitList scratch;
            BitList charMask[SEARCHINFO_CHAR_MASKS];
            int16_t width;     /* bits per pattern position */
            int16_t totalBits; /* width x pattern length */
            int16_t mode;      /* MODE_... */
            char exactPattern[SEARCHINFO_PATTERN_BYTES];
        };
        unsigned char program[SEARCHINFO_PROGRAM_BYTES]; /* regular-expression program */
        char soundexCode[SEARCHINFO_PROGRAM_BYTES];      /* Soundex code of the pattern */
    };
    struct SearchInfo *next; /* chain link, written by PUSHTALVOINFO */
    int16_t kind;            /* chain member kind, KIND_... */
} SearchInfo;

#pragma pack(pop)

#define SEARCHINFO_APPROXIMATE_SIZE offsetof(SearchInfo, next)
#define SEARCHINFO_REGEX_SIZE (offsetof(SearchInfo, program) + SEARCHINFO_PROGRAM_BYTES)
#define SEARCHINFO_SOUNDEX_SIZE SEARCHINFO_REGEX_SIZE
#define SEARCHINFO_CHAIN_SIZE sizeof(SearchInfo)

/* ---- library frame -------------------------------------------------------- */

/* Load entry; the library runs it itself when it is loaded. Reloads the three
 * engine captions from the string table: 1 on success, 0 when one is missing.
 * Only the instance handle and the heap size are looked at. */
DZ_EXPORT int16_t LIBMAIN(uint16_t instance, uint16_t dataSegment, uint16_t heapSize,
                          const char *commandLine);
/* Always 0x6011 (file version 6.0.1.1, shown as "6.01a"). */
DZ_EXPORT int16_t TALVOVERSION(void);
/* Always 0: a release build. */
DZ_EXPORT int16_t TALVOISDEBUG(void);
/* The library-wide error register. */
DZ_EXPORT int16_t TALVOGETERROR(void);
/* Stores code when the register is 0 and returns 0; else returns the pending code. */
DZ_EXPORT int16_t TALVOSETERROR(int16_t code);
/* Stores code unconditionally; returns the previous value. */
DZ_EXPORT int16_t TALVORESETERROR(int16_t code);
/* Switches message boxes on (OPT_MESSAGES); the argument is ignored. */
DZ_EXPORT void TALVOMESSAGES(int16_t flag);
/* Replaces the whole options word; returns the new value. */
DZ_EXPORT int32_t TALVOOPTIONS(int32_t value);

/* A host's message box: receives every reported message with its caption. */
typedef void (*TalvoMessageBox)(const char *message, const char *caption);
/* Installs a message box and returns the previous one; null restores the
 * default, which writes "CAPTION: MESSAGE" as one line on standard error. */
DZ_EXPORT TalvoMessageBox TALVOSETMESSAGEBOX(TalvoMessageBox box);

/* ---- approximate search --------------------------------------------------- */

/* Compiles pattern with at most `errors` mismatches. 0, or 2 (no memory),
 * 4 (pattern too long or too many errors for its length), 6 (no pattern). */
DZ_EXPORT int16_t COMPILEAGREP(const char *pattern, int16_t errors, int16_t caseSensitive,
                               SearchInfo *record);
/* Number of matches in text (first ten in tags 0..9, each as long as the
 * pattern); -1 when the record holds an error or memory runs out. */
DZ_EXPORT int16_t AGREP(const char *text, SearchInfo *record);
/* Prepares a new approximate record (error 1, tags null, case-sensitive). Always 1. */
DZ_EXPORT int16_t AGREPINIT(SearchInfo *record);
/* Releases every bit list's storage: 1, or 0 when a release failed. */
DZ_EXPORT int16_t AGREPEMPTY(SearchInfo *record);

/* ---- regular expressions -------------------------------------------------- */

/* Compiles a regular expression: 0, or 4, 6, 25..34. */
DZ_EXPORT int16_t COMPILERGREP(const char *pattern, int16_t caseSensitive, SearchInfo *record);
/* 1 on a match (tag 0 the match, tags 1..9 the \( \) parts), 0 on none, -1 on refusal. */
DZ_EXPORT int16_t RGREP(const char *text, SearchInfo *record);
/* Restores the default word characters (letters, digits, underscore). Returns 0. */
DZ_EXPORT int16_t INITWORDCHARTABLE(void);
/* Makes every character of chars a word character. */
DZ_EXPORT void ADDWORDCHAR(const char *chars);
/* Makes every character of chars a non-word character. */
DZ_EXPORT void REMOVEWORDCHAR(const char *chars);

/* ---- Soundex ---------------------------------------------------------------- */

/* Codes the words of pattern; the case flag is ignored. 0, or 4, 6. */
DZ_EXPORT int16_t COMPILESGREP(const char *pattern, int16_t caseSensitive, SearchInfo *record);
/* 1 on a match (tag 0), 0 on none or an empty code, -1 on refusal. */
DZ_EXPORT int16_t SGREP(const char *text, SearchInfo *record);

/* ---- substitution of the last match ---------------------------------------- */

/* Expands a template ("&" the match, "\0".."\9" tags) into destination of
 * `size` characters plus terminator. 0, or 1, 3, 5, 6. */
DZ_EXPORT int16_t AGREPSUBSBUILD(const char *templ, char *destination, int16_t size,
                                 SearchInfo *record);
DZ_EXPORT int16_t RGREPSUBSBUILD(const char *templ, char *destination, int16_t size,
                                 SearchInfo *record);
DZ_EXPORT int16_t SGREPSUBSBUILD(const char *templ, char *destination, int16_t size,
                                 SearchInfo *record);
/* Writes text with its last match replaced by the expanded template. 0, or 1, 3, 5, 6. */
DZ_EXPORT int16_t AGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                  int16_t size, SearchInfo *record);
DZ_EXPORT int16_t RGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                  int16_t size, SearchInfo *record);
DZ_EXPORT int16_t SGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                  int16_t size, SearchInfo *record);

/* ---- static instances: the same calls on the library's own records --------- */

DZ_EXPORT int16_t SAGREPINIT(void);
DZ_EXPORT int16_t SCOMPILEAGREP(const char *pattern, int16_t errors, int16_t caseSensitive);
DZ_EXPORT int16_t SAGREP(const char *text);
DZ_EXPORT int16_t SAGREPSUBSBUILD(const char *templ, char *destination, int16_t size);
DZ_EXPORT int16_t SAGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                   int16_t size);
DZ_EXPORT int16_t SAGREPEMPTY(void);
DZ_EXPORT int16_t SCOMPILERGREP(const char *pattern, int16_t caseSensitive);
DZ_EXPORT int16_t SRGREP(const char *text);
DZ_EXPORT int16_t SRGREPSUBSBUILD(const char *templ, char *destination, int16_t size);
DZ_EXPORT int16_t SRGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                   int16_t size);
DZ_EXPORT int16_t SCOMPILESGREP(const char *pattern, int16_t caseSensitive);
DZ_EXPORT int16_t SSGREP(const char *text);
DZ_EXPORT int16_t SSGREPSUBSBUILD(const char *templ, char *destination, int16_t size);
DZ_EXPORT int16_t SSGREPSUBSTITUTE(const char *text, const char *templ, char *destination,
                                   int16_t size);

/* ---- file line scanner ------------------------------------------------------ */

/* Sets the output flags and the skip value, and prepares the static
 * approximate record as SAGREPINIT does. Returns 1. */
DZ_EXPORT int16_t SFILESETFLAGS(int16_t showFileName, int16_t showBlock, int16_t showLineNumber,
                                int16_t countOnly, int16_t skipResult);
/* Opens a file for scanning: 1, or 0 when it cannot be opened. */
DZ_EXPORT int16_t SFILEOPEN(const char *fileName);
/* The next selected line with its prefixes, or null at the end of the file.
 * The line stays valid until the next scanner call. */
DZ_EXPORT const char *SFILEAGREP(void);
DZ_EXPORT const char *SFILERGREP(void);
DZ_EXPORT const char *SFILESGREP(void);
/* Closes the file, releases the static approximate record's lists and
 * returns the number of selected lines. */
DZ_EXPORT int32_t SFILECLOSE(void);

/* ---- search chains ------------------------------------------------------------ */

/* Appends a chain member (SEARCHINFO_CHAIN_SIZE bytes); null clears the chain. Returns 0. */
DZ_EXPORT int16_t PUSHTALVOINFO(SearchInfo *record);
/* Evaluates the chain on text; a malformed chain sets the error register to 1. */
DZ_EXPORT int16_t TALVO(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* DUZOZI16_H */
