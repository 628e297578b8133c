// UTF-8 characters for the edit-distance engine: decoding forwards and
// backwards with malformed bytes as characters of their own, and Unicode's
// simple case mappings (Unicode 14) as runs of code points that map by the
// same offset, every code point or every other one.
#include <algorithm>
#include <iterator>

#include "edit/edit.h"

namespace {

// A run stands for first, first + step, first + 2 * step and so on, `count` members in all. So
// {0x0100, 24, 2, 1} covers the even code points 0x0100 to 0x012E, each mapping to the odd one
// after it. The odd ones in between are inside the span but not in the run, and mapThrough leaves
// them as they are.
struct CaseRun {
    uint32_t first;  // the run's first code point
    // Members, not the width of the span: with step 2 the last member is at first + 2 * (count -
    // 1).
    uint16_t count;  // code points in it
    uint8_t step;    // 1: every code point from `first`, 2: every other one
    // Signed and wider than 16 bits, because some mappings go a long way down: 0xA7AB lies 42319
    // above its lower case.
    int32_t delta;   // what each maps to, less itself
};

// Must stay sorted by `first`, and no run may start inside another's span: mapThrough searches by
// halves and then looks at one run alone, so a misplaced entry would silently hide mappings.
// Several code points may share a target: 0x01C4 (+2) and 0x01C5 (+1) both give 0x01C6, and 0x212A
// less 8383 is 107, a plain 'k'.
constexpr CaseRun LOWER_RUNS[] = {
    {0x0041, 26, 1, 32},    {0x00C0, 23, 1, 32},    {0x00D8, 7, 1, 32},     {0x0100, 24, 2, 1},
    {0x0130, 1, 1, -199},   {0x0132, 3, 2, 1},      {0x0139, 8, 2, 1},      {0x014A, 23, 2, 1},
    {0x0178, 1, 1, -121},   {0x0179, 3, 2, 1},      {0x0181, 1, 1, 210},    {0x0182, 2, 2, 1},
    {0x0186, 1, 1, 206},    {0x0187, 1, 1, 1},      {0x0189, 2, 1, 205},    {0x018B, 1, 1, 1},
    {0x018E, 1, 1, 79},     {0x018F, 1, 1, 202},    {0x0190, 1, 1, 203},    {0x0191, 1, 1, 1},
    {0x0193, 1, 1, 205},    {0x0194, 1, 1, 207},    {0x0196, 1, 1, 211},    {0x0197, 1, 1, 209},
    {0x0198, 1, 1, 1},      {0x019C, 1, 1, 211},    {0x019D, 1, 1, 213},    {0x019F, 1, 1, 214},
    {0x01A0, 3, 2, 1},      {0x01A6, 1, 1, 218},    {0x01A7, 1, 1, 1},      {0x01A9, 1, 1, 218},
    {0x01AC, 1, 1, 1},      {0x01AE, 1, 1, 218},    {0x01AF, 1, 1, 1},      {0x01B1, 2, 1, 217},
    {0x01B3, 2, 2, 1},      {0x01B7, 1, 1, 219},    {0x01B8, 1, 1, 1},      {0x01BC, 1, 1, 1},
    {0x01C4, 1, 1, 2},      {0x01C5, 1, 1, 1},      {0x01C7, 1, 1, 2},      {0x01C8, 1, 1, 1},
    {0x01CA, 1, 1, 2},      {0x01CB, 9, 2, 1},      {0x01DE, 9, 2, 1},      {0x01F1, 1, 1, 2},
    {0x01F2, 2, 2, 1},      {0x01F6, 1, 1, -97},    {0x01F7, 1, 1, -56},    {0x01F8, 20, 2, 1},
    {0x0220, 1, 1, -130},   {0x0222, 9, 2, 1},      {0x023A, 1, 1, 10795},  {0x023B, 1, 1, 1},
    {0x023D, 1, 1, -163},   {0x023E, 1, 1, 10792},  {0x0241, 1, 1, 1},      {0x0243, 1, 1, -195},
    {0x0244, 1, 1, 69},     {0x0245, 1, 1, 71},     {0x0246, 5, 2, 1},      {0x0370, 2, 2, 1},
    {0x0376, 1, 1, 1},      {0x037F, 1, 1, 116},    {0x0386, 1, 1, 38},     {0x0388, 3, 1, 37},
    {0x038C, 1, 1, 64},     {0x038E, 2, 1, 63},     {0x0391, 17, 1, 32},    {0x03A3, 9, 1, 32},
    {0x03CF, 1, 1, 8},      {0x03D8, 12, 2, 1},     {0x03F4, 1, 1, -60},    {0x03F7, 1, 1, 1},
    {0x03F9, 1, 1, -7},     {0x03FA, 1, 1, 1},      {0x03FD, 3, 1, -130},   {0x0400, 16, 1, 80},
    {0x0410, 32, 1, 32},    {0x0460, 17, 2, 1},     {0x048A, 27, 2, 1},     {0x04C0, 1, 1, 15},
    {0x04C1, 7, 2, 1},      {0x04D0, 48, 2, 1},     {0x0531, 38, 1, 48},    {0x10A0, 38, 1, 7264},
    {0x10C7, 1, 1, 7264},   {0x10CD, 1, 1, 7264},   {0x13A0, 80, 1, 38864}, {0x13F0, 6, 1, 8},
    {0x1C90, 43, 1, -3008}, {0x1CBD, 3, 1, -3008},  {0x1E00, 75, 2, 1},     {0x1E9E, 1, 1, -7615},
    {0x1EA0, 48, 2, 1},     {0x1F08, 8, 1, -8},     {0x1F18, 6, 1, -8},     {0x1F28, 8, 1, -8},
    {0x1F38, 8, 1, -8},     {0x1F48, 6, 1, -8},     {0x1F59, 4, 2, -8},     {0x1F68, 8, 1, -8},
    {0x1F88, 8, 1, -8},     {0x1F98, 8, 1, -8},     {0x1FA8, 8, 1, -8},     {0x1FB8, 2, 1, -8},
    {0x1FBA, 2, 1, -74},    {0x1FBC, 1, 1, -9},     {0x1FC8, 4, 1, -86},    {0x1FCC, 1, 1, -9},
    {0x1FD8, 2, 1, -8},     {0x1FDA, 2, 1, -100},   {0x1FE8, 2, 1, -8},     {0x1FEA, 2, 1, -112},
    {0x1FEC, 1, 1, -7},     {0x1FF8, 2, 1, -128},   {0x1FFA, 2, 1, -126},   {0x1FFC, 1, 1, -9},
    {0x2126, 1, 1, -7517},  {0x212A, 1, 1, -8383},  {0x212B, 1, 1, -8262},  {0x2132, 1, 1, 28},
    {0x2160, 16, 1, 16},    {0x2183, 1, 1, 1},      {0x24B6, 26, 1, 26},    {0x2C00, 48, 1, 48},
    {0x2C60, 1, 1, 1},      {0x2C62, 1, 1, -10743}, {0x2C63, 1, 1, -3814},  {0x2C64, 1, 1, -10727},
    {0x2C67, 3, 2, 1},      {0x2C6D, 1, 1, -10780}, {0x2C6E, 1, 1, -10749}, {0x2C6F, 1, 1, -10783},
    {0x2C70, 1, 1, -10782}, {0x2C72, 1, 1, 1},      {0x2C75, 1, 1, 1},      {0x2C7E, 2, 1, -10815},
    {0x2C80, 50, 2, 1},     {0x2CEB, 2, 2, 1},      {0x2CF2, 1, 1, 1},      {0xA640, 23, 2, 1},
    {0xA680, 14, 2, 1},     {0xA722, 7, 2, 1},      {0xA732, 31, 2, 1},     {0xA779, 2, 2, 1},
    {0xA77D, 1, 1, -35332}, {0xA77E, 5, 2, 1},      {0xA78B, 1, 1, 1},      {0xA78D, 1, 1, -42280},
    {0xA790, 2, 2, 1},      {0xA796, 10, 2, 1},     {0xA7AA, 1, 1, -42308}, {0xA7AB, 1, 1, -42319},
    {0xA7AC, 1, 1, -42315}, {0xA7AD, 1, 1, -42305}, {0xA7AE, 1, 1, -42308}, {0xA7B0, 1, 1, -42258},
    {0xA7B1, 1, 1, -42282}, {0xA7B2, 1, 1, -42261}, {0xA7B3, 1, 1, 928},    {0xA7B4, 8, 2, 1},
    {0xA7C4, 1, 1, -48},    {0xA7C5, 1, 1, -42307}, {0xA7C6, 1, 1, -35384}, {0xA7C7, 2, 2, 1},
    {0xA7D0, 1, 1, 1},      {0xA7D6, 2, 2, 1},      {0xA7F5, 1, 1, 1},      {0xFF21, 26, 1, 32},
    {0x10400, 40, 1, 40},   {0x104B0, 36, 1, 40},   {0x10570, 11, 1, 39},   {0x1057C, 15, 1, 39},
    {0x1058C, 7, 1, 39},    {0x10594, 2, 1, 39},    {0x10C80, 51, 1, 64},   {0x118A0, 32, 1, 32},
    {0x16E40, 32, 1, 32},   {0x1E900, 34, 1, 34},
};

// Kept under the same rules of order as LOWER_RUNS, but it is not that table turned round, so a
// change to one does not carry over to the other by itself. 0x00B5 + 743 and 0x03BC - 32 both give
// 0x039C, whose lower case is 0x03BC alone; 0x017F - 300 is a plain 'S'.
constexpr CaseRun UPPER_RUNS[] = {
    {0x0061, 26, 1, -32},    {0x00B5, 1, 1, 743},    {0x00E0, 23, 1, -32},   {0x00F8, 7, 1, -32},
    {0x00FF, 1, 1, 121},     {0x0101, 24, 2, -1},    {0x0131, 1, 1, -232},   {0x0133, 3, 2, -1},
    {0x013A, 8, 2, -1},      {0x014B, 23, 2, -1},    {0x017A, 3, 2, -1},     {0x017F, 1, 1, -300},
    {0x0180, 1, 1, 195},     {0x0183, 2, 2, -1},     {0x0188, 1, 1, -1},     {0x018C, 1, 1, -1},
    {0x0192, 1, 1, -1},      {0x0195, 1, 1, 97},     {0x0199, 1, 1, -1},     {0x019A, 1, 1, 163},
    {0x019E, 1, 1, 130},     {0x01A1, 3, 2, -1},     {0x01A8, 1, 1, -1},     {0x01AD, 1, 1, -1},
    {0x01B0, 1, 1, -1},      {0x01B4, 2, 2, -1},     {0x01B9, 1, 1, -1},     {0x01BD, 1, 1, -1},
    {0x01BF, 1, 1, 56},      {0x01C5, 1, 1, -1},     {0x01C6, 1, 1, -2},     {0x01C8, 1, 1, -1},
    {0x01C9, 1, 1, -2},      {0x01CB, 1, 1, -1},     {0x01CC, 1, 1, -2},     {0x01CE, 8, 2, -1},
    {0x01DD, 1, 1, -79},     {0x01DF, 9, 2, -1},     {0x01F2, 1, 1, -1},     {0x01F3, 1, 1, -2},
    {0x01F5, 1, 1, -1},      {0x01F9, 20, 2, -1},    {0x0223, 9, 2, -1},     {0x023C, 1, 1, -1},
    {0x023F, 2, 1, 10815},   {0x0242, 1, 1, -1},     {0x0247, 5, 2, -1},     {0x0250, 1, 1, 10783},
    {0x0251, 1, 1, 10780},   {0x0252, 1, 1, 10782},  {0x0253, 1, 1, -210},   {0x0254, 1, 1, -206},
    {0x0256, 2, 1, -205},    {0x0259, 1, 1, -202},   {0x025B, 1, 1, -203},   {0x025C, 1, 1, 42319},
    {0x0260, 1, 1, -205},    {0x0261, 1, 1, 42315},  {0x0263, 1, 1, -207},   {0x0265, 1, 1, 42280},
    {0x0266, 1, 1, 42308},   {0x0268, 1, 1, -209},   {0x0269, 1, 1, -211},   {0x026A, 1, 1, 42308},
    {0x026B, 1, 1, 10743},   {0x026C, 1, 1, 42305},  {0x026F, 1, 1, -211},   {0x0271, 1, 1, 10749},
    {0x0272, 1, 1, -213},    {0x0275, 1, 1, -214},   {0x027D, 1, 1, 10727},  {0x0280, 1, 1, -218},
    {0x0282, 1, 1, 42307},   {0x0283, 1, 1, -218},   {0x0287, 1, 1, 42282},  {0x0288, 1, 1, -218},
    {0x0289, 1, 1, -69},     {0x028A, 2, 1, -217},   {0x028C, 1, 1, -71},    {0x0292, 1, 1, -219},
    {0x029D, 1, 1, 42261},   {0x029E, 1, 1, 42258},  {0x0345, 1, 1, 84},     {0x0371, 2, 2, -1},
    {0x0377, 1, 1, -1},      {0x037B, 3, 1, 130},    {0x03AC, 1, 1, -38},    {0x03AD, 3, 1, -37},
    {0x03B1, 17, 1, -32},    {0x03C2, 1, 1, -31},    {0x03C3, 9, 1, -32},    {0x03CC, 1, 1, -64},
    {0x03CD, 2, 1, -63},     {0x03D0, 1, 1, -62},    {0x03D1, 1, 1, -57},    {0x03D5, 1, 1, -47},
    {0x03D6, 1, 1, -54},     {0x03D7, 1, 1, -8},     {0x03D9, 12, 2, -1},    {0x03F0, 1, 1, -86},
    {0x03F1, 1, 1, -80},     {0x03F2, 1, 1, 7},      {0x03F3, 1, 1, -116},   {0x03F5, 1, 1, -96},
    {0x03F8, 1, 1, -1},      {0x03FB, 1, 1, -1},     {0x0430, 32, 1, -32},   {0x0450, 16, 1, -80},
    {0x0461, 17, 2, -1},     {0x048B, 27, 2, -1},    {0x04C2, 7, 2, -1},     {0x04CF, 1, 1, -15},
    {0x04D1, 48, 2, -1},     {0x0561, 38, 1, -48},   {0x10D0, 43, 1, 3008},  {0x10FD, 3, 1, 3008},
    {0x13F8, 6, 1, -8},      {0x1C80, 1, 1, -6254},  {0x1C81, 1, 1, -6253},  {0x1C82, 1, 1, -6244},
    {0x1C83, 2, 1, -6242},   {0x1C85, 1, 1, -6243},  {0x1C86, 1, 1, -6236},  {0x1C87, 1, 1, -6181},
    {0x1C88, 1, 1, 35266},   {0x1D79, 1, 1, 35332},  {0x1D7D, 1, 1, 3814},   {0x1D8E, 1, 1, 35384},
    {0x1E01, 75, 2, -1},     {0x1E9B, 1, 1, -59},    {0x1EA1, 48, 2, -1},    {0x1F00, 8, 1, 8},
    {0x1F10, 6, 1, 8},       {0x1F20, 8, 1, 8},      {0x1F30, 8, 1, 8},      {0x1F40, 6, 1, 8},
    {0x1F51, 4, 2, 8},       {0x1F60, 8, 1, 8},      {0x1F70, 2, 1, 74},     {0x1F72, 4, 1, 86},
    {0x1F76, 2, 1, 100},     {0x1F78, 2, 1, 128},    {0x1F7A, 2, 1, 112},    {0x1F7C, 2, 1, 126},
    {0x1F80, 8, 1, 8},       {0x1F90, 8, 1, 8},      {0x1FA0, 8, 1, 8},      {0x1FB0, 2, 1, 8},
    {0x1FB3, 1, 1, 9},       {0x1FBE, 1, 1, -7205},  {0x1FC3, 1, 1, 9},      {0x1FD0, 2, 1, 8},
    {0x1FE0, 2, 1, 8},       {0x1FE5, 1, 1, 7},      {0x1FF3, 1, 1, 9},      {0x214E, 1, 1, -28},
    {0x2170, 16, 1, -16},    {0x2184, 1, 1, -1},     {0x24D0, 26, 1, -26},   {0x2C30, 48, 1, -48},
    {0x2C61, 1, 1, -1},      {0x2C65, 1, 1, -10795}, {0x2C66, 1, 1, -10792}, {0x2C68, 3, 2, -1},
    {0x2C73, 1, 1, -1},      {0x2C76, 1, 1, -1},     {0x2C81, 50, 2, -1},    {0x2CEC, 2, 2, -1},
    {0x2CF3, 1, 1, -1},      {0x2D00, 38, 1, -7264}, {0x2D27, 1, 1, -7264},  {0x2D2D, 1, 1, -7264},
    {0xA641, 23, 2, -1},     {0xA681, 14, 2, -1},    {0xA723, 7, 2, -1},     {0xA733, 31, 2, -1},
    {0xA77A, 2, 2, -1},      {0xA77F, 5, 2, -1},     {0xA78C, 1, 1, -1},     {0xA791, 2, 2, -1},
    {0xA794, 1, 1, 48},      {0xA797, 10, 2, -1},    {0xA7B5, 8, 2, -1},     {0xA7C8, 2, 2, -1},
    {0xA7D1, 1, 1, -1},      {0xA7D7, 2, 2, -1},     {0xA7F6, 1, 1, -1},     {0xAB53, 1, 1, -928},
    {0xAB70, 80, 1, -38864}, {0xFF41, 26, 1, -32},   {0x10428, 40, 1, -40},  {0x104D8, 36, 1, -40},
    {0x10597, 11, 1, -39},   {0x105A3, 15, 1, -39},  {0x105B3, 7, 1, -39},   {0x105BB, 2, 1, -39},
    {0x10CC0, 51, 1, -64},   {0x118C0, 32, 1, -32},  {0x16E60, 32, 1, -32},  {0x1E922, 34, 1, -34},
};

// Maps c by the one run that can hold it, or returns it unchanged where that run does not. N is
// deduced from the array, so both tables share the code and may grow without a count to keep up to
// date.
template <size_t N>
uint32_t mapThrough(const CaseRun (&runs)[N], uint32_t c) {
    // The last run that starts at or before c.
    const CaseRun *after =
        std::upper_bound(std::begin(runs), std::end(runs), c,
                         [](uint32_t v, const CaseRun &r) { return v < r.first; });
    // With no run at or before c there is no after[-1] to read.
    if (after == std::begin(runs)) return c;
    const CaseRun &r = after[-1];
    // The search guarantees r.first <= c, so the unsigned difference cannot wrap.
    const uint32_t offset = c - r.first;
    // Two ways to miss the run: between its members or past its end. In the lower-case table
    // 0x0101 falls in the run from 0x0100 at offset 1, which step 2 does not divide; 0x00D7 is at
    // offset 23 from 0x00C0, whose 23 members end at offset 22.
    if (offset % r.step != 0 || offset / r.step >= r.count) return c;
    // The sum is taken signed because delta may be negative: 0x0178 is 376, and 376 - 121 gives
    // 255, or 0xFF.
    return static_cast<uint32_t>(static_cast<int32_t>(c) + r.delta);
}

// Bytes 0x80 to 0xBF, whose top two bits are 10: the ones that can follow a lead byte but never
// start a character.
inline bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed sequence at text[at], or 0.
size_t sequenceAt(const unsigned char *text, size_t length, size_t at) {
    // Needs at < length, as this byte is read unchecked. The tests below go up through the lead
    // bytes, each relying on the ones before it to have taken the lower values.
    const unsigned char b = text[at];
    // Counts the lead byte too. Each branch compares it with the full length before reading
    // further, so a character cut off by the end of the text gives 0 instead of a read past it.
    const size_t left = length - at;
    if (b < 0x80) return 1;
    // Continuation bytes cannot lead, and 0xC0 and 0xC1 could only spell values below 0x80 in two
    // bytes: C1 BF would be 0x7F.
    if (b < 0xC2) return 0;
    if (b < 0xE0) return left >= 2 && continuation(text[at + 1]) ? 2 : 0;
    if (b < 0xF0) {
        if (left < 3) return 0;
        const unsigned char b1 = text[at + 1];
        // After E0 a second byte below 0xA0 would spell a value that fits in two bytes (E0 9F BF
        // is 0x7FF); after ED one above 0x9F would spell a surrogate (ED A0 80 is 0xD800).
        const bool second = b == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                            : b == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                        : continuation(b1);
        return second && continuation(text[at + 2]) ? 3 : 0;
    }
    if (b < 0xF5) {
        if (left < 4) return 0;
        const unsigned char b1 = text[at + 1];
        // The same limits for four bytes: F0 8F BF BF would be 0xFFFF, which fits in three, and F4
        // 90 80 80 would be 0x110000, one past the last code point.
        const bool second = b == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                            : b == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                        : continuation(b1);
        return second && continuation(text[at + 2]) && continuation(text[at + 3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace

// Moves `at` on by at least one byte whatever it finds, so a loop over the text always ends. It
// needs at < length on entry. sequenceAt has done all the checking, so the cases below only put
// the bits together.
uint32_t editDecode(const unsigned char *text, size_t length, size_t &at) {
    const unsigned char b = text[at];
    switch (sequenceAt(text, length, at)) {
    case 1: at += 1; return b;
    case 2: {
        // C3 A9: 0xC3 & 0x1F is 3, shifted to 0xC0, and 0xA9 & 0x3F is 0x29, together 0xE9. The
        // value is built before `at` moves, since the bytes are read relative to it.
        const uint32_t c = (uint32_t{b} & 0x1F) << 6 | (text[at + 1] & 0x3Fu);
        at += 2;
        return c;
    }
    case 3: {
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is 0x20AC.
        const uint32_t c =
            (uint32_t{b} & 0x0F) << 12 | (text[at + 1] & 0x3Fu) << 6 | (text[at + 2] & 0x3Fu);
        at += 3;
        return c;
    }
    case 4: {
        // F0 9F 98 80 gives 0 | 0x1F000 | 0x600 | 0, which is 0x1F600.
        const uint32_t c = (uint32_t{b} & 0x07) << 18 | (text[at + 1] & 0x3Fu) << 12 |
                           (text[at + 2] & 0x3Fu) << 6 | (text[at + 3] & 0x3Fu);
        at += 4;
        return c;
    }
    // Only one byte is taken even where several belong to a broken sequence: E2 82 at the end of
    // the text is two characters. Adding b keeps different malformed bytes distinct from one
    // another.
    default: at += 1; return EDIT_MALFORMED + b;
    }
}

// A lead byte is never inside another character, so the character ending at
// `at` is the well-formed sequence that ends there, if one does, else its
// last byte alone.
size_t editCharBefore(const unsigned char *text, size_t from, size_t at) {
    // Needs at > from, since at least one byte is stepped over. The bound at - from keeps the
    // search from looking before `from`. Length 1 is not tried, as every failure ends in at - 1
    // anyway.
    for (size_t n = 2; n <= 4 && n <= at - from; ++n) {
        const unsigned char b = text[at - n];
        if (continuation(b)) continue;
        // The nearest byte that is not a continuation is the only possible lead, so the search
        // stops here either way. Passing `at` as the length hides what follows, and the sequence
        // must fill all n bytes: C3 A9 is stepped over whole, while in 41 A9 the sequence at 41
        // has length 1, not 2, and A9 stands alone.
        return sequenceAt(text, at, at - n) == n ? at - n : at - 1;
    }
    // Reached when the bytes looked at were all continuations, or when only one byte lies after
    // `from`.
    return at - 1;
}

// ASCII is answered by arithmetic, without the table search. The result is one code point for one,
// so a text keeps its number of characters, though not always of bytes: 0x212A takes three bytes
// and its lower case 'k' one.
uint32_t editLowerOf(uint32_t c) {
    return c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : mapThrough(LOWER_RUNS, c);
}

// Not the inverse of editLowerOf: 0x1E9E lowers to 0xDF, but 0xDF is in no upper-case run and
// comes back unchanged. To find every case variant of a character, neither function alone is
// enough.
uint32_t editUpperOf(uint32_t c) {
    return c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 32 : c) : mapThrough(UPPER_RUNS, c);
}
