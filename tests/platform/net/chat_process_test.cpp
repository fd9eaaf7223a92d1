// shortstud-server as a process on loopback: two players signed in through the stand-in social
// network (where alice and bob are friends) get chat tokens from the backend and see each
// other's presence over /chat; a token of one cannot sign in the other. Waits are bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "../../server/server_harness.h"
#include "../../server/server_process.h"
#include "platform/net/net_chat_client.h"

namespace {

using boost::beast::http::verb;
using Json = nlohmann::json;
using server::testing::Client;
using server::testing::ServerProcess;

// Drives the chat clients by hand from the test's own thread: callbacks only record what they hear
// in a Listener, and the test polls those records between calls to Service. SignIn turns a
// person's name into an account id and a chat token, and Auth packs the two into what Connect
// takes. The steps build on each other: both clients are connected before friends are added, and
// each status is awaited before the next one is sent.
struct Listener final : platform::IChatClientListener {
    void DebugReturn(platform::ChatDebugLevel, const std::string& m) override {
        errors.push_back(m);
    }
    void OnDisconnected() override { ++disconnected; }
    void OnConnected() override {}
    void OnChatStateChange(platform::ChatState) override {}
    void OnGetMessages(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void OnPrivateMessage(const std::string& sender, const std::string& m,
                          const std::string&) override {
        privates.push_back(sender + "|" + m);
    }
    void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
    void OnUnsubscribed(const std::vector<std::string>&) override {}
    void OnStatusUpdate(const std::string& user, int status, bool, const std::string&) override {
        statuses[user] = status;
    }
    void OnUserSubscribed(const std::string&, const std::string&) override {}
    void OnUserUnsubscribed(const std::string&, const std::string&) override {}
    // Holds the latest status for each user. Reading it with [] adds a 0 for a user not heard of
    // yet, so a 0 means something only after another value was seen.
    std::map<std::string, int> statuses;
    std::vector<std::string> errors, privates;
    int disconnected = 0;
};

struct Player {
    std::string id;
    std::string chatToken;
};

Player SignIn(Client& client, const std::string& person) {
    auto token =
        client.Request1(verb::post, "/api/standin/token", Json{{"identityId", person}}.dump());
    EXPECT_TRUE(token && token->status == 200);
    auto signIn = client.Request1(verb::post, "/api/login/social",
                                  Json{{"titleId", "shortstud"},
                                       {"accessToken", Json::parse(token->body)["accessToken"]},
                                       {"createAccount", true}}
                                      .dump());
    EXPECT_TRUE(signIn && signIn->status == 200);
    auto reply = Json::parse(signIn->body);
    std::string ticket = reply["ticket"];
    auto chat = client.Request1(verb::post, "/api/realtime/token", R"({"appId":"chat"})",
                                {{"Authorization", "Bearer " + ticket}});
    EXPECT_TRUE(chat && chat->status == 200);
    return {reply["playerId"], Json::parse(chat->body)["token"]};
}

// The id goes in twice, as UserId and as the "username" parameter, so the name claimed and the
// token sent with it can be mismatched on purpose, as the last sign-in below does.
platform::ChatAuthValues Auth(const std::string& id, const std::string& token) {
    platform::ChatAuthValues auth;
    auth.UserId = id;
    auth.AddAuthParameter("username", id);
    auth.AddAuthParameter("token", token);
    return auth;
}

TEST(ChatProcess, FriendsSignedInThroughTheBackendSeeEachOthersPresence) {
    auto data = server::testing::TempFolder("chat-process");
    // Port 0 lets the system pick a free port, which Port() then reports, so runs side by side do
    // not collide.
    ServerProcess server({"--listen", "127.0.0.1:0", "--data", data.string(), "--threads", "2"},
                         {"SHORTSTUD_SOCIAL_PROVIDER=standin"});
    auto port = server.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(server.WaitForLine("database open"));
    Client http(*port);
    auto alice = SignIn(http, "alice");
    auto bob = SignIn(http, "bob");

    platform::net::ChatServerAddress address{"127.0.0.1", std::to_string(*port), "/chat"};
    // Declared before the clients that are given them, so they are destroyed after those clients.
    Listener a, b, m;
    auto ca = platform::net::MakeNetChatClient(a, address);
    auto cb = platform::net::MakeNetChatClient(b, address);
    // Services both clients before each look at the condition and gives up with false at the
    // limit. It yields instead of sleeping, so a delivery is noticed on the next pass.
    auto until = [&](std::chrono::milliseconds limit, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            ca->Service();
            cb->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    };
    ca->Connect("chat", "2.0", Auth(alice.id, alice.chatToken));
    cb->Connect("chat", "2.0", Auth(bob.id, bob.chatToken));
    ASSERT_TRUE(until(std::chrono::seconds(5), [&] {
        return ca->State() == platform::ChatState::Connected &&
               cb->State() == platform::ChatState::Connected;
    }));
    ca->AddFriends({bob.id, alice.id});
    cb->AddFriends({alice.id, bob.id});
    cb->SetOnlineStatus(2);
    // Seeing 2 first makes the later 3 a change that reached alice while she was connected, not
    // just a first status.
    ASSERT_TRUE(until(std::chrono::seconds(5), [&] { return a.statuses[bob.id] == 2; }));

    cb->SetOnlineStatus(3);
    // Bounded, not timed: how fast it arrives is the load benchmark's business.
    EXPECT_TRUE(until(std::chrono::seconds(5), [&] { return a.statuses[bob.id] == 3; }));

    // The message arrives stamped with bob's account.
    cb->SendPrivateMessage(alice.id, "hi");
    EXPECT_TRUE(until(std::chrono::seconds(5), [&] { return !a.privates.empty(); }));
    // If the wait above ran out, at(0) throws and fails the test instead of reading an empty
    // vector.
    EXPECT_EQ(a.privates.at(0), bob.id + "|hi");

    // Alice's token does not sign in anybody else.
    auto cm = platform::net::MakeNetChatClient(m, address);
    cm->Connect("chat", "2.0", Auth("mallory", alice.chatToken));
    EXPECT_TRUE(until(std::chrono::seconds(5), [&] {
        // The wait loop services only ca and cb, so this third client has to be serviced inside
        // the condition.
        cm->Service();
        return m.disconnected == 1;
    }));
    EXPECT_EQ(cm->DisconnectedCause(), platform::ChatDisconnectCause::AuthenticationRefused);

    cb->Disconnect();
    // The earlier waits left 3 in the map, so a 0 here has to come from a new status update. The
    // loop goes on servicing cb after its Disconnect.
    EXPECT_TRUE(until(std::chrono::seconds(5), [&] { return a.statuses[bob.id] == 0; }));
}

}  // namespace
