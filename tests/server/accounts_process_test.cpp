// One account signed in twice on shortstud-server as a process on loopback, its clients speaking
// the relay's and the chat's wire forms by hand: one seat per table, the newer chat connection
// takes over, and `logout` ends the ticket, closes the session's connections and refuses its
// tokens while the account's other session plays on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "raw_chat_client.h"
#include "relay_server.h"
#include "server_harness.h"
#include "server_process.h"

namespace server::testing {
namespace {

using boost::beast::http::verb;
using Json = nlohmann::json;
namespace rooms = services::rooms;
namespace chat = services::chat;

struct Answer {
    int status = 0;
    Json body;
};

Answer Call(unsigned short port, const std::string& op, const Json& body,
            const std::string& ticket = "") {
    Client client(port);
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"}};
    if (!ticket.empty()) headers.emplace_back("Authorization", "Bearer " + ticket);
    auto reply = client.Request1(verb::post, "/api/" + op, body.dump(), headers);
    if (!reply) return {};
    return {reply->status, Json::parse(reply->body, nullptr, false)};
}

// A sign-in of the guest account of `device`: a session of its own.
struct Session {
    std::string ticket, id;
    std::string Token(unsigned short port, const char* app) const {
        return Call(port, "realtime/token", {{"appId", app}}, ticket).body.value("token", "");
    }
};

Session SignIn(unsigned short port, const std::string& device) {
    auto in = Call(port, "login/device",
                   {{"titleId", "ShortStud"}, {"deviceId", device}, {"createAccount", true}});
    EXPECT_EQ(in.status, 200) << in.body.dump();
    return {in.body.value("ticket", ""), in.body.value("playerId", "")};
}

const rooms::PropertyMap STAKE{{"IncludeEight", false}, {"RoomInfo", "bronze"}};

// A relay connection of the account, in the lobby.
std::unique_ptr<RawRelayClient> AtRelay(unsigned short port, const Session& s,
                                        const std::string& token) {
    auto client = std::make_unique<RawRelayClient>(port);
    client->Send(rooms::Connect{"2.0", "Ann", rooms::AuthValues{s.id, s.id, token}});
    EXPECT_TRUE(client->Until<rooms::JoinedLobby>());
    return client;
}

TEST(AccountsProcessTest, TwoSessionsOfOneAccountThenOneSignsOut) {
    auto data = TempFolder("accounts-process") / "data";
    ServerProcess server({"--listen", "127.0.0.1:0", "--data", data.string(), "--threads", "2"});
    auto port = server.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(server.WaitForLine("database open"));
    const Session phone = SignIn(*port, "ann-phone"), laptop = SignIn(*port, "ann-phone");
    ASSERT_EQ(phone.id, laptop.id);
    ASSERT_NE(phone.ticket, laptop.ticket);

    // One seat per table: the laptop is told the phone sits at the stake's table already.
    const std::string phoneRoomsToken = phone.Token(*port, "rooms");
    auto phoneRooms = AtRelay(*port, phone, phoneRoomsToken);
    phoneRooms->Send(rooms::CreateRoom{
        "", rooms::RoomOptions{5, STAKE, {"IncludeEight", "RoomInfo"}, true, true}});
    ASSERT_TRUE(phoneRooms->Until<rooms::JoinedRoom>());
    auto laptopRooms = AtRelay(*port, laptop, laptop.Token(*port, "rooms"));
    laptopRooms->Send(rooms::JoinRandomRoom{STAKE, 5});
    auto refused = laptopRooms->Until<rooms::JoinFailed>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(
        std::get<rooms::JoinFailed>(refused->back()),
        (rooms::JoinFailed{rooms::JoinKind::Random, std::string(rooms::REASON_ALREADY_SEATED)}));

    // The newer chat connection takes over: the laptop's, then the phone's again.
    const std::string phoneChatToken = phone.Token(*port, "chat");
    RawChatClient laptopChat(*port);
    laptopChat.SignIn(laptop.id, laptop.Token(*port, "chat"));
    ASSERT_TRUE(laptopChat.NextOf<chat::Connected>());
    RawChatClient phoneChat(*port);
    phoneChat.SignIn(phone.id, phoneChatToken);
    ASSERT_TRUE(phoneChat.NextOf<chat::Connected>());
    auto over = laptopChat.NextOf<chat::Disconnected>();
    ASSERT_TRUE(over);
    EXPECT_EQ(over->reason, chat::REASON_SIGNED_IN_ELSEWHERE);
    EXPECT_TRUE(laptopChat.ClosedByServer());

    // The phone signs out: its ticket ends, its connections are told and closed at once.
    auto out = Call(*port, "logout", Json::object(), phone.ticket);
    ASSERT_EQ(out.status, 200) << out.body.dump();
    auto ended = phoneRooms->Until<rooms::Disconnected>();
    ASSERT_TRUE(ended);
    EXPECT_EQ(std::get<rooms::Disconnected>(ended->back()).reason, "signed out");
    EXPECT_TRUE(phoneRooms->ClosedByServer());
    auto signedOut = phoneChat.NextOf<chat::Disconnected>();
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(signedOut->reason, "signed out");
    EXPECT_TRUE(phoneChat.ClosedByServer());
    EXPECT_EQ(Call(*port, "player/info", Json::object(), phone.ticket).status, 401);
    EXPECT_EQ(Call(*port, "logout", Json::object()).status, 401);

    // Its tokens open nothing any more, and it gets no new ones.
    RawRelayClient again(*port);
    again.Send(
        rooms::Connect{"2.0", "Ann", rooms::AuthValues{phone.id, phone.id, phoneRoomsToken}});
    auto refusedRooms = again.Until<rooms::Disconnected>();
    ASSERT_TRUE(refusedRooms);
    EXPECT_EQ(std::get<rooms::Disconnected>(refusedRooms->back()).reason,
              "token of a session that ended");
    RawChatClient chatAgain(*port);
    chatAgain.SignIn(phone.id, phoneChatToken);
    auto refusedChat = chatAgain.NextOf<chat::Refused>();
    ASSERT_TRUE(refusedChat);
    EXPECT_EQ(refusedChat->reason, "token of a session that ended");
    EXPECT_EQ(Call(*port, "realtime/token", {{"appId", "rooms"}}, phone.ticket).status, 401);

    // The laptop's session plays on: its relay connection still answers, its tokens still open.
    laptopRooms->Send(rooms::JoinRandomRoom{STAKE, 5});
    auto free = laptopRooms->Until<rooms::JoinFailed>();
    ASSERT_TRUE(free) << "the laptop's relay connection is gone";
    EXPECT_EQ(std::get<rooms::JoinFailed>(free->back()).reason, rooms::REASON_NO_MATCH);
    RawRelayClient another(*port);
    another.Send(rooms::Connect{
        "2.0", "Ann", rooms::AuthValues{laptop.id, laptop.id, laptop.Token(*port, "rooms")}});
    EXPECT_TRUE(another.Until<rooms::JoinedLobby>());
}

}  // namespace
}  // namespace server::testing
