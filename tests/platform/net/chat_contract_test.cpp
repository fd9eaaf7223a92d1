// One contract for both chat clients: the in-process one over LocalChat, and the network one
// against an in-process server on a free loopback port. Waits are bounded and poll Service():
// nothing sleeps for a fixed time.
#include <gtest/gtest.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "../../server/server_harness.h"
#include "platform/chat_service.h"
#include "platform/local/local_chat.h"
#include "platform/net/net_chat_client.h"
#include "server/chat_endpoint.h"
#include "server/server_app.h"

namespace {

using namespace platform;
namespace chat = services::chat;

// Given both to the chat service through Config and to the issuer that signs the tests' tokens;
// the two must match for any sign-in to succeed.
constexpr const char* SECRET = "a test secret that is long enough to sign with";

// A friends list that tests fill while the service reads it. It is locked because in the network
// case the server's threads ask for friends while the test's thread may be adding some.
class FriendsTable final : public chat::FriendsSource {
  public:
    void Befriend(const std::string& a, const std::string& b) {
        std::lock_guard lock(_mutex);
        // Friendship is entered both ways, so either side may write to the other and see its
        // presence. Adding the same pair twice changes nothing.
        _friends[a].insert(b);
        _friends[b].insert(a);
    }
    std::vector<std::string> FriendsOf(const std::string& id) override {
        std::lock_guard lock(_mutex);
        // Someone unknown gets an empty list; the lookup creates the entry, which is why even
        // reading needs the lock. The result is a copy, so the caller holds nothing that a later
        // Befriend could change under it.
        auto& set = _friends[id];
        return {set.begin(), set.end()};
    }

  private:
    std::mutex _mutex;
    std::map<std::string, std::set<std::string>> _friends;
};

// Records every callback.
struct Recorder final : IChatClientListener {
    void DebugReturn(ChatDebugLevel level, const std::string& m) override {
        // Only errors are kept, so errors[0] is the first refusal and not some notice that came
        // before it.
        if (level == ChatDebugLevel::ERROR) errors.push_back(m);
    }
    void OnDisconnected() override { ++disconnected; }
    void OnConnected() override { ++connected; }
    void OnChatStateChange(ChatState s) override { states.push_back(s); }
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override {
        // Senders and messages run in parallel, one sender per message. Each pair becomes one
        // string such as "/topics/all|operator|hello", which a test can compare in one go.
        for (std::size_t i = 0; i < messages.size(); ++i)
            topicMessages.push_back(channel + "|" + senders[i] + "|" + messages[i]);
    }
    void OnPrivateMessage(const std::string& sender, const std::string& message,
                          const std::string&) override {
        privates.push_back(sender + "|" + message);
    }
    void OnSubscribed(const std::vector<std::string>& channels,
                      const std::vector<bool>& results) override {
        for (std::size_t i = 0; i < channels.size(); ++i) subscribed[channels[i]] = results[i];
    }
    void OnUnsubscribed(const std::vector<std::string>&) override {}
    void OnStatusUpdate(const std::string& user, int status, bool, const std::string&) override {
        // Keeps the latest status of each user. A user never heard of reads as 0, the same as one
        // who went offline, so waiting for 0 proves something only after another value was seen.
        statuses[user] = status;
        ++statusCount;
    }
    void OnUserSubscribed(const std::string&, const std::string&) override {}
    void OnUserUnsubscribed(const std::string&, const std::string&) override {}

