// editCompile: the pattern's characters become the masks of their classes,
// for the search forwards and backwards, and the scan for its length and k.
#include <algorithm>

#include "edit/edit.h"
#include "platform/platform.h"

namespace {

// The characters of the pattern as keys, and the case forms each matches.
struct PatternChar {
    // Three places suffice: the character itself, its lower case and its upper case. Only the
    // first `count` are in use.
    uint32_t keys[3];
    int count;
};

// Drops a repeated key, so with case ignored "a" ends with two keys and a digit with one. The
// bound of three is not tested here; the callers keep to it.
void addKey(PatternChar &c, uint32_t key) {
    for (int i = 0; i < c.count; ++i)
        if (c.keys[i] == key) return;
    c.keys[c.count++] = key;
}

std::vector<PatternChar> charactersOf(const unsigned char *pattern, size_t length, unsigned flags) {
    const bool ignoreCase = (flags & EDIT_IGNORE_CASE) != 0;
    std::vector<PatternChar> chars;
    // Has no step of its own: editDecode or the byte branch moves `at` on.
    for (size_t at = 0; at < length;) {
        PatternChar c{{0, 0, 0}, 0};
        if (flags & EDIT_UTF8) {
            const uint32_t key = editDecode(pattern, length, at);
            addKey(c, key);
            // Keys from EDIT_MALFORMED up stand for stray bytes, not code points, so they get no
            // case forms.
            if (ignoreCase && key < EDIT_MALFORMED) {
                addKey(c, editLowerOf(key));
                addKey(c, editUpperOf(key));
            }
        } else {
            const unsigned char b = pattern[at++];
            addKey(c, b);
            if (ignoreCase) {
                addKey(c, AnsiLowerChar(b));
                addKey(c, AnsiUpperChar(b));
            }
        }
        chars.push_back(c);
    }
    return chars;
}

// The words of a class lie together: with 2 blocks, bit 70 of class 2 is bit 6 of word 5.
void setBit(std::vector<uint64_t> &masks, int blocks, unsigned cls, int bit) {
    masks[static_cast<size_t>(cls) * static_cast<size_t>(blocks) + static_cast<size_t>(bit / 64)] |=
        uint64_t{1} << (bit % 64);
}

}  // namespace

int editCompile(const char *pattern, size_t length, int errors, unsigned flags, EditPattern &out) {
    if (length == 0) return EDIT_E_EMPTY;
    if (length > EDIT_PATTERN_LIMIT) return EDIT_E_TOO_LONG;
    const std::vector<PatternChar> chars =
        charactersOf(reinterpret_cast<const unsigned char *>(pattern), length, flags);
    EditPattern p;
    p.flags = flags;
    p.length = static_cast<int>(chars.size());
    p.errors = std::min(std::max(errors, 0), p.length);
    p.blocks = (p.length + 63) / 64;
    p.pad = 64 * p.blocks - p.length;

    // Classes: bytes, or ASCII, the class of absent characters, then the
    // pattern's other keys in order of first appearance.
    unsigned classes = 256;
    std::vector<std::pair<uint32_t, uint16_t>> keys;
    auto classOf = [&](uint32_t key) -> unsigned {
        if (!(flags & EDIT_UTF8) || key < 0x80) return key;
        for (const auto &k : keys)
            if (k.first == key) return k.second;
        keys.emplace_back(key, static_cast<uint16_t>(EDIT_CLASS_OTHER + 1 + keys.size()));
        return keys.back().second;
    };
    if (flags & EDIT_UTF8) {
        for (const PatternChar &c : chars)
            for (int i = 0; i < c.count; ++i) classOf(c.keys[i]);
        classes = EDIT_CLASS_OTHER + 1 + static_cast<unsigned>(keys.size());
        p.nearClasses.assign(0x800 - 0x80, static_cast<uint16_t>(EDIT_CLASS_OTHER));
        for (const auto &k : keys) {
            if (k.first < 0x800)
                p.nearClasses[k.first - 0x80] = k.second;
            else
                p.farClasses.push_back(k);
        }
        std::sort(p.farClasses.begin(), p.farClasses.end());
    }

    const size_t words = static_cast<size_t>(classes) * static_cast<size_t>(p.blocks);
    p.masks.assign(words, 0);
    p.reverse.assign(words, 0);
    for (int i = 0; i < p.length; ++i) {
        const PatternChar &c = chars[static_cast<size_t>(i)];
        for (int n = 0; n < c.count; ++n) {
            const unsigned cls = classOf(c.keys[n]);
            setBit(p.masks, p.blocks, cls, p.pad + i);
            setBit(p.reverse, p.blocks, cls, p.length - 1 - i);
        }
    }

    if (p.errors >= p.length)
        p.scan = EDIT_SCAN_EMPTY;
    else if (p.blocks > 1)
        p.scan = EDIT_SCAN_BLOCKS;
    else if (p.errors <= EDIT_ROWS_LIMIT)
        p.scan = EDIT_SCAN_ROWS;
    else
        p.scan = EDIT_SCAN_WORD;
    if (p.scan == EDIT_SCAN_ROWS) {
        // The pattern's bits, the top m of the word; those below stay clear.
        const uint64_t used = ~uint64_t{0} << p.pad;
        p.rows.resize(classes);
        for (unsigned cls = 0; cls < classes; ++cls) p.rows[cls] = ~p.masks[cls] & used;
    }
    // The lanes' masks, bytes or words: for bytes, or for an ASCII pattern in
    // UTF-8 text, whose characters on a line of ASCII are its bytes.
    bool ascii = true;
    for (size_t i = 0; i < length; ++i)
        ascii = ascii && static_cast<unsigned char>(pattern[i]) < 0x80;
    if ((!(p.flags & EDIT_UTF8) || ascii) && length <= EDIT_WORD_LANES_LIMIT) {
        // A table of 256 bytes for each byte of a lane, the low one first.
        const size_t tables = length <= EDIT_LANES_LIMIT ? 1 : 2;
        const size_t top = 64 - 8 * tables;  // the lane's lowest bit in the word
        const size_t bytes = (p.flags & EDIT_UTF8) ? 128 : 256;
        p.laneMasks.assign(256 * tables, 0);
        for (size_t c = 0; c < bytes; ++c) {
            for (size_t t = 0; t < tables; ++t)
                p.laneMasks[256 * t + c] = static_cast<uint8_t>(p.masks[c] >> (top + 8 * t));
            p.laneHigh = p.laneHigh || (c >= 128 && (p.masks[c] >> top) != 0);
        }
    }
    out = std::move(p);
    return EDIT_OK;
}
