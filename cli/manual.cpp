// The man page duzozi(1), rendered from the option table and the shared texts.
#include <string>

#include "options.h"
#include "texts.h"

namespace {

// Escapes text for roff: backslashes, minus signs of option names (a hyphen
// at the start of a word), and a leading dot or quote.
std::string roff(const std::string &text, bool allHyphens = false) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' ||
                             text[i - 1] == '(' || text[i - 1] == '\'' || text[i - 1] == '[';
            out += (allHyphens || wordStart) ? "\\-" : "-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string manLabel(const OptionSpec &o) {
    if (o.id == OPTION_ERROR_DIGITS) return "\\fB\\-1\\fR ... \\fB\\-9\\fR";
    std::string label;
    auto longForm = [&o](const char *name) {
        std::string text = "\\fB\\-\\-" + roff(name, true) + "\\fR";
        if (o.argument == ARGUMENT_REQUIRED) text += std::string("=\\fI") + o.argumentName + "\\fR";
        if (o.argument == ARGUMENT_OPTIONAL) text += std::string("[=\\fI") + o.argumentName + "\\fR]";
        return text;
    };
    if (o.shortName) label = std::string("\\fB\\-") + o.shortName + "\\fR";
    if (o.longName) label += (o.shortName ? ", " : "") + longForm(o.longName);
    if (o.aliasName) label += ", " + longForm(o.aliasName);
    return label;
}

std::string upper(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace

std::string manPage() {
    std::string out;
    out += ".TH DUZOZI 1 \"\" \"duzozi " + std::string(TOOL_VERSION) + "\" \"User Commands\"\n";
    out += ".SH NAME\n";
    out += "duzozi \\- search lines for regular expressions, approximate strings or words that "
           "sound alike\n";
    out += ".SH SYNOPSIS\n";
    out += ".B duzozi\n[\\fIOPTION\\fR]... \\fIPATTERN\\fR [\\fIFILE\\fR]...\n.br\n";
    out += ".B duzozi\n[\\fIOPTION\\fR]... \\fB\\-e\\fR \\fIPATTERN\\fR [\\fB\\-e\\fR "
           "\\fIPATTERN\\fR]... [\\fIFILE\\fR]...\n";
    out += ".SH DESCRIPTION\n" + roff(DESCRIPTION) + "\n";
    out += ".SH OPTIONS\n";
    for (size_t g = 0; g < OPTION_GROUP_COUNT; ++g) {
        out += ".SS \"" + roff(OPTION_GROUPS[g].title) + "\"\n";
        for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
            const OptionSpec &o = OPTION_TABLE[i];
            if (o.group != OPTION_GROUPS[g].group) continue;
            out += ".TP\n" + manLabel(o) + "\n" + roff(o.help) + "\n";
        }
    }
    for (size_t s = 0; s < SYNTAX_SECTION_COUNT; ++s) {
        const SyntaxSection &section = SYNTAX_SECTIONS[s];
        std::string scope = section.scope;
        scope[0] = static_cast<char>(scope[0] - 32);
        out += ".SH \"" + roff(upper(section.title)) + "\"\n" + roff(scope) + ".\n.PP\n";
        if (section.intro) out += roff(section.intro) + "\n";
        for (size_t i = 0; i < section.itemCount; ++i)
            out += ".TP\n.B " + roff(section.items[i].term, true) + "\n" +
                   roff(section.items[i].meaning) + "\n";
        if (section.outro) out += ".PP\n" + roff(section.outro) + "\n";
    }
    out += ".SH DIAGNOSTICS\n" + roff(ERRORS_TEXT) + "\n";
    out += ".SH \"EXIT STATUS\"\n" + roff(EXIT_TEXT) + "\n";
    out += ".SH EXAMPLES\n";
    out += ".TP\n.B duzozi \\-n '[A-Z][a-z]* Kel\\e+' data/sample.txt\n"
           "Lines with a capitalised word before Kel, Kell or Kelll, with their line numbers (POSIX "
           "basic syntax, as grep reads it).\n";
    out += ".TP\n.B duzozi \\-E \\-o '[0-9]{4}-[0-9]{2}-[0-9]{2}' log.txt\n"
           "Every date of log.txt written as 2024-01-02 (extended syntax).\n";
    out += ".TP\n.B duzozi \\-n \\-S Robert data/sample.txt\n"
           "Lines with words that sound like Robert, with their line numbers.\n";
    out += ".TP\n.B duzozi \\-2 \\-o seperate notes.txt\n"
           "Every stretch of notes.txt that differs from seperate in at most two characters.\n";
    out += ".TP\n.B duzozi \\-\\-replace='[&]' '\\e<the\\e>' story.txt\n"
           "Every line of story.txt, the first word the of each line in brackets.\n";
    out += ".TP\n.B duzozi \\-\\-library\\-regex \\-\\-replace='<\\e1>' 'S\\e(m.\\e)th' story.txt\n"
           "The library's own language: its tag 1 in the replacement.\n";
    return out;
}
