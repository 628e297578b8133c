// Evaluates fuzzed chains of compiled records and operator nodes (any kinds,
// any codes) on a fuzzed text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "duzozi16.h"
#include "guarded.h"

// Builds one to seven guarded records from the input, each an operator node or a compiled pattern
// as one byte decides, and pushes each in turn before TALVO runs on the text that follows. Records
// and patterns stay in their vectors until the function returns, so the pointers handed over
// remain valid during both searches. Afterwards the approximate records are emptied and the guard
// bytes of records and text are checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = (TALVOSETMESSAGEBOX([](const char *, const char *) {}), true);
    (void)quiet;
    FuzzInput in{data, size};
    int members = 1 + in.byte() % 7;
    std::vector<Guarded> records;
    records.reserve(members);
    std::vector<Guarded> patterns;
    patterns.reserve(members);
    PUSHTALVOINFO(nullptr);
    for (int i = 0; i < members; ++i) {
        uint8_t shape = in.byte();
        records.emplace_back(SEARCHINFO_CHAIN_SIZE, 0);
        SearchInfo *r = records.back().as<SearchInfo>();
        r->kind = static_cast<int16_t>(shape % 4);  // 3 is no kind the chain knows
        if (r->kind == KIND_OPERATOR) {
            // Bits 2 to 5 of the byte that gave the kind: a shape of 0x38 holds code 14 here.
            r->error = static_cast<int16_t>((shape >> 2) % 16);  // 14 and 15 are no operators
        } else {
            patterns.push_back(in.field());
            char *p = patterns.back().chars();
            for (char *c = p; *c; ++c)
                if (*c == '*' || *c == '+' || *c == '-') *c = 'x';
            if (r->kind == KIND_APPROXIMATE) {
                AGREPINIT(r);
                COMPILEAGREP(p, static_cast<int16_t>((shape >> 2) & 3), (shape >> 4) & 1, r);
            } else {
                COMPILERGREP(p, (shape >> 4) & 1, r);
            }
        }
        PUSHTALVOINFO(r);
    }
    Guarded text = in.field();
    TALVO(text.chars());
    TALVO(text.chars());
    PUSHTALVOINFO(nullptr);
    for (Guarded &g : records) {
        SearchInfo *r = g.as<SearchInfo>();
        if (r->kind == KIND_APPROXIMATE) AGREPEMPTY(r);
        g.check("chain member");
    }
    text.check("text");
    return 0;
}
