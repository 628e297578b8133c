// COMPILERGREP: program bytes, class bitmaps, error codes and messages, limits
// and the record fields that a compile writes or keeps.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rgrep/rgrep.h"
#include "support.h"
#include "wassert/wassert.h"

namespace {

// A tag read by value: the record is packed, so its pointers may lie
// misaligned and must not be bound to a reference.
const char *pointer(const char *p) { return p; }

using Bytes = std::vector<unsigned char>;

// "01 61 0C" -> {0x01, 0x61, 0x0C}
Bytes hex(const char *text) {
    Bytes out;
    std::istringstream in(text);
    // Extraction goes into an unsigned because reading into a char type would take a single
    // character instead of a hex number. Any run of whitespace separates values, so the literals
    // may group bytes with extra spaces.
    unsigned value;
    while (in >> std::hex >> value) out.push_back(static_cast<unsigned char>(value));
    return out;
}

// The 32-byte bitmap of exactly the characters of members.
Bytes bitmap(const std::string &members) {
    Bytes bits(32, 0);
    // The upper bits of the character pick the byte and the lower three the bit, lowest bit first:
    // 'a' is 0x61, so bit 1 of byte 12. The loop variable is unsigned so that 0xE0 indexes byte 28
    // and not a negative position.
    for (unsigned char c : members) bits[c >> 3] |= static_cast<unsigned char>(1u << (c & 7));
    return bits;
}

// Bytes is an alias of a std type, so argument-dependent lookup does not find this operator;
// callers must be inside this namespace.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Programs are compared as text so that a failed expectation prints both byte sequences in the
// same notation as the tables.
std::string dump(const unsigned char *program, size_t count) {
    std::string out;
    // Room for two hex digits, the space and the terminator.
    char buffer[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X ", program[i]);
        out += buffer;
    }
    return out;
}

class CompileTest : public LibraryTest {
protected:
    // The 0xCC fill makes a field that the compile forgets to write stand out; with a zeroed
    // record, a missing write of error or of the final 0 would go unnoticed.
    Record record{SEARCHINFO_REGEX_SIZE, 0xCC};