    // The counters run over the whole life of the listener: a client that connects twice ends with
    // connected at 2. Nothing here is locked, so the callbacks must come on the test's own thread.
    int connected = 0, disconnected = 0, statusCount = 0;
    std::vector<ChatState> states;
    std::vector<std::string> errors, privates, topicMessages;
    std::map<std::string, int> statuses;
    std::map<std::string, bool> subscribed;
};

// Where the clients connect: the in-process service or a server on loopback.
class World {
  public:
    virtual ~World() = default;
    virtual std::unique_ptr<ChatClient> Make(IChatClientListener& listener) = 0;
    virtual void Publish(const std::string& topic, const std::string& text) = 0;
    // The backend ends a sign-in session (a sign-out).
    virtual void EndSession(const std::string& session) = 0;
    // Kept in the base class, so it is built before the hub or endpoint that refers to it and
    // destroyed after them.
    FriendsTable friends;
    services::rooms::TokenVerifier issuer{SECRET};
};

// The same settings for both kinds of World, with a log that discards its lines to keep the test
// output readable.
chat::ChatConfig Config() {
    chat::ChatConfig config;
    config.tokenSecret = SECRET;
    config.log = [](std::string_view) {};
    return config;
}

class LocalWorld final : public World {
  public:
    std::unique_ptr<ChatClient> Make(IChatClientListener& l) override { return hub.MakeClient(l); }
    void Publish(const std::string& topic, const std::string& text) override {
        hub.Service().Publish(topic, text);
    }
    void EndSession(const std::string& session) override { hub.Service().EndSession(session); }
    platform::local::LocalChat hub{Config(), friends};
};

// The chat path needs no backend operation; the server still wants one to open. It ends
// sessions when the test says so, as a sign-out would.
struct NoBackend final : services::backend::Api {
    // Any backend operation is answered 404; a chat test that came to depend on one would show it.
    services::backend::ApiReply Handle(const services::backend::ApiRequest&) override {
        return {404, "{}"};
    }
    void OnSessionEnded(SessionEnded listener) override {
        // Kept so that NetWorld can call the listeners itself, which stands for a sign-out at the
        // backend.
        listeners.push_back(std::move(listener));
    }
    std::vector<SessionEnded> listeners;
};

class NetWorld final : public World {
  public:
    explicit NetWorld(std::string operatorKey = {}) {
        server::ServerConfig config;
        // Port 0 lets the system pick a free one, so runs side by side do not collide. The real
        // port is read from the app's endpoint after Start.
        config.listen = "127.0.0.1:0";
        config.threads = 2;
        config.realtimeSecret = SECRET;
        config.data = (std::filesystem::temp_directory_path() /
                       ("shortstud-chat-" + std::to_string(::getpid())))
                          .string();
        app = std::make_unique<server::ServerApp>(
            config,
            [this](const auto&) -> std::unique_ptr<services::backend::Api> {
                auto backend = std::make_unique<NoBackend>();
                this->backend = backend.get();
                return backend;
            },
            [](const std::string&) {});
        // Attached before Start, so the chat routes are in place when the first client connects.
        // It refers to the app and is declared after it, so it is destroyed first.
        endpoint = std::make_unique<server::ChatEndpoint>(*app, Config(), friends, operatorKey);
        app->Start();
    }
    ~NetWorld() override {
        // The server is stopped and waited for before any member goes, since its threads use the
        // endpoint and the friends. One test stops it earlier on its own, so both calls must bear
        // being made twice.
        app->Stop();
        app->Wait();
    }
    std::unique_ptr<ChatClient> Make(IChatClientListener& l) override {
        return platform::net::MakeNetChatClient(
            l, {"127.0.0.1", std::to_string(app->Endpoint().port()), "/chat"});
    }
    void Publish(const std::string& topic, const std::string& text) override {
        endpoint->Publish(topic, text);
    }
    void EndSession(const std::string& session) override {
        // The backend opens on its own time, and before that its pointer is null and there are no
        // listeners to tell. A failed wait leaves only this function; the test goes on and fails
        // at its next check.
        ASSERT_TRUE(app->WaitForBackend(std::chrono::seconds(5)));
        for (const auto& listener : backend->listeners) listener("", session);
    }
    std::unique_ptr<server::ServerApp> app;
    NoBackend* backend = nullptr;  // the server's, once open
    std::unique_ptr<server::ChatEndpoint> endpoint;
};

class ChatContract : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // The parameter picks the World; from here on the tests use only the base class and cannot
        // tell which one they have.
        if (GetParam() == "local")
            world = std::make_unique<LocalWorld>();
        else
            world = std::make_unique<NetWorld>();
    }

    struct Client {
        // Declared before the client, which calls it, so that it is destroyed after the client.
        Recorder listener;
        std::unique_ptr<ChatClient> client;
    };

    Client& Add(const std::string& user) {
        // A map never moves its entries, so the returned reference and the listener the client
        // refers to stay valid as more are added. Using a name again would replace the client but
        // keep its old recordings, so a second connection of one account needs a key of its own.
        auto& c = clients[user];
        c.client = world->Make(c.listener);
        return c;
    }

    // The claimed user and the user the token is signed for are separate, so a test can present
    // somebody else's token. The expiry is a Unix time in the year 2096, so it never ends a test.
    ChatAuthValues Auth(const std::string& user, const std::string& tokenUser,
                        const std::string& session = {}) {
        ChatAuthValues auth;
        auth.UserId = user;
        auth.AddAuthParameter("username", user);
        auth.AddAuthParameter("token", world->issuer.Issue(tokenUser, 4'000'000'000, session));
        return auth;
    }

    // Services every client until the condition holds; false after five seconds.
    bool Until(const std::function<bool()>& done) {
        // Measured on the steady clock, which a change of the system time does not move. The limit
        // matters only on failure, since a condition that holds returns at once.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            // All clients are serviced on each pass, not just the one being watched, because a
            // condition often needs one client to send and another to receive. The condition is
            // checked after that, so even one that already holds lets every client take in what is
            // waiting.
            for (auto& [name, c] : clients) c.client->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Brings a user fully online, in the order the service needs: connect, add friends, then
    // announce a status. Friends are read here, so Befriend has to come first.
    Client& Online(const std::string& user) {
        auto& c = Add(user);
        EXPECT_TRUE(c.client->Connect("chat", "2.0", Auth(user, user)));
        EXPECT_TRUE(Until([&] { return c.client->State() == ChatState::Connected; }));
        auto ids = world->friends.FriendsOf(user);
        // The user is added to its own list too, so its own status comes back to it. The wait
        // below relies on that: seeing the 2 shows that the service has handled what was sent
        // before it.
        ids.push_back(user);
        EXPECT_TRUE(c.client->AddFriends(ids));
        EXPECT_TRUE(c.client->SetOnlineStatus(2));
        EXPECT_TRUE(Until([&] { return c.listener.statuses[user] == 2; }));
        return c;
    }

    // Declared before the clients, so that they are destroyed first, while the hub or server they
    // are connected to still runs.
    std::unique_ptr<World> world;
    std::map<std::string, Client> clients;
};

TEST_P(ChatContract, PresenceChangesReachTheFriend) {
    world->friends.Befriend("ann", "bob");
    auto& ann = Online("ann");
    auto& bob = Online("bob");
    // Ann was online before bob, so this has to reach her as a change, not as part of the answer
    // to adding him.
    EXPECT_TRUE(Until([&] { return ann.listener.statuses["bob"] == 2; }));
    EXPECT_EQ(bob.listener.statuses["ann"], 2);  // ann was online when bob added her

    ann.client->SetOnlineStatus(3, std::string("at a table"));
    EXPECT_TRUE(Until([&] { return bob.listener.statuses["ann"] == 3; }));
    ann.client->Disconnect();
    // Checked without servicing in between: the client's own state changes inside Disconnect,
    // while the friend hears of it only later.
    EXPECT_EQ(ann.client->State(), ChatState::Disconnected);
    EXPECT_EQ(ann.client->DisconnectedCause(), ChatDisconnectCause::DisconnectByClient);
    // Bob's last value for ann was 3, so a 0 here can only come from an update saying that she
    // left.
    EXPECT_TRUE(Until([&] { return bob.listener.statuses["ann"] == 0; }));
    EXPECT_FALSE(ann.client->SetOnlineStatus(2));  // not connected: not queued
}

TEST_P(ChatContract, PrivateMessagesCarryTheRealSenderAndStrangersAreRefused) {
    world->friends.Befriend("ann", "bob");
    auto& ann = Online("ann");
    auto& bob = Online("bob");
    auto& cat = Online("cat");
    EXPECT_TRUE(ann.client->SendPrivateMessage("bob", "{\"type\":\"invitation\"}"));
    EXPECT_TRUE(Until([&] { return !bob.listener.privates.empty(); }));
    EXPECT_EQ(bob.listener.privates[0], "ann|{\"type\":\"invitation\"}");

    // Cat is online but nobody's friend. The refusal comes back to her as an error naming the rule
    // and the receiver, and bob is told nothing.
    cat.client->SendPrivateMessage("bob", "hello stranger");
    EXPECT_TRUE(Until([&] { return !cat.listener.errors.empty(); }));
    EXPECT_EQ(cat.listener.errors[0], "SendPrivate refused: not a friend (bob)");
    // Ann's next message arrives, and the stranger's never did: delivery is in order.
    ann.client->SendPrivateMessage("bob", "second");
    EXPECT_TRUE(Until([&] { return bob.listener.privates.size() == 2; }));
    // Had the stranger's message been delivered, it would stand at this place, between ann's two.
    EXPECT_EQ(bob.listener.privates[1], "ann|second");
}

TEST_P(ChatContract, AnotherAccountsTokenIsRefusedAndASecondSignInTakesOver) {
    world->friends.Befriend("ann", "bob");
    auto& ann = Online("ann");
    auto& bob = Online("bob");
    auto& mallory = Add("mallory");
    // Claims to be ann with a token signed for mallory. The token is genuine, so it is the
    // mismatch of names that has to be caught.
    mallory.client->Connect("chat", "2.0", Auth("ann", "mallory"));
    EXPECT_TRUE(Until([&] { return mallory.listener.disconnected == 1; }));
    EXPECT_EQ(mallory.client->DisconnectedCause(), ChatDisconnectCause::AuthenticationRefused);
    // Refused before the client ever counted as connected, and without pushing out ann, whose
    // connection is still up.
    EXPECT_EQ(mallory.listener.connected, 0);
    EXPECT_EQ(ann.client->State(), ChatState::Connected);

    // Stored under another key but signing in as ann, so her first client stays in the map, is
    // still serviced and can be told that it was replaced.
    auto& again = Add("ann-again");
    again.client->Connect("chat", "2.0", Auth("ann", "ann"));
    EXPECT_TRUE(Until([&] { return ann.listener.disconnected == 1; }));
    EXPECT_EQ(ann.client->DisconnectedCause(), ChatDisconnectCause::SignedInElsewhere);
    EXPECT_TRUE(Until([&] { return again.client->State() == ChatState::Connected; }));
    // The friend reaches ann where she is now.
    bob.client->SendPrivateMessage("ann", "there you are");
    // Only the newer connection gets the message; the replaced one must not receive a copy.
    EXPECT_TRUE(Until([&] { return again.listener.privates.size() == 1; }));
    EXPECT_EQ(again.listener.privates[0], "bob|there you are");
    EXPECT_TRUE(ann.listener.privates.empty());
}

TEST_P(ChatContract, AnEndedSessionClosesItsConnectionAsSignedOut) {
    const std::string session(64, 'f');
    // Not brought up with Online, because the token must carry the session that is ended below.
    // Bob's token carries none, so his connection shows that the others are left alone.
    auto& ann = Add("ann");
    ann.client->Connect("chat", "2.0", Auth("ann", "ann", session));
    ASSERT_TRUE(Until([&] { return ann.client->State() == ChatState::Connected; }));
    auto& bob = Online("bob");
    world->EndSession(session);
    EXPECT_TRUE(Until([&] { return ann.listener.disconnected == 1; }));
    EXPECT_EQ(ann.client->DisconnectedCause(), ChatDisconnectCause::SignedOut);
    EXPECT_EQ(bob.client->State(), ChatState::Connected);
}

TEST_P(ChatContract, AClientConnectsAgainAfterADisconnect) {
    world->friends.Befriend("ann", "bob");
    auto& ann = Online("ann");
    auto& bob = Online("bob");
    ann.client->Disconnect();
    // Bob must see ann leave first. Otherwise her old status could still be on its way when she
    // returns and the later checks would mean less.
    EXPECT_TRUE(Until([&] { return bob.listener.statuses["ann"] == 0; }));
    ASSERT_TRUE(ann.client->Connect("chat", "2.0", Auth("ann", "ann")));
    EXPECT_TRUE(Until([&] { return ann.client->State() == ChatState::Connected; }));
    // The same client and listener serve both connections, so the count is 2, and the new
    // connection clears the cause left by the last disconnect.
    EXPECT_EQ(ann.listener.connected, 2);
    EXPECT_EQ(ann.client->DisconnectedCause(), ChatDisconnectCause::None);
    // Friends and status are sent again by hand after connecting anew, and bob then sees the new
    // status 3.
    ann.client->AddFriends({"bob"});
    ann.client->SetOnlineStatus(3);
    EXPECT_TRUE(Until([&] { return bob.listener.statuses["ann"] == 3; }));
    EXPECT_TRUE(Until([&] { return ann.listener.statuses["bob"] == 2; }));
}

TEST_P(ChatContract, TheTopicCarriesOperatorMessages) {
    auto& ann = Online("ann");
    ann.client->Subscribe({"/topics/all"});
    // Waits for the answer to exist, using count so that asking does not create an entry. The next
    // line then checks that the answer was yes.
    EXPECT_TRUE(Until([&] { return ann.listener.subscribed.count("/topics/all"); }));
    EXPECT_TRUE(ann.listener.subscribed["/topics/all"]);
    world->Publish("/topics/all", "double chips tonight");
    EXPECT_TRUE(Until([&] { return !ann.listener.topicMessages.empty(); }));
    EXPECT_EQ(ann.listener.topicMessages[0], "/topics/all|operator|double chips tonight");
}

TEST(ChatServer, OperatorPublishNeedsTheKeyAndMetricsCountTheClients) {
    const std::string key = "an operator key that is long enough!!";
    NetWorld world(key);
    Recorder listener;
    auto client = world.Make(listener);
    // Signs in with the token and the user id alone, without the "username" parameter that the
    // contract tests add.
    ChatAuthValues auth;
    auth.UserId = "ann";
    auth.AddAuthParameter("token", world.issuer.Issue("ann", 4'000'000'000));
    client->Connect("chat", "2.0", auth);
    auto until = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            client->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    };
    ASSERT_TRUE(until([&] { return client->State() == ChatState::Connected; }));
    client->Subscribe({"/topics/all"});
    ASSERT_TRUE(until([&] { return listener.subscribed.count("/topics/all") > 0; }));

    // Plain HTTP on the same port as the chat connections: one server carries both.
    server::testing::Client http(world.app->Endpoint().port());
    using boost::beast::http::verb;
    const std::string body = R"({"topic":"/topics/all","text":"tournament at eight"})";
    struct Case {
        std::string authorization;
        std::string body;
        unsigned status;
    };
    // The key is checked before the body, so a good body without the key is 401. With the key, a
    // topic that is not offered and a body that is not JSON are both 400, and only the last case
    // is accepted.
    const Case cases[] = {
        {"", body, 401},
        {"Bearer not the key at all, but as long!", body, 401},
        {"Bearer " + key, R"({"topic":"/topics/other","text":"x"})", 400},
        {"Bearer " + key, "not json", 400},
        {"Bearer " + key, body, 202},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        // The empty string means no header at all, which is a different request from one with an
        // empty value.
        if (!c.authorization.empty()) headers.emplace_back("Authorization", c.authorization);
        auto reply = http.Request1(verb::post, "/chat/publish", c.body, headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << c.authorization << " " << c.body;
    }
    ASSERT_TRUE(until([&] { return !listener.topicMessages.empty(); }));
    // Three of the requests carry this text, but the list must hold it once: the two refused for
    // the key may not reach the subscriber.
    EXPECT_EQ(listener.topicMessages,
              (std::vector<std::string>{"/topics/all|operator|tournament at eight"}));

    auto metrics = http.Request1(verb::get, "/metrics");
    ASSERT_TRUE(metrics);
    // One signed-in chat client; the HTTP connection asking for the metrics does not count as one.
    EXPECT_NE(metrics->body.find("shortstud_chat_clients 1"), std::string::npos);
    EXPECT_NE(metrics->body.find("shortstud_chat_frames_received_total"), std::string::npos);
}

TEST(ChatServer, AStoppingServerClosesItsChatConnections) {
    NetWorld world;
    Recorder listener;
    auto client = world.Make(listener);
    ChatAuthValues auth;
    auth.UserId = "ann";
    auth.AddAuthParameter("token", world.issuer.Issue("ann", 4'000'000'000));
    client->Connect("chat", "2.0", auth);
    auto until = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            client->Service();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    };
    ASSERT_TRUE(until([&] { return client->State() == ChatState::Connected; }));
    world.app->Stop();
    // The client is told that the server closed, which it can tell apart from a lost connection
    // and from its own Disconnect.
    EXPECT_TRUE(until([&] { return listener.disconnected == 1; }));
    EXPECT_EQ(client->DisconnectedCause(), ChatDisconnectCause::ServerClosed);
    // Nothing answers any more: the next attempt ends as a lost connection.
    world.app->Wait();
    client->Connect("chat", "2.0", auth);
    // The count continues from the first connection, so 2 means that this attempt failed too. It
    // is reported through the listener, as a running connection's end would be.
    EXPECT_TRUE(until([&] { return listener.disconnected == 2; }));
    EXPECT_EQ(client->DisconnectedCause(), ChatDisconnectCause::ConnectionLost);
}

TEST(ChatServer, AConnectionThatDoesNotSignInIsClosed) {
    NetWorld world;  // started already: the shorter time applies to connections from now on
    world.endpoint->SetSignInTime(std::chrono::milliseconds(50));
    boost::asio::io_context io;
    // A bare WebSocket, because the chat client would sign in by itself and the server would have
    // no reason to close it.
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws(io);
    boost::beast::get_lowest_layer(ws).connect(
        {boost::asio::ip::make_address("127.0.0.1"), world.app->Endpoint().port()});
    boost::beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
    ws.handshake("127.0.0.1", "/chat");
    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    ws.read(buffer, ec);  // nothing comes but the close
    // This error means that the server ended the connection with a proper WebSocket close; a
    // connection simply cut would give another one.
    EXPECT_EQ(ec, boost::beast::websocket::error::closed);
}

TEST(ChatServer, WithoutAnOperatorKeyThereIsNoPublishRoute) {
    // Made without a key, so the operator key is empty. The answer is 404 and not 401: the route
    // does not exist, and no header could open it.
    NetWorld world;
    server::testing::Client http(world.app->Endpoint().port());
    auto reply = http.Request1(boost::beast::http::verb::post, "/chat/publish",
                               R"({"topic":"/topics/all","text":"x"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404u);
}

// The parameter serves twice: SetUp picks the World by it, and it ends the test's name, so a
// failure shows whether the local or the network client broke.
INSTANTIATE_TEST_SUITE_P(Clients, ChatContract, ::testing::Values("local", "net"),
                         [](const auto& info) { return info.param; });

}  // namespace
