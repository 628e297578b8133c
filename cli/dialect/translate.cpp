// POSIX basic and extended patterns read as GNU grep reads them, and written
// for RE2 or PCRE2.
#include "dialect/translate.h"

#include <cstdio>
#include <cstring>

namespace {

// Parses a POSIX basic or extended pattern into a tree of RegexNode, then turns that tree into
// either pattern text for RE2 or PCRE2 or the byte windows each match must hold. parsePosix comes
// first: it drives a recursive descent over a shared Reader and sets needsPcre through re2CanSay.
// emitPattern and requiredWindows then walk the finished tree independently, one filling a Writer,
// the other a WindowWalk. They need the same options as the parse, since case folding, UTF-8 and
// word edges are decided anew from them. Failures travel upward as false, with the message in the
// Reader.
enum : int { DIALECT_REPEAT_LIMIT = 32767 };

// ---- reading ------------------------------------------------------------------------

struct Reader {
    // Held by reference, so the pattern must outlive the Reader. The small Readers made for
    // collating symbols run over local strings for the same reason.
    const std::string &text;
    const TranslateOptions &options;
    // A byte offset, not a character count. It is moved back in two places: to reread the
    // character after a backslash, and to return to a brace that opened no interval.
    size_t at = 0;
    // Groups opened so far, which is also the number of the latest one. Back-references are
    // checked against it.
    int groups = 0;
    // Groups opened and not yet closed. At zero a closing parenthesis does not end a branch. It is
    // not restored on a failed read, as the whole parse is then given up.
    int openGroups = 0;
    bool backReferences = false;
    // Set just before a reading function returns false; the callers pass the false on and leave
    // the text as it is.
    std::string error;
    Reader(const std::string &pattern, const TranslateOptions &with)
        : text(pattern), options(with) {}
};

bool atEnd(const Reader &r) { return r.at >= r.text.size(); }

// One character of the pattern: a UTF-8 sequence in UTF-8 text (a byte that
// starts none is a character of its own), else a byte.
uint32_t readCharacter(Reader &r) {
    // The caller must have checked that a byte is left, since the first one is read without a
    // test.
    const unsigned char c = static_cast<unsigned char>(r.text[r.at]);
    if (!r.options.utf8 || c < 0x80) {
        ++r.at;
        return c;
    }
    // The number of continuation bytes the lead byte calls for. Bytes 0x80 to 0xc1 and those from
    // 0xf5 up start no sequence and get 0.
    int more = c >= 0xf0 && c < 0xf5   ? 3
               : c >= 0xe0 && c < 0xf0 ? 2
               : c >= 0xc2 && c < 0xe0 ? 1
                                       : 0;
    // The payload bits of the lead byte. For C3 A9 this is 3, and the loop below makes it 3 << 6 |
    // 0x29 = 0xe9.
    uint32_t value = more == 3 ? c & 7u : more == 2 ? c & 15u : c & 31u;
    // A sequence cut off by the end of the pattern is treated like a stray byte: one byte is
    // taken, and the next call starts right after it.
    if (more == 0 || r.at + static_cast<size_t>(more) >= r.text.size()) {
        ++r.at;
        return c;
    }
    for (int k = 1; k <= more; ++k) {
        const unsigned char next =
            static_cast<unsigned char>(r.text[r.at + static_cast<size_t>(k)]);
        // A wrong continuation byte gives up the whole sequence but consumes the lead byte alone,
        // so the bytes after it are read again as characters of their own.
        if ((next & 0xc0) != 0x80) {
            ++r.at;
            return c;
        }
        value = value << 6 | (next & 63u);
    }
    r.at += static_cast<size_t>(more) + 1;
    return value;
}

RegexNode literal(uint32_t c) {
    RegexNode node;
    node.kind = RegexNode::LITERAL;
    node.character = c;
    return node;
}

RegexNode assertion(AssertKind kind) {
    RegexNode node;
    node.kind = RegexNode::ASSERT;
    node.character = kind;
    return node;
}

RegexNode namedClass(uint16_t named, bool negated) {
    RegexNode node;
    node.kind = RegexNode::CLASS;
    node.named = named;
    node.negated = negated;
    return node;
}

// The names accepted between [: and :]. NAMED_WORD has no entry, because it is reached by \w and
// \W and not by a bracket name.
const struct {
    const char *name;
    uint16_t bit;
} CLASS_NAMES[] = {
    {"alpha", NAMED_ALPHA}, {"upper", NAMED_UPPER},   {"lower", NAMED_LOWER},
    {"digit", NAMED_DIGIT}, {"xdigit", NAMED_XDIGIT}, {"alnum", NAMED_ALNUM},
    {"punct", NAMED_PUNCT}, {"space", NAMED_SPACE},   {"blank", NAMED_BLANK},
    {"cntrl", NAMED_CNTRL}, {"graph", NAMED_GRAPH},   {"print", NAMED_PRINT},
};

const char UNMATCHED_BRACKET[] = "Unmatched [, [^, [:, [., or [=";

// A bracket expression, from just after its '['.
bool readBracket(Reader &r, RegexNode &node) {
    // Members gather in two places, ranges in node.items and named classes as bits in node.named;
    // negation applies to their union and is resolved in classHolds or by the written [^.
    node.kind = RegexNode::CLASS;
    if (!atEnd(r) && r.text[r.at] == '^') {
        node.negated = true;
        ++r.at;
    }
    // "[:alpha:]" written without its outer brackets is a mistake grep names.
    if (r.at < r.text.size() && r.text[r.at] == ':') {
        // The test for close > r.at + 1 lets [:] through as a class holding a colon; without it
        // the one colon would count as both the opening and the closing one.
        const size_t close = r.text.find(']', r.at);
        if (close != std::string::npos && close > r.at + 1 && r.text[close - 1] == ':') {
            r.error = "character class syntax is [[:space:]], not [:space:]";
            return false;
        }
    }
    // A ] in first place is a member and not the end, so []a] holds ] and a. The ^ was consumed
    // before this, which gives [^]a] the same reading.
    bool first = true;
    for (;;) {
        if (atEnd(r)) {
            r.error = UNMATCHED_BRACKET;
            return false;
        }
        const char c = r.text[r.at];
        if (c == ']' && !first) {
            ++r.at;
            break;
        }
        first = false;
        uint32_t low;
        // Inside brackets only these three openers are special. A backslash has no case here, so
        // it falls through to readCharacter and is an ordinary member.
        if (c == '[' && r.at + 1 < r.text.size() &&
            (r.text[r.at + 1] == ':' || r.text[r.at + 1] == '.' || r.text[r.at + 1] == '=')) {
            const char kind = r.text[r.at + 1];
            const char closing[3] = {kind, ']', '\0'};
            // The search starts after the opener, so the name may itself be a bracket: [[.].]]
            // yields the symbol ].
            const size_t end = r.text.find(closing, r.at + 2);
            if (end == std::string::npos) {
                r.error = UNMATCHED_BRACKET;
                return false;
            }
            const std::string name = r.text.substr(r.at + 2, end - r.at - 2);
            r.at = end + 2;
            if (kind == ':') {
                uint16_t bit = 0;
                for (const auto &entry : CLASS_NAMES)
                    if (name == entry.name) bit = entry.bit;
                if (!bit) {
                    r.error = "Invalid character class name";
                    return false;
                }
                // Bits are joined, so repeated names do no harm. The jump to the next member skips
                // the range test, which means a named class cannot be the low end of a range.
                node.named |= bit;
                continue;
            }
            // A collating symbol or an equivalence class of one character.
            Reader inner(name, r.options);
            if (name.empty()) {
                r.error = "Invalid collation character";
                return false;
            }
            low = readCharacter(inner);
            // Anything left after one character means a symbol of several characters, which has no
            // single code to store.
            if (!atEnd(inner)) {
                r.error = "Invalid collation character";
                return false;
            }
        } else {
            low = readCharacter(r);
        }
        uint32_t high = low;
        // A hyphen makes a range only when something other than ] follows it. In [a-] it is left
        // in place and read on the next pass as a member.
        if (r.at + 1 < r.text.size() && r.text[r.at] == '-' && r.text[r.at + 1] != ']') {
            ++r.at;
            if (r.text[r.at] == '[' && r.at + 1 < r.text.size() && r.text[r.at + 1] == '.') {
                const size_t end = r.text.find(".]", r.at + 2);
                if (end == std::string::npos) {
                    r.error = UNMATCHED_BRACKET;
                    return false;
                }
                const std::string symbol = r.text.substr(r.at + 2, end - r.at - 2);
                Reader inner(symbol, r.options);
                r.at = end + 2;
                if (atEnd(inner)) {
                    r.error = "Invalid collation character";
                    return false;
                }
                high = readCharacter(inner);
            } else {
                high = readCharacter(r);
            }
            if (high < low) {
                r.error = "Invalid range end";
                return false;
            }
        }
        // A single character is stored as a range of one, so the later steps handle one form only.
        node.items.push_back({low, high});
    }
    return true;
}

bool readAlternation(Reader &r, RegexNode &out);

// An interval's bounds, from just after its opening brace; false when the
// text there is no interval (in extended syntax the brace is then a
// literal; in basic syntax an error).
bool readInterval(Reader &r, int &min, int &max, bool &malformed) {
    malformed = false;
    // Works on a copy of the position and stores it back on success only, so a caller that is told
    // false still stands just after the brace.
    size_t at = r.at;
    auto number = [&r, &at](int &value) {
        const size_t from = at;
        long n = 0;
        while (at < r.text.size() && r.text[at] >= '0' && r.text[at] <= '9') {
            n = n * 10 + (r.text[at] - '0');
            // The value is held at one above the limit while the remaining digits are consumed. A
            // long run of digits therefore cannot overflow, and the result still counts as too
            // big.
            if (n > DIALECT_REPEAT_LIMIT + 1) n = DIALECT_REPEAT_LIMIT + 1;
            ++at;
        }
        value = static_cast<int>(n);
        return at > from;
    };
    bool hasMin = number(min);
    // With no comma the count is exact: {3} gives 3 and 3, {3,} gives 3 and -1 (no upper bound),
    // {,5} gives 0 and 5, and {,} gives 0 and -1.
    max = min;
    if (at < r.text.size() && r.text[at] == ',') {
        ++at;
        if (!number(max)) max = -1;
        if (!hasMin) min = 0;
    } else if (!hasMin) {
        return false;
    }
    const bool basic = r.options.basic;
    if (basic ? !(at + 1 < r.text.size() && r.text[at] == '\\' && r.text[at + 1] == '}')
              : !(at < r.text.size() && r.text[at] == '}'))
        return false;
    r.at = at + (basic ? 2 : 1);
    // A well-formed interval with bad bounds still returns true. The caller must tell it from text
    // that is no interval, which extended syntax takes literally.
    if ((max >= 0 && max < min) || min > DIALECT_REPEAT_LIMIT || max > DIALECT_REPEAT_LIMIT)
        malformed = true;
    return true;
}

RegexNode repeated(RegexNode child, int min, int max) {
    RegexNode node;
    node.kind = RegexNode::REPEAT;
    node.min = min;
    node.max = max;
    node.children.push_back(std::move(child));
    return node;
}

// A branch: pieces up to '|' or ')' of the enclosing group (or the end).
bool readBranch(Reader &r, RegexNode &out) {
    // Appends one child per atom, already wrapped in its repetitions. The terminator is left
    // unread for readAlternation or the group code to inspect; an empty branch is a CONCAT without
    // children.
    out.kind = RegexNode::CONCAT;
    const bool basic = r.options.basic;
    bool branchStart = true;  // nothing but a ^ yet: a * here is literal
    for (;;) {
        if (atEnd(r)) return true;
        const char c = r.text[r.at];
        const char next = r.at + 1 < r.text.size() ? r.text[r.at + 1] : '\0';
        // The end of the branch.
        if (basic ? (c == '\\' && (next == '|' || (next == ')' && r.openGroups > 0)))
                  : (c == '|' || (c == ')' && r.openGroups > 0)))
            return true;
        RegexNode atom;
        bool repeatable = true;
        if (c == '\\') {
            if (r.at + 1 >= r.text.size()) {
                r.error = "Trailing backslash";
                return false;
            }
            // Both bytes are skipped before the cases are told apart. The cases below that need
            // more than the one byte in next must step back first.
            r.at += 2;
            if (basic && next == '(') {
                atom.kind = RegexNode::GROUP;
                // The number is taken before the contents are read, so groups count by their
                // opening parenthesis: in \(a\(b\)\) the outer one is 1 and the inner one 2.
                atom.group = ++r.groups;
                ++r.openGroups;
                RegexNode inner;
                if (!readAlternation(r, inner)) return false;
                if (!(r.at + 1 < r.text.size() && r.text[r.at] == '\\' &&
                      r.text[r.at + 1] == ')')) {
                    r.error = "Unmatched ( or \\(";
                    return false;
                }
                r.at += 2;
                --r.openGroups;
                atom.children.push_back(std::move(inner));
            } else if (basic && next == ')') {
                r.error = "Unmatched ) or \\)";
                return false;
            } else if (basic && next == '{') {
                if (branchStart) {
                    atom = literal('{');
                } else {
                    r.error = "Invalid preceding regular expression";
                    return false;
                }
            } else if (basic && next == '}') {
                atom = literal('}');
            } else if (next >= '1' && next <= '9') {
                const int n = next - '0';
                // A reference is refused unless a group of that number was opened earlier in the
                // pattern.
                if (n > r.groups) {
                    r.error = "Invalid back reference";
                    return false;
                }
                atom.kind = RegexNode::BACKREF;
                atom.character = static_cast<uint32_t>(n);
                r.backReferences = true;
            } else if (next == 'w' || next == 'W') {
                atom = namedClass(NAMED_WORD, next == 'W');
            } else if (next == 's' || next == 'S') {
                atom = namedClass(NAMED_SPACE, next == 'S');
            } else if (next == 'b' || next == 'B' || next == '<' || next == '>' || next == '`' ||
                       next == '\'') {
                atom = assertion(next == 'b'   ? ASSERT_WORD_BOUNDARY
                                 : next == 'B' ? ASSERT_NOT_WORD_BOUNDARY
                                 : next == '<' ? ASSERT_WORD_START
                                 : next == '>' ? ASSERT_WORD_END
                                 : next == '`' ? ASSERT_LINE_START
                                               : ASSERT_LINE_END);
                // An assertion has no width, so a repetition after it is resolved in the loop
                // below and no REPEAT node is built around it.
                repeatable = false;
            } else if (basic && (next == '+' || next == '?') && branchStart) {
                atom = literal(static_cast<unsigned char>(next));
            } else if (basic && (next == '+' || next == '?')) {
                r.error = "Invalid preceding regular expression";
                return false;
            } else {
                // Steps back to just after the backslash, because the escaped character may be a
                // UTF-8 sequence of which next holds the first byte only.
                r.at -= 1;
                atom = literal(readCharacter(r));
            }
        } else if (c == '[') {
            ++r.at;
            if (!readBracket(r, atom)) return false;
        } else if (c == '.') {
            ++r.at;
            atom.kind = RegexNode::ANY;
        } else if (c == '^' && (!basic || branchStart)) {
            ++r.at;
            out.children.push_back(assertion(ASSERT_LINE_START));
            continue;  // a * just after a leading ^ is still literal
        } else if (c == '$' &&
                   (!basic || r.at + 1 == r.text.size() ||
                    (next == '\\' && r.at + 2 < r.text.size() &&
                     (r.text[r.at + 2] == '|' || (r.text[r.at + 2] == ')' && r.openGroups > 0))))) {
            ++r.at;
            atom = assertion(ASSERT_LINE_END);
            repeatable = false;
        } else if (!basic && c == '(') {
            ++r.at;
            atom.kind = RegexNode::GROUP;
            atom.group = ++r.groups;
            ++r.openGroups;
            RegexNode inner;
            if (!readAlternation(r, inner)) return false;
            if (atEnd(r) || r.text[r.at] != ')') {
                r.error = "Unmatched ( or \\(";
                return false;
            }
            ++r.at;
            --r.openGroups;
            atom.children.push_back(std::move(inner));
        } else if (!basic && (c == '*' || c == '+' || c == '?' || c == '{') && branchStart) {
            ++r.at;
            atom = literal(static_cast<unsigned char>(c));
        } else if (c == '*' && branchStart) {
            ++r.at;
            atom = literal('*');
        } else {
            atom = literal(readCharacter(r));
        }
        branchStart = false;
        // The repetitions that follow the atom.
        for (;;) {
            if (atEnd(r)) break;
            const char op = r.text[r.at];
            const char after = r.at + 1 < r.text.size() ? r.text[r.at + 1] : '\0';
            int min = 0, max = -1;
            if (op == '*') {
                ++r.at;
            } else if (!basic && op == '+') {
                ++r.at, min = 1;
            } else if (!basic && op == '?') {
                ++r.at, max = 1;
            } else if (basic && op == '\\' && after == '+') {
                r.at += 2, min = 1;
            } else if (basic && op == '\\' && after == '?') {
                r.at += 2, max = 1;
            } else if (basic ? (op == '\\' && after == '{') : op == '{') {
                const size_t brace = r.at;
                r.at += basic ? 2 : 1;
                bool malformed = false;
                if (!readInterval(r, min, max, malformed)) {
                    if (basic) {
                        // readInterval left the position after the \{, so this search tells an
                        // interval that was not closed from one with bad contents.
                        const size_t close = r.text.find("\\}", r.at);
                        r.error = close == std::string::npos ? "Unmatched \\{"
                                                             : "Invalid content of \\{\\}";
                        return false;
                    }
                    // Back on the brace, the outer loop reads it as a literal, since branchStart
                    // is false by now: a{x is the three characters a, { and x.
                    r.at = brace;  // a brace that starts no interval is itself
                    break;
                }
                if (malformed) {
                    // The order of the tests picks the message: {5,2} has its bounds reversed and
                    // is invalid content, while {40000} has equal bounds and is too big.
                    r.error = (max >= 0 && max < min) ? "Invalid content of \\{\\}"
                                                      : "Regular expression too big";
                    return false;
                }
            } else {
                break;
            }
            // A repeated assertion matches the empty string, or itself once.
            if (!repeatable) {
                if (min == 0) atom = RegexNode();
                continue;
            }
            atom = repeated(std::move(atom), min, max);
        }
        out.children.push_back(std::move(atom));
    }
}

bool readAlternation(Reader &r, RegexNode &out) {
    RegexNode branch;
    if (!readBranch(r, branch)) return false;
    // The result is an ALTERNATE even for a single branch. requiredWindows relies on this when it
    // takes the root's children to be the alternatives, and the walkers have a short path for the
    // one-child case.
    out = RegexNode();
    out.kind = RegexNode::ALTERNATE;
    out.children.push_back(std::move(branch));
    const bool basic = r.options.basic;
    while (!atEnd(r)) {
        if (basic ? (r.text[r.at] == '\\' && r.at + 1 < r.text.size() && r.text[r.at + 1] == '|')
                  : r.text[r.at] == '|') {
            r.at += basic ? 2 : 1;
            RegexNode next;
            if (!readBranch(r, next)) return false;
            out.children.push_back(std::move(next));
            continue;
        }
        break;
    }
    return true;
}

// ---- classes ----------------------------------------------------------------------------

bool asciiLetter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The C locale's classes, for bytes.
bool namedHoldsByte(uint16_t named, uint32_t c) {
    // Several bits may be set, and one that holds is enough. No class here holds a byte from 0x80
    // up.
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z',
               digit = c >= '0' && c <= '9';
    const bool alpha = upper || lower, graph = c > 32 && c < 127;
    if ((named & NAMED_ALPHA) && alpha) return true;
    if ((named & NAMED_UPPER) && upper) return true;
    if ((named & NAMED_LOWER) && lower) return true;
    if ((named & NAMED_DIGIT) && digit) return true;
    if ((named & NAMED_XDIGIT) && (digit || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))) return true;
    if ((named & NAMED_ALNUM) && (alpha || digit)) return true;
    if ((named & NAMED_WORD) && (alpha || digit || c == '_')) return true;
    if ((named & NAMED_PUNCT) && graph && !alpha && !digit) return true;
    if ((named & NAMED_SPACE) && (c == ' ' || (c >= 9 && c <= 13))) return true;
    if ((named & NAMED_BLANK) && (c == ' ' || c == '\t')) return true;
    if ((named & NAMED_CNTRL) && (c < 32 || c == 127)) return true;
    if ((named & NAMED_GRAPH) && graph) return true;
    if ((named & NAMED_PRINT) && (graph || c == ' ')) return true;
    return false;
}

