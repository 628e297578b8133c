// The Soundex engine's table and coder, shared by the compile and the search.
#ifndef DUZOZI16_SGREP_H
#define DUZOZI16_SGREP_H

#include <array>
#include <cstdint>
#include <vector>

#include "duzozi16.h"

// The mark for "between words"; no letter's entry is '*'.
constexpr char SOUNDEX_BETWEEN_WORDS = '*';
constexpr char SOUNDEX_BLANK = ' ';
// Longest pattern COMPILESGREP keeps: `pattern` holds it and its terminator.
constexpr int SOUNDEX_PATTERN_MAX = SEARCHINFO_PATTERN_BYTES - 1;
// Digits a word's code holds at most.
constexpr int SOUNDEX_WORD_DIGITS = 3;

// Digit of each byte ('1'..'6'), blank for the letters without one and for
// every non-letter, '*' at index 0.
extern const std::array<char, 256> soundexTable;
// Nonzero for the 52 ASCII letters, the only bytes that make words.
extern const std::array<unsigned char, 256> soundexLetter;

// The coder's state: the previous code ('*' between words) and the digits
// given so far for the current word.
struct SoundexCoder {
    char previous = SOUNDEX_BETWEEN_WORDS;
    int digits = 0;
};

// Codes one character: returns the character the coder gives, or 0 when it
// gives nothing.
inline char soundexStep(SoundexCoder &coder, unsigned char c) {
    if (!soundexLetter[c]) {
        // A non-letter ends the word: one separator, however many follow.
        if (coder.previous == SOUNDEX_BETWEEN_WORDS) return 0;
        coder.previous = SOUNDEX_BETWEEN_WORDS;
        return SOUNDEX_BLANK;
    }
    const char d = soundexTable[c];
    if (coder.previous == SOUNDEX_BETWEEN_WORDS) {
        // The first letter of a word is given itself, in upper case.
        coder.previous = d;
        coder.digits = 0;
        return static_cast<char>(c >= 'a' ? c - 32 : c);
    }
    // Neighbours with the same code count once; a vowel lets a digit come again.
    if (d == coder.previous) return 0;
    coder.previous = d;
    if (d == SOUNDEX_BLANK || coder.digits == SOUNDEX_WORD_DIGITS) return 0;
    ++coder.digits;
    return d;
}

// Writes the Soundex code of text into code (at most as many characters as
// text has, plus the terminator), without the trailing separator.
void soundexEncode(const char *text, char *code);

// The windows every match of a compiled record holds, in order: the first
// letter of each word of its code, either case. False for an empty code.
struct FilterWindow;
bool soundexWindows(const SearchInfo *record, std::vector<FilterWindow> &windows);

// The candidate lines of a compiled record for the filter, found by the
// engine itself: lines that hold a word start with the code's first letter
// from which the code is given, before a line feed or NUL. False for a
// record without a code.
struct LineFinder;
bool soundexFinder(const SearchInfo *record, LineFinder &finder);

// The search of SGREP on [text, text + length) of a record that holds a
// non-empty code and no error: 1 with tag 0 set, or 0. A NUL is a
// non-letter like any other; SGREP itself passes its text up to the NUL.
int soundexSearch(const char *text, size_t length, SearchInfo *record);

#endif  // DUZOZI16_SGREP_H
