// The WebSocket link under the room and chat clients, against a server on loopback that plays one
// connection as each case asks: what is sent arrives in order before the close, what the owner
// hears and when it hears nothing, and the reason given for each way a connection ends. (Over
// TLS it is tested through both clients, in room_tls_test.)
#include "platform/net/websocket_link.h"

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "one_connection_server.h"

namespace {

using namespace one_connection;
namespace http = beast::http;
using platform::net::WebSocketEvents;
using platform::net::WebSocketFailure;
using platform::net::WebSocketLink;
using Kind = WebSocketFailure::Kind;

// What the owner of a link heard.
struct Heard {
    int opened = 0;
    std::vector<std::string> frames;
    std::vector<WebSocketFailure> failures;
};

// A link over plain TCP to 127.0.0.1:port whose owner records what it hears: onOpen runs when it
// opens, and every frame is readable or not as the case says.
class RecordingClient {
  public:
    explicit RecordingClient(const std::string& port,
                             std::function<void(WebSocketLink&)> onOpen = {}, bool readable = true,
                             std::size_t maxMessageBytes = 1024) {
        _link = WebSocketLink::Make(
            _io, nullptr, {"127.0.0.1", port, "/test", false},
            {.server = "test server",
             .connectTimeout = std::chrono::seconds(5),
             .idleTimeout = std::chrono::seconds(5),
             .maxMessageBytes = maxMessageBytes},
            {.opened =
                 [this, onOpen = std::move(onOpen)] {
                     ++heard.opened;
                     if (onOpen) onOpen(*_link);
                 },
             .frame =
                 [this, readable](std::string_view frame) {
                     heard.frames.emplace_back(frame);
                     return readable;
                 },
             .failed = [this](const WebSocketFailure& f) { heard.failures.push_back(f); }});
    }

    WebSocketLink& Link() { return *_link; }

    // Starts the link and runs it until it has nothing left to do: closed, or failed and told.
    void Run() {
        _link->Start();
        _io.run_for(std::chrono::seconds(10));
    }

    Heard heard;

  private:
    asio::io_context _io;
    std::shared_ptr<WebSocketLink> _link;
};

TEST(WebSocketLink, WhatIsSentArrivesInOrderBeforeTheClose) {
    std::optional<websocket::close_reason> closedWith;
    std::vector<std::string> read;
    OneConnectionServer server([&](tcp::socket& socket) {
        ServerSocket ws(std::move(socket));
        ws.accept();
        ReadToTheEnd(ws, read);
        closedWith = ws.reason();
    });
    // Sent before the link is open, while it opens and right before the close: all of it goes,
    // in that order, and then the close; nothing sent after the close goes.
    int written = 0;
    RecordingClient client(server.Port(), [&](WebSocketLink& link) {
        link.Send("second", [&] { ++written; });
        link.Send("third", [&] { ++written; });
        link.Close();
        link.Send("after the close", [&] { ++written; });
    });
    client.Link().Send("first", [&] { ++written; });
    client.Run();
    server.Finish();

    EXPECT_EQ(client.heard.opened, 1);
    EXPECT_EQ(read, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(written, 3);
    ASSERT_TRUE(closedWith);
    EXPECT_EQ(closedWith->code, websocket::close_code::normal);
    EXPECT_TRUE(client.heard.failures.empty());
}

TEST(WebSocketLink, NothingIsHeardOnceTheOwnerClosedIt) {
    OneConnectionServer server(WebSocketScript([](ServerSocket& ws) {
        // Said after the client's close was sent, or before it arrived: nobody hears it.
        beast::error_code ec;
        ws.write(asio::buffer(std::string("late")), ec);
        ws.write(asio::buffer(std::string("later")), ec);
        std::vector<std::string> ignored;
        ReadToTheEnd(ws, ignored);
    }));
    RecordingClient client(server.Port(), [](WebSocketLink& link) { link.Close(); });
    client.Run();
    server.Finish();
    const Heard& heard = client.heard;
    EXPECT_EQ(heard.opened, 1);
    EXPECT_TRUE(heard.frames.empty());
    EXPECT_TRUE(heard.failures.empty());
}

TEST(WebSocketLink, EachEndIsToldOnceWithItsKindAndReason) {
    struct Case {
        const char* what;
        OneConnectionServer::Script server;  // none: nothing listens on the port
        bool readable;                       // what the owner says of every frame
        Kind kind;
        const char* reason;  // the reason starts with this
    };
    const Case cases[] = {
        {"nothing listens", nullptr, true, Kind::NotConnected,
         "cannot reach the test server: Connection refused"},
        {"the upgrade is declined",
         [](tcp::socket& socket) {
             beast::flat_buffer buffer;
             http::request<http::string_body> request;
             http::read(socket, buffer, request);
             http::response<http::string_body> response(http::status::forbidden, 11);
             response.prepare_payload();
             http::write(socket, response);
         },
         true, Kind::NotConnected, "the test server did not take the connection: "},
        {"the server closes with a reason", WebSocketScript([](ServerSocket& ws) {
             ws.close({websocket::close_code::policy_error, "signed in elsewhere"});
         }),
         true, Kind::Closed, "the test server closed the connection: signed in elsewhere"},
        {"the server closes without one",
         WebSocketScript([](ServerSocket& ws) { ws.close(websocket::close_code::normal); }), true,
         Kind::Closed, "the test server closed the connection"},
        {"the owner cannot read a frame", WebSocketScript([](ServerSocket& ws) {
             ws.write(asio::buffer(std::string("gibberish")));
             std::vector<std::string> ignored;
             ReadToTheEnd(ws, ignored);
         }),
         false, Kind::Unreadable, "the test server sent a message this client cannot read"},
        {"a message over the limit", WebSocketScript([](ServerSocket& ws) {
             ws.write(asio::buffer(std::string(2048, 'x')));
             std::vector<std::string> ignored;
             ReadToTheEnd(ws, ignored);
         }),
         true, Kind::Lost, "the connection to the test server was lost: "},
        {"the connection drops",
         [](tcp::socket& socket) {
             ServerSocket ws(std::move(socket));
             ws.accept();
             ws.next_layer().close();
         },
         true, Kind::Lost, "the connection to the test server was lost: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string port;
        std::optional<OneConnectionServer> server;
        // A port held by a socket that does not listen refuses connections.
        asio::io_context holder;
        tcp::socket unused(holder);
        if (c.server) {
            server.emplace(c.server);
            port = server->Port();
        } else {
            unused.open(tcp::v4());
            unused.bind({asio::ip::make_address("127.0.0.1"), 0});
            port = std::to_string(unused.local_endpoint().port());
        }
        RecordingClient client(port, {}, c.readable);
        client.Run();
        if (server) server->Finish();
        const Heard& heard = client.heard;
        ASSERT_EQ(heard.failures.size(), 1u);
        EXPECT_EQ(heard.failures[0].kind, c.kind);
        EXPECT_TRUE(heard.failures[0].reason.starts_with(c.reason)) << heard.failures[0].reason;
    }
}

}  // namespace