bool itemsHold(const RegexNode &node, uint32_t c) {
    for (const ClassItem &item : node.items)
        if (c >= item.low && c <= item.high) return true;
    return false;
}

// ---- writing ----------------------------------------------------------------------------

void appendCharacter(std::string &out, uint32_t c) {
    // Everything but ASCII letters, digits and the underscore is written as a code, so a literal
    // dot becomes \x{2e}. No metacharacter reaches the output bare, inside brackets or outside
    // them.
    if ((c >= '0' && c <= '9') || asciiLetter(c) || c == '_') {
        out += static_cast<char>(c);
        return;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "\\x{%x}", static_cast<unsigned>(c));
    out += hex;
}

// The members of a byte set as a bracket expression of ranges.
void appendByteClass(std::string &out, const bool member[256]) {
    int count = 0;
    for (int c = 0; c < 256; ++c) count += member[c];
    // An empty set still has to be a valid class, so it is written as the negation of the whole
    // byte range, which matches no byte.
    if (count == 0) {
        out += "[^\\x00-\\x{ff}]";
        return;
    }
    out += '[';
    for (int c = 0; c < 256;) {
        if (!member[c]) {
            ++c;
            continue;
        }
        // Extends the run to its last member. For [^a] in bytes the runs are 0 to 9, b to 60 and
        // 62 to ff in hex, as both the line feed and a are missing.
        int end = c;
        while (end + 1 < 256 && member[end + 1]) ++end;
        appendCharacter(out, static_cast<uint32_t>(c));
        if (end > c) {
            out += '-';
            appendCharacter(out, static_cast<uint32_t>(end));
        }
        c = end + 1;
    }
    out += ']';
}

