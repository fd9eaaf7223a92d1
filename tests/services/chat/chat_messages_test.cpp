/*
 * Checks the JSON text form of the chat messages in both directions. The round-trip tests encode a
 * message, decode the text and encode the result again, so they compare texts rather than structs.
 * The table of literals pins the member names and their order, which a round trip cannot notice
 * when both directions change together. The reading tests feed hand-written JSON to the decoders
 * to check defaults, ignored members and the reason given for each bad input.
 */
#include "services/chat/chat_messages.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace services::chat;

TEST(ChatCodec, ClientMessagesSurviveTheirTextForm) {
    // SetStatus comes with and without a message, because the optional has to keep "no message"
    // apart from a message that is there.
    const ClientMessage messages[] = {
        Connect{"chat", "2.0", "p1", {{"token", "t"}, {"username", "p1"}}},
        AddFriends{{"p2", "p3"}},
        SetStatus{3, std::string("at a table")},
        SetStatus{0, std::nullopt},
        SendPrivate{"p2", "{\"type\":\"invitation\"}"},
        Subscribe{{TOPIC_ALL}},
        Unsubscribe{{TOPIC_ALL}},
    };
    for (const auto& m : messages) {
        auto text = EncodeMessage(m);
        auto back = DecodeClientMessage(text);
        // Has to be an ASSERT: the next line dereferences back, which is undefined for an empty
        // optional.
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(EncodeMessage(*back), text);
    }
}

