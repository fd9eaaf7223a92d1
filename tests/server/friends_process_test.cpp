// Two players as processes on loopback with shortstud-server between them: presence, an
// invitation turned down, one left to time out, a forged one, and one accepted into the offered
// seat. The players run the game's own start-up with --server (tests/social/friend_client).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "friend_client_process.h"
#include "server_harness.h"
#include "server_process.h"

namespace server::testing {
namespace {

using boost::beast::http::verb;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The players' game clocks run this much faster than the wall clock: the notice's 10 seconds
// pass in 2.5.
constexpr double SPEED = 4;
// Bounds on waiting (never waits themselves): the sanitizers make everything several times slower,
// the players' start-up (pictures made at start) most of all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SLOW = 5;
#else
constexpr int SLOW = 1;
#endif
constexpr auto PRESENCE_BOUND = std::chrono::seconds(1) * SLOW;

Json Call(unsigned short port, const std::string& op, const Json& body,
          const std::string& ticket = "") {
    Client client(port);
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"}};
    if (!ticket.empty()) headers.emplace_back("Authorization", "Bearer " + ticket);
    auto reply = client.Request1(verb::post, "/api/" + op, body.dump(), headers);
    EXPECT_TRUE(reply && reply->status == 200) << op << ": " << (reply ? reply->body : "");
    return reply ? Json::parse(reply->body, nullptr, false) : Json();
}

// The guest account of the device "device-<name>", named; its ticket and id.
std::pair<std::string, std::string> Account(unsigned short port, const std::string& name) {
    auto in =
        Call(port, "login/device",
             {{"titleId", "ShortStud"}, {"deviceId", "device-" + name}, {"createAccount", true}});
    const std::string ticket = in.value("ticket", "");
    Call(port, "player/displayname", {{"displayName", name}}, ticket);
    return {ticket, in.value("playerId", "")};
}

bool StatusIs(const Json& j, const std::string& user, int status) {
    return j.value("event", "") == "status" && j.value("user", "") == user &&
           j.value("status", -1) == status;
}

TEST(FriendsProcessTest, PresenceAndInvitationsBetweenTwoPlayersOnTheServer) {
    auto data = TempFolder("friends-process") / "data";
    ServerProcess server({"--listen", "127.0.0.1:0", "--data", data.string(), "--threads", "2"});
    auto port = server.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(server.WaitForLine("database open"));
    auto [annTicket, ann] = Account(*port, "Ann");
    auto [bobTicket, bob] = Account(*port, "Bob");
    Call(*port, "friends/request", {{"to", "Bob"}}, annTicket);
    Call(*port, "friends/answer", {{"from", ann}, {"accept", true}}, bobTicket);

    const std::string url = "http://127.0.0.1:" + std::to_string(*port);
    FriendClient annClient(url, "Ann", SPEED), bobClient(url, "Bob", SPEED);
    for (auto* c : {&annClient, &bobClient}) {
        auto in = c->WaitForEvent("signedIn", 20s * SLOW);
        ASSERT_TRUE(in);
        EXPECT_EQ(in->json["id"], c == &annClient ? ann : bob);
        ASSERT_TRUE(c->WaitFor([](const Json& j) { return j.value("state", "") == "connected"; },
                               10s * SLOW));
    }
    ASSERT_TRUE(annClient.WaitFor([&](const Json& j) { return StatusIs(j, bob, 2); }, 5s * SLOW));
    ASSERT_TRUE(bobClient.WaitFor([&](const Json& j) { return StatusIs(j, ann, 2); }, 5s * SLOW));

    // Ann sits down: Bob sees her playing within a second (five under the sanitizers).
    auto mark = bobClient.Mark();
    const auto sent = FriendClient::Clock::now();
    annClient.Command("table");
    auto playing =
        bobClient.WaitFor([&](const Json& j) { return StatusIs(j, ann, 3); }, 5s * SLOW, mark);
    ASSERT_TRUE(playing);
    EXPECT_LT(playing->at - sent, PRESENCE_BOUND);
    auto table = annClient.WaitForEvent("seated", 10s * SLOW);
    ASSERT_TRUE(table);
    const std::string room = table->json["room"];
    ASSERT_FALSE(room.empty());

    const auto notice = [](int state) {
        return [state](const Json& j) {
            return j.value("event", "") == "notice" && j.value("state", -1) == state;
        };
    };
    // Turned down, then left to time out: both come back to Ann as "can't play".
    for (const char* answer : {"reject", ""}) {
        SCOPED_TRACE(*answer ? "rejected" : "timed out");
        auto bobMark = bobClient.Mark(), annMark = annClient.Mark();
        annClient.Command("invite " + bob + " 3");
        auto invitation = bobClient.WaitFor(notice(0), 5s * SLOW, bobMark);
        ASSERT_TRUE(invitation);
        EXPECT_EQ(invitation->json["text"], "Ann is Invited to Bronze Table");
        EXPECT_EQ(invitation->json["seat"], 3);
        if (*answer) bobClient.Command(answer);
        auto reply = annClient.WaitFor(notice(2), 10s * SLOW, annMark);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->json["text"], "Bob Can't Play Right Now");
        if (!*answer) {
            EXPECT_GT(reply->at - invitation->at, 2s);  // 10 s of game time
        }
    }

    // A forged invitation (the body names another inviter than Ann, who sends it) shows nothing.
    auto bobMark = bobClient.Mark();
    Json forged = {{"type", "invitation"},
                   {"_invitation",
                    {{"id", "someone-else"},
                     {"roomId", room},
                     {"roomInfoId", "bronze"},
                     {"inviterId", "someone-else"},
                     {"friendId", bob},
                     {"inviteIndex", 2},
                     {"state", 0}}}};
    annClient.Command("send " + bob + " " + forged.dump());
    annClient.Command("send " + bob + " ping");
    ASSERT_TRUE(bobClient.WaitFor([](const Json& j) { return j.value("text", "") == "ping"; },
                                  5s * SLOW, bobMark));
    for (const auto& j : bobClient.Since(bobMark)) {
        EXPECT_NE(j.value("event", ""), "notice") << j.dump();
        if (j.value("event", "") == "message") {
            EXPECT_EQ(j["sender"], ann);  // stamped by the server
        }
    }

    // Accepted: Bob lands at Ann's table in the offered seat.
    bobMark = bobClient.Mark();
    annClient.Command("invite " + bob + " 2");
    ASSERT_TRUE(bobClient.WaitFor(notice(0), 5s * SLOW, bobMark));
    bobClient.Command("accept");
    auto seated = bobClient.WaitForEvent("seated", 10s * SLOW, bobMark);
    ASSERT_TRUE(seated);
    EXPECT_EQ(seated->json["room"], room);
    EXPECT_EQ(seated->json["seat"], 2);
}

}  // namespace
}  // namespace server::testing