    // Compiles and expects success with exactly `expected` as the program.
    void expectProgram(const std::string &pattern, const Bytes &expected) {
        SCOPED_TRACE("pattern \"" + printable(pattern) + "\"");
        // A failed ASSERT leaves only this helper, not the test that called it, so later patterns
        // in the same test still run.
        ASSERT_EQ(COMPILERGREP(pattern.c_str(), 1, record), 0);
        EXPECT_EQ(record->error, 0);
        // Only as many bytes as expected holds are compared, so expected must include the final
        // RX_END; without it a program that runs on would pass.
        EXPECT_EQ(dump(record->program, expected.size()), dump(expected.data(), expected.size()));
        EXPECT_TRUE(boxes().empty());
    }
};

// ---- the two worked examples -------------------------------------------------

TEST_F(CompileTest, WorkedExamples) {
    // Written out by hand, so the bit layout is checked without relying on bitmap(). '0' is 0x30,
    // which puts '0' to '7' in all of byte 6, and '8' and '9' in the two lowest bits of byte 7.
    Bytes digits(32, 0);
    digits[6] = 0xFF;
    digits[7] = 0x03;
    // b+ becomes one plain b (01 62) followed by a starred copy (0C 01 62 00). The 00 after the
    // digits closes the optional body, 06 is the '$' and the last 00 ends the program: 2 + 2 + 4 +
    // 2 + 32 + 3 = 45 bytes.
    Bytes first = hex("01 61  01 62  0C 01 62 00  0E 03") + digits + hex("00  06  00");
    ASSERT_EQ(first.size(), 45u);
    expectProgram("ab+[0-9]-$", first);
    expectProgram("\\(a*\\)\\1", hex("07 01  0C 01 61 00  08 01  0B 01  00"));
}

// ---- one element per pattern character ----------------------------------------

struct ProgramCase {
    const char *pattern;
    const char *program;  // hexadecimal bytes
};

// GoogleTest finds this through the namespace of ProgramCase and uses it to show the parameter, so
// it has to stay in the same namespace as the struct.
void PrintTo(const ProgramCase &c, std::ostream *os) {
    *os << "\"" << printable(c.pattern) << "\"";
}

// WithParamInterface adds GetParam without bringing in a second Test base, which lets the fixture
// keep CompileTest's record and helper.
class ProgramTest : public CompileTest, public ::testing::WithParamInterface<ProgramCase> {};

// A closure leaves two zeros at the end of a program: the first ends its body, the second the
// program. '^' is an anchor only as the first character and '$' only as the last, so in "$*" the
// '$' is a literal 24 inside the closure.
static const ProgramCase kPrograms[] = {
    // ordinary characters, '.', and the anchors only at their ends
    {"a", "01 61 00"},
    {".", "02 00"},
    {"a.c", "01 61 02 01 63 00"},
    {"^", "05 00"},
    {"$", "06 00"},
    {"^a$", "05 01 61 06 00"},
    {"a^", "01 61 01 5E 00"},
    {"^^", "05 01 5E 00"},
    {"$a", "01 24 01 61 00"},
    {"$$", "01 24 06 00"},
    {"a$b", "01 61 01 24 01 62 00"},
    {"|?{}()]", "01 7C 01 3F 01 7B 01 7D 01 28 01 29 01 5D 00"},
    {"\xE9\xFF", "01 E9 01 FF 00"},
    // closures: the body shifted by one, '+' as a copy, closures after closures ignored
    {"a*", "0C 01 61 00 00"},
    {"a-", "0E 01 61 00 00"},
    {"a+", "01 61 0C 01 61 00 00"},
    {".*", "0C 02 00 00"},
    {".+", "02 0C 02 00 00"},
    {".-", "0E 02 00 00"},
    {"a**", "0C 01 61 00 00"},
    {"a*+", "0C 01 61 00 00"},
    {"a*-", "0C 01 61 00 00"},
    {"a+*", "01 61 0C 01 61 00 00"},
    {"a-+*", "0E 01 61 00 00"},
    {"a*b", "0C 01 61 00 01 62 00"},
    {"ab*", "01 61 0C 01 62 00 00"},
    {"^a*", "05 0C 01 61 00 00"},
    {"a*$", "0C 01 61 00 06 00"},
    {"$*", "0C 01 24 00 00"},
    {"a^*", "01 61 0C 01 5E 00 00"},
    {"\\t*", "0C 01 09 00 00"},
    {"\\**", "0C 01 2A 00 00"},
    // tags and back-references
    {"\\(a\\)", "07 01 01 61 08 01 00"},
    {"\\(a\\(b\\)\\)", "07 01 01 61 07 02 01 62 08 02 08 01 00"},
    {"\\(a\\)\\(b\\)\\2\\1", "07 01 01 61 08 01 07 02 01 62 08 02 0B 02 0B 01 00"},
    {"\\(a\\(b\\1\\)\\)", "07 01 01 61 07 02 01 62 0B 01 08 02 08 01 00"},
    {"\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)\\9",
     "07 01 01 61 08 01 07 02 01 62 08 02 07 03 01 63 08 03 07 04 01 64 08 04 07 05 01 65 08 05 "
     "07 06 01 66 08 06 07 07 01 67 08 07 07 08 01 68 08 08 07 09 01 69 08 09 0B 09 00"},
    // word boundaries and escapes
    {"\\<a\\>", "09 01 61 0A 00"},
    {"\\>\\<", "0A 09 00"},
    {"\\b\\f\\n\\r\\t", "01 08 01 0C 01 0A 01 0D 01 09 00"},
    {"\\0\\a\\\\\\.\\*\\[\\$\\^\\-", "01 30 01 61 01 5C 01 2E 01 2A 01 5B 01 24 01 5E 01 2D 00"},
    {"a\\$", "01 61 01 24 00"},
    {"\\^a", "01 5E 01 61 00"},
    {"a\\", "01 61 01 5C 00"},
    {"\\", "01 5C 00"},
    {"\\\\(", "01 5C 01 28 00"},
};

TEST_P(ProgramTest, CompilesTo) { expectProgram(GetParam().pattern, hex(GetParam().program)); }

INSTANTIATE_TEST_SUITE_P(Patterns, ProgramTest, ::testing::ValuesIn(kPrograms));

// ---- classes ------------------------------------------------------------------

struct ClassCase {
    const char *pattern;
    unsigned char opcode;
    // Being a C string, this cannot list the character 0. Order and repeats do not matter, since
    // bitmap() merges the bits.
    const char *members;  // exactly the characters whose bits are set
};

void PrintTo(const ClassCase &c, std::ostream *os) { *os << "\"" << printable(c.pattern) << "\""; }

class ClassTest : public CompileTest, public ::testing::WithParamInterface<ClassCase> {};

// A negated class stores the bits of the listed characters, not their complement; only the opcode
// differs. In "[a-c-e]" the second '-' continues from c, the last character taken, and adds d and
// e. In "[z-a]" the range is empty, which leaves just z.
static const ClassCase kClasses[] = {
    {"[abc]", RX_SET, "abc"},
    {"[^abc]", RX_NOTSET, "abc"},
    {"[cba]", RX_SET, "abc"},
    {"[aa]", RX_SET, "a"},
    // ']' first (also after a leading '-'), '-' first or last
    {"[]a]", RX_SET, "]a"},
    {"[^]a]", RX_NOTSET, "]a"},
    {"[-a]", RX_SET, "-a"},
    {"[^-a]", RX_NOTSET, "-a"},
    {"[a-]", RX_SET, "a-"},
    {"[-]]", RX_SET, "-]"},
    {"[^-]]", RX_NOTSET, "-]"},
    {"[^^]", RX_NOTSET, "^"},
    {"[a^]", RX_SET, "a^"},
    {"[.*$[]", RX_SET, ".*$["},
    // ranges start one above the character before the '-'
    {"[0-9]", RX_SET, "0123456789"},
    {"[a-c]", RX_SET, "abc"},
    {"[a-a]", RX_SET, "a"},
    {"[z-a]", RX_SET, "z"},
    {"[a-ce-g]", RX_SET, "abcefg"},
    {"[a-c-e]", RX_SET, "abcde"},
    {"[]-a]", RX_SET, "]^_`a"},
    {"[--/]", RX_SET, "-./"},
    {"[\x01-\x03]", RX_SET, "\x01\x02\x03"},
    {"[\xE0-\xE2]", RX_SET, "\xE0\xE1\xE2"},
    {"[\xFE-\xFF]", RX_SET, "\xFE\xFF"},
    // escapes; a range after an escape starts above the escaped letter, and
    // its upper end is taken raw
    {"[\\t]", RX_SET, "\t"},
    {"[\\b\\f\\n\\r]", RX_SET, "\b\f\n\r"},
    {"[\\]]", RX_SET, "]"},
    {"[\\\\]", RX_SET, "\\"},
    {"[\\-a]", RX_SET, "-a"},
    {"[\\q]", RX_SET, "q"},
    {"[\\t-v]", RX_SET, "\tuv"},
    {"[a-\\]", RX_SET, "a"},
    {"[Z-\\]", RX_SET, "Z[\\"},
};

TEST_P(ClassTest, Bitmap) {
    const ClassCase &c = GetParam();
    // The braces matter: Bytes{x} is one byte of value x, whereas Bytes(x) would be x zero bytes.
    // The whole program is 1 + 32 + 1 = 34 bytes.
    expectProgram(c.pattern, Bytes{c.opcode} + bitmap(c.members) + Bytes{RX_END});
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassTest, ::testing::ValuesIn(kClasses));

TEST_F(CompileTest, ClosuresOverClasses) {
    Bytes a = Bytes{RX_SET} + bitmap("a");
    expectProgram("[a]*", Bytes{RX_STAR} + a + hex("00 00"));
    expectProgram("[a]-x", Bytes{RX_OPTIONAL} + a + hex("00 01 78 00"));
    // '+' copies the whole class: 33 + 35 bytes before the end
    Bytes plus = a + Bytes{RX_STAR} + a + hex("00 00");
    ASSERT_EQ(plus.size(), 69u);
    expectProgram("[a]+", plus);
    // The copy made for '+' has to carry the opcode along with the bitmap, or one of the two
    // halves would lose its negation.
    Bytes notB = Bytes{RX_NOTSET} + bitmap("b");
    expectProgram("[^b]+", notB + Bytes{RX_STAR} + notB + hex("00 00"));
    // the class buffer starts empty for every class
    expectProgram("[ab][c]",
                  Bytes{RX_SET} + bitmap("ab") + Bytes{RX_SET} + bitmap("c") + Bytes{RX_END});
}

// ---- errors (golden file) -----------------------------------------------------

struct ErrorCase {
    std::string pattern;
    int code;
    std::string message;
};

// Each line holds pattern, code and message separated by tabs. A pattern in the file can therefore
// not contain a raw tab or start with '#'. A file that cannot be opened gives an empty list, which
// the caller catches by its minimum count.
std::vector<ErrorCase> readErrorCases() {
    std::vector<ErrorCase> cases;
    std::ifstream in(DZ_SOURCE_DIR "/tests/data/rgrep_compile_errors.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // b is searched from behind a, so the message may itself contain tabs. With tabs at 2 and
        // 4, the pattern is characters 0 and 1, the code is character 3 and the message starts at
        // 5.
        size_t a = line.find('\t'), b = line.find('\t', a + 1);
        cases.push_back(
            {line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1)});
    }
    return cases;
}

