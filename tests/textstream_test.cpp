// The text-mode line reader: line ends, byte 26, the line limit, positions and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/textstream.h"

namespace {

// Exercises the text-mode reader by writing small files to the test's temporary directory and
// comparing the lines and positions read back with what is expected. A Line pairs the text of one
// read with the file position after it, so a mismatch in either fails the comparison. The table
// cases state their lines by hand and repeat each file with several read sizes. The random test
// takes its expectation from referenceLines, which applies the rules to the whole file at once and
// so has no read boundaries to get wrong. The remaining tests cover refused paths, null streams,
// tiny buffers and a file of many reads.
struct Line {
    std::string text;
    long position;  // textTell after the line
    bool operator==(const Line &o) const { return text == o.text && position == o.position; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
void PrintTo(const Line &l, std::ostream *os) {
    *os << "{";
    for (char c : l.text) {
        if (c == '\r')
            *os << "\\r";
        else if (c == '\n')
            *os << "\\n";
        else if (c == 26)
            *os << "^Z";
        else
            *os << c;
    }
    *os << " @" << l.position << "}";
}

// Binary mode keeps CR LF and byte 26 as given. The stream closes on return, so the bytes are in
// the file before a caller opens it; removing the file is left to the caller.
std::string writeFile(const std::string &name, const std::string &bytes) {
    std::string path = testing::TempDir() + "textstream_" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Every line of path, read with lines of size - 1 characters and reads of bufferBytes.
std::vector<Line> readAll(const std::string &path, int size, size_t bufferBytes) {
    std::vector<Line> lines;
    TextStream *s = textOpen(path.c_str(), bufferBytes);
    EXPECT_NE(s, nullptr) << path;
    // EXPECT_NE records the failure but carries on, so a null stream has to be turned away here.
    if (!s) return lines;
    std::vector<char> buffer(static_cast<size_t>(size));
    while (textGets(buffer.data(), size, s)) lines.push_back({buffer.data(), textTell(s)});
    // After byte 26 there may be bytes left in the file, such as "cd\nef\n" in ctrl_z_mid_line; a
    // further call must not bring them out.
    EXPECT_EQ(textGets(buffer.data(), size, s), nullptr) << "the end must stay the end";
    textClose(s);
    return lines;
}

// The reading rules on a whole file at once: cut at byte 26, then CR LF to
// LF, then lines of at most `limit` characters, each with the count of file
// bytes up to its end.
std::vector<Line> referenceLines(const std::string &bytes, size_t limit) {
    // Without a byte 26, find gives npos and substr keeps the whole file. Cutting first leaves a
    // CR just before byte 26 with no LF after it, so it stays in the text.
    std::string file = bytes.substr(0, bytes.find('\x1a'));
    std::string text;
    std::vector<long> after;  // file bytes consumed once text[i] is read
    for (size_t i = 0; i < file.size(); ++i) {
        // A dropped CR is counted with its LF: "a\r\r\nb" becomes "a\r\nb" with after = {1, 2, 4,
        // 5}.
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
        text += file[i];
        after.push_back(static_cast<long>(i + 1));
    }
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        // The test for end == start takes the first character unconditionally, so the LF that
        // ended the previous line is not looked at again. The limit must be at least 1, or start
        // would never advance.
        while (end < text.size() && end - start < limit && (end == start || text[end - 1] != '\n'))
            ++end;
        lines.push_back({text.substr(start, end - start), after[end - 1]});
        start = end;
    }
    return lines;
}

struct Case {
    const char *name;
    std::string bytes;
    // Counts the terminator too, so size 4 gives lines of at most 3 characters.
    int size;  // line buffer size
    std::vector<Line> lines;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Kept apart from the literals because a hex escape swallows the hex digits that follow: "\x1ab"
// would not be byte 26 and then b.
const std::string CTRL_Z = "\x1a";

// Positions count file bytes, not characters: "ab\r\nc" with size 4 gives "ab\n" at 4, as the
// dropped CR takes no room in the line but does move the position. Byte 26 itself is not counted.
const Case kCases[] = {
    {"crlf_reads_as_lf", "a\r\nbc\r\n", 1024, {{"a\n", 3}, {"bc\n", 7}}},
    {"plain_lf", "a\nbc\n", 1024, {{"a\n", 2}, {"bc\n", 5}}},
    {"lone_cr_stays", "a\rb\n", 1024, {{"a\rb\n", 4}}},
    {"cr_cr_lf", "a\r\r\nb", 1024, {{"a\r\n", 4}, {"b", 5}}},
    {"cr_at_end", "a\r", 1024, {{"a\r", 2}}},
    {"cr_before_ctrl_z", "a\r" + CTRL_Z + "b\n", 1024, {{"a\r", 2}}},
    {"ctrl_z_mid_line", "x\nab" + CTRL_Z + "cd\nef\n", 1024, {{"x\n", 2}, {"ab", 4}}},
    {"ctrl_z_first", CTRL_Z + "abc\n", 1024, {}},
    {"empty_file", "", 1024, {}},
    {"last_line_without_lf", "x\ny", 1024, {{"x\n", 2}, {"y", 3}}},
    {"empty_lines", "\n\r\n\n", 1024, {{"\n", 1}, {"\n", 3}, {"\n", 4}}},
    {"pieces_of_a_long_line", "abcdefg\n", 4, {{"abc", 3}, {"def", 6}, {"g\n", 8}}},
    {"limit_before_crlf", "abc\r\nd", 4, {{"abc", 3}, {"\n", 5}, {"d", 6}}},
    {"crlf_fills_the_limit", "ab\r\nc", 4, {{"ab\n", 4}, {"c", 5}}},
    {"lone_cr_counts_toward_limit", "a\r\rb\n", 4, {{"a\r\r", 3}, {"b\n", 5}}},
    {"size_two_reads_one_character", "ab\r\n", 2, {{"a", 1}, {"b", 2}, {"\n", 4}}},
};

class TextStreamCases : public testing::TestWithParam<Case> {};

TEST_P(TextStreamCases, LinesAndPositions) {
    const Case &c = GetParam();
    std::string path = writeFile(c.name, c.bytes);
    // Every read size, down to one byte, so that carriage returns and byte 26
    // fall on the edge of a read.
    for (size_t bufferBytes :
         {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{TEXT_STREAM_BUFFER}}) {
        SCOPED_TRACE("reads of " + std::to_string(bufferBytes) + " bytes");
        EXPECT_EQ(readAll(path, c.size, bufferBytes), c.lines);
    }
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, TextStreamCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, which binds the names in kCases.
                             return std::string(info.param.name);
                         });

TEST(TextStream, RefusesWhatCannotBeRead) {
    EXPECT_EQ(textOpen(nullptr), nullptr);
    EXPECT_EQ(textOpen((testing::TempDir() + "textstream_no_such_file").c_str()), nullptr);
    EXPECT_EQ(textOpen(testing::TempDir().c_str()), nullptr) << "a directory is not a file";

    std::string path = writeFile("unreadable", "secret\n");
    chmod(path.c_str(), 0);
    if (geteuid() != 0) {  // the superuser reads it anyway
        EXPECT_EQ(textOpen(path.c_str()), nullptr);
    }
    // Mode 0 does not prevent this: removal depends on the directory's permissions, not the
    // file's.
    std::remove(path.c_str());
}

TEST(TextStream, NullStreamAndSmallBuffers) {
    char buffer[8];
    EXPECT_EQ(textGets(buffer, sizeof buffer, nullptr), nullptr);
    EXPECT_EQ(textTell(nullptr), -1);
    EXPECT_EQ(textClose(nullptr), 0);

    std::string path = writeFile("small_buffer", "abc\n");
    TextStream *s = textOpen(path.c_str());
    ASSERT_NE(s, nullptr);
    // Null here does not mean the end: nothing may be consumed, so the position stays 0 and the
    // next call still gets the whole line.
    EXPECT_EQ(textGets(buffer, 1, s), nullptr) << "no room for a character";
    EXPECT_EQ(textTell(s), 0);
    ASSERT_NE(textGets(buffer, sizeof buffer, s), nullptr);
    EXPECT_STREQ(buffer, "abc\n");
    textClose(s);
    std::remove(path.c_str());
}

TEST(TextStream, LargeFileAcrossManyReads) {
    // CR LF lines of 99 characters over several reads of the default size.
    std::string line(99, 'x');
    std::string bytes;
    for (int i = 0; i < 4000; ++i) bytes += line + "\r\n";
    std::string path = writeFile("large", bytes);
    std::vector<Line> lines = readAll(path, 1024, TEXT_STREAM_BUFFER);
    ASSERT_EQ(lines.size(), 4000u);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each line takes 99 + 2 = 101 file bytes, so the first ends at 101 and the last at
        // 404000. The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        ASSERT_EQ(lines[i], (Line{line + "\n", static_cast<long>((i + 1) * 101)})) << "line " << i;
    }
    std::remove(path.c_str());
}

TEST(TextStream, AgreesWithTheReadingRulesOnRandomFiles) {
    const char alphabet[] = {'a', 'b', 'c', '\r', '\r', '\n', '\n', 26};
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        std::string bytes(random() % 600, 'a');
        for (char &c : bytes) {
            c = alphabet[random() % sizeof alphabet];
            // Byte 26 is drawn one time in 8 and kept one time in 4, about 1 byte in 32; at the
            // full rate most files would be cut after a few characters.
            if (c == 26 && random() % 4 != 0) c = 'd';  // byte 26 is rarer
        }
        // Sizes run from 2 to 13, never below 2, because referenceLines needs a limit of at least
        // 1.
        int size = random() % 2 ? 1024 : static_cast<int>(2 + random() % 12);
        size_t bufferBytes = random() % 2 ? TEXT_STREAM_BUFFER : 1 + random() % 9;
        std::string path = writeFile("random", bytes);
        std::vector<Line> got = readAll(path, size, bufferBytes);
        std::vector<Line> want = referenceLines(bytes, static_cast<size_t>(size - 1));
        // Removed before the comparison, so the early return leaves no file behind.
        std::remove(path.c_str());
        if (got != want) {
            ADD_FAILURE() << "seed " << seed << ": " << bytes.size() << " bytes, line size " << size
                          << ", reads of " << bufferBytes
                          << " bytes: " << testing::PrintToString(got) << " instead of "
                          << testing::PrintToString(want);
            // Stops at the first seed that differs; the seed alone rebuilds the file and both
            // sizes.
            return;
        }
    }
}

}  // namespace