// The Unicode forms of the named classes, as glibc's UTF-8 locales have them.
void appendNamedUnicode(std::string &out, uint16_t named) {
    // Writes the inside of a bracket only, with no brackets of its own, so several bits simply add
    // their members one after another.
    if (named & NAMED_ALPHA) out += "\\p{L}";
    if (named & NAMED_UPPER) out += "\\p{Lu}";
    if (named & NAMED_LOWER) out += "\\p{Ll}";
    if (named & NAMED_DIGIT) out += "0-9";
    if (named & NAMED_XDIGIT) out += "0-9A-Fa-f";
    if (named & NAMED_ALNUM) out += "\\p{L}\\p{Nd}";
    if (named & NAMED_WORD) out += "\\p{L}\\p{Nd}_";
    if (named & NAMED_PUNCT) out += "\\p{P}\\p{S}";
    // The list steps over U+2007, a no-break space, as the one for blanks does. The line and
    // paragraph separators U+2028 and U+2029 are in this one only.
    if (named & NAMED_SPACE)
        out +=
            "\\t\\n\\x{b}\\f\\r "
            "\\x{1680}\\x{2000}-\\x{2006}\\x{2008}-\\x{200a}\\x{2028}\\x{2029}\\x{205f}\\x{3000}";
    if (named & NAMED_BLANK)
        out += "\\t \\x{1680}\\x{2000}-\\x{2006}\\x{2008}-\\x{200a}\\x{205f}\\x{3000}";
    if (named & NAMED_CNTRL) out += "\\p{Cc}";
    if (named & NAMED_GRAPH) out += "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}";
    if (named & NAMED_PRINT) out += "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Zs}";
}

