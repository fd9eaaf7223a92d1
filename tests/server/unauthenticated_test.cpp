// What a WebSocket connection to /rooms or /chat may hold on the server before it has signed in:
// one small first frame, and only so many such connections per address. Real loopback sockets;
// every wait is bounded.
#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <memory>

#include "server/chat_endpoint.h"
#include "server/relay_service.h"
#include "server/server_app.h"
#include "server_harness.h"
#include "services/chat/chat_messages.h"
#include "services/rooms/message_codec.h"
#include "web_socket_client.h"

namespace server::testing {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace rooms = services::rooms;
namespace chat = services::chat;

// The issuer, the app, the relay and the chat all get this one secret, so a token signed by the
// issuer is accepted at both paths.
constexpr const char* SECRET = "a test secret that is long enough to sign with";
// Expiry given to the tokens, in Unix seconds, far enough ahead that none runs out during a test.
constexpr std::int64_t LATER = 4'000'000'000;

// The app needs a backend to start, but this one answers 404 to every operation: the sign-ins here
// rest on the signed token alone.
struct NoBackend final : services::backend::Api {
    services::backend::ApiReply Handle(const services::backend::ApiRequest&) override {
        return {404, "{}"};
    }
};

// The server's listener with the relay at /rooms and the chat at /chat. The services outlive
// the app's threads: it is stopped first.
class WebSocketServer {
  public:
    // Order matters: the app comes first because the relay and the chat are built from it, and
    // both are in place before Start lets clients in.
    explicit WebSocketServer(std::size_t unauthenticatedPerAddress = 16) {
        ServerConfig config;
        config.listen = "127.0.0.1:0";
        config.threads = 2;
        config.realtimeSecret = SECRET;
        // Set before the app is built from the config. The one limit covers /rooms and /chat
        // together, not each path by itself.
        config.limits.maxUnauthenticatedPerPeer = unauthenticatedPerAddress;
        app = std::make_unique<ServerApp>(
            config,
            [](const auto&) -> std::unique_ptr<services::backend::Api> {
                return std::make_unique<NoBackend>();
            },
            [](const std::string&) {});
        RelayServiceOptions relayOptions;
        relayOptions.relay.tokenSecret = SECRET;
        relayOptions.log = [](const std::string&) {};
        relay = std::make_unique<RelayService>(app->Io(), app->Metrics(), std::move(relayOptions));
        relay->Install(app->Routes());
        // Ties the relay's stop to the app's, so the destructor has only the app to stop.
        app->OnStop([this] { relay->Stop(); });
        chat::ChatConfig chatConfig;
        chatConfig.tokenSecret = SECRET;
        chatConfig.log = [](std::string_view) {};
        chatEndpoint = std::make_unique<ChatEndpoint>(*app, std::move(chatConfig), friends);
        app->Start();
    }
    // Wait must return before the members are destroyed, or an app thread could still be running a
    // handler of a service that is already gone.
    ~WebSocketServer() {
        app->Stop();
        app->Wait();
    }
    unsigned short Port() const { return app->Endpoint().port(); }

