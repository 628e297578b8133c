// Pieces of ripgrep's JSON message format for --json: strings, the text
// or base64 bytes of paths and lines, and durations.
#ifndef DUZOZI_CLI_JSON_H
#define DUZOZI_CLI_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>

// Whether [bytes, bytes + length) is well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF).
bool validUtf8(const char *bytes, size_t length);

// Appends a JSON string literal of valid UTF-8 text, quotes included.
void appendJsonString(std::string &out, const char *text, size_t length);

// Appends {"text":"..."} for valid UTF-8, else {"bytes":"BASE64"}.
void appendJsonData(std::string &out, const char *bytes, size_t length);

// Appends {"secs":S,"nanos":N,"human":"0.000123s"}, or with its keys in
// alphabetical order (as ripgrep's summary has them).
void appendJsonDuration(std::string &out, uint64_t nanoseconds, bool sortedKeys = false);

#endif  // DUZOZI_CLI_JSON_H
