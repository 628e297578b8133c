// The one-pass decision of a doubled group, with PCRE2's own tables.
#include "dialect/doubled.h"

// Recognises a parsed pattern made of a group, a run and a back-reference, and turns it into byte
// tables for a RegexRepeat. buildDoubled flattens the tree, walks its elements from left to right
// and has probeNode ask PCRE2 which single bytes each one takes. The tables hold only for lines
// that doubledReads accepts, so a caller asks that first, and with a caseless pattern decides on
// doubledLower's copy.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The elements of a concatenation, with one-branch alternations and nested
// concatenations opened.
void flatten(const RegexNode &node, std::vector<const RegexNode *> &out) {
    if (node.kind == RegexNode::CONCAT ||
        (node.kind == RegexNode::ALTERNATE && node.children.size() == 1)) {
        for (const RegexNode &child : node.children) flatten(child, out);
        return;
    }
    // Groups and repeats stay whole: buildDoubled opens the group itself and must see its closure
    // as one element.
    out.push_back(&node);
}

bool singleCharacter(const RegexNode &node) {
    return node.kind == RegexNode::LITERAL || node.kind == RegexNode::CLASS ||
           node.kind == RegexNode::ANY;
}

bool isAssert(const RegexNode *node, AssertKind kind) {
    return node->kind == RegexNode::ASSERT && node->character == static_cast<uint32_t>(kind);
}

// The bytes a pattern takes as a whole one-byte subject, as PCRE2 answers:
// 256 flags (NUL never: the decision ends a text there; in UTF-8 text the
// ASCII bytes alone, the only ones a line it decides holds).
bool probe(const std::string &pattern, uint32_t flags, bool utf8, unsigned char takes[256]) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   flags, &code, &offset, nullptr);
    if (!re) return false;
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
    bool ok = data != nullptr;
    std::memset(takes, 0, 256);
    for (unsigned c = 1; ok && c < (utf8 ? 0x80u : 256u); ++c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Anchored at both ends, so that an empty match beside the byte does not count as taking
        // it.
        const int rc =
            pcre2_match(re, &byte, 1, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
        if (rc >= 0)
            takes[c] = 1;
        else if (rc != PCRE2_ERROR_NOMATCH)
            ok = false;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(re);
    return ok;
}

bool probeNode(const RegexNode &node, const TranslateOptions &options, uint32_t flags,
               unsigned char takes[256]) {
    Translation one;
    one.tree = node;
    return probe(emitPattern(one, options, TARGET_PCRE2), flags, options.utf8, takes);
}

}  // namespace

bool buildDoubled(const Translation &translation, const TranslateOptions &given, uint32_t pcreFlags,
                  RegexRepeat &repeat) {
    // The result is built in `p` and moved over at the end, so a false return leaves `repeat`
    // empty.
    repeat = RegexRepeat();
    if (given.wholeLine || !translation.backReferences || translation.groups != 1) return false;
    TranslateOptions options = given;
    std::vector<const RegexNode *> e;
    flatten(translation.tree, e);
    size_t i = 0;
    RegexRepeat p;
    if (i < e.size() && isAssert(e[i], ASSERT_WORD_START)) {
        p.wordStart = true;
        ++i;
    }
    if (i >= e.size() || e[i]->kind != RegexNode::GROUP) return false;
    const uint32_t group = static_cast<uint32_t>(e[i]->group);
    // The group: X*, X\+, or X X*.
    std::vector<const RegexNode *> inside;
    flatten(e[i]->children[0], inside);
    ++i;
    const RegexNode *body = nullptr;
    unsigned char lead[256] = {};
    if (inside.size() == 2 && singleCharacter(*inside[0])) {
        p.leading = true;
        if (!probeNode(*inside[0], options, pcreFlags, lead)) return false;
        inside.erase(inside.begin());
    }
    if (inside.size() != 1 || inside[0]->kind != RegexNode::REPEAT || inside[0]->max != -1)
        return false;
    const RegexNode &closure = *inside[0];
    // X\{2,\} and X X\+ both ask for two copies, which `leading` cannot say.
    if (closure.min > 1 || (closure.min == 1 && p.leading)) return false;
    body = &closure.children[0];
    if (!singleCharacter(*body)) return false;
    unsigned char bodyTakes[256];
    if (!probeNode(*body, options, pcreFlags, bodyTakes)) return false;
    // X\+ is read as X X*, with the body's table as its lead.
    if (closure.min == 1) {
        p.leading = true;
        std::memcpy(lead, bodyTakes, sizeof lead);
    }
    // Compared by the bytes taken, not by spelling: without case folding, [a-z][a-z]* passes and
    // [A-Z][a-z]* does not.
    if (p.leading && std::memcmp(lead, bodyTakes, sizeof lead) != 0) return false;
    // The run, the back-reference and perhaps the word end.
    std::vector<const RegexNode *> run;
    for (; i < e.size() && singleCharacter(*e[i]); ++i) run.push_back(e[i]);
    // For a BACKREF node `character` is the group's number. An empty run, as in \(a*\)\1, is
    // refused.
    if (run.empty() || i >= e.size() || e[i]->kind != RegexNode::BACKREF ||
        e[i]->character != group)
        return false;
    ++i;
    if (i < e.size() && isAssert(e[i], ASSERT_WORD_END)) {
        p.wordEnd = true;
        ++i;
    }
    // An element left over would go unchecked by the decision, so the pattern is refused.
    if (i != e.size()) return false;

    unsigned char word[256];
    if (!probe("\\w", pcreFlags, options.utf8, word)) return false;
    // One table of 256 flags for each run element, end to end: byte c of element k is at k * 256 +
    // c.
    p.run.assign(run.size() * 256, 0);
    for (size_t k = 0; k < run.size(); ++k)
        if (!probeNode(*run[k], options, pcreFlags, &p.run[k * 256])) return false;
    completeRepeat(p, run.size(), bodyTakes, word);
    repeat = std::move(p);
    return true;
}

bool doubledReads(const char *line, size_t length, bool utf8) {
    if (!utf8) return std::memchr(line, 0, length) == nullptr;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(line);
    size_t i = 0;
    const uint64_t LOW = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, t + i, 8);
        // A zero byte less 1 borrows to 0xFF, and ~w keeps its high bit, so the test is nonzero.
        if ((w & HIGH) || ((w - LOW) & ~w & HIGH)) return false;  // a byte above 0x7F, or a NUL
    }
    // The last bytes, fewer than eight: a line of 13 leaves 5.
    for (; i < length; ++i)
        if (t[i] == 0 || t[i] >= 0x80) return false;
    return true;
}

void doubledLower(const char *line, size_t length, std::string &out) {
    out.assign(line, length);
    // Bytes outside A to Z stay as they are, and the length does not change.
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}