struct Writer {
    // A reference, like those in Reader and WindowWalk: the options must live as long as the
    // writing does.
    const TranslateOptions &options;
    DialectTarget target;
    bool foldHere;  // fold ASCII letters into the pattern
    std::string out;
};

bool onlyWordCharacters(const RegexNode &node, const TranslateOptions &options, bool last);

// before and after are the siblings in the same CONCAT, null at its ends and on entry to a group,
// an alternative or a repetition. Only assertions look at them.
void write(Writer &w, const RegexNode &node, const RegexNode *before, const RegexNode *after);

void writeClass(Writer &w, const RegexNode &node) {
    if (!w.options.utf8) {
        // With -i the members are those of either case, for PCRE2 too: its
        // own folding would add the other case of a letter a negated class
        // leaves out ([^a] would take a through A).
        bool member[256];
        for (uint32_t c = 0; c < 256; ++c)
            member[c] = classHolds(node, c, false, w.options.ignoreCase);
        member[static_cast<unsigned char>('\n')] =
            false;  // a line holds none: a search over many lines stays in each
        appendByteClass(w.out, member);
        return;
    }
    // The negated form names the line feed, since a negated class would otherwise take it and let
    // a match run into the next line.
    w.out += node.negated ? "[^\\n" : "[";
    for (const ClassItem &item : node.items) {
        appendCharacter(w.out, item.low);
        if (item.high > item.low) {
            w.out += '-';
            appendCharacter(w.out, item.high);
        }
    }
    // With -i, either case of a named case class is a letter of the other.
    uint16_t named = node.named;
    if (w.options.ignoreCase && (named & (NAMED_UPPER | NAMED_LOWER)))
        named |= NAMED_UPPER | NAMED_LOWER;
    appendNamedUnicode(w.out, named);
    w.out += ']';
    if (w.out.size() >= 2 && w.out.compare(w.out.size() - 2, 2, "[]") == 0) {
        w.out.resize(w.out.size() - 2);
        w.out += "[^\\x{0}-\\x{10ffff}]";
    }
}

