// Helpers that the library's tests and the tool's tests share: a text as a
// C literal for failure messages, a guard for test-wide settings, and seeded
// random texts and edits of them.
#ifndef DUZOZI16_TESTS_COMMON_H
#define DUZOZI16_TESTS_COMMON_H

#include <cstdio>
#include <random>
#include <string>

// A text as a quoted C literal: quotes and backslashes escaped, line feeds,
// carriage returns and tabs by name, every other byte outside printable
// ASCII as \xHH (with "" after it where a hex digit follows, so that the
// literal pastes back into a test as the same bytes). With `breakLines`, a
// real line break follows each \n, so that a text of many lines reads as
// lines in a failure message.
inline std::string printable(const std::string &bytes, bool breakLines = false) {
    std::string out = "\"";
    bool afterHex = false;
    for (unsigned char c : bytes) {
        const bool hexDigit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (afterHex && hexDigit) out += "\"\"";
        afterHex = false;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += breakLines ? "\\n\n" : "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            afterHex = true;
        }
    }
    return out + "\"";
}

// Sets a test-wide setting for the guard's scope and puts the old value back
// however the scope is left, a failed assertion included, so that no test
// sees another's.
template <typename T>
class ScopedSetting {
public:
    ScopedSetting(T &setting, T value) : setting_(setting), saved_(setting) { setting_ = value; }
    ~ScopedSetting() { setting_ = saved_; }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;

private:
    T &setting_;
    T saved_;
};

// `count` letters drawn at random from the first `letters` of `alphabet`
// (each a character of one or more bytes).
inline std::string randomLetters(std::mt19937 &random, const char *const *alphabet, size_t letters,
                                 size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += alphabet[random() % letters];
    return s;
}

// `s` with up to `edits` random edits at byte places, each a deletion, an
// insertion or a substitution of a letter drawn as randomLetters draws them
// (substitutions only with `substitutions`).
inline std::string randomlyEdited(std::mt19937 &random, std::string s, int edits,
                                  const char *const *alphabet, size_t letters,
                                  bool substitutions = false) {
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = random() % s.size();
        const char *letter = alphabet[random() % letters];
        switch (substitutions ? 2 : random() % 3) {
        case 0: s.erase(at, 1); break;
        case 1: s.insert(at, letter); break;
        default: s.replace(at, 1, letter); break;
        }
    }
    return s;
}

#endif  // DUZOZI16_TESTS_COMMON_H
