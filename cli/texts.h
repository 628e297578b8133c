// The texts that --help and the man page share: the pattern languages, the
// description, the errors and the exit status.
#ifndef DUZOZI_CLI_TEXTS_H
#define DUZOZI_CLI_TEXTS_H

#include <cstddef>

struct SyntaxItem {
    const char *term;
    const char *meaning;
};

struct SyntaxSection {
    const char *title;
    const char *scope;  // which patterns the section is about
    const char *intro;  // may be null
    const SyntaxItem *items;
    size_t itemCount;
    const char *outro;  // may be null
};

struct Example {
    const char *command;
    const char *meaning;
};

// The examples of --help (the first three) and of the man page (all).
extern const Example EXAMPLES[];
extern const size_t EXAMPLE_COUNT;
extern const size_t HELP_EXAMPLE_COUNT;

// The man page's ENVIRONMENT: each variable and what it does.
extern const SyntaxItem ENVIRONMENT_ITEMS[];
extern const size_t ENVIRONMENT_ITEM_COUNT;

extern const SyntaxSection SYNTAX_SECTIONS[];
extern const size_t SYNTAX_SECTION_COUNT;
extern const char DESCRIPTION[];
extern const char ERRORS_TEXT[];
extern const char EXIT_TEXT[];

#endif  // DUZOZI_CLI_TEXTS_H