void writeAssert(Writer &w, const RegexNode &node, const RegexNode *before,
                 const RegexNode *after) {
    switch (static_cast<AssertKind>(node.character)) {
    case ASSERT_LINE_START: w.out += "^"; return;
    case ASSERT_LINE_END: w.out += "$"; return;
    case ASSERT_WORD_BOUNDARY: w.out += "\\b"; return;
    case ASSERT_NOT_WORD_BOUNDARY: w.out += "\\B"; return;
    // Next to an element of word characters only, a word's edge is \b;
    // RE2 is given no other (re2CanSay).
    case ASSERT_WORD_START:
        // For PCRE2 a lookahead is added when the next element is unknown or may begin with
        // another character, because \b alone also holds where a word ends.
        if (w.target == TARGET_PCRE2 && !(after && onlyWordCharacters(*after, w.options, false)))
            w.out += "\\b(?=\\w)";
        else
            w.out += "\\b";
        return;
    case ASSERT_WORD_END:
        // The mirror image of the word start: the lookbehind demands a word character on the left
        // unless the element before surely ends in one.
        if (w.target == TARGET_PCRE2 && !(before && onlyWordCharacters(*before, w.options, true)))
            w.out += "\\b(?<=\\w)";
        else
            w.out += "\\b";
        return;
    }
}

