/*
 * Checks the JSON codec of the room messages: reading back what was written, the kinds of values,
 * the refusal of bad text and the size bound. The two sample lists feed the round-trip test, which
 * compares whole messages, so a lost or changed member shows up even if the text looks right. The
 * tests after it use literals and edge values that a round trip would not reach. SOME_PROPERTIES
 * is shared by many samples and puts each kind of property value through them.
 */
#include "services/rooms/message_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace services::rooms;

// 5.0f must not come back as the integer 5, and 0.1f has no exact binary form, so its text must
// still read back as the same float. The string mixes a quote, a newline, a control character and
// a two-byte UTF-8 letter.
const PropertyMap SOME_PROPERTIES{
    {"i", -7}, {"f", 0.1f}, {"whole", 5.0f}, {"b", true}, {"s", "x\"\n\x01\xc3\xa9"}};

// A new kind of client message has to be added here to be covered by the round trip and the check
// of the size bound.
std::vector<ClientMessage> EveryClientMessage() {
    RoomOptions options{5, SOME_PROPERTIES, {"i", "s"}, false, true};
    return {
        Connect{"2.0", "Ann", AuthValues{"u1", "u1", "123.abc"}},
        SetNickname{"Bob"},
        SetPlayerProperties{3, SOME_PROPERTIES},
        CreateRoom{"table", options},
        JoinRoom{"table"},
        JoinRandomRoom{SOME_PROPERTIES, 5},
        LeaveRoom{},
        SetRoomProperties{SOME_PROPERTIES},
        Instantiate{100001, "Player", true},
        Destroy{100001},
        RemoteCall{100001, "BetRPC", {200, 1.5f, false, "s"}, CallTarget::AllBuffered},
    };
}

std::vector<ServerMessage> EveryServerMessage() {
    RoomSnapshot room{"table",
                      5,
                      true,
                      false,
                      {"i"},
                      SOME_PROPERTIES,
                      2,
                      {PlayerInfo{1, "u1", "Ann", SOME_PROPERTIES}, PlayerInfo{2, "u2", "Bob", {}}},
                      {NetworkObject{100001, "Player", 1}, NetworkObject{200001, "Chip", 0}}};
    // -2147483647 - 1 is the smallest int. It is written as a subtraction because 2147483648 does
    // not fit an int, and its negation would have a wider type.
    return {
        Connected{"u1"},
        JoinedLobby{},
        Disconnected{"token expired"},
        JoinedRoom{true, 2, room},
        JoinFailed{JoinKind::ByName, "room full"},
        LeftRoom{},
        PlayerEntered{PlayerInfo{3, "u3", "Cy", SOME_PROPERTIES}},
        PlayerLeft{3},
        MasterChanged{2},
        NicknameChanged{2, "Bea"},
        RoomPropertiesChanged{1, SOME_PROPERTIES},
        PlayerPropertiesChanged{2, SOME_PROPERTIES},
        Instantiated{NetworkObject{100002, "Player", 1}},
        Destroyed{100002},
        RemoteCalled{1, 100001, "SetCards", {std::string("[]"), -2147483647 - 1, 3.25f, true}},
    };
}

TEST(MessageCodec, EveryMessageReadsBackAsWritten) {
    for (const auto& message : EveryClientMessage()) {
        std::string text = EncodeMessage(message);
        std::string error;
        auto back = DecodeClientMessage(text, &error);
        ASSERT_TRUE(back) << text << ": " << error;
        EXPECT_EQ(*back, message) << text;
        // An upper bound, not the exact size: it may exceed the text but must never fall below it.
        EXPECT_GE(EncodedSizeBound(message), text.size()) << text;
        EXPECT_EQ(MessageName(*back), MessageName(message));
    }
    for (const auto& message : EveryServerMessage()) {
        std::string text = EncodeMessage(message);
        std::string error;
        auto back = DecodeServerMessage(text, &error);
        ASSERT_TRUE(back) << text << ": " << error;
        EXPECT_EQ(*back, message) << text;
    }
}