    services::rooms::TokenVerifier issuer{SECRET};
    // Built empty. The frame size test relies on the "not a friend" refusal that a private message
    // then gets.
    chat::FunctionFriends friends{{}};
    // Declared before the relay and the chat endpoint, so it is destroyed after them: both were
    // built from it.
    std::unique_ptr<ServerApp> app;
    std::unique_ptr<RelayService> relay;
    std::unique_ptr<ChatEndpoint> chatEndpoint;
};

// The token is issued for the same user that the message names. A mismatch would be refused.
std::string RoomsConnect(WebSocketServer& server, const std::string& user) {
    return rooms::EncodeMessage(rooms::ClientMessage{rooms::Connect{
        "2.0", "nick", rooms::AuthValues{user, user, server.issuer.Issue(user, LATER)}}});
}

std::string ChatConnect(WebSocketServer& server, const std::string& user) {
    return chat::EncodeMessage(chat::ClientMessage{
        chat::Connect{"chat", "2.0", user, {{"token", server.issuer.Issue(user, LATER)}}}});
}

// A JSON text padded with trailing white space to exactly `bytes`.
std::string Padded(std::string text, std::size_t bytes) {
    // White space after a JSON value does not change its meaning, so only the frame's size varies.
    // resize would also cut a longer text, so `bytes` must not be less than the text's length.
    text.resize(bytes, ' ');
    return text;
}

// Both services answer a sign-in with a message of kind "Connected".
bool SignedIn(Socket& socket) {
    // Takes one frame off the socket, so it has to be the first read after the sign-in is sent. A
    // close or a timeout gives no frame and counts as not signed in.
    auto reply = socket.Read();
    return reply && reply->find("\"type\":\"Connected\"") != std::string::npos;
}

// Tries each path with a small first frame, one exactly at the limit and one a single byte over
// it. The connect message is valid each time, so only its size can decide the outcome.
TEST(Unauthenticated, BeforeSigningInAConnectionMaySendOneFrameOfAtMost4KiB) {
    WebSocketServer server;
    struct Case {
        const char* path;
        std::size_t firstFrame;
        bool signsIn;
    };
    const Case cases[] = {
        {"/rooms", 200, true},
        {"/rooms", MAX_UNAUTHENTICATED_FRAME_BYTES, true},
        {"/rooms", MAX_UNAUTHENTICATED_FRAME_BYTES + 1, false},
        {"/chat", 200, true},
        {"/chat", MAX_UNAUTHENTICATED_FRAME_BYTES, true},
        {"/chat", MAX_UNAUTHENTICATED_FRAME_BYTES + 1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.firstFrame));
        const std::string path = c.path;
        // A new user for each case, user-1 to user-6, so no case meets what an earlier sign-in
        // left behind.
        const std::string user = "user-" + std::to_string(++n);
        Socket socket(server.Port(), path);
        ASSERT_TRUE(socket.Upgraded()) << socket.handshakeError.message();
        auto connect = path == "/rooms" ? RoomsConnect(server, user) : ChatConnect(server, user);
        // Keeps Padded from cutting the message in the smallest case, which is 200 bytes.
        ASSERT_LT(connect.size(), 200u);
        socket.Send(Padded(connect, c.firstFrame));
        if (!c.signsIn) {
            EXPECT_EQ(socket.CloseCode(), static_cast<int>(websocket::close_code::too_big));
            continue;
        }
        ASSERT_TRUE(SignedIn(socket));
        // Signed in, the connection takes frames of the ordinary size: each service answers
        // this one.
        if (path == "/rooms") {
            rooms::RoomOptions options;
            // 40 * 1024 is 40960 characters in one property, far over the limit that held before
            // the sign-in.
            options.customProperties = {{"k", std::string(40 * 1024, 'x')}};
            ASSERT_TRUE(socket.Send(
                rooms::EncodeMessage(rooms::ClientMessage{rooms::CreateRoom{"", options}})));
            auto joined = socket.Read();
            ASSERT_TRUE(joined);
            EXPECT_NE(joined->find("\"type\":\"JoinedRoom\""), std::string::npos);
        } else {
            // 6 * 1024 is 6144 bytes, again over the earlier limit. A refusal in words shows that
            // the frame was read and handled, where an oversized one would have closed the
            // connection.
            ASSERT_TRUE(socket.Send(Padded(
                chat::EncodeMessage(chat::ClientMessage{chat::SendPrivate{"nobody", "hello"}}),
                6 * 1024)));
            auto refused = socket.Read();
            ASSERT_TRUE(refused);
            EXPECT_NE(refused->find("not a friend"), std::string::npos) << *refused;
        }
    }
}

