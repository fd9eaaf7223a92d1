/*
 * Checks that the engine's random numbers repeat for a given seed and stay in range, and that its
 * JSON helpers keep insertion order and give an empty result for broken text or a member of the
 * wrong kind.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/json.h"
#include "engine/random.h"

namespace {

TEST(Random, SameSeedSameSequenceAndRangesStayInBounds) {
    engine::Random a(42), b(42), c(43);
    bool differs = false;
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(0, 7);
        EXPECT_EQ(x, b.Range(0, 7));
        differs |= x != c.Range(0, 7);
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 7);
        seen.insert(x);
        float f = a.Value();
        // b and c draw as often as a does; a skipped draw would put a and b out of step and break
        // the next comparison.
        b.Value();
        c.Value();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(seen.size(), 7u);
    // An empty or reversed range yields its lower bound.
    EXPECT_EQ(a.Range(5, 5), 5);
    EXPECT_EQ(a.Range(5, 2), 5);
}

TEST(Json, KeepsMemberOrderAndRefusesBadText) {
    engine::Json j;
    j["Suit"] = 3;
    j["Rank"] = 14;
    EXPECT_EQ(engine::ToJsonText(j), R"({"Suit":3,"Rank":14})");
    EXPECT_FALSE(engine::ParseJson("{\"a\":").has_value());
    EXPECT_FALSE(engine::ParseJson("").has_value());
    auto parsed = engine::ParseJson(R"({"n":5,"s":"x","b":true,"big":99999999999})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(engine::JsonInt(*parsed, "n"), 5);
    EXPECT_EQ(engine::JsonInt(*parsed, "s"), std::nullopt);
    // 99999999999 does not fit a 32-bit int, so the result is empty, not truncated.
    EXPECT_EQ(engine::JsonInt(*parsed, "big"), std::nullopt);
    EXPECT_EQ(engine::JsonString(*parsed, "s"), "x");
    EXPECT_EQ(engine::JsonBool(*parsed, "b"), true);
    // A byte that is not valid UTF-8 is written as U+FFFD.
    EXPECT_EQ(engine::ToJsonText(engine::Json("\xff")), "\"\xEF\xBF\xBD\"");
}

}  // namespace