TEST_F(CompileTest, ErrorsWithTheirMessages) {
    std::vector<ErrorCase> cases = readErrorCases();
    ASSERT_GE(cases.size(), 40u);
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\"");
        boxes().clear();
        // A good compile first leaves error 0, a non-empty program and case flag 1, so the checks
        // below prove that the failing compile replaced each of them.
        ASSERT_EQ(COMPILERGREP("a", 1, record), 0);
        EXPECT_EQ(COMPILERGREP(c.pattern.c_str(), 0, record), c.code);
        EXPECT_EQ(record->error, c.code);
        EXPECT_EQ(record->program[0], RX_END);
        // A syntax error still stores the new pattern and case flag, unlike a missing or overlong
        // pattern, which leaves both as they were.
        EXPECT_EQ(std::string(record->pattern), c.pattern);
        EXPECT_EQ(record->caseSensitive, 0);
        ASSERT_EQ(boxes().size(), 1u);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(boxes()[0], (ShownBox{c.message, "Regular Expression Error"}));
        EXPECT_STREQ(errorMessage(c.code), c.message.c_str());
    }
}

TEST_F(CompileTest, NoPatternKeepsPatternAndCase) {
    ASSERT_EQ(COMPILERGREP("keep", 1, record), 0);
    // The cast gives both list elements the type const char *; a bare nullptr beside "" would
    // leave the element type of the list undeducible.
    for (const char *pattern : {static_cast<const char *>(nullptr), ""}) {
        boxes().clear();
        EXPECT_EQ(COMPILERGREP(pattern, 0, record), ERR_NO_PATTERN);
        EXPECT_EQ(record->error, ERR_NO_PATTERN);
        EXPECT_EQ(record->program[0], RX_END);
        EXPECT_STREQ(record->pattern, "keep");
        // The call passed 0, so a 1 here shows that the flag from the first compile survived.
        EXPECT_EQ(record->caseSensitive, 1);
        EXPECT_EQ(boxes(), (std::vector<ShownBox>{
                               {"No regular expression provided", "Regular Expression Error"}}));
    }
}

