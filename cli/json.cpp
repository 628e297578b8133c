// JSON text for --json.
#include "json.h"

#include <cstdio>

// Appends JSON values to a string the caller owns, keeping no state between calls. Raw bytes go
// through appendJsonData, where validUtf8 decides between a readable string and base64, so no
// input is refused or altered. appendJsonString does not check its text and must be given valid
// UTF-8. Durations are formatted apart from this path.
bool validUtf8(const char *bytes, size_t length) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        unsigned low = 0x80, high = 0xBF;  // the range of the second byte
        // The lead byte fixes how many bytes follow and narrows the second. After E0 a second byte
        // under A0 would spell a character below U+0800, which fits in two bytes. Stray
        // continuation bytes, C0, C1 and F5 upwards reach the last else.
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c == 0xE0)
            more = 2, low = 0xA0;
        else if (c == 0xED)
            more = 2, high = 0x9F;  // no surrogates
        else if (c >= 0xE1 && c <= 0xEF)
            more = 2;
        else if (c == 0xF0)
            more = 3, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            more = 3;
        else if (c == 0xF4)
            more = 3, high = 0x8F;
        else
            return false;
        // Catches a sequence cut off by the end: E2 82 alone has 2 bytes left and more = 2, so it
        // fails. Past this test s[i + more] is in range.
        if (length - i <= more) return false;
        if (s[i + 1] < low || s[i + 1] > high) return false;
        for (size_t k = 2; k <= more; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        i += more + 1;
    }
    return true;
}

void appendJsonString(std::string &out, const char *text, size_t length) {
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

namespace {

const char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string &out, const unsigned char *s, size_t length) {
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit digits: "Man" is 4D616E, digits 19, 22, 5,
        // 46, so "TWFu".
        const uint32_t v = (uint32_t{s[i]} << 16) | (uint32_t{s[i + 1]} << 8) | s[i + 2];
        out += BASE64_DIGITS[v >> 18];
        out += BASE64_DIGITS[(v >> 12) & 63];
        out += BASE64_DIGITS[(v >> 6) & 63];
        out += BASE64_DIGITS[v & 63];
    }
    // One or two bytes are left, padded with zero bits: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < length) {
        const bool two = length - i == 2;
        const uint32_t v = (uint32_t{s[i]} << 16) | (two ? uint32_t{s[i + 1]} << 8 : 0);
        out += BASE64_DIGITS[v >> 18];
        out += BASE64_DIGITS[(v >> 12) & 63];
        out += two ? BASE64_DIGITS[(v >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace

void appendJsonData(std::string &out, const char *bytes, size_t length) {
    if (validUtf8(bytes, length)) {
        out += "{\"text\":";
        appendJsonString(out, bytes, length);
        out += '}';
        return;
    }
    out += "{\"bytes\":\"";
    appendBase64(out, reinterpret_cast<const unsigned char *>(bytes), length);
    out += "\"}";
}

void appendJsonDuration(std::string &out, uint64_t nanoseconds, bool sortedKeys) {
    const unsigned long long secs = nanoseconds / 1000000000, nanos = nanoseconds % 1000000000;
    char human[48], text[128];
    // Microseconds are cut, not rounded: 1500123456 ns reads "1.500123s", while nanos keeps
    // 500123456.
    std::snprintf(human, sizeof human, "\"human\":\"%llu.%06llus\"", secs, nanos / 1000);
    if (sortedKeys)
        std::snprintf(text, sizeof text, "{%s,\"nanos\":%llu,\"secs\":%llu}", human, nanos, secs);
    else
        std::snprintf(text, sizeof text, "{\"secs\":%llu,\"nanos\":%llu,%s}", secs, nanos, human);
    out += text;
}
