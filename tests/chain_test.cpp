// Search chains: operators, short-circuits, grouping, malformations, the
// error register, pushing and clearing, and a check against a model.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/chain_model.h"
#include "stack/stack.h"
#include "support.h"

namespace {

// A member of a chain as a table describes it.
struct Member {
    char type;  // 'a' approximate, 'r' regex, 'o' operator node, 'k' record of another kind,
        // 'x' approximate record that refuses (never compiled), 'y' regex record without a program
    const char *pattern;
    int16_t value;  // errors of 'a', operator code of 'o', kind of 'k'
};

Member A(const char *pattern, int16_t errors = 0) { return {'a', pattern, errors}; }
Member R(const char *pattern) { return {'r', pattern, 0}; }
Member O(int16_t code) { return {'o', nullptr, code}; }
Member K(int16_t kind) { return {'k', nullptr, kind}; }
Member X() { return {'x', nullptr, 0}; }
Member Y() { return {'y', nullptr, 0}; }

// The link of a member, read by value: the packed field may be misaligned.
SearchInfo *nextOf(const SearchInfo *r) { return r->next; }

// Stands in every tag of a record before an evaluation, so that a search
// (which clears all twenty tags) shows.
const char SENTINEL[] = "untouched";

class ChainTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        TALVOOPTIONS(0);  // compile errors of random patterns need no boxes
        PUSHTALVOINFO(nullptr);
    }
    void TearDown() override {
        PUSHTALVOINFO(nullptr);
        release();
        LibraryTest::TearDown();
    }

    void release() {
        for (size_t i = 0; i < records_.size(); ++i) {
            if (prepared_[i]) AGREPEMPTY(*records_[i]);
        }
        records_.clear();
        prepared_.clear();
    }

    SearchInfo *make(const Member &m) {
        records_.push_back(std::make_unique<Record>(SEARCHINFO_CHAIN_SIZE));
        prepared_.push_back(m.type == 'a' || m.type == 'x');
        SearchInfo *r = *records_.back();
        switch (m.type) {
        case 'a':
            AGREPINIT(r);
            COMPILEAGREP(m.pattern, m.value, 1, r);
            r->kind = KIND_APPROXIMATE;
            break;
        case 'x':
            AGREPINIT(r);  // error 1: refuses every search
            r->kind = KIND_APPROXIMATE;
            break;
        case 'r':
            COMPILERGREP(m.pattern, 1, r);
            r->kind = KIND_REGEX;
            break;
        case 'y':
            r->kind = KIND_REGEX;  // zeroed: holds no program
            break;
        case 'o':
            r->kind = KIND_OPERATOR;
            r->error = m.value;
            break;
        default: r->kind = m.value; break;
        }
        return r;
    }

    // Builds and pushes the chain; returns its members in order.
    std::vector<SearchInfo *> push(const std::vector<Member> &chain) {
        std::vector<SearchInfo *> members;
        for (const Member &m : chain) members.push_back(make(m));
        for (SearchInfo *r : members) PUSHTALVOINFO(r);
        return members;
    }

    static void markTags(SearchInfo *r) {
        for (int t = 0; t < SEARCHINFO_TAGS; ++t) r->tagStart[t] = r->tagEnd[t] = SENTINEL;
    }
    static bool tagsMarked(const SearchInfo *r) {
        for (int t = 0; t < SEARCHINFO_TAGS; ++t) {
            if (r->tagStart[t] != SENTINEL || r->tagEnd[t] != SENTINEL) return false;
        }
        return true;
    }

    std::vector<std::unique_ptr<Record>> records_;
    std::vector<bool> prepared_;
};

// ---- a table of chains on one text -------------------------------------------------------

// On this text "a" matches 5 times, "b" 3 times, "c" once, "z" never; "b+" matches.
const char TEXT[] = "aaaaa bbb c";

struct Case {
    const char *name;
    std::vector<Member> chain;
    int16_t result;
    int16_t errorRegister;
    std::vector<int> searched;  // members that run a search; refusing records cannot show it
};