TEST_F(CompileTest, MessagesOffStillStoresTheCode) {
    TALVOOPTIONS(0);
    EXPECT_EQ(COMPILERGREP("[a", 1, record), ERR_MISSING_BRACKET);
    EXPECT_EQ(record->error, ERR_MISSING_BRACKET);
    EXPECT_TRUE(boxes().empty());
    // A later successful compile makes the record ready again.
    EXPECT_EQ(COMPILERGREP("a", 1, record), 0);
    EXPECT_EQ(record->error, 0);
}

// ---- limits -------------------------------------------------------------------

TEST_F(CompileTest, PatternOf511CharactersFits) {
    std::string pattern(511, 'a');
    ASSERT_EQ(COMPILERGREP(pattern.c_str(), 1, record), 0);
    EXPECT_EQ(std::string(record->pattern), pattern);
    // Each 'a' takes two bytes, so the end lies at index 1022. That is well inside the 1056-byte
    // program limit, so only the pattern length is put to the test.
    EXPECT_EQ(record->program[2 * 511], RX_END);
}

TEST_F(CompileTest, PatternOf512CharactersIsRefusedAndPatternKept) {
    ASSERT_EQ(COMPILERGREP("old", 1, record), 0);
    // The pattern lives in a block of exactly its size, so a read past its end shows.
    std::string text(512, 'a');
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back('\0');
    EXPECT_EQ(COMPILERGREP(exact.data(), 0, record), ERR_PATTERN_TOO_LONG);
    EXPECT_EQ(record->error, ERR_PATTERN_TOO_LONG);
    EXPECT_EQ(record->program[0], RX_END);
    EXPECT_STREQ(record->pattern, "old");
    EXPECT_EQ(record->caseSensitive, 1);
    EXPECT_EQ(boxes(), (std::vector<ShownBox>{{"pattern too long", "Regular Expression Error"}}));
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Bytes of a compiled program up to and including its final RX_END.
size_t programLength(const unsigned char *program) {
    // Stepping by opcode is necessary because zero bytes also occur inside bitmaps and at the end
    // of closure bodies. There is no bound on the walk, so it may only be given a successfully
    // compiled program.
    size_t i = 0;
    for (;;) {
        switch (program[i]) {
        case RX_END: return i + 1;
        case RX_CHAR:
        case RX_TAGOPEN:
        case RX_TAGCLOSE:
        case RX_BACKREF: i += 2; break;
        case RX_SET:
        case RX_NOTSET: i += 33; break;
        case RX_STAR:
        case RX_OPTIONAL:
            // Opcode, body and the body's own RX_END: 0C 01 61 00 counts 1 + 2 + 1 = 4. A body
            // that is neither a character nor '.' is taken to be a class of 33 bytes.
            i += 1 + (program[i + 1] == RX_CHAR ? 2 : program[i + 1] == RX_ANY ? 1 : 33) + 1;
            break;
        default: i += 1; break;
        }
    }
}

struct LimitCase {
    std::string pattern;
    // Compared only in rows that expect success; in the others it just appears in the trace.
    int programBytes;  // with the final RX_END
    int code;          // 0, or 4 for a program over 1056 bytes
};

TEST_F(CompileTest, ProgramOf1056BytesFitsAndOneMoreIsRefused) {
    // 31 classes of 33 bytes and 15 characters of 2 bytes make 1053, not counting the final
    // RX_END, so two bytes are still free. The '*' and '+' rows then grow the last 'a' from 2
    // bytes to 4 or 6.
    const std::string full = repeat("[a]", 31) + repeat("a", 15);  // 1053 bytes
    const LimitCase cases[] = {
        {repeat("[a]", 31) + repeat("a", 16), 1056, 0},
        {repeat("[a]", 31) + repeat("a", 17), 1058, ERR_PATTERN_TOO_LONG},
        {repeat("[a]", 32), 1057, ERR_PATTERN_TOO_LONG},
        {repeat("[a]", 29) + "[a]+" + repeat("a", 15), 1056, 0},
        {repeat("[a]", 29) + "[a]+" + repeat("a", 16), 1058, ERR_PATTERN_TOO_LONG},
        {full + "*", 1056, 0},
        {full + "a*", 1058, ERR_PATTERN_TOO_LONG},
        {full.substr(0, full.size() - 1) + "+", 1056, 0},
        {full + "+", 1058, ERR_PATTERN_TOO_LONG},
        {full + ".", 1055, 0},
        {full + "..", 1056, 0},
        {full + "...", 1057, ERR_PATTERN_TOO_LONG},
        {repeat("[a]", 31) + repeat("a", 13) + "\\(a\\)", 1056, 0},
        {repeat("[a]", 31) + repeat("a", 14) + "\\(a\\)", 1058, ERR_PATTERN_TOO_LONG},
        // an element's own fault is found before its room is checked
        {full + "\\(\\)", 1056, ERR_EMPTY_TAG},
        {full + "\\(", 1056, ERR_UNMATCHED_OPEN},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE("pattern of " + std::to_string(c.pattern.size()) + " characters, program of " +
                     std::to_string(c.programBytes) + " bytes");
        boxes().clear();
        EXPECT_EQ(COMPILERGREP(c.pattern.c_str(), 1, record), c.code);
        // The pattern is stored even when its program does not fit, although a pattern of 512
        // characters is refused with the same code and not stored.
        EXPECT_STREQ(record->pattern, c.pattern.c_str());
        if (c.code == 0) {
            EXPECT_EQ(programLength(record->program), static_cast<size_t>(c.programBytes));
        } else {
            EXPECT_EQ(record->error, c.code);
            EXPECT_EQ(record->program[0], RX_END);
            EXPECT_EQ(boxes(),
                      (std::vector<ShownBox>{{errorMessage(c.code), "Regular Expression Error"}}));
        }
    }
}

// ---- the record fields --------------------------------------------------------

TEST_F(CompileTest, WritesOnlyItsFields) {
    record->reserved = 0x1234;
    const char *sentinel = "x";
    // Recognisable pointers in every tag show that a compile neither clears nor sets them.
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) record->tagStart[n] = record->tagEnd[n] = sentinel;
    ASSERT_EQ(COMPILERGREP("a[b]c*", 0, record), 0);
    EXPECT_STREQ(record->pattern, "a[b]c*");
    EXPECT_EQ(record->caseSensitive, 0);
    EXPECT_EQ(record->reserved, 0x1234);
    for (int n = 0; n < SEARCHINFO_TAGS; ++n) {
        EXPECT_EQ(pointer(record->tagStart[n]), sentinel);
        EXPECT_EQ(pointer(record->tagEnd[n]), sentinel);
    }
    // The case flag is stored as given.
    ASSERT_EQ(COMPILERGREP("a", 7, record), 0);
    // A flag reduced to true or false would read back as 1.
    EXPECT_EQ(record->caseSensitive, 7);
}

TEST_F(CompileTest, RecompilesFromItsOwnPatternField) {
    ASSERT_EQ(COMPILERGREP("ab*", 1, record), 0);
    // Source and destination are the same array here, so the compile must not clear or overwrite
    // the field before it has read the pattern.
    ASSERT_EQ(COMPILERGREP(record->pattern, 1, record), 0);
    EXPECT_STREQ(record->pattern, "ab*");
    EXPECT_EQ(dump(record->program, 6), dump(hex("01 61 0C 01 62 00 00").data(), 6));
}

}  // namespace
