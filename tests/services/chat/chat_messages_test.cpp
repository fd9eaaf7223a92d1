#include "services/chat/chat_messages.h"

#include <gtest/gtest.h>

namespace {

using namespace services::chat;

TEST(ChatCodec, ClientMessagesSurviveTheirTextForm) {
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
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(EncodeMessage(*back), text);
    }
}

TEST(ChatCodec, BadTextIsRefusedWithAReason) {
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"status":2})", "no \"type\""},
        {R"({"type":"Shout"})", "unknown message type"},
        {R"({"type":"SetStatus","status":"2"})", "\"status\" must be an integer"},
        {R"({"type":"SetStatus","status":99999999999})", "\"status\" is out of range"},
        {R"({"type":"AddFriends","ids":[1]})", "\"ids\" must be a list of strings"},
        {R"({"type":"Connect","params":{"token":5}})", "\"params\" must hold strings only"},
        {R"({"type":"SendPrivate","to":"a","text":"\xff"})", "not JSON"},
        {R"({"type":"Subscribe","topics":[[[[["x"]]]]]})", "message nested too deeply"},
        {std::string(MAX_FRAME_BYTES + 1, ' '), "message too long"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeClientMessage(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.reason) << c.text.substr(0, 60);
    }
}

TEST(ChatCodec, ServerMessagesSurviveTheirTextForm) {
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