const Case kCases[] = {
    // Single records.
    {"single_approximate", {A("a")}, 5, 0, {0}},
    {"single_regex", {R("b+")}, 1, 0, {0}},
    {"single_one_mismatch", {A("ab", 1)}, 8, 0, {0}},
    // Each operator, with and without its short-circuit.
    {"false", {A("a"), O(OP_FALSE), A("b")}, 0, 0, {0}},
    {"not_of_nothing", {A("z"), O(OP_NOT), A("b")}, 1, 0, {0}},
    {"not_of_something", {A("a"), O(OP_NOT), A("b")}, 0, 0, {0}},
    {"and_short_circuit", {A("z"), O(OP_AND), A("b")}, 0, 0, {0}},
    {"and_both_true", {A("a"), O(OP_AND), A("b")}, 1, 0, {0, 2}},
    {"and_rest_false", {A("a"), O(OP_AND), A("z")}, 0, 0, {0, 2}},
    {"or_short_circuit", {A("a"), O(OP_OR), A("b")}, 1, 0, {0}},
    {"or_rest_true", {A("z"), O(OP_OR), R("b+")}, 1, 0, {0, 2}},
    {"or_both_false", {A("z"), O(OP_OR), R("z")}, 0, 0, {0, 2}},
    {"nand_short_circuit", {A("z"), O(OP_NAND), A("b")}, 1, 0, {0}},
    {"nand_rest_true", {A("a"), O(OP_NAND), A("b")}, 0, 0, {0, 2}},
    {"nand_rest_false", {A("a"), O(OP_NAND), A("z")}, 1, 0, {0, 2}},
    {"nor_short_circuit", {A("a"), O(OP_NOR), A("b")}, 0, 0, {0}},
    {"nor_rest_false", {A("z"), O(OP_NOR), A("z")}, 1, 0, {0, 2}},
    {"nor_rest_true", {A("z"), O(OP_NOR), A("b")}, 0, 0, {0, 2}},
    {"add", {A("a"), O(OP_ADD), A("b")}, 8, 0, {0, 2}},
    {"sub", {A("c"), O(OP_SUB), A("a")}, -4, 0, {0, 2}},
    {"bitnot_of_nothing", {A("z"), O(OP_BITNOT), A("b")}, -1, 0, {0}},
    {"bitnot_of_five", {A("a"), O(OP_BITNOT), A("b")}, -6, 0, {0}},
    {"bitand", {A("a"), O(OP_BITAND), A("b")}, 1, 0, {0, 2}},
    {"bitor", {A("a"), O(OP_BITOR), A("b")}, 7, 0, {0, 2}},
    {"bitxor", {A("a"), O(OP_BITXOR), A("b")}, 6, 0, {0, 2}},
    {"bitnand", {A("a"), O(OP_BITNAND), A("b")}, -2, 0, {0, 2}},
    {"bitnor", {A("a"), O(OP_BITNOR), A("b")}, -8, 0, {0, 2}},
    // Grouping from the right.
    {"sub_groups_right", {A("a"), O(OP_SUB), A("b"), O(OP_SUB), A("c")}, 3, 0, {0, 2, 4}},
    {"add_of_and", {A("a"), O(OP_ADD), R("b+"), O(OP_AND), A("c")}, 6, 0, {0, 2, 4}},
    {"short_circuit_inside", {A("b"), O(OP_ADD), A("z"), O(OP_AND), A("c")}, 3, 0, {0, 2}},
    {"or_of_sub", {A("z"), O(OP_OR), A("b"), O(OP_SUB), A("b")}, 0, 0, {0, 2, 4}},
    // Records that refuse search as -1, true for the logical operators, with no mark.
    {"refusing_alone", {X()}, -1, 0, {}},
    {"refusing_is_true", {X(), O(OP_AND), A("b")}, 1, 0, {2}},
    // A regex record without a program clears its tags before it refuses.
    {"refusing_regex_rest", {A("z"), O(OP_OR), Y()}, 1, 0, {0, 2}},
    {"refusing_in_sum", {A("a"), O(OP_ADD), Y()}, 4, 0, {0, 2}},
    // Malformations.
    {"records_side_by_side", {A("a"), A("b")}, -1, 1, {0}},
    {"ends_with_operator", {A("a"), O(OP_ADD)}, -1, 1, {0}},
    {"starts_with_operator", {O(OP_ADD), A("a")}, -1, 1, {}},
    {"operators_side_by_side", {A("a"), O(OP_ADD), O(OP_ADD), A("b")}, 4, 1, {0}},
    {"code_14", {A("a"), O(14), A("b")}, -1, 1, {0}},
    {"code_minus_1", {A("a"), O(-1), A("b")}, -1, 1, {0}},
    {"code_32767", {A("a"), O(32767), A("b")}, -1, 1, {0}},
    {"other_kind_behind_and", {A("a"), O(OP_AND), K(5)}, 1, 1, {0}},
    {"other_kind_first", {K(3)}, -1, 1, {}},
    {"negative_kind_first", {K(-1), O(OP_ADD), A("a")}, -1, 1, {}},
    {"failure_deep_in_chain", {A("a"), O(OP_ADD), A("b"), O(OP_ADD)}, 4, 1, {0, 2}},
    {"bad_code_deep_in_chain", {A("a"), O(OP_SUB), A("b"), O(99), A("c")}, 6, 1, {0, 2}},
    // Malformations the evaluation never reaches.
    {"hidden_behind_and", {A("z"), O(OP_AND), K(5)}, 0, 0, {0}},
    {"hidden_behind_not", {A("a"), O(OP_NOT), O(OP_ADD)}, 0, 0, {0}},
    {"hidden_behind_false", {A("a"), O(OP_FALSE), A("b"), A("c")}, 0, 0, {0}},
};

