// A test model of search chain evaluation: the operator table read literally over a list of members.
#ifndef DUZOZI16_TESTS_CHAIN_MODEL_H
#define DUZOZI16_TESTS_CHAIN_MODEL_H

#include <cstdint>
#include <vector>

struct ChainModelMember {
    int16_t kind;    // KIND_... or any other value
    int16_t code;    // operator code of an operator node
    int16_t result;  // what the member's search returns on the text
};

struct ChainModelOutcome {
    int16_t result = -1;
    int16_t errorRegister = 0;
    std::vector<bool> searched;  // per member: did the evaluation search it
    int cursor = -1;             // member at which the evaluation stands, -1 for none
};

// Evaluates chain (in push order) as TALVO does, starting from a clear register.
ChainModelOutcome evaluateChainModel(const std::vector<ChainModelMember> &chain);

#endif  // DUZOZI16_TESTS_CHAIN_MODEL_H
