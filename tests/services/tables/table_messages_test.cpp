/*
 * Feeds raw text to the decoder and looks at which side of its result comes back: a ClientMessage
 * holding one of several kinds, or a DecodeError with a reason. One list has texts that must be
 * read, the other has texts that must be refused, each with a piece of the expected reason. No
 * table is involved, so whose turn it is plays no part here.
 */
#include "services/tables/table_messages.h"

#include <gtest/gtest.h>

namespace services::tables {
namespace {

TEST(TableMessages, ReadsEveryKind) {
    struct Case {
        std::string text;
        std::string_view kind;
    };
    // The checks after the loop pick entries 0, 5 and 9 by position, so a new line belongs at the
    // end.
    const Case cases[] = {
        {R"({"type":"sit","stake":"gold","eights":false,"rules":"standard"})", "sit"},
        {R"({"type":"join","table":"t4"})", "join"},
        {R"({"type":"leave"})", "leave"},
        {R"({"type":"bet","amount":200})", "bet"},
        {R"({"type":"call"})", "call"},
        {R"({"type":"rise","amount":2147483647})", "rise"},
        {R"({"type":"allIn"})", "allIn"},
        {R"({"type":"fold"})", "fold"},
        {R"({"type":"chat","text":"hi"})", "chat"},
        {R"({"type":"sit","stake":"gold","eights":true,"rules":"seed","single":true})", "sit"},
    };
    for (const auto& c : cases) {
        const auto decoded = DecodeClientMessage(c.text, 1024);
        // Stops at the first failure, since the std::get below would throw on a DecodeError.
        ASSERT_TRUE(std::holds_alternative<ClientMessage>(decoded)) << c.text;
        EXPECT_EQ(KindName(std::get<ClientMessage>(decoded)), c.kind);
    }
    const auto sit =
        std::get<Sit>(std::get<ClientMessage>(DecodeClientMessage(cases[0].text, 1024)));
    EXPECT_EQ(sit.stake, "gold");
    EXPECT_FALSE(sit.eights);
    EXPECT_EQ(sit.rules, ZidoDizi::Rules::RuleSet::Standard);
    EXPECT_FALSE(sit.single) << "a shared table unless asked";
    EXPECT_TRUE(
        std::get<Sit>(std::get<ClientMessage>(DecodeClientMessage(cases[9].text, 1024))).single);
    const auto rise =
        std::get<RiseBet>(std::get<ClientMessage>(DecodeClientMessage(cases[5].text, 1024)));
    // The largest signed 32-bit value comes through unchanged; one more is refused in the next
    // test.
    EXPECT_EQ(rise.amount, 2147483647);
}

TEST(TableMessages, RefusesWithAReason) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // Some texts break two rules at once and so pin the order of the checks. The 1025 blanks are
    // not JSON either, yet the reason must be the size, one byte over the 1024 allowed. The nested
    // fold also carries an unknown member, yet the depth must be named. Likewise 1e300 is refused
    // as not a whole number, not as too many chips.
    const Case cases[] = {
        {"not json", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"amount":1})", "no kind"},
        {R"({"type":7})", "no kind"},
        {R"({"type":"dance"})", "unknown kind"},
        {R"({"type":"bet"})", "missing member \"amount\""},
        {R"({"type":"bet","amount":100,"seat":2})", "unknown member \"seat\""},
        {R"({"type":"call","seat":3})", "unknown member \"seat\""},
        {R"({"type":"bet","amount":"100"})", "must be a number"},
        {R"({"type":"bet","amount":-100})", "more than nothing"},
        {R"({"type":"bet","amount":0})", "more than nothing"},
        {R"({"type":"rise","amount":100.5})", "whole number"},
        {R"({"type":"rise","amount":1e300})", "whole number"},
        {R"({"type":"bet","amount":2147483648})", "more chips than a table holds"},
        {R"({"type":"bet","amount":18446744073709551615})", "more chips than a table holds"},
        {R"({"type":"bet","amount":true})", "must be a number"},
        {R"({"type":"sit","stake":"gold","eights":1,"rules":"seed"})", "true or false"},
        {R"({"type":"sit","stake":"","eights":true,"rules":"seed"})", "stake level"},
        {R"({"type":"sit","stake":"gold","eights":true,"rules":"poker"})", "unknown rule set"},
        {R"({"type":"sit","stake":"gold","eights":true,"rules":"seed","single":1})",
         "true or false"},
        {R"({"type":"join","table":{"id":1}})", "must be a string"},
        {R"({"type":"join","table":"t1","seat":5})", "a seat from 0 to 4"},
        {R"({"type":"join","table":"t1","seat":"2"})", "a seat from 0 to 4"},
        {R"({"type":"chat","text":""})", "chat line"},
        {R"({"type":"chat","text":")" + std::string(201, 'x') + "\"}", "chat line"},
        {R"({"type":"fold","x":[[[[1]]]]})", "nests too deeply"},
        {std::string(1025, ' '), "too big"},
    };
    for (const auto& c : cases) {
        const auto decoded = DecodeClientMessage(c.text, 1024);
        ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded)) << c.text;
        // Only a piece of the reason is compared, so the wording around it may change.
        EXPECT_NE(std::get<DecodeError>(decoded).reason.find(c.reason), std::string::npos)
            << c.text << " -> " << std::get<DecodeError>(decoded).reason;
    }
}

}  // namespace
}  // namespace services::tables
