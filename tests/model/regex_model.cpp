// A test model of the regular-expression engine: the pattern text is read
// into items, each item carrying its closure, and matched by recursion over
// the items with every split tried from the longest down.
#include "regex_model.h"

#include <bitset>
#include <vector>

namespace regex_model {
namespace {

// Works out the compile code and the match offsets a regular expression must give, without
// building a program. search() and compileCode() share parse(), which turns the pattern into a
// vector of items while adding up the bytes a compiled program would take, so that its size limit
// is kept too. search() then calls Matcher::match() at each permitted start in rising order and
// stops at the first success. The matcher writes tags straight into the Outcome, whose offsets
// must all be -1 beforehand.
enum Kind { CHAR, ANY, SET, NOTSET, LINESTART, LINEEND, OPEN, CLOSE, WORDSTART, WORDEND, BACKREF };

struct Item {
    Kind kind = CHAR;
    unsigned char c = 0;       // CHAR
    std::bitset<256> members;  // SET, NOTSET
    int tag = 0;               // OPEN, CLOSE, BACKREF
    char closure = 0;          // 0, '*', '+' or '-'
};

// Bytes the engine's program spends on an item without its closure.
int itemBytes(const Item &item) {
    switch (item.kind) {
    case CHAR:
    case OPEN:
    case CLOSE:
    case BACKREF: return 2;
    case SET:
    case NOTSET: return 33;
    default: return 1;
    }
}

// Serves escapes inside and outside sets. A character without a special meaning stands for itself,
// so an escaped dot is a plain dot.
unsigned char escaped(unsigned char c) {
    if (c == 'b') return 8;
    if (c == 'f') return 12;
    if (c == 'n') return 10;
    if (c == 'r') return 13;
    if (c == 't') return 9;
    return c;
}

// Reads pattern into items; returns the compile code.
int parse(const std::string &pattern, std::vector<Item> &items) {
    if (pattern.empty()) return 6;
    if (pattern.size() > 511) return 4;
    const size_t n = pattern.size();
    // Gives 0 past the end, so the look-ahead below needs no bounds test of its own.
    auto at = [&](size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(pattern[i]) : 0;
    };
    int bytes = 1;  // the final end
    std::vector<int> open;
    int tags = 0;
    bool closed = false;  // the last item already has its closure
    // False means the program has outgrown its limit, which callers turn into code 4. A short
    // pattern can reach it: 32 sets of one letter are 96 characters but cost 1 + 32 * 33 = 1057
    // bytes.
    auto add = [&](Item item) -> bool {
        bytes += itemBytes(item);
        items.push_back(item);
        closed = false;
        return bytes <= 1056;
    };
    size_t i = 0;
    while (i < n) {
        unsigned char ch = at(i);
        Item item;
        // An anchor only as the first character, as $ is only as the last; elsewhere both fall
        // through to plain characters.
        if (ch == '^' && i == 0) {
            item.kind = LINESTART;
            ++i;
        } else if (ch == '$' && i == n - 1) {
            item.kind = LINEEND;
            ++i;
        } else if (ch == '.') {
            item.kind = ANY;
            ++i;
        } else if (ch == '[') {
            ++i;
            item.kind = SET;
            if (at(i) == '^') {
                item.kind = NOTSET;
                ++i;
            }
            // Right after the opening, a hyphen and then a bracket are members, so []a] holds ]
            // and a.
            if (at(i) == '-') item.members.set(at(i++));
            if (at(i) == ']') item.members.set(at(i++));
            for (;;) {
                if (i >= n) return 25;
                unsigned char m = at(i);
                if (m == ']') break;
                if (m == '-' && at(i + 1) != ']' && at(i + 1) != 0) {
                    // The lower bound is already a member, so the range starts one above it: [a-d]
                    // adds b, c and d here. A descending range adds nothing. A hyphen just before
                    // the closing bracket is a plain member.
                    for (int k = at(i - 1) + 1; k <= at(i + 1); ++k) item.members.set(k);
                    i += 2;
                } else if (m == '\\' && i + 1 < n) {
                    item.members.set(escaped(at(i + 1)));
                    i += 2;
                } else {
                    item.members.set(m);
                    ++i;
                }
            }
            ++i;
        } else if (ch == '*' || ch == '+' || ch == '-') {
            if (i == 0) return 26;
            ++i;
            // Further closures on the same item are dropped and the first one stays: a*+ is read
            // as a*.
            if (closed) continue;
            // There is an item to look at, since i > 0 means an earlier character has already
            // added one.
            Kind k = items.back().kind;
            if (k != CHAR && k != ANY && k != SET && k != NOTSET) return 27;
            items.back().closure = static_cast<char>(ch);
            // A + costs the item's bytes a second time: a+ comes to 1 + 2 + 2 + 2 = 7 bytes with
            // the final end.
            bytes += 2 + (ch == '+' ? itemBytes(items.back()) : 0);
            if (bytes > 1056) return 4;
            closed = true;
            continue;
        } else if (ch == '\\') {
            if (i + 1 >= n) {
                // A lone backslash at the pattern's end is a plain character.
                item.c = '\\';
                ++i;
            } else {
                unsigned char e = at(i + 1);
                i += 2;
                bool afterOpen = !items.empty() && items.back().kind == OPEN && !closed;
                bool afterWordStart = !items.empty() && items.back().kind == WORDSTART && !closed;
                if (e == '(') {
                    if (tags == 9) return 28;
                    item.kind = OPEN;
                    item.tag = ++tags;
                    if (!add(item)) return 4;
                    open.push_back(tags);
                    continue;
                }
                if (e == ')') {
                    if (afterOpen) return 29;
                    if (open.empty()) return 30;
                    item.kind = CLOSE;
                    // Closes the innermost open tag, so in \(a\(b\)\) tag 2 ends before tag 1.
                    item.tag = open.back();
                    if (!add(item)) return 4;
                    open.pop_back();
                    continue;
                }
                if (e >= '1' && e <= '9') {
                    int t = e - '0';
                    // Only the innermost open tag is refused here; a reference to an outer tag
                    // that is still open passes.
                    if (!open.empty() && open.back() == t) return 32;
                    if (t > tags) return 33;
                    item.kind = BACKREF;
                    item.tag = t;
                } else if (e == '<') {
                    item.kind = WORDSTART;
                } else if (e == '>') {
                    if (afterWordStart) return 31;
                    item.kind = WORDEND;
                } else {
                    item.c = escaped(e);
                }
            }
        } else {
            item.c = ch;
            ++i;
        }
        if (!add(item)) return 4;
    }
    if (!open.empty()) return 34;
    return 0;
}

// Holds references only, so items, text and Outcome must outlive it. Case is ignored, when asked,
// for CHAR items alone; sets and back-references compare exact bytes.
struct Matcher {
    const std::vector<Item> &items;
    const std::string &text;
    bool caseSensitive;
    uint32_t options;
    const unsigned char *words;
    Outcome &out;