// The text form as other clients and the server's documentation know it: members in this order,
// the empty ones of a presence and a refusal left out, an absent status message too.
TEST(ChatCodec, EveryKindHasItsTextForm) {
    struct Case {
        // One table holds both directions. The visit below unwraps only this outer variant, so
        // EncodeMessage is called with a whole ClientMessage or ServerMessage.
        std::variant<ClientMessage, ServerMessage> message;
        const char* text;
    };
    // The first row gives username before token and expects token first, so params are written in
    // key order, not in the order given. An empty status message that is present is still written
    // as "message":"", while an empty list or empty params stay as [] and {}.
    const Case cases[] = {
        {ClientMessage{Connect{"chat", "2.0", "p1", {{"username", "p1"}, {"token", "t"}}}},
         R"({"type":"Connect","appId":"chat","appVersion":"2.0","userId":"p1",)"
         R"("params":{"token":"t","username":"p1"}})"},
        {ClientMessage{Connect{}},
         R"({"type":"Connect","appId":"","appVersion":"","userId":"","params":{}})"},
        {ClientMessage{AddFriends{{"p2", "p3"}}}, R"({"type":"AddFriends","ids":["p2","p3"]})"},
        {ClientMessage{SetStatus{3, std::string("")}},
         R"({"type":"SetStatus","status":3,"message":""})"},
        {ClientMessage{SetStatus{0, std::nullopt}}, R"({"type":"SetStatus","status":0})"},
        {ClientMessage{SendPrivate{"p2", "hi"}}, R"({"type":"SendPrivate","to":"p2","text":"hi"})"},
        {ClientMessage{Subscribe{{TOPIC_ALL}}}, R"({"type":"Subscribe","topics":["/topics/all"]})"},
        {ClientMessage{Unsubscribe{{}}}, R"({"type":"Unsubscribe","topics":[]})"},
        {ServerMessage{Connected{"p1"}}, R"({"type":"Connected","userId":"p1"})"},
        {ServerMessage{Refused{"SendPrivate", "not a friend", "p9"}},
         R"({"type":"Refused","request":"SendPrivate","reason":"not a friend","to":"p9"})"},
        {ServerMessage{Refused{"Connect", "bad token", ""}},
         R"({"type":"Refused","request":"Connect","reason":"bad token"})"},
        {ServerMessage{StatusUpdate{"p2", 2, true, "away"}},
         R"({"type":"Status","user":"p2","status":2,"gotMessage":true,"message":"away"})"},
        {ServerMessage{StatusUpdate{"p2", 0, false, ""}},
         R"({"type":"Status","user":"p2","status":0})"},
        {ServerMessage{PrivateMessage{"p2", "hi"}},
         R"({"type":"PrivateMessage","sender":"p2","text":"hi"})"},
        {ServerMessage{TopicMessage{TOPIC_ALL, "operator", "news"}},
         R"({"type":"TopicMessage","topic":"/topics/all","sender":"operator","text":"news"})"},
        {ServerMessage{Subscribed{{TOPIC_ALL, "/x"}, {true, false}}},
         R"({"type":"Subscribed","topics":["/topics/all","/x"],"results":[true,false]})"},
        {ServerMessage{Unsubscribed{{TOPIC_ALL}}},
         R"({"type":"Unsubscribed","topics":["/topics/all"]})"},
        {ServerMessage{Disconnected{"signed in on another device"}},
         R"({"type":"Disconnected","reason":"signed in on another device"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::visit([](const auto& m) { return EncodeMessage(m); }, c.message), c.text);
    }
}

TEST(ChatCodec, MembersOfTheTextFormAreReadBack) {
    // Missing and null members keep their defaults; members of other kinds are not read.
    auto status = DecodeServerMessage(
        R"({"type":"Status","user":"p2","status":null,"gotMessage":true,"message":"away",)"
        R"("ids":[1]})");
    ASSERT_TRUE(status);
    // The "ids" member would be refused in an AddFriends for holding a number; here it is skipped
    // unread, so its bad content does no harm.
    const auto& s = std::get<StatusUpdate>(*status);
    EXPECT_EQ(s.user, "p2");
    EXPECT_EQ(s.status, STATUS_OFFLINE);
    EXPECT_TRUE(s.gotMessage);
    EXPECT_EQ(s.message, "away");
    auto set = DecodeClientMessage(R"({"type":"SetStatus","status":2,"message":null})");
    ASSERT_TRUE(set);
    EXPECT_EQ(std::get<SetStatus>(*set).status, 2);
    // A null message reads as no message at all, not as an empty one.
    EXPECT_FALSE(std::get<SetStatus>(*set).message);
    auto refused = DecodeServerMessage(R"({"type":"Refused","request":"Connect"})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::get<Refused>(*refused).request, "Connect");
    EXPECT_EQ(std::get<Refused>(*refused).to, "");
    // The kind's name is the same word as the "type" member, and it does not depend on the
    // message's content.
    EXPECT_EQ(KindOf(ClientMessage{SendPrivate{}}), "SendPrivate");
    EXPECT_EQ(KindOf(ClientMessage{Unsubscribe{}}), "Unsubscribe");
}

TEST(ChatCodec, BadTextIsRefusedWithAReason) {
    struct Case {
        std::string text;
        const char* reason;
    };
    // Some rows also pin the order of the checks. The blank text one byte over the limit is
    // reported as too long, not as "not JSON", so length comes before parsing. The topics list
    // makes six levels with its object and is reported for its depth, not for its element type. In
    // the raw literal \xff stays a backslash followed by three letters, an escape that JSON does
    // not have.
    const Case cases[] = {
        {"", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"status":2})", "no \"type\""},
        {R"({"type":"Shout"})", "unknown message type"},
        {R"({"type":"SetStatus","status":"2"})", "\"status\" must be an integer"},
        {R"({"type":"SetStatus","status":99999999999})", "\"status\" is out of range"},
        {R"({"type":"AddFriends","ids":[1]})", "\"ids\" must be a list of strings"},
        {R"({"type":"Connect","params":{"token":5}})", "\"params\" must hold strings only"},
        {R"({"type":"Connect","params":[]})", "\"params\" must be an object"},
        {R"({"type":"Connect","appId":7})", "\"appId\" must be a string"},
        {R"({"type":"SetStatus","message":false})", "\"message\" must be a string"},
        {R"({"type":"SendPrivate","to":"a","text":"\xff"})", "not JSON"},
        {R"({"type":"Subscribe","topics":[[[[["x"]]]]]})", "message nested too deeply"},
        {std::string(MAX_FRAME_BYTES + 1, ' '), "message too long"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so that a reason left from one case cannot pass for the next.
        std::string error;
        EXPECT_FALSE(DecodeClientMessage(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.reason) << c.text.substr(0, 60);
    }
}

TEST(ChatCodec, ServerMessagesSurviveTheirTextForm) {
    // The two StatusUpdate rows cover both text forms: without gotMessage, neither that member nor
    // the message is written, and the decoder's defaults have to supply them.
    const ServerMessage messages[] = {
        Connected{"p1"},
        Refused{"SendPrivate", "not a friend", "p9"},
        StatusUpdate{"p2", 2, true, "hello"},
        StatusUpdate{"p2", 0, false, ""},
        PrivateMessage{"p2", "hi"},
        TopicMessage{TOPIC_ALL, "operator", "news"},
        Subscribed{{TOPIC_ALL, "/x"}, {true, false}},
        Unsubscribed{{TOPIC_ALL}},
        Disconnected{std::string(REASON_SIGNED_IN_ELSEWHERE)},
    };
    for (const auto& m : messages) {
        auto text = EncodeMessage(m);
        auto back = DecodeServerMessage(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(EncodeMessage(*back), text);
    }
}

}  // namespace
