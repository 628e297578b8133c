// The completion scripts: every spelling of every option in the table, and
// for the options whose argument is a choice or a file, their values.
#include "completion.h"

#include <cstring>
#include <vector>

#include "options.h"

namespace {

// The values an option's argument takes, as a shell word list; "" when the
// user types it (a number, a pattern), and null when it names a file.
const char *argumentValues(const OptionSpec &o) {
    // An option without an argument name must leave here, as strcmp cannot take null. It gets ""
    // like a typed value, so null keeps its one meaning, a file.
    if (!o.argumentName) return "";
    if (std::strcmp(o.argumentName, "WHEN") == 0) return "never always auto";
    if (std::strcmp(o.argumentName, "CONVENTION") == 0) return "none lf cr crlf";
    if (std::strcmp(o.argumentName, "FILE") == 0) return nullptr;
    return "";
}

// The order is short, long, alias, leaving out those the option lacks. Both scripts tell the kinds
// apart by length: "-x" has two characters, while even a one-letter long name has three with its
// dashes.
std::vector<std::string> spellings(const OptionSpec &o) {
    std::vector<std::string> out;
    if (o.shortName) out.push_back(std::string("-") + o.shortName);
    if (o.longName) out.push_back(std::string("--") + o.longName);
    if (o.aliasName) out.push_back(std::string("--") + o.aliasName);
    return out;
}

// With "|" as separator the result is a shell case pattern, such as "-x|--name", that matches
// whichever spelling was typed.
std::string joinedSpellings(const OptionSpec &o, const char *separator) {
    std::string text;
    for (const std::string &s : spellings(o)) text += (text.empty() ? "" : separator) + s;
    return text;
}

// The first sentence of an option's help, for zsh's descriptions.
std::string firstSentence(const char *help) {
    std::string text = help;
    // Only a period followed by a space ends the sentence, so "Print 1.5 lines. More." gives
    // "Print 1.5 lines". A help text of one sentence loses its final period below instead.
    size_t end = text.find(". ");
    if (end != std::string::npos) text.resize(end);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Escapes text for a zsh _arguments description inside single quotes.
std::string zshDescription(const std::string &text) {
    // A quote closes the shell string, adds an escaped quote and reopens it: don't becomes
    // don'\''t. Brackets and colons delimit the parts of a spec, so they get a backslash, as does
    // the backslash itself.
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

}  // namespace

// One pass over the table sorts the options into lists that are then spliced into the script as
// word lists and case arms.
std::string bashCompletion() {
    std::string words, typed, files, choices, prevChoices;
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
        const OptionSpec &o = OPTION_TABLE[i];
        if (o.id == OPTION_ERROR_DIGITS) continue;
        for (const std::string &s : spellings(o)) {
            const bool isLong = s.size() > 2;
            // The trailing "=" marks a long option that needs a value; the script looks for it to
            // suppress the space after a sole candidate.
            words += (words.empty() ? "" : " ") + s +
                     (isLong && o.argument == ARGUMENT_REQUIRED ? "=" : "");
        }
        const char *values = argumentValues(o);
        if (o.argument == ARGUMENT_NONE) continue;
        const std::string pattern = joinedSpellings(o, "|");
        // Null has to be tested before *values reads the first character.
        if (!values)
            files += (files.empty() ? "" : "|") + pattern;
        else if (*values) {
            // A WHEN option gives an arm ending in values='never always auto', which the script
            // reaches once it has split off the option.
            choices += "        " + pattern + ") values='" + values + "' ;;\n";
            // A required value may also be the next word; an optional one only follows '='.
            if (o.argument == ARGUMENT_REQUIRED)
                prevChoices += "        " + pattern + ") COMPREPLY=($(compgen -W '" + values +
                               "' -- \"$cur\")); return ;;\n";
        } else if (o.argument == ARGUMENT_REQUIRED)
            typed += (typed.empty() ? "" : "|") + pattern;
    }
    // The files and typed lists stand directly before a ")", so the table must supply at least one
    // option for each: bash rejects an arm without a pattern. A typed option's arm returns with
    // COMPREPLY empty, which keeps file names from being offered for a number. When bash splits
    // --name=al into three words, the option is found two words back and "al" is the value to
    // complete.
    std::string out =
        "# bash completion for duzozi, generated from its option table.\n"
        "_duzozi()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} option='' value\n"
        "    COMPREPLY=()\n"
        "    # --name=value: bash may split it at the '=' (COMP_WORDBREAKS).\n"
        "    if [[ $cur == --*=* ]]; then\n"
        "        option=${cur%%=*} value=${cur#*=}\n"
        "    elif [[ $cur == = && $prev == --* ]]; then\n"
        "        option=$prev value=''\n"
        "    elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then\n"
        "        option=${COMP_WORDS[COMP_CWORD-2]} value=$cur\n"
        "    elif [[ $prev == -* ]]; then\n"
        "        case $prev in\n"
        "        " +
        files +
        ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        "        " +
        typed + ") return ;;\n" + prevChoices +
        "        esac\n"
        "    fi\n"
        "    if [[ -n $option ]]; then\n"
        "        local values=''\n"
        "        case $option in\n" +
        choices + "        " + files +
        ") COMPREPLY=($(compgen -f -- \"$value\")); return ;;\n"
        "        esac\n"
        "        COMPREPLY=($(compgen -W \"$values\" -- \"$value\"))\n"
        "        return\n"
        "    fi\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W '" +
        words +
        "' -- \"$cur\"))\n"
        "        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace "
        "2>/dev/null\n"
        "        return\n"
        "    fi\n"
        "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "}\n"
        "complete -o filenames -F _duzozi duzozi\n";
    return out;
}

std::string zshCompletion() {
    std::string out =
        "#compdef duzozi\n"
        "# zsh completion for duzozi, generated from its option table.\n"
        "_arguments -s -S \\\n";
    for (size_t i = 0; i < OPTION_TABLE_SIZE; ++i) {
        const OptionSpec &o = OPTION_TABLE[i];
        if (o.id == OPTION_ERROR_DIGITS) continue;
        const std::string description = "[" + zshDescription(firstSentence(o.help)) + "]";
        std::string action;
        if (o.argument != ARGUMENT_NONE) {
            const char *values = argumentValues(o);
            // A std::string cannot be built from null, so an option that takes an argument must
            // have an argumentName.
            const std::string name = o.argumentName;
            // An optional WHEN argument yields "::WHEN:(never always auto)"; a typed one ends
            // after the second colon, with no action to complete it.
            action = (o.argument == ARGUMENT_OPTIONAL ? "::" : ":") + name + ":" +
                     (!values   ? "_files"
                      : *values ? std::string("(") + values + ")"
                                : std::string());
        }
        for (const std::string &s : spellings(o)) {
            const bool isLong = s.size() > 2;
            std::string word = s;
            if (o.argument == ARGUMENT_REQUIRED) word += isLong ? "=" : "+";
            // For a long option, "=-" accepts the value only after "=" in the same word, whereas a
            // plain "=" also allows the next word.
            if (o.argument == ARGUMENT_OPTIONAL) word += "=-";
            out += "  '" + word + description + action + "' \\\n";
        }
    }
    // This entry must stay last: it has no trailing backslash and so ends the _arguments command.
    out += "  '*:file:_files'\n";
    return out;
}