// Fills an address's share with silent connections, then checks what is refused and how a sign-in
// gives a place back.
TEST(Unauthenticated, EachAddressHoldsOnlySoManyConnectionsThatHaveNotSignedIn) {
    WebSocketServer server(3);
    // Three connections that say nothing yet, on both paths: the address's share.
    Socket rooms1(server.Port(), "/rooms");
    Socket rooms2(server.Port(), "/rooms");
    Socket chat1(server.Port(), "/chat");
    for (auto* s : {&rooms1, &rooms2, &chat1}) ASSERT_TRUE(s->Upgraded());
    // Three places are taken across the two paths, and both paths refuse the next one: the count
    // is shared. The refusal is a plain HTTP reply with a body, given in place of the upgrade.
    for (const char* path : {"/rooms", "/chat"}) {
        auto refused = UpgradeRequest(server.Port(), path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 429) << path;
        EXPECT_NE(refused->body.find("TooManyConnections"), std::string::npos) << refused->body;
    }

    // One signs in: its place is free again.
    rooms1.Send(RoomsConnect(server, "ann"));
    // Waiting for the reply makes sure that the server has handled the sign-in. Without it the
    // next upgrade could arrive first and be refused.
    ASSERT_TRUE(SignedIn(rooms1));
    // rooms2 and chat1 still hold two of the three places, and this connection takes the last.
    Socket chat2(server.Port(), "/chat");
    ASSERT_TRUE(chat2.Upgraded());
    chat2.Send(ChatConnect(server, "ann"));
    ASSERT_TRUE(SignedIn(chat2));

    // One is refused its sign-in and closed: its place is free once the server has let it go.
    chat1.Send(chat::EncodeMessage(chat::ClientMessage{
        chat::Connect{"chat", "2.0", "carl", {{"token", server.issuer.Issue("dave", LATER)}}}}));
    // The message names carl but the token was issued for dave, so the sign-in is refused with a
    // close.
    EXPECT_EQ(chat1.CloseCode(), static_cast<int>(websocket::close_code::policy_error));
    bool upgraded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!upgraded && std::chrono::steady_clock::now() < deadline) {
        Socket next(server.Port(), "/rooms");
        upgraded = next.Upgraded();
    }
    EXPECT_TRUE(upgraded);

    Client http(server.Port());
    auto metrics = http.Request1(boost::beast::http::verb::get, "/metrics");
    ASSERT_TRUE(metrics);
    // One refusal for each path in the loop above; carl's refused sign-in is not counted under
    // this kind. The newline in the searched text keeps a count such as 20 from matching.
    EXPECT_NE(metrics->body.find("shortstud_http_errors_total{kind=\"unauthenticated\"} 2\n"),
              std::string::npos)
        << metrics->body;
}

// Three ways to fail the chat's sign-in, which must all end in the same close code and differ only
// in the reason.
TEST(Unauthenticated, ChatRefusalsCloseWithPolicyViolationAsTheRelaysDo) {
    WebSocketServer server;
    // Shortened so that the silent case is closed well within the five seconds a read waits, and
    // set before the first connection opens.
    server.chatEndpoint->SetSignInTime(std::chrono::milliseconds(50));
    struct Case {
        const char* what;
        std::function<std::string()> first;  // empty: nothing is sent
        std::string reason;
    };
    const Case cases[] = {
        {"a token for somebody else",
         [&] {
             // The token is well signed and has not expired. Only the user differs: ann in the
             // message, bob in the token.
             return chat::EncodeMessage(chat::ClientMessage{chat::Connect{
                 "chat", "2.0", "ann", {{"token", server.issuer.Issue("bob", LATER)}}}});
         },
         "token not signed for this user"},
        {"anything but Connect first",
         [] {
             // A well-formed message, refused only because it comes before Connect.
             return chat::EncodeMessage(chat::ClientMessage{chat::SetStatus{2, {}}});
         },
         "not connected"},
        {"no sign-in in time", {}, "no sign-in in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Socket socket(server.Port(), "/chat");
        ASSERT_TRUE(socket.Upgraded());
        // An empty std::function tests as false, so the last case stays silent and runs into the
        // time limit.
        if (c.first) socket.Send(c.first());
        // CloseCode reads until the close arrives, which is also what fills in the reason, so it
        // has to come before CloseReason.
        EXPECT_EQ(socket.CloseCode(), static_cast<int>(websocket::close_code::policy_error));
        EXPECT_NE(socket.CloseReason().find(c.reason), std::string::npos) << socket.CloseReason();
    }
}

}  // namespace
}  // namespace server::testing