void write(Writer &w, const RegexNode &node, const RegexNode *before, const RegexNode *after) {
    switch (node.kind) {
    case RegexNode::EMPTY: w.out += "(?:)"; return;
    case RegexNode::LITERAL:
        // The letter a becomes [aA], which folds ASCII letters alone and leaves bytes from 0x80 up
        // as they are.
        if (w.foldHere && asciiLetter(node.character)) {
            w.out += '[';
            w.out += static_cast<char>(node.character | 0x20);
            w.out += static_cast<char>(node.character & ~0x20u);
            w.out += ']';
        } else {
            appendCharacter(w.out, node.character);
        }
        return;
    case RegexNode::CLASS: writeClass(w, node); return;
    case RegexNode::ANY:
        // A line holds no line feed; in bytes, every other byte is a character.
        w.out += w.options.utf8 ? "." : "[^\\n]";
        return;
    case RegexNode::CONCAT:
        // An empty branch is written out as a group that matches nothing, so that it can stand as
        // an alternative or be repeated.
        if (node.children.empty()) w.out += "(?:)";
        for (size_t i = 0; i < node.children.size(); ++i)
            write(w, node.children[i], i > 0 ? &node.children[i - 1] : nullptr,
                  i + 1 < node.children.size() ? &node.children[i + 1] : nullptr);
        return;
    case RegexNode::ALTERNATE:
        if (node.children.size() == 1) {
            write(w, node.children[0], nullptr, nullptr);
            return;
        }
        // The parentheses keep | from reaching past its own alternatives. They do not capture, so
        // the numbers of the pattern's own groups stay right.
        w.out += "(?:";
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i) w.out += '|';
            write(w, node.children[i], nullptr, nullptr);
        }
        w.out += ')';
        return;
    case RegexNode::REPEAT: {
        // A single character repeats as it is, which lets the engines make
        // the repetition possessive where they can.
        const RegexNode::Kind kind = node.children[0].kind;
        // Anything else needs parentheses. For a** the inner repetition must be closed off as
        // (?:a*)*, and in PCRE2 a bare a*+ would mean a possessive repetition.
        const bool single =
            kind == RegexNode::CLASS || kind == RegexNode::ANY || kind == RegexNode::LITERAL;
        if (!single) w.out += "(?:";
        write(w, node.children[0], nullptr, nullptr);
        if (!single) w.out += ')';
        const int min = node.min, max = node.max;
        if (min == 0 && max < 0)
            w.out += '*';
        else if (min == 1 && max < 0)
            w.out += '+';
        else if (min == 0 && max == 1)
            w.out += '?';
        else if (max < 0)
            w.out += "{" + std::to_string(min) + ",}";
        else if (max == min)
            w.out += "{" + std::to_string(min) + "}";
        else
            w.out += "{" + std::to_string(min) + "," + std::to_string(max) + "}";
        return;
    }
    case RegexNode::GROUP:
        // The one place that writes a capturing parenthesis. Groups come out in reading order, so
        // their numbers agree with those the parser gave and \g{n} finds the right one.
        w.out += '(';
        write(w, node.children[0], nullptr, nullptr);
        w.out += ')';
        return;
    case RegexNode::BACKREF: w.out += "(?:\\g{" + std::to_string(node.character) + "})"; return;
    case RegexNode::ASSERT: writeAssert(w, node, before, after); return;
    }
}

// Whether every character the node can match first (or, with `last`, last)
// is a word character, so that a word edge next to it is RE2's \b.
bool wordEdgeOf(const RegexNode &node, const TranslateOptions &options, bool last) {
    if (options.utf8) return false;  // RE2's \b knows ASCII words only
    switch (node.kind) {
    case RegexNode::LITERAL: return namedHoldsByte(NAMED_WORD, node.character);
    case RegexNode::CLASS:
        for (uint32_t c = 0; c < 256; ++c)
            if (classHolds(node, c, false, options.ignoreCase) && !namedHoldsByte(NAMED_WORD, c))
                return false;
        return true;
    // With a minimum of zero the element may be absent, and the character next to the edge would
    // then belong to something else.
    case RegexNode::REPEAT: return node.min >= 1 && wordEdgeOf(node.children[0], options, last);
    case RegexNode::GROUP: return wordEdgeOf(node.children[0], options, last);
    case RegexNode::ALTERNATE:
        // Each alternative must pass, as any of them may be the one next to the edge.
        for (const RegexNode &child : node.children)
            if (!wordEdgeOf(child, options, last)) return false;
        return !node.children.empty();
    case RegexNode::CONCAT:
        return !node.children.empty() &&
               wordEdgeOf(last ? node.children.back() : node.children.front(), options, last);
    default: return false;
    }
}

bool onlyWordCharacters(const RegexNode &node, const TranslateOptions &options, bool last) {
    return wordEdgeOf(node, options, last);
}

// Whether RE2 can say the pattern: no back-references, and each word edge
// next to an element of word characters only (where it is RE2's \b); in
// UTF-8 text no word edge at all, as RE2's are ASCII.
bool re2CanSay(const RegexNode &node, const TranslateOptions &options) {
    if (node.kind == RegexNode::BACKREF) return false;
    if (node.kind == RegexNode::ASSERT) {
        const AssertKind kind = static_cast<AssertKind>(node.character);
        if (kind == ASSERT_LINE_START || kind == ASSERT_LINE_END) return true;
        if (options.utf8) return false;
        return kind == ASSERT_WORD_BOUNDARY ||
               kind == ASSERT_NOT_WORD_BOUNDARY;  // edges: by the concat
    }
    if (node.kind == RegexNode::CONCAT) {
        for (size_t i = 0; i < node.children.size(); ++i) {
            const RegexNode &child = node.children[i];
            // Word edges are judged here because the answer depends on the neighbour: in bytes
            // \<foo passes, while \<.* does not, since the dot may match a character outside
            // words. The test must stay in step with writeAssert, which writes a bare \b for RE2
            // on the strength of it.
            if (child.kind == RegexNode::ASSERT && child.character == ASSERT_WORD_START) {
                if (options.utf8 || i + 1 >= node.children.size() ||
                    !onlyWordCharacters(node.children[i + 1], options, false))
                    return false;
                continue;
            }
            if (child.kind == RegexNode::ASSERT && child.character == ASSERT_WORD_END) {
                if (options.utf8 || i == 0 ||
                    !onlyWordCharacters(node.children[i - 1], options, true))
                    return false;
                continue;
            }
            if (!re2CanSay(child, options)) return false;
        }
        return true;
    }
    for (const RegexNode &child : node.children)
        if (!re2CanSay(child, options)) return false;
    return true;
}