class ChainTable : public ChainTest, public testing::WithParamInterface<Case> {};

TEST_P(ChainTable, ResultRegisterAndSearches) {
    const Case &c = GetParam();
    std::vector<SearchInfo *> members = push(c.chain);
    for (SearchInfo *r : members) markTags(r);
    TALVOSETERROR(7);  // every evaluation starts from a clear register

    EXPECT_EQ(TALVO(TEXT), c.result);
    EXPECT_EQ(TALVOGETERROR(), c.errorRegister);
    std::vector<int> searched;
    for (size_t i = 0; i < members.size(); ++i) {
        if (!tagsMarked(members[i])) searched.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(searched, c.searched) << "members searched (tags cleared)";
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Chains, ChainTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// ---- pushing, clearing and the cursor --------------------------------------------------------

TEST_F(ChainTest, EmptyChainFails) {
    EXPECT_EQ(TALVO(TEXT), -1);
    EXPECT_EQ(TALVOGETERROR(), 1);

    push({A("a")});
    EXPECT_EQ(TALVO(TEXT), 5);
    EXPECT_EQ(PUSHTALVOINFO(nullptr), 0);
    EXPECT_EQ(chainHead, nullptr);
    EXPECT_EQ(chainCursor, nullptr);
    EXPECT_EQ(TALVO(TEXT), -1);
    EXPECT_EQ(TALVOGETERROR(), 1);
}

TEST_F(ChainTest, ClearingStartsAFreshChain) {
    std::vector<SearchInfo *> first = push({A("a"), O(OP_ADD), A("c")});
    PUSHTALVOINFO(nullptr);
    SearchInfo *b = make(A("b"));
    EXPECT_EQ(PUSHTALVOINFO(b), 0);
    EXPECT_EQ(chainHead, b);
    EXPECT_EQ(TALVO(TEXT), 3) << "the chain holds the last record alone";
    // the cleared records keep their links
    EXPECT_EQ(nextOf(first[0]), first[1]);
    EXPECT_EQ(nextOf(first[1]), first[2]);
}

TEST_F(ChainTest, PushLinksAndNullsNext) {
    Record filled(SEARCHINFO_CHAIN_SIZE, 0xAB);
    filled->kind = KIND_REGEX;
    COMPILERGREP("c", 1, filled);
    SearchInfo *a = make(A("a"));
    SearchInfo *op = make(O(OP_ADD));
    PUSHTALVOINFO(a);
    PUSHTALVOINFO(op);
    EXPECT_EQ(PUSHTALVOINFO(filled), 0);
    EXPECT_EQ(nextOf(filled), nullptr) << "the push nulls next, whatever it held";
    EXPECT_EQ(chainHead, a);
    EXPECT_EQ(nextOf(a), op);
    EXPECT_EQ(nextOf(op), filled.get());
    EXPECT_EQ(chainCursor, filled.get());
    EXPECT_EQ(TALVO(TEXT), 6);
}

TEST_F(ChainTest, CursorStopsBehindAShortCircuitAndPushesStillAppend) {
    std::vector<SearchInfo *> m = push({A("a"), O(OP_FALSE), A("b"), O(OP_ADD), A("c")});
    EXPECT_EQ(TALVO(TEXT), 0);
    EXPECT_EQ(chainCursor, m[2]) << "the cursor reaches the unsearched record behind the node";

    // The push after the evaluation goes to the end of the chain, not behind the cursor.
    SearchInfo *or_ = make(O(OP_OR));
    SearchInfo *d = make(A("a"));
    PUSHTALVOINFO(or_);
    PUSHTALVOINFO(d);
    EXPECT_EQ(nextOf(m[4]), or_);
    EXPECT_EQ(nextOf(or_), d);
    EXPECT_EQ(nextOf(m[2]), m[3]);
    EXPECT_EQ(chainCursor, d);
    EXPECT_EQ(TALVO(TEXT), 0);

    // Past the first node the evaluation reaches the appended members:
    // 5 + (3 + (1 OR a)), where OR stops before its last record.
    m[1]->error = OP_ADD;
    markTags(d);
    EXPECT_EQ(TALVO(TEXT), 9);
    EXPECT_EQ(chainCursor, d) << "the cursor moves onto the record behind OR, unsearched";
    EXPECT_TRUE(tagsMarked(d));
}

TEST_F(ChainTest, EvaluatesAgainOnEveryText) {
    push({A("a"), O(OP_SUB), R("^b")});
    EXPECT_EQ(TALVO("aa"), 2);
    EXPECT_EQ(TALVO("bab"), 0);
    EXPECT_EQ(TALVO(""), 0);
    push({O(OP_ADD), A("b", 1)});  // appended: a - (^b + b~1)
    EXPECT_EQ(TALVO("bab"), static_cast<int16_t>(1 - (1 + 3)));
    EXPECT_EQ(TALVOGETERROR(), 0);
}

TEST_F(ChainTest, ArithmeticWrapsAt16Bits) {
    std::string text(20000, 'a');
    std::vector<SearchInfo *> m = push({A("a"), O(OP_ADD), A("a")});
    ASSERT_EQ(AGREP(text.c_str(), m[0]), 20000);
    EXPECT_EQ(TALVO(text.c_str()), static_cast<int16_t>(40000 - 65536));

    PUSHTALVOINFO(nullptr);
    push({A("a"), O(OP_SUB), A("z"), O(OP_SUB), A("a")});  // 20000 - (0 - 20000)
    EXPECT_EQ(TALVO(text.c_str()), static_cast<int16_t>(40000 - 65536));
    EXPECT_EQ(TALVOGETERROR(), 0);
}

// ---- against the model, on random chains ------------------------------------------------------

TEST_F(ChainTest, AgreesWithTheModelOnRandomChains) {
    static const char *const kRegexes[] = {"a", "b+", "^c", "a-b", "[ab]c", "x", "\\<a", "[", "c$"};
    static const int16_t kCodes[] = {14, -1, 255, 0x7FFF};
    static const int16_t kKinds[] = {3, 5, -1, 256};
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        std::mt19937 random(seed);
        std::string text(random() % 13, 'a');
        for (char &c : text) c = "abc "[random() % 4];

        // Mostly well formed: search records and operator nodes taking turns.
        std::vector<Member> chain;
        std::vector<std::string> patterns;
        patterns.reserve(6);
        size_t length = 1 + random() % 6;
        for (size_t i = 0; i < length; ++i) {
            bool searchHere = (i % 2 == 0) != (random() % 8 == 0);
            if (searchHere) {
                switch (random() % 6) {
                case 0: chain.push_back(R(kRegexes[random() % 9])); break;
                case 1: chain.push_back(random() % 2 ? X() : K(kKinds[random() % 4])); break;
                default: {
                    std::string p(1 + random() % 3, 'a');
                    for (char &c : p) c = "abc"[random() % 3];
                    patterns.push_back(p);
                    chain.push_back(A(patterns.back().c_str(),
                                      static_cast<int16_t>(random() % (p.size() + 2))));
                }
                }
            } else {
                chain.push_back(O(random() % 10 == 0 ? kCodes[random() % 4]
                                                     : static_cast<int16_t>(random() % 14)));
            }
        }

        std::vector<SearchInfo *> members = push(chain);
        std::vector<ChainModelMember> model;
        for (SearchInfo *r : members) {
            int16_t result = 0;
            if (r->kind == KIND_APPROXIMATE) result = AGREP(text.c_str(), r);
            if (r->kind == KIND_REGEX) result = RGREP(text.c_str(), r);
            model.push_back({r->kind, r->error, result});
            markTags(r);
        }
        ChainModelOutcome want = evaluateChainModel(model);

        int16_t result = TALVO(text.c_str());
        int16_t reg = TALVOGETERROR();
        int cursor = -1;
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i] == chainCursor) cursor = static_cast<int>(i);
        }
        std::vector<bool> searched;
        for (size_t i = 0; i < members.size(); ++i) {
            // A search that runs clears the tags; one that refuses leaves them.
            bool runs = (members[i]->kind == KIND_APPROXIMATE || members[i]->kind == KIND_REGEX) &&
                        members[i]->error == 0;
            searched.push_back(runs && !tagsMarked(members[i]));
            if (!runs) want.searched[i] = false;
        }

        if (result != want.result || reg != want.errorRegister || cursor != want.cursor ||
            searched != want.searched) {
            std::string described;
            for (size_t i = 0; i < chain.size(); ++i) {
                const Member &m = chain[i];
                described += " ";
                described += m.type;
                if (m.pattern) described += std::string("'") + m.pattern + "'";
                described += std::to_string(m.value) + "=" + std::to_string(model[i].result);
            }
            ADD_FAILURE() << "seed " << seed << ", text '" << text << "', chain" << described
                          << ": result " << result << " register " << reg << " cursor " << cursor
                          << ", model " << want.result << " " << want.errorRegister << " "
                          << want.cursor;
            return;
        }
        PUSHTALVOINFO(nullptr);
        release();
    }
}

}  // namespace
