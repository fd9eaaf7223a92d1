#include "services/json/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using services::json::NestsDeeperThan;

std::string Nested(int levels, const std::string& inside = "") {
    return std::string(levels, '[') + inside + std::string(levels, ']');
}

TEST(JsonNesting, CountsOnlyTheBracketsThatNest) {
    struct Case {
        const char* what;
        std::string text;
        int maxDepth;
        bool tooDeep;
    };
    const Case cases[] = {
        // At the limit and one past it, for objects, arrays and both mixed.
        {"no brackets", "17", 0, false},
        {"one level at a limit of zero", "{}", 0, true},
        {"at the limit", Nested(4), 4, false},
        {"one past the limit", Nested(5), 4, true},
        {"objects and arrays mixed", R"({"a":[{"b":[1]}]})", 4, false},
        {"objects and arrays mixed, one past", R"({"a":[{"b":[{}]}]})", 4, true},
        {"siblings do not add up", "[[],[],[],[],[]]", 2, false},
        {"a deep second sibling", "[[],[[[]]]]", 3, true},
        // Brackets inside strings are text.
        {"brackets in a string", R"({"name":"[[[[[[{{{{{{"})", 1, false},
        {"brackets in a key", R"({"[[[[[[":1})", 1, false},
        // Escapes: an escaped quote does not end the string, an escaped backslash does not
        // escape the quote after it.
        {"escaped quote keeps the string open", R"(["\"[[[[["])", 1, false},
        {"escaped backslash then the closing quote", R"(["\\"[[[[[)", 1, true},
        {"escaped backslash then an escaped quote", R"(["\\\"[[[[["])", 1, false},
        {"unicode escape of a bracket", R"(["\u005b\u005b\u005b"])", 1, false},
        // Unbalanced text: what is refused later as no JSON may not nest deeply on the way.
        {"never closed", std::string(3, '[') + "1", 3, false},
        {"never closed, one past", std::string(4, '[') + "1", 3, true},
        {"stray closers buy no depth", "]]]]]" + std::string(4, '['), 3, true},
        {"closers of the other kind", "[[[}}}[[[", 3, false},
        {"an unterminated string hides what follows", R"(["[[[[[[)", 1, false},
        {"empty text", "", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NestsDeeperThan(c.text, c.maxDepth), c.tooDeep)
            << c.what << ": " << c.text << " at most " << c.maxDepth;
    }
}

}  // namespace
