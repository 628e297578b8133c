// The man page duzozi(1), rendered from the option table and the shared texts.
#include <string>

#include "options.h"
#include "texts.h"

// The date the man page names: that of its last change of substance.
const char MAN_PAGE_DATE[] = "2027-01-04";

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
            // A hyphen after another counts as a word start, so both dashes of an option are
            // escaped: "--no-case" becomes "\-\-no-case", its inner hyphen left plain unless
            // allHyphens is set.
            bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' ||
                             text[i - 1] == '(' || text[i - 1] == '\'' || text[i - 1] == '[';
            out += (allHyphens || wordStart) ? "\\-" : "-";
        } else {
            out += c;
        }
    }
    // A line starting with a dot or quote would be read as a roff request and vanish from the
    // page; \& is a zero-width character that prevents this.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string manLabel(const OptionSpec &o) {
    if (o.id == OPTION_ERROR_DIGITS) return "\\fB\\-1\\fR ... \\fB\\-9\\fR";
    std::string label;
    // Names are bold and arguments italic, and each piece returns to roman (\fR) so the font does
    // not leak into the text after it. The name needs allHyphens because its dashes are typed
    // literally.
    auto longForm = [&o](const char *name) {
        std::string text = "\\fB\\-\\-" + roff(name, true) + "\\fR";
        if (o.argument == ARGUMENT_REQUIRED) text += std::string("=\\fI") + o.argumentName + "\\fR";
        if (o.argument == ARGUMENT_OPTIONAL)
            text += std::string("[=\\fI") + o.argumentName + "\\fR]";
        return text;
    };
    if (o.shortName) label = std::string("\\fB\\-") + o.shortName + "\\fR";
    if (o.longName) label += (o.shortName ? ", " : "") + longForm(o.longName);
    if (o.aliasName) label += ", " + longForm(o.aliasName);
    return label;
}

// Changes ASCII letters only, so the result does not depend on the locale; other bytes stay as
// they are.
std::string upper(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace

// Macros count only at the start of a line, so each piece appended here must end with a line feed
// before the next begins. Lines are not wrapped, as roff fills them itself.
std::string manPage() {
    std::string out;
    out += ".TH DUZOZI 1 \"" + std::string(MAN_PAGE_DATE) + "\" \"duzozi " +
           std::string(TOOL_VERSION) + "\" \"User Commands\"\n";
    out += ".SH NAME\n";
    out +=
        "duzozi \\- search lines for regular expressions, approximate strings or words that "
        "sound alike\n";
    out += ".SH SYNOPSIS\n";
    out += ".B duzozi\n[\\fIOPTION\\fR]... \\fIPATTERN\\fR [\\fIFILE\\fR]...\n.br\n";
    out +=
        ".B duzozi\n[\\fIOPTION\\fR]... \\fB\\-e\\fR \\fIPATTERN\\fR [\\fB\\-e\\fR "
        "\\fIPATTERN\\fR]... [\\fIFILE\\fR]...\n";
    out += ".SH DESCRIPTION\n" + roff(DESCRIPTION) + "\n";
    out += ".SH OPTIONS\n";
    for (size_t g = 0; g < OPTION_GROUP_COUNT; ++g) {
        out += ".SS \"" + roff(OPTION_GROUPS[g].title) + "\"\n";
        for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
            const OptionSpec &o = OPTION_TABLE[i];
            if (o.group != OPTION_GROUPS[g].group) continue;
            // .TP takes the next line as the tag and what follows as the indented body, so the
            // label must stay on one line.
            out += ".TP\n" + manLabel(o) + "\n" + roff(o.help) + "\n";
        }
    }
    for (size_t s = 0; s < SYNTAX_SECTION_COUNT; ++s) {
        const SyntaxSection &section = SYNTAX_SECTIONS[s];
        std::string scope = section.scope;
        // The subtraction is unconditional, so scope must start with a lower-case ASCII letter:
        // 'i' (105) becomes 'I' (73).
        scope[0] = static_cast<char>(scope[0] - 32);
        // upper must run before roff: the other way round it would also change the letters of
        // escapes, turning \e into \E.
        out += ".SH \"" + roff(upper(section.title)) + "\"\n" + roff(scope) + ".\n.PP\n";
        if (section.intro) out += roff(section.intro) + "\n";
        for (size_t i = 0; i < section.itemCount; ++i)
            out += ".TP\n.B " + roff(section.items[i].term, true) + "\n" +
                   roff(section.items[i].meaning) + "\n";
        if (section.outro) out += ".PP\n" + roff(section.outro) + "\n";
    }
    out += ".SH DIAGNOSTICS\n" + roff(ERRORS_TEXT) + "\n";
    out += ".SH \"EXIT STATUS\"\n" + roff(EXIT_TEXT) + "\n";
    out += ".SH ENVIRONMENT\n";
    for (size_t i = 0; i < ENVIRONMENT_ITEM_COUNT; ++i)
        out += ".TP\n.B " + roff(ENVIRONMENT_ITEMS[i].term) + "\n" +
               roff(ENVIRONMENT_ITEMS[i].meaning) + "\n";
    out += ".SH EXAMPLES\n";
    // Goes through EXAMPLE_COUNT entries of the table that --help reads up to HELP_EXAMPLE_COUNT.
    // Commands get every hyphen escaped so they can be copied as typed; their meanings are prose.
    for (size_t e = 0; e < EXAMPLE_COUNT; ++e)
        out +=
            ".TP\n.B " + roff(EXAMPLES[e].command, true) + "\n" + roff(EXAMPLES[e].meaning) + "\n";
    out += ".SH \"SEE ALSO\"\n";
    out += ".BR grep (1),\n.BR rg (1),\n.BR ugrep (1),\n.BR tre-agrep (1),\n.BR regex (7)\n";
    return out;
}
