// String table of the library. Only the three captions are loaded at run
// time; the other texts are kept as the table has always held them.
#include "resources/resources.h"

const StringResource resourceStrings[] = {
    {13, "Pattern too long or too many approximation errors"},
    {IDS_APPROXIMATE_CAPTION, "Approximative Find Error"},
    {IDS_REGEX_CAPTION, "Regular Expression Error"},
    {16, "No regular expression provided"},
    {17, "Missing ]"},
    {18, "Empty closure in beginning of pattern"},
    {19, "Illegal closure after special character"},
    {20, "Null pattern inside \\<\\>"},
    {21, "Too many \\(\\) pairs"},
    {22, "Null pattern inside \\(\\)"},
    {23, "Unmatched \\)"},
    {24, "Cyclical reference in tag \\number"},
    {25, "Undetermined reference"},
    {26, "Unmatched \\("},
    {IDS_SOUNDEX_CAPTION, "Soundex Error"},
};

const size_t resourceStringCount = sizeof resourceStrings / sizeof resourceStrings[0];
