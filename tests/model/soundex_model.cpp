// Test model: a slow, literal Soundex coder and search, for differential tests.
#include "soundex_model.h"

namespace {

// Codes text one character at a time with a small state machine, Coder, that both functions share.
// modelSoundexCode() joins what the steps give for a pattern; modelSoundexSearch() replays the
// same steps from each candidate start and compares the growing result with the code. A Coder
// carries its state from step to step, so each new start needs a fresh one.
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The digit of a letter, or ' ' for the letters that carry none.
char digitOf(unsigned char letter) {
    switch (letter >= 'a' ? letter - 32 : letter) {
    case 'B':
    case 'F':
    case 'P':
    case 'V': return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z': return '2';
    case 'D':
    case 'T': return '3';
    case 'L': return '4';
    case 'M':
    case 'N': return '5';
    case 'R': return '6';
    default: return ' ';
    }
}

struct Coder {
    bool betweenWords = true;
    char previous = ' ';
    int digits = 0;

    // The character given for c, or an empty string.
    std::string step(unsigned char c) {
        if (!isLetter(c)) {
            // Leading non-letters give nothing, and a later run of them gives a single space.
            if (betweenWords) return "";
            betweenWords = true;
            return " ";
        }
        if (betweenWords) {
            betweenWords = false;
            // The first letter's digit counts as given, so in "Pfister" the f is dropped and the
            // code is P236.
            previous = digitOf(c);
            digits = 0;
            return std::string(1, static_cast<char>(c >= 'a' ? c - 32 : c));
        }
        char d = digitOf(c);
        if (d == previous) return "";
        // Letters without a digit are stored too, so the same digit can be given again after a
        // vowel.
        previous = d;
        if (d == ' ' || digits == 3) return "";
        ++digits;
        return std::string(1, d);
    }
};

}  // namespace

std::string modelSoundexCode(const std::string &pattern) {
    Coder coder;
    std::string code;
    for (char c : pattern) code += coder.step(static_cast<unsigned char>(c));
    if (!code.empty() && code.back() == ' ') code.pop_back();
    return code;
}

ModelSoundexMatch modelSoundexSearch(const std::string &code, const std::string &text) {
    for (size_t s = 0; s < text.size(); ++s) {
        bool tried = s == 0 || !isLetter(static_cast<unsigned char>(text[s])) ||
                     !isLetter(static_cast<unsigned char>(text[s - 1]));
        if (!tried) continue;
        Coder coder;
        std::string given;
        size_t t = s;
        while (t < text.size() && given.size() < code.size()) {
            given += coder.step(static_cast<unsigned char>(text[t]));
            ++t;
            // A step gives at most one character, so given is never longer than code here.
            if (code.compare(0, given.size(), given) != 0) break;
        }
        // The end lies just past the character that completed the code: R163 in "Roberts" ends at
        // 6, before the s.
        if (given == code) return {1, static_cast<long>(s), static_cast<long>(t)};
    }
    return {0, -1, -1};
}
