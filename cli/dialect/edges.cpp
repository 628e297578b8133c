// Patterns decided by one fixed window with edge rules.
#include "dialect/edges.h"

namespace {

bool wordByte(uint32_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
}

bool asciiLetter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// One element of a pattern read as a sequence: an assertion, or a single
// character element taken from `min` to `max` times (max -1: no bound).
struct Element {
    const RegexNode *node;
    bool assertion;
    int min, max;
};

bool flatten(const RegexNode &node, std::vector<Element> &out) {
    switch (node.kind) {
    case RegexNode::EMPTY: return true;
    case RegexNode::CONCAT:
        for (const RegexNode &child : node.children)
            if (!flatten(child, out)) return false;
        return true;
    case RegexNode::GROUP: return flatten(node.children[0], out);
    case RegexNode::ALTERNATE: return node.children.size() == 1 && flatten(node.children[0], out);
    case RegexNode::ASSERT: out.push_back({&node, true, 0, 0}); return true;
    case RegexNode::LITERAL:
    case RegexNode::CLASS:
    case RegexNode::ANY: out.push_back({&node, false, 1, 1}); return true;
    case RegexNode::REPEAT: {
        const RegexNode &child = node.children[0];
        if (child.kind != RegexNode::LITERAL && child.kind != RegexNode::CLASS &&
            child.kind != RegexNode::ANY)
            return false;
        out.push_back({&child, false, node.min, node.max});
        return true;
    }
    case RegexNode::BACKREF: return false;
    }
    return false;
}

// The bytes one single-character element takes, as the engines read it;
// false where that is not one byte each (in UTF-8 text: anything but ASCII
// without case folding).
bool elementSet(const RegexNode &node, const TranslateOptions &options, ByteSet &set) {
    set = emptySet();
    if (options.utf8) {
        if (node.kind == RegexNode::ANY) return false;
        if (node.kind == RegexNode::LITERAL) {
            const uint32_t c = node.character;
            if (c >= 0x80) return false;
            addByte(set, static_cast<unsigned char>(c));
            if (options.ignoreCase && asciiLetter(c)) {
                // K and S have case forms beyond ASCII (the Kelvin sign, the long s).
                if ((c | 0x20) == 'k' || (c | 0x20) == 's') return false;
                addByte(set, static_cast<unsigned char>(c ^ 0x20));
            }
            return true;
        }
        if (options.ignoreCase) return false;
        if (node.negated || (node.named & ~(NAMED_DIGIT | NAMED_XDIGIT | NAMED_CNTRL)))
            return false;
        for (const ClassItem &item : node.items)
            if (item.high >= 0x80) return false;
        for (uint32_t c = 0; c < 0x80; ++c)
            if (classHolds(node, c, true, false)) addByte(set, static_cast<unsigned char>(c));
        dropLineBreaks(set);
        return true;
    }
    for (uint32_t c = 0; c < 256; ++c) {
        bool held = false;
        switch (node.kind) {
        case RegexNode::LITERAL:
            held = c == node.character ||
                   (options.ignoreCase && asciiLetter(c) && (c ^ 0x20) == node.character);
            break;
        case RegexNode::CLASS: held = classHolds(node, c, false, options.ignoreCase); break;
        case RegexNode::ANY: held = true; break;
        default: return false;
        }
        if (held) addByte(set, static_cast<unsigned char>(c));
    }
    dropLineBreaks(set);
    return true;
}

bool empty(const ByteSet &set) { return !(set.bits[0] | set.bits[1] | set.bits[2] | set.bits[3]); }

// The set's members that are word bytes (word true) or are not.
ByteSet wordPart(const ByteSet &set, bool word) {
    ByteSet out = emptySet();
    for (unsigned c = 0; c < 256; ++c)
        if (setHolds(set, static_cast<unsigned char>(c)) && wordByte(c) == word)
            addByte(out, static_cast<unsigned char>(c));
    return out;
}

// One assertion at an end of the window: the rule for the byte beyond that
// end (`edge`), and what it asks of the window's own byte there (`set`).
// False for an assertion that a window cannot say there.
bool applyEdge(AssertKind kind, bool atStart, uint8_t &edge, ByteSet &set) {
    const ByteSet words = wordPart(set, true), others = wordPart(set, false);
    switch (kind) {
    case ASSERT_LINE_START:
        if (!atStart) return false;
        edge |= EDGE_LINE_START;
        return true;
    case ASSERT_LINE_END:
        if (atStart) return false;
        edge |= EDGE_LINE_END;
        return true;
    case ASSERT_WORD_START:
        // No word byte before the word, a word byte at its start.
        edge |= atStart ? EDGE_NOT_WORD : EDGE_WORD;
        set = atStart ? words : others;
        return true;
    case ASSERT_WORD_END:
        edge |= atStart ? EDGE_WORD : EDGE_NOT_WORD;
        set = atStart ? others : words;
        return true;
    case ASSERT_WORD_BOUNDARY:
    case ASSERT_NOT_WORD_BOUNDARY: {
        // Beside a byte of one kind only, the other kind beyond (\b) or the same (\B).
        const bool allWords = empty(others), noWords = empty(words);
        if (allWords == noWords) return false;
        const bool wordBeyond = (kind == ASSERT_WORD_BOUNDARY) != allWords;
        edge |= wordBeyond ? EDGE_WORD : EDGE_NOT_WORD;
        return true;
    }
    }
    return false;
}

bool branchWindow(const RegexNode &branch, const TranslateOptions &options, bool wordRegexp,
                  FilterWindow &window) {
    std::vector<Element> elements;
    if (!flatten(branch, elements)) return false;
    size_t low = 0, high = elements.size();
    if (!wordRegexp) {
        // A repetition at an end, with nothing beyond it, down to its least copies.
        while (low < high && !elements[low].assertion && elements[low].max != elements[low].min) {
            elements[low].max = elements[low].min;
            if (elements[low].min == 0) ++low;
        }
        while (low < high && !elements[high - 1].assertion &&
               elements[high - 1].max != elements[high - 1].min) {
            elements[high - 1].max = elements[high - 1].min;
            if (elements[high - 1].min == 0) --high;
        }
    }
    size_t first = low;
    while (first < high && elements[first].assertion) ++first;
    size_t last = high;
    while (last > first && elements[last - 1].assertion) --last;
    window = FilterWindow();
    for (size_t i = first; i < last; ++i) {
        const Element &e = elements[i];
        if (e.assertion || e.min != e.max) return false;
        ByteSet set;
        if (!elementSet(*e.node, options, set)) return false;
        if (window.sets.size() + static_cast<size_t>(e.min) > DIALECT_EDGE_WINDOW_LIMIT)
            return false;
        for (int k = 0; k < e.min; ++k) window.sets.push_back(set);
    }
    if (window.sets.empty()) return false;
    // The edges that narrow the end bytes first, so that \b and \B read the bytes left.
    for (bool narrowing : {true, false}) {
        for (size_t i = low; i < first; ++i) {
            const AssertKind kind = static_cast<AssertKind>(elements[i].node->character);
            const bool narrows = kind == ASSERT_WORD_START || kind == ASSERT_WORD_END;
            if (narrows == narrowing && !applyEdge(kind, true, window.before, window.sets.front()))
                return false;
        }
        for (size_t i = last; i < high; ++i) {
            const AssertKind kind = static_cast<AssertKind>(elements[i].node->character);
            const bool narrows = kind == ASSERT_WORD_START || kind == ASSERT_WORD_END;
            if (narrows == narrowing && !applyEdge(kind, false, window.after, window.sets.back()))
                return false;
        }
    }
    if (wordRegexp) {
        window.before |= EDGE_NOT_WORD;
        window.after |= EDGE_NOT_WORD;
    }
    // In UTF-8 text a byte above 0x7F beside the window may be of a word
    // character, which the filter's word bytes are not: a rule that asks
    // for one would pass over a line that matches.
    if (options.utf8 && ((window.before | window.after) & EDGE_WORD)) return false;
    // A position that takes nothing: the pattern never matches, which the engine says.
    for (const ByteSet &set : window.sets)
        if (empty(set)) return false;
    return true;
}

}  // namespace

bool decidingWindows(const Translation &translation, const TranslateOptions &options,
                     bool wordRegexp, std::vector<FilterWindow> &out) {
    out.clear();
    if (translation.backReferences || options.wholeLine) return false;
    const RegexNode &tree = translation.tree;
    if (tree.kind != RegexNode::ALTERNATE || tree.children.empty()) return false;
    for (const RegexNode &branch : tree.children) {
        FilterWindow window;
        if (!branchWindow(branch, options, wordRegexp, window)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(window));
    }
    return true;
}