    long size() const { return static_cast<long>(text.size()); }
    unsigned char ch(long p) const {
        return static_cast<unsigned char>(text[static_cast<size_t>(p)]);
    }
    bool lineEnd(unsigned char c) const {
        return (c == 10 && (options & 1)) || (c == 13 && (options & 2));
    }
    // Positions before the text and at its end count as non-word, so a word can start at 0 and end
    // at size().
    bool word(long p) const { return p >= 0 && p < size() && words[ch(p)]; }

    static unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

    // Does the one-character item match the character at p?
    bool one(const Item &item, long p) const {
        // Also what ends the counting loop of a closure at the end of the text.
        if (p >= size()) return false;
        unsigned char t = ch(p);
        switch (item.kind) {
        case CHAR: return caseSensitive ? t == item.c : lower(t) == lower(item.c);
        case ANY: return true;
        case SET: return item.members.test(t);
        case NOTSET: return !item.members.test(t);
        default: return false;
        }
    }

    // The end of a match of items[k..] from p, or -1.
    long match(size_t k, long p) {
        if (k == items.size()) return p;
        const Item &item = items[k];
        if (item.closure) {
            long most = 0;
            while (one(item, p + most) && (item.closure != '-' || most < 1)) ++most;
            // With + and no matching character, most is 0 and least is 1, so the loop below never
            // runs and the item fails.
            long least = item.closure == '+' ? 1 : 0;
            // Gives characters back until the rest fits: for a*ab on "aab", most is 2, the rest
            // fails at 2, then matches from 1 and the end is 3.
            for (long reps = most; reps >= least; --reps) {
                long e = match(k + 1, p + reps);
                if (e >= 0) return e;
            }
            return -1;
        }
        switch (item.kind) {
        case CHAR:
        case ANY:
        case SET:
        case NOTSET: return one(item, p) ? match(k + 1, p + 1) : -1;
        case LINESTART: return p == 0 || lineEnd(ch(p - 1)) ? match(k + 1, p) : -1;
        case LINEEND: return p == size() || lineEnd(ch(p)) ? match(k + 1, p) : -1;
        // The offset is not taken back when the rest fails, so tags can keep values from abandoned
        // tries, and later back-references read them.
        case OPEN: out.tagStart[item.tag] = p; return match(k + 1, p);
        case CLOSE: out.tagEnd[item.tag] = p; return match(k + 1, p);
        case WORDSTART: return !word(p - 1) && word(p) ? match(k + 1, p) : -1;
        case WORDEND: return word(p - 1) && !word(p) ? match(k + 1, p) : -1;
        case BACKREF: {
            long s = out.tagStart[item.tag], e = out.tagEnd[item.tag];
            // A tag that is unset or empty matches the empty string instead of failing.
            if (s < 0 || e < 0 || e <= s) return match(k + 1, p);
            // For \(ab\)\1 on "abab", s is 0, e is 2 and p is 2, so two characters are compared
            // and the match ends at 4.
            long len = e - s;
            if (p + len > size() ||
                text.compare(static_cast<size_t>(p), static_cast<size_t>(len), text,
                             static_cast<size_t>(s), static_cast<size_t>(len)) != 0)
                return -1;
            return match(k + 1, p + len);
        }
        }
        return -1;
    }
};

}  // namespace

int compileCode(const std::string &pattern) {
    std::vector<Item> items;
    return parse(pattern, items);
}

Outcome search(const std::string &pattern, bool caseSensitive, const std::string &fullText,
               uint32_t options, const unsigned char *wordFlags) {
    Outcome out;
    for (int t = 0; t < 10; ++t) out.tagStart[t] = out.tagEnd[t] = -1;
    std::vector<Item> items;
    out.code = parse(pattern, items);
    // With a compile error found stays 0 and the tags stay -1.
    if (out.code) return out;
    std::string text = fullText.substr(0, fullText.find('\0'));
    Matcher m{items, text, caseSensitive, options, wordFlags, out};
    long n = m.size();
    bool anchored = !items.empty() && items[0].kind == LINESTART;
    bool lines = (options & 3) != 0;
    // The p == 0 test gives an empty text its one try. The end of a longer text is not a start, so
    // with no line-end options $ finds nothing in "ab".
    for (long p = 0; p < n || p == 0; ++p) {
        // An anchored search tries the text start and each position that
        // follows a line end without being one itself.
        if (anchored && p > 0 && !(lines && m.lineEnd(m.ch(p - 1)) && !m.lineEnd(m.ch(p))))
            continue;
        long e = m.match(0, p);
        if (e >= 0) {
            out.found = 1;
            out.tagStart[0] = p;
            out.tagEnd[0] = e;
            return out;
        }
    }
    return out;
}

}  // namespace regex_model