// ---- required windows -------------------------------------------------------------------

struct WindowWalk {
    // The walk keeps one rule: current is a run of adjacent positions that each match of the
    // branch must hold. Ending the window is how a step gives up on a position, since what follows
    // is still required but no longer known to be adjacent.
    const TranslateOptions &options;
    std::vector<FilterWindow> windows;
    FilterWindow current;
    // Moved into the window when its first set is added. An unknown element in between clears it.
    uint8_t before = 0;  // the edge rules of the next window, from the assertions just before it
};

void endWindow(WindowWalk &walk) {
    // Empty windows are not stored, so ending twice in a row is harmless.
    if (!walk.current.sets.empty()) walk.windows.push_back(walk.current);
    walk.current = FilterWindow();
    // Whatever ended the window also separates the next one from earlier assertions. In \<.a the
    // dot clears the word edge, and the window for a carries no rule.
    walk.before = 0;
}

void addSet(WindowWalk &walk, ByteSet set) {
    dropLineBreaks(set);
    // The pending edge rules belong to the first position of a window, so they are handed over
    // once and then cleared.
    if (walk.current.sets.empty()) {
        walk.current.before = walk.before;
        walk.before = 0;
    }
    walk.current.sets.push_back(set);
}

// An assertion between positions: the edge rules it gives the window
// before it (which it ends) and the one after it. A word character is an
// ASCII one to the filter, which in UTF-8 text is not every word character
// of the engines: there only the rules that ask for no word character hold.
void addAssertion(WindowWalk &walk, AssertKind kind) {
    // Whether the assertion directly follows a known position. If not, there is no window to carry
    // a rule for its left side.
    const bool open = !walk.current.sets.empty();
    switch (kind) {
    case ASSERT_LINE_START:
        if (open) endWindow(walk);
        walk.before |= EDGE_LINE_START;
        return;
    case ASSERT_LINE_END:
        if (open) {
            walk.current.after |= EDGE_LINE_END;
            endWindow(walk);
        }
        return;
    case ASSERT_WORD_START:
        // A word starts: no word character before, one after.
        if (open) {
            // What follows the closed window is the first character of a word. In UTF-8 text that
            // may be a letter beyond ASCII, so the rule is left out there.
            if (!walk.options.utf8) walk.current.after |= EDGE_WORD;
            endWindow(walk);
        }
        walk.before |= EDGE_NOT_WORD;
        return;
    case ASSERT_WORD_END:
        // A word ends: a word character before, none after.
        if (open) {
            walk.current.after |= EDGE_NOT_WORD;
            endWindow(walk);
        }
        if (!walk.options.utf8) walk.before |= EDGE_WORD;
        return;
    case ASSERT_WORD_BOUNDARY:
    case ASSERT_NOT_WORD_BOUNDARY: return;  // zero width: the stretch goes on
    }
}

// Appends the bytes of one character, or ends the window where its bytes
// are not known (a letter whose case forms differ in UTF-8 text).
void addCharacter(WindowWalk &walk, uint32_t c) {
    const bool fold = walk.options.ignoreCase && asciiLetter(c);
    // One position, one byte. With -i the set holds both cases, so a single window covers each
    // spelling of the letter.
    if (c < 0x80 || !walk.options.utf8) {
        // In UTF-8 text K and S have case forms beyond ASCII (the Kelvin
        // sign, the long s).
        if (fold && walk.options.utf8 && ((c | 0x20) == 'k' || (c | 0x20) == 's')) {
            endWindow(walk);
            return;
        }
        ByteSet set = emptySet();
        addByte(set, static_cast<unsigned char>(c));
        if (fold) {
            addByte(set, static_cast<unsigned char>(c | 0x20));
            addByte(set, static_cast<unsigned char>(c & ~0x20u));
        }
        addSet(walk, set);
        return;
    }
    if (walk.options.ignoreCase) {
        endWindow(walk);
        return;
    }
    // Encodes the character as UTF-8, one position per byte: U+20AC gives E2, 82 and AC. Each byte
    // is a set of one.
    unsigned char bytes[4];
    int n = 0;
    if (c < 0x800) {
        bytes[n++] = static_cast<unsigned char>(0xc0 | (c >> 6));
    } else if (c < 0x10000) {
        bytes[n++] = static_cast<unsigned char>(0xe0 | (c >> 12));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 63));
    } else {
        bytes[n++] = static_cast<unsigned char>(0xf0 | (c >> 18));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 63));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 63));
    }
    bytes[n++] = static_cast<unsigned char>(0x80 | (c & 63));
    for (int k = 0; k < n; ++k) {
        ByteSet set = emptySet();
        addByte(set, bytes[k]);
        addSet(walk, set);
    }
}

// Appends one position for a class, where its members are single bytes.
void addClass(WindowWalk &walk, const RegexNode &node) {
    if (walk.options.utf8) {
        // Only a class of ASCII members is one byte in UTF-8 text.
        if (node.negated ||
            (node.named & ~(NAMED_DIGIT | NAMED_XDIGIT | NAMED_BLANK | NAMED_CNTRL)) ||
            walk.options.ignoreCase) {
            endWindow(walk);
            return;
        }
        // One member beyond ASCII is enough to give up, as the class could then match a sequence
        // of several bytes.
        for (const ClassItem &item : node.items)
            if (item.high >= 0x80) {
                endWindow(walk);
                return;
            }
        if (node.named & NAMED_BLANK) {  // its members beyond ASCII
            endWindow(walk);
            return;
        }
    }
    ByteSet set = emptySet();
    // In UTF-8 text the loop stops at 0x80, since a byte above that is a part of a character and
    // not a member.
    for (uint32_t c = 0; c < (walk.options.utf8 ? 0x80u : 0x100u); ++c)
        if (classHolds(node, c, walk.options.utf8, walk.options.ignoreCase))
            addByte(set, static_cast<unsigned char>(c));
    addSet(walk, set);
}

