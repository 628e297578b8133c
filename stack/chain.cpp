// The search chain: host records and operator nodes, pushed in order and
// evaluated on one text to one 16-bit number, right to left.
#include "stack/stack.h"

SearchInfo *chainHead = nullptr;
SearchInfo *chainCursor = nullptr;
SearchInfo *chainTail = nullptr;
const char *chainText = nullptr;

namespace {

// A malformation: the first one since TALVO stays in the register.
int16_t chainFails() {
    TALVOSETERROR(ERR_CHAIN);
    return -1;
}

// 16-bit two's-complement wrapping, as the old machine's arithmetic did.
int16_t wrap16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

int16_t evaluateChain() {
    // the search record at the cursor
    SearchInfo *search = chainCursor;
    if (!search || (search->kind != KIND_APPROXIMATE && search->kind != KIND_REGEX))
        return chainFails();
    const int16_t r =
        search->kind == KIND_APPROXIMATE ? AGREP(chainText, search) : RGREP(chainText, search);
    if (!search->next) return r;

    // the operator node behind it, and the record behind that
    SearchInfo *node = search->next;
    chainCursor = node;
    if (node->kind != KIND_OPERATOR) return chainFails();
    const uint16_t code = static_cast<uint16_t>(node->error);
    if (!node->next) return chainFails();
    chainCursor = node->next;
    if (code > OP_BITNOR) return chainFails();

    // the rest of the chain is evaluated only where the operator needs it
    switch (code) {
    case OP_FALSE: return 0;
    case OP_NOT: return r == 0;
    case OP_AND: return r == 0 ? 0 : evaluateChain() != 0;
    case OP_OR: return r != 0 ? 1 : evaluateChain() != 0;
    case OP_NAND: return r == 0 ? 1 : evaluateChain() == 0;
    case OP_NOR: return r != 0 ? 0 : evaluateChain() == 0;
    case OP_ADD: return wrap16(r + evaluateChain());
    case OP_SUB: return wrap16(r - evaluateChain());
    case OP_BITNOT: return wrap16(~r);
    case OP_BITAND: return wrap16(r & evaluateChain());
    case OP_BITOR: return wrap16(r | evaluateChain());
    case OP_BITXOR: return wrap16(r ^ evaluateChain());
    case OP_BITNAND: return wrap16(~(r & evaluateChain()));
    default: return wrap16(~(r | evaluateChain()));  // OP_BITNOR
    }
}

extern "C" {

DZ_EXPORT int16_t PUSHTALVOINFO(SearchInfo *record) {
    if (!record) {
        // clearing forgets the chain; the records keep their links
        chainHead = chainCursor = chainTail = nullptr;
        return 0;
    }
    record->next = nullptr;
    if (!chainHead) chainHead = record;
    // Appending at a tail of its own keeps a push after an evaluation at the
    // end of the chain, wherever that evaluation stopped.
    if (chainTail) chainTail->next = record;
    chainTail = record;
    chainCursor = record;
    return 0;
}

DZ_EXPORT int16_t TALVO(const char *text) {
    chainText = text;
    chainCursor = chainHead;
    TALVORESETERROR(0);
    // an empty chain fails like a malformed one
    return evaluateChain();
}

}  // extern "C"
