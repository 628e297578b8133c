// The --help text, rendered from the option table and the shared texts.
#include <string>

#include "options.h"
#include "texts.h"

// Builds the --help screen as one string: usage and examples, the description, the options by
// group, the syntax sections, then errors and exit status. helpText drives it and passes pairs of
// term and description to appendTerm, which settles the column and leaves wrapping to
// appendWrapped. optionLabel makes an option's left column, repeating the argument after both the
// long name and its alias. Callers must tell appendWrapped the column already reached, since it
// does not look at the string.
std::string optionLabel(const OptionSpec &o) {
    if (o.id == OPTION_ERROR_DIGITS) return "-1 ... -9";
    std::string label;
    auto longForm = [&o](const char *name) {
        std::string text = std::string("--") + name;
        if (o.argument == ARGUMENT_REQUIRED) text += std::string("=") + o.argumentName;
        if (o.argument == ARGUMENT_OPTIONAL) text += std::string("[=") + o.argumentName + "]";
        return text;
    };
    if (o.shortName)
        label = std::string("-") + o.shortName;
    else
        label = "   ";  // aligns long-only options under the long forms
    if (o.longName) label += (o.shortName ? ", " : " ") + longForm(o.longName);
    if (o.aliasName) label += ", " + longForm(o.aliasName);
    return label;
}

namespace {

// Appends text wrapped to 79 columns, the first line starting at column
// `start`, the others indented by `indent`.
void appendWrapped(std::string &out, const std::string &text, size_t start, size_t indent) {
    const size_t width = 79;
    size_t column = start;
    size_t i = 0;
    bool firstWord = true;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        // The 1 is the joining space: at column 69 a nine-letter word ends at 79 and stays, at
        // column 70 it moves down. A word wider than the line runs over uncut.
        if (!firstWord && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (!firstWord) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        firstWord = false;
        i = end + 1;
    }
    out += '\n';
}

void appendTerm(std::string &out, const std::string &term, const std::string &text, size_t column) {
    out += "  " + term;
    size_t used = 2 + term.size();
    // At least two blanks must part term and text. With column 30, a 26-character term gives 28 +
    // 2 = 30 and shares the line; one of 27 gets its own line.
    if (used + 2 > column) {
        out += '\n';
        out.append(column, ' ');
    } else {
        out.append(column - used, ' ');
    }
    appendWrapped(out, text, column, column);
}

}  // namespace

std::string helpText() {
    std::string out =
        "Usage: duzozi [OPTION]... PATTERN [FILE]...\n"
        "  or:  duzozi [OPTION]... -e PATTERN [-e PATTERN]... [FILE]...\n"
        "Examples:\n";
    for (size_t e = 0; e < HELP_EXAMPLE_COUNT; ++e) {
        out += "  " + std::string(EXAMPLES[e].command) + "\n";
        out += "      ";
        appendWrapped(out, EXAMPLES[e].meaning, 6, 6);
    }
    out += '\n';
    appendWrapped(out, DESCRIPTION, 0, 0);
    for (size_t g = 0; g < OPTION_GROUP_COUNT; ++g) {
        out += '\n';
        out += OPTION_GROUPS[g].title;
        out += ":\n";
        // Scanning the whole table for each group keeps table order inside it; an option whose
        // group is not in OPTION_GROUPS is not printed.
        for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i)
            if (OPTION_TABLE[i].group == OPTION_GROUPS[g].group)
                appendTerm(out, optionLabel(OPTION_TABLE[i]), OPTION_TABLE[i].help, 30);
    }
    for (size_t s = 0; s < SYNTAX_SECTION_COUNT; ++s) {
        const SyntaxSection &section = SYNTAX_SECTIONS[s];
        out += '\n';
        out += std::string(section.title) + " (" + section.scope + "):\n";
        // Intro and outro may be null. The two blanks written first match the start column of 2.
        if (section.intro) {
            out += "  ";
            appendWrapped(out, section.intro, 2, 2);
        }
        for (size_t i = 0; i < section.itemCount; ++i)
            appendTerm(out, section.items[i].term, section.items[i].meaning, 22);
        if (section.outro) {
            out += "  ";
            appendWrapped(out, section.outro, 2, 2);
        }
    }
    out += "\nErrors and exit status:\n  ";
    appendWrapped(out, ERRORS_TEXT, 2, 2);
    out += "  ";
    appendWrapped(out, std::string("Exit status: ") + EXIT_TEXT, 2, 2);
    return out;
}