void walkNode(WindowWalk &walk, const RegexNode &node) {
    switch (node.kind) {
    case RegexNode::EMPTY: return;
    case RegexNode::ASSERT: addAssertion(walk, static_cast<AssertKind>(node.character)); return;
    case RegexNode::LITERAL: addCharacter(walk, node.character); return;
    case RegexNode::CLASS: addClass(walk, node); return;
    case RegexNode::CONCAT:
        for (const RegexNode &child : node.children) walkNode(walk, child);
        return;
    // A group adds nothing between its contents and its neighbours, so a(b)c gives the single
    // window abc.
    case RegexNode::GROUP: walkNode(walk, node.children[0]); return;
    case RegexNode::ALTERNATE:
        if (node.children.size() == 1) {
            walkNode(walk, node.children[0]);
            return;
        }
        // Alternatives inside a pattern share no known bytes, so (foo|bar)baz requires baz alone.
        // Those at the top level do not come here; requiredWindows walks each by itself.
        endWindow(walk);
        return;
    case RegexNode::REPEAT: {
        // Zero copies may match, so nothing of the child is required: ab*c leaves the windows a
        // and c.
        if (node.min == 0) {
            endWindow(walk);
            return;
        }
        const RegexNode &child = node.children[0];
        const bool single = child.kind == RegexNode::LITERAL || child.kind == RegexNode::CLASS;
        if (single) {
            // min copies in a row, at most a few hundred positions.
            for (int k = 0; k < node.min && k < 64; ++k) walkNode(walk, child);
            // The window stays open only after an exact count that was written in full. So a{3}b
            // gives aaab, but a{2,}b gives aa and b, because more copies may stand between them.
            if (node.max != node.min || node.min > 64) endWindow(walk);
            return;
        }
        // At least one copy occurs, so the child is walked once, but its distance from the
        // neighbours depends on the count: x(ab)+y gives x, ab and y.
        endWindow(walk);
        walkNode(walk, child);
        endWindow(walk);
        return;
    }
    case RegexNode::ANY:
    case RegexNode::BACKREF: endWindow(walk); return;
    }
}

}  // namespace

bool classHolds(const RegexNode &node, uint32_t c, bool utf8, bool ignoreCase) {
    // In UTF-8 text named classes are not looked up from 0x80 on, so an answer there rests on the
    // listed ranges alone. The callers in this code ask about ASCII characters or work in bytes.
    bool held = itemsHold(node, c) || (!utf8 || c < 0x80 ? namedHoldsByte(node.named, c) : false);
    if (!held && ignoreCase && asciiLetter(c)) {
        // Flipping bit 0x20 gives the letter's other case. Only a letter not yet held needs the
        // second look.
        const uint32_t other = c ^ 0x20;
        held = itemsHold(node, other) || namedHoldsByte(node.named, other);
    }
    // Negation comes last, after the folding. For [^a] with -i, A is held through a and so is left
    // out; negating first would have let it in.
    return held != node.negated;
}

bool parsePosix(const std::string &pattern, const TranslateOptions &options,
                Translation &translation) {
    // Clears what an earlier parse left, so after a failure the result holds the error and no
    // tree.
    translation = Translation();
    Reader r(pattern, options);
    RegexNode tree;
    bool ok = readAlternation(r, tree);
    if (ok && !atEnd(r)) {
        // Only an unmatched closing parenthesis stops the top level.
        r.error = "Unmatched ) or \\)";
        ok = false;
    }
    if (!ok) {
        translation.error = r.error;
        return false;
    }
    translation.tree = std::move(tree);
    translation.groups = r.groups;
    translation.backReferences = r.backReferences;
    // Judged on the moved tree, since the local one has been emptied by the move.
    translation.needsPcre = !re2CanSay(translation.tree, options);
    return true;
}

std::string emitPattern(const Translation &translation, const TranslateOptions &options,
                        DialectTarget target) {
    // RE2 text is meant for patterns whose needsPcre is false, where the word edges can be written
    // as \b. Folding goes into the text for RE2 in bytes only, so with -i in the other cases the
    // caller has to ask the engine for it.
    Writer w{options, target, target == TARGET_RE2 && !options.utf8 && options.ignoreCase,
             std::string()};
    // The inner parentheses make both anchors apply to the whole pattern; in ^a|b$ each would bind
    // to one alternative only.
    if (options.wholeLine) w.out += "^(?:";
    write(w, translation.tree, nullptr, nullptr);
    if (options.wholeLine) w.out += ")$";
    return w.out;
}

std::vector<std::vector<FilterWindow>> requiredWindows(const Translation &translation,
                                                       const TranslateOptions &options) {
    std::vector<std::vector<FilterWindow>> out;
    // One entry per top-level alternative, in pattern order. A branch such as .* yields an empty
    // list, which must be kept: it says that this alternative requires nothing. The wholeLine
    // option adds no edge rules here.
    for (const RegexNode &branch : translation.tree.children) {
        WindowWalk walk{options, {}, {}};
        walkNode(walk, branch);
        // Stores the window still open at the end of the branch, which the walk itself does not
        // do.
        endWindow(walk);
        out.push_back(std::move(walk.windows));
    }
    return out;
}
