// bash and zsh completion scripts for duzozi, rendered from the option table.
#ifndef DUZOZI_CLI_COMPLETION_H
#define DUZOZI_CLI_COMPLETION_H

#include <string>

// For bash-completion's completions folder (the file is named duzozi).
std::string bashCompletion();
// For zsh's site-functions (the file is named _duzozi).
std::string zshCompletion();

#endif  // DUZOZI_CLI_COMPLETION_H
