// A test model of search chain evaluation: the operator table read literally over a list of members.
#include "chain_model.h"

#include "duzozi16.h"

namespace {

// A 16-bit signed value from any integer, by the arithmetic of a 16-bit machine.
int16_t as16(long value) {
    long v = ((value % 65536) + 65536) % 65536;
    return static_cast<int16_t>(v >= 32768 ? v - 65536 : v);
}

struct Walk {
    const std::vector<ChainModelMember> &chain;
    ChainModelOutcome outcome;

    int16_t malformed() {
        if (outcome.errorRegister == 0) outcome.errorRegister = 1;
        return -1;
    }

    // The value of the chain from member i on.
    int16_t from(size_t i) {
        if (i >= chain.size()) return malformed();
        outcome.cursor = static_cast<int>(i);
        const ChainModelMember &search = chain[i];
        if (search.kind != KIND_APPROXIMATE && search.kind != KIND_REGEX) return malformed();
        outcome.searched[i] = true;
        const long r = search.result;
        if (i + 1 == chain.size()) return search.result;

        outcome.cursor = static_cast<int>(i + 1);
        const ChainModelMember &node = chain[i + 1];
        if (node.kind != KIND_OPERATOR) return malformed();
        if (i + 2 == chain.size()) return malformed();
        outcome.cursor = static_cast<int>(i + 2);
        const long code = node.code;
        if (code < 0 || code > 13) return malformed();

        const bool rTrue = r != 0;
        switch (code) {
        case OP_FALSE: return 0;
        case OP_NOT: return rTrue ? 0 : 1;
        case OP_AND:
            if (!rTrue) return 0;
            return from(i + 2) != 0 ? 1 : 0;
        case OP_OR:
            if (rTrue) return 1;
            return from(i + 2) != 0 ? 1 : 0;
        case OP_NAND:
            if (!rTrue) return 1;
            return from(i + 2) == 0 ? 1 : 0;
        case OP_NOR:
            if (rTrue) return 0;
            return from(i + 2) == 0 ? 1 : 0;
        case OP_BITNOT: return as16(-r - 1);
        default: break;
        }

        // the arithmetic and bitwise operators always need the rest
        const long rest = from(i + 2);
        const unsigned a = static_cast<uint16_t>(r), b = static_cast<uint16_t>(rest);
        switch (code) {
        case OP_ADD: return as16(r + rest);
        case OP_SUB: return as16(r - rest);
        case OP_BITAND: return as16(a & b);
        case OP_BITOR: return as16(a | b);
        case OP_BITXOR: return as16(a ^ b);
        case OP_BITNAND: return as16(0xFFFF ^ (a & b));
        default: return as16(0xFFFF ^ (a | b));
        }
    }
};

}  // namespace

ChainModelOutcome evaluateChainModel(const std::vector<ChainModelMember> &chain) {
    Walk walk{chain, {}};
    walk.outcome.searched.assign(chain.size(), false);
    walk.outcome.result = walk.from(0);
    return walk.outcome;
}