TEST(MessageCodec, ValuesKeepTheirKindInTheTextForm) {
    // 5, 5.0 and "5" are three different values and have to stay so in the text; the float 0.1 is
    // written in its short form, not with the digits of its binary value.
    std::string text = EncodeMessage(
        ClientMessage{RemoteCall{100001, "m", {5, 5.0f, 0.1f, true, "5"}, CallTarget::All}});
    EXPECT_EQ(text,
              R"({"type":"RemoteCall","viewId":100001,"method":"m","args":[5,5.0,0.1,true,"5"],)"
              R"("target":"All"})");
    // A fraction or an exponent makes a number a float, even when its value is whole: 1e3 becomes
    // 1000.0f, while 7 stays an integer.
    auto back = DecodeClientMessage(R"({"type":"RemoteCall","args":[1e3,7,-0.0]})");
    ASSERT_TRUE(back);
    const auto& args = std::get<RemoteCall>(*back).args;
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], PropertyValue(1000.0f));
    EXPECT_EQ(args[1], PropertyValue(7));
    EXPECT_EQ(TypeOf(args[2]), PropertyType::Float);
    // Members left out keep their defaults.
    EXPECT_EQ(std::get<RemoteCall>(*back).target, CallTarget::All);
    EXPECT_EQ(std::get<RemoteCall>(*back).viewId, 0);
}

TEST(MessageCodec, BadTextIsRefusedWithAReasonThatDoesNotRepeatIt) {
    const std::string secretLooking = "999.deadbeef-SECRET";
    // The numbers sit just outside what fits: 2147483648 is one more than the largest 32-bit int,
    // 18446744073709551615 also exceeds a signed 64-bit integer, and 1e39 is beyond the largest
    // float, about 3.4e38. The marker stands unquoted in one Connect, where it is itself the
    // syntax error, and well formed in the other, where the userId is wrong.
    const std::vector<std::string> bad = {
        "",
        "not json",
        "[1,2]",
        R"({"viewId":1})",
        R"({"type":7})",
        R"({"type":"Teleport"})",
        R"({"type":"Destroy","viewId":"1"})",
        R"({"type":"Destroy","viewId":2147483648})",
        R"({"type":"Destroy","viewId":18446744073709551615})",
        R"({"type":"Destroy","viewId":1.5})",
        R"({"type":"SetRoomProperties","properties":{"a":null}})",
        R"({"type":"SetRoomProperties","properties":{"a":[1]}})",
        R"({"type":"SetRoomProperties","properties":{"a":1e39}})",
        R"({"type":"SetRoomProperties","properties":[]})",
        R"({"type":"RemoteCall","target":"Others"})",
        R"({"type":"Connect","auth":{"userId":"u","token":)" + secretLooking + "}}",
        R"({"type":"Connect","auth":{"userId":5,"token":")" + secretLooking + "\"}}",
        R"({"type":"LeaveRoom")",
        std::string(20, '[') + std::string(20, ']'),
        R"({"type":"LeaveRoom","pad":")" + std::string(MAX_MESSAGE_BYTES, 'x') + "\"}",
    };
    for (const auto& text : bad) {
        std::string error;
        EXPECT_FALSE(DecodeClientMessage(text, &error)) << text.substr(0, 80);
        EXPECT_FALSE(error.empty()) << text.substr(0, 80);
        EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
    }
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(DecodeClientMessage(R"({"type":"SetNickname","nickname":")" + std::string(50, '[') +
                                    "\"}"));
}

TEST(MessageCodec, SizeBoundHoldsForStringsThatNeedEscaping) {
    const std::vector<std::string> strings = {"",
                                              "plain",
                                              std::string(300, '\x01'),
                                              std::string(100, '"'),
                                              "\xff\xfe broken utf-8",
                                              std::string(40, '\\')};
    for (const auto& s : strings) {
        // The string serves as both key and value, since both are escaped and have to be counted;
        // "k" stands in for the empty key.
        ClientMessage m = SetPlayerProperties{0, {{s.empty() ? "k" : s, s}}};
        EXPECT_GE(EncodedSizeBound(m), EncodeMessage(m).size());
        // Here the string is the method name and an argument, next to a float close to the lowest
        // one, to test the room reserved for numbers.
        ClientMessage call = RemoteCall{1, s, {s, 1, -3.4e38f}, CallTarget::All};
        EXPECT_GE(EncodedSizeBound(call), EncodeMessage(call).size());
    }
}

}  // namespace
