// The table client over a WebSocket, against a server on loopback that plays one connection as
// each case asks: the sign-in it sends first, frames both ways in order, a refusal's close and
// its reason, and nothing heard after the client's own Close.
#include "platform/net/net_table_client.h"

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/world.h"
#include "one_connection_server.h"

namespace {

using namespace one_connection;
namespace http = beast::http;
using platform::TableConnection;
using platform::net::NetTableClient;

constexpr double STEP = 1.0 / 60;

// Accepts the upgrade on the path the client asked for, then does what the case asks.
OneConnectionServer::Script TableServer(std::string& path,
                                        std::function<void(ServerSocket&)> then) {
    return [&path, then = std::move(then)](tcp::socket& socket) {
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        beast::error_code ec;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        path = std::string(request.target());
        ServerSocket ws(std::move(socket));
        ws.accept(request, ec);
        if (!ec) then(ws);
    };
}

std::string Read(ServerSocket& ws) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws.read(buffer, ec);
    return ec ? std::string() : beast::buffers_to_string(buffer.data());
}

void Write(ServerSocket& ws, const std::string& text) {
    beast::error_code ec;
    ws.text(true);
    ws.write(asio::buffer(text), ec);
}

// A World with the client; every event heard, as "opened", "frame:TEXT" or "closed:REASON",
// checked to come at the start of a frame.
struct Player : platform::TableClientListener {
    explicit Player(const std::string& url)
        : client(std::make_unique<NetTableClient>(
              world, platform::net::NetTableOptions{.url = url,
                                                    .connectTimeout = std::chrono::seconds(5),
                                                    .idleTimeout = std::chrono::seconds(10)})) {
        client->SetListener(this);
    }
    void OnTableOpened() override {
        Heard("opened");
        if (onOpen) onOpen();
    }
    void OnTableFrame(const std::string& frame) override {
        Heard("frame:" + frame);
        if (onFrame) onFrame(frame);
    }
    void OnTableClosed(const std::string& reason) override { Heard("closed:" + reason); }
    void Heard(const std::string& what) {
        EXPECT_TRUE(world.InFrame()) << what;
        events.push_back(what);
    }

    // Steps frames as the network delivers, until done or ten seconds of waiting in vain.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            client->WaitForEvents(std::chrono::milliseconds(100));
            world.Step(STEP);
        }
        return true;
    }
    bool Closed() const { return !events.empty() && events.back().rfind("closed:", 0) == 0; }

    engine::World world;
    std::unique_ptr<NetTableClient> client;
    std::vector<std::string> events;
    std::function<void()> onOpen;
    std::function<void(const std::string&)> onFrame;
};

TEST(NetTableClient, SignsInFirstEchoesInOrderAndHearsTheRefusalsReason) {
    std::string path, signIn, fromClient;
    OneConnectionServer server(TableServer(path, [&](ServerSocket& ws) {
        signIn = Read(ws);
        Write(ws, R"({"type":"tablePhase","phase":"waiting"})");
        fromClient = Read(ws);
        Write(ws, fromClient);
        ws.close({websocket::close_code::policy_error, "bad token"});
        std::vector<std::string> ignored;
        ReadToTheEnd(ws, ignored);
    }));
    Player ann("http://127.0.0.1:" + server.Port());
    ann.onOpen = [&] { ann.client->Send(R"({"type":"sit","stake":"bronze"})"); };
    ann.client->Connect("ann \"the first\"", "123.abc");
    EXPECT_EQ(ann.client->State(), TableConnection::Connecting);
    ASSERT_TRUE(ann.RunUntil([&] { return ann.Closed(); }));
    server.Finish();

    EXPECT_EQ(path, "/tables");
    EXPECT_EQ(
        nlohmann::json::parse(signIn),
        (nlohmann::json{{"type", "signIn"}, {"user", "ann \"the first\""}, {"token", "123.abc"}}));
    ASSERT_EQ(ann.events.size(), 4u) << ::testing::PrintToString(ann.events);
    EXPECT_EQ(ann.events[0], "opened");
    EXPECT_EQ(ann.events[1], R"(frame:{"type":"tablePhase","phase":"waiting"})");
    EXPECT_EQ(ann.events[2], R"(frame:{"type":"sit","stake":"bronze"})");
    EXPECT_NE(ann.events[3].find("bad token"), std::string::npos) << ann.events[3];
    EXPECT_EQ(ann.client->State(), TableConnection::Closed);
}

TEST(NetTableClient, NothingIsHeardAfterClose) {
    std::string path;
    std::vector<std::string> read;
    OneConnectionServer server(TableServer(path, [&](ServerSocket& ws) {
        read.push_back(Read(ws));
        for (const char* frame : {"one", "two", "three"}) Write(ws, frame);
        ReadToTheEnd(ws, read);
        // The client has closed: what the server still tries reaches nobody.
        Write(ws, "four");
    }));
    Player ann("ws://127.0.0.1:" + server.Port() + "/tables");
    ann.onFrame = [&](const std::string&) { ann.client->Close(); };
    ann.client->Connect("ann", "123.abc");
    ASSERT_TRUE(ann.RunUntil([&] { return ann.events.size() >= 2; }));
    server.Finish();  // the close handshake is done
    ann.world.RunFrames(10, STEP);
    EXPECT_EQ(ann.events, (std::vector<std::string>{"opened", "frame:one"}));
    EXPECT_EQ(ann.client->State(), TableConnection::Closed);
    EXPECT_EQ(read.size(), 1u) << "only the sign-in was sent";
}

TEST(NetTableClient, AnAddressThatIsNoServersEndsAtTheNextFrame) {
    Player ann("ftp://127.0.0.1:1/tables");
    ann.client->Connect("ann", "123.abc");
    EXPECT_TRUE(ann.events.empty());
    ann.world.Step(STEP);
    ASSERT_EQ(ann.events.size(), 1u);
    EXPECT_NE(ann.events[0].find("not a table server address"), std::string::npos);
}

}  // namespace
