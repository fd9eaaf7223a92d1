// The room relay over WebSocket against clients that misbehave: what they send is refused or
// they are dropped, and the others at their table see nothing of it but their leaving.
#include <gtest/gtest.h>

#include <boost/asio/write.hpp>
#include <thread>

#include "relay_server.h"
#include "services/rooms/token_verifier.h"

namespace {

using namespace server::testing;
namespace rooms = services::rooms;
using Messages = std::vector<rooms::ServerMessage>;

// Runs the relay in this process with raw WebSocket clients and checks both sides of each
// misbehaviour: what the offender gets and what its table hears. A case seats a, b and bad in one
// room, reading off the join traffic, so that later messages can be compared as exact lists. Then
// bad, or a itself, sends something, and the others' messages and the relay's drop counters are
// checked. The fixtures derived from the first change only relay options, such as timeouts or the
// queue limit. The relay and the token issuer share the secret below; with different ones no
// sign-in would pass.
constexpr const char* SECRET = "the secret of this test relay, long enough";

// The clock is frozen, so token checks do not depend on the day the tests run. The tokens issued
// below carry 1'800'000'000, which lies ahead of it.
rooms::RelayConfig Config() {
    rooms::RelayConfig config;
    config.tokenSecret = SECRET;
    config.now = [] { return std::int64_t{1'700'000'000}; };
    config.log = [](std::string_view) {};
    return config;
}

// Every case runs with the connections on the relay's strand (one server thread) and on strands
// of their own (several).
class RelayOverWebSocket : public ::testing::TestWithParam<bool> {
  protected:
    // `adjust` runs after the strand choice and before the relay is built, so a derived fixture
    // can override any option, the strand choice included.
    explicit RelayOverWebSocket(std::function<void(server::RelayServiceOptions&)> adjust = {})
        : server(Config(), [adjust, own = GetParam()](server::RelayServiceOptions& o) {
              o.strandPerConnection = own;
              if (adjust) adjust(o);
          }) {}

    // Returns the client even when sign-in fails: a fatal assertion cannot be used in a function
    // that returns a value, so the failure is only recorded here.
    std::unique_ptr<RawRelayClient> InLobby(const std::string& user, int receiveBuffer = 0) {
        auto client =
            std::make_unique<RawRelayClient>(server.Port(), std::chrono::seconds(5), receiveBuffer);
        client->Send(rooms::Connect{
            "2.0", user, rooms::AuthValues{user, user, issuer.Issue(user, 1'800'000'000)}});
        EXPECT_TRUE(client->Until<rooms::JoinedLobby>());
        return client;
    }

    // a creates the room and instantiates its seat (view 100001); b and then bad join.
    void SeatTable(const std::string& room = "t", int badReceiveBuffer = 0) {
        // The order of joining fixes the player numbers that the tests expect: a is 1, b is 2 and
        // bad is 3.
        a = InLobby("a");
        a->Send(rooms::CreateRoom{room, {}});
        ASSERT_TRUE(a->Until<rooms::JoinedRoom>());
        a->Send(rooms::Instantiate{100001, "Seat", false});
        b = InLobby("b");
        b->Send(rooms::JoinRoom{room});
        ASSERT_TRUE(b->Until<rooms::JoinedRoom>());
        bad = InLobby("bad", badReceiveBuffer);
        bad->Send(rooms::JoinRoom{room});
        ASSERT_TRUE(bad->Until<rooms::JoinedRoom>());
        // Reads off the entries still under way: b hears of bad, a hears of b and of bad. Left
        // unread, they would turn up in the lists that the tests compare.
        ASSERT_TRUE(b->Until<rooms::PlayerEntered>());
        ASSERT_TRUE(a->Until<rooms::PlayerEntered>());
        ASSERT_TRUE(a->Until<rooms::PlayerEntered>());
    }

    // Reads the counter from the rendered metrics text: a line ending in `{reason="rate"} 1` gives
    // 1. A reason that has no line yet counts as 0.
    std::uint64_t Drops(const std::string& reason) {
        auto text = server.metrics.Render();
        auto line = "shortstud_relay_drops_total{reason=\"" + reason + "\"} ";
        auto at = text.find(line);
        return at == std::string::npos ? 0 : std::stoull(text.substr(at + line.size()));
    }

    // Declared before the clients, so it is destroyed after them: their sockets are closed by the
    // time the server stops.
    TestRelayServer server;
    rooms::TokenVerifier issuer{SECRET};
    std::unique_ptr<RawRelayClient> a, b, bad;
};

// Joins the copies with newlines and puts none at the end, since a newline separates messages
// within a frame. 2000 times "x" makes 3999 bytes, so the flood is large in messages but small in
// size.
std::string Repeat(std::string_view line, int times) {
    std::string frame;
    for (int i = 0; i < times; ++i) {
        if (i) frame += '\n';
        frame += line;
    }
    return frame;
}

// The name also serves as the room's name, and the frame is built only when its case runs.
struct BadInput {
    const char* name;
    std::function<std::string()> frame;
    const char* dropReason;  // null: refused, the connection stays
};

TEST_P(RelayOverWebSocket, BadInputIsRefusedOrDropsItsSenderAndTheTableSeesNothingOfIt) {
    const std::vector<BadInput> cases = {
        {"not JSON", [] { return std::string("{{garbage"); }, nullptr},
        {"an unknown kind", [] { return std::string(R"({"type":"Steal"})"); }, nullptr},
        {"a message over the size limit inside a frame",
         [] {
             // The value alone fills the limit, so its key and the JSON around it push the message
             // over.
             return rooms::EncodeMessage(rooms::ClientMessage{rooms::SetPlayerProperties{
                 0, {{"k", std::string(rooms::MAX_MESSAGE_BYTES, 'x')}}}});
         },
         nullptr},
        {"a call on another player's seat",
         [] {
             // View 100001 is the seat that a instantiated in SeatTable.
             return rooms::EncodeMessage(
                 rooms::ClientMessage{rooms::RemoteCall{100001, "BetRPC", {500}, {}}});
         },
         nullptr},
        {"a room property from a client that is not the master",
         [] {
             return rooms::EncodeMessage(
                 rooms::ClientMessage{rooms::SetRoomProperties{{{"TotalBet", 1e6f}}}});
         },
         nullptr},
        {"a frame over the frame limit", [] { return std::string(300 * 1024, ' '); }, "oversize"},
        {"a flood", [] { return Repeat("x", 2000); }, "rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one server, so each takes a room of its own: the server may not yet have
        // noticed that the clients of the last case are gone.
        SeatTable(c.name);
        // A failed ASSERT inside SeatTable leaves only SeatTable, so the test has to stop itself
        // here.
        if (::testing::Test::HasFatalFailure()) return;
        // The server may hang up on a frame it refuses while the frame is still being written:
        // then the write fails instead.
        const bool sent = bad->SendFrame(c.frame());
        if (c.dropReason) {
            // The table hears that bad left, and nothing else.
            auto heard = b->Until<rooms::PlayerLeft>();
            ASSERT_TRUE(heard);
            // Until also returns what came before the match, so a list of exactly one message
            // proves that b heard nothing else.
            EXPECT_EQ(*heard, (Messages{rooms::PlayerLeft{3}}));
            if (sent) {
                EXPECT_TRUE(bad->ClosedByServer()) << bad->lastError.message();
            }
            // Each drop reason belongs to one case and the server is new for each test, so the
            // count is exactly 1.
            EXPECT_EQ(Drops(c.dropReason), 1u);
        } else {
            ASSERT_TRUE(sent);
            // What bad sends next still arrives, after nothing.
            bad->Send(rooms::SetPlayerProperties{0, {{"Mark", 1}}});
            auto heard = b->Until<rooms::PlayerPropertiesChanged>();
            ASSERT_TRUE(heard);
            EXPECT_EQ(*heard, (Messages{rooms::PlayerPropertiesChanged{3, {{"Mark", 1}}}}));
            auto seenByA = a->Until<rooms::PlayerPropertiesChanged>();
            ASSERT_TRUE(seenByA);
            EXPECT_EQ(seenByA->size(), 1u);
        }
        a.reset();
        b.reset();
        bad.reset();
    }
}

TEST_P(RelayOverWebSocket, AConnectionMustOpenWithAValidConnect) {
    RawRelayClient stranger(server.Port());
    // A well-formed message, but not a Connect, so it ends the connection and counts as garbage.
    stranger.Send(rooms::CreateRoom{"t", {}});
    EXPECT_TRUE(stranger.ClosedByServer());
    EXPECT_EQ(Drops("garbage"), 1u);

    RawRelayClient forger(server.Port());
    // The token is genuine but issued for y, while x presents it. Next, unlike Until, skips
    // nothing, so the refusal must be the first message to arrive.
    forger.Send(
        rooms::Connect{"2.0", "x", rooms::AuthValues{"x", "x", issuer.Issue("y", 1'800'000'000)}});
    auto heard = forger.Next();
    ASSERT_TRUE(heard);
    EXPECT_EQ(*heard, rooms::ServerMessage{rooms::Disconnected{"token not signed for this user"}});
    EXPECT_TRUE(forger.ClosedByServer());
}

// What the relay makes for one client while it handles one frame leaves in one frame.
TEST_P(RelayOverWebSocket, TheMessagesOfOneFrameReachEachOtherClientInOneFrame) {
    SeatTable();
    ASSERT_FALSE(HasFatalFailure());
    // Taken after SeatTable, whose own frames must not count.
    const int before = b->Frames();
    ASSERT_TRUE(a->SendFrame(
        rooms::EncodeMessage(rooms::ClientMessage{rooms::SetRoomProperties{{{"Turn", 1}}}}) + "\n" +
        rooms::EncodeMessage(rooms::ClientMessage{rooms::RemoteCall{100001, "BetRPC", {500}, {}}}) +
        "\n" +
        rooms::EncodeMessage(rooms::ClientMessage{rooms::SetRoomProperties{{{"Turn", 2}}}})));
    for (auto* client : {b.get(), bad.get()}) {
        // Skips the change to Turn 1, which comes before the call; the change to Turn 2 must
        // follow directly.
        auto heard = client->Until<rooms::RemoteCalled>();
        ASSERT_TRUE(heard);
        auto last = client->Next();
        ASSERT_TRUE(last);
        EXPECT_EQ(*last, (rooms::ServerMessage{rooms::RoomPropertiesChanged{1, {{"Turn", 2}}}}));
    }
    // Next reads a new frame only when the last one is used up, so messages split over two frames
    // would give 2 here.
    EXPECT_EQ(b->Frames() - before, 1);
}

// Both limits are far below the clients' own five-second read timeout, so the server gives up
// first.
class QuietPeers : public RelayOverWebSocket {
  protected:
    QuietPeers()
        : RelayOverWebSocket([](server::RelayServiceOptions& o) {
              o.handshakeTimeout = std::chrono::milliseconds(300);
              o.idleTimeout = std::chrono::milliseconds(400);
          }) {}
};

// Reads the raw bytes (pings included, never answered) until the server closes the socket.
bool ServerHangsUp(RawRelayClient& client) {
    // Reads beneath the WebSocket stream, because Beast answers pings by itself during a read and
    // would keep the peer alive.
    auto& socket = client.Stream().next_layer();
    char bytes[4096];
    for (;;) {
        boost::system::error_code ec;
        socket.read_some(boost::asio::buffer(bytes), ec);
        if (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset)
            return true;
        if (ec) return false;  // the wait ran out
    }
}

TEST_P(QuietPeers, APeerThatStopsAnsweringOrNeverSignsInIsDropped) {
    auto silent = InLobby("silent");
    EXPECT_TRUE(ServerHangsUp(*silent)) << "pings unanswered";
    RawRelayClient mute(server.Port());
    EXPECT_TRUE(ServerHangsUp(mute)) << "no Connect";
    // One drop for the idle limit, by the client that had signed in, and one for the handshake
    // limit, by the client that never sent a Connect.
    EXPECT_EQ(Drops("timeout"), 2u);
}

// A client that only answers the server's pings is alive: it outlives the idle limit several
// times over and can still talk to the relay.
TEST_P(QuietPeers, AClientThatAnswersPingsStaysConnected) {
    auto quiet = InLobby("quiet");
    auto& socket = quiet->Stream().next_layer();
    // In the lobby the server sends this client nothing but pings: empty, unmasked.
    const unsigned char ping[] = {0x89, 0x00};
    const unsigned char pong[] = {0x8A, 0x80, 0x01, 0x02, 0x03, 0x04};  // masked, empty
    int answered = 0;
    std::string bytes;
    while (answered < 4) {
        char chunk[64];
        boost::system::error_code ec;
        auto n = socket.read_some(boost::asio::buffer(chunk), ec);
        ASSERT_FALSE(ec) << "dropped after " << answered << " pings: " << ec.message();
        bytes.append(chunk, n);
        // A read may return part of a ping or several at once: of three bytes, two are handled and
        // the third waits for the next read.
        while (bytes.size() >= 2) {
            // The length is passed explicitly because the second byte is zero and would end a C
            // string.
            ASSERT_EQ(bytes.substr(0, 2), std::string(reinterpret_cast<const char*>(ping), 2));
            bytes.erase(0, 2);
            boost::asio::write(socket, boost::asio::buffer(pong), ec);
            ASSERT_FALSE(ec);
            ++answered;
        }
    }
    // The room does not exist, so the relay has to answer with a failure, which shows that it
    // still handles this client's messages.
    quiet->Send(rooms::JoinRoom{"nowhere"});
    auto heard = quiet->Until<rooms::JoinFailed>();
    ASSERT_TRUE(heard);
    EXPECT_EQ(Drops("timeout"), 0u);
}

// The test sends about 12,000 KiB to each reader, far above this 512 KiB queue, so a client that
// stops reading must overflow it.
class SlowReaders : public RelayOverWebSocket {
  protected:
    SlowReaders()
        : RelayOverWebSocket(
              [](server::RelayServiceOptions& o) { o.maxQueuedBytes = 512 * 1024; }) {}
};

TEST_P(SlowReaders, AClientThatStopsReadingIsDroppedAndTheOthersGetEverything) {
    SeatTable("t", 4096);
    ASSERT_FALSE(HasFatalFailure());
    // bad stops reading; its socket buffers fill, then its queue on the server.
    const int writes = 400;
    const std::string value(30 * 1024, 'v');
    // a writes while b reads, as at a real table.
    std::thread master([&] {
        for (int i = 0; i < writes; ++i)
            a->Send(rooms::SetRoomProperties{{{"Blob", value}, {"Seq", i}}});
    });
    int seen = 0;
    bool left = false;
    while (seen < writes) {
        auto m = b->Next();
        if (!m) break;
        if (auto* p = std::get_if<rooms::RoomPropertiesChanged>(&*m)) {
            // Seq has to rise without a gap from 0 to 399, so a lost, repeated or reordered change
            // shows up.
            EXPECT_EQ(std::get<int>(p->properties.at("Seq")), seen);
            ++seen;
        } else {
            EXPECT_EQ(*m, rooms::ServerMessage{rooms::PlayerLeft{3}});
            left = true;
        }
    }
    master.join();
    EXPECT_EQ(seen, writes);
    // bad's leaving may fall anywhere among the changes; if the loop did not meet it, it must be
    // the next message.
    if (!left) {
        auto m = b->Next();
        ASSERT_TRUE(m);
        EXPECT_EQ(*m, rooms::ServerMessage{rooms::PlayerLeft{3}});
    }
    EXPECT_EQ(Drops("slow"), 1u);
    auto metrics = server.metrics.Render();
    EXPECT_NE(metrics.find("shortstud_relay_rooms 1\n"), std::string::npos) << metrics;
    // a and b remain. The newline in the pattern keeps a count such as 20 from passing as 2.
    EXPECT_NE(metrics.find("shortstud_relay_clients 2\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("shortstud_relay_messages_in_total "), std::string::npos);
    EXPECT_NE(metrics.find("shortstud_relay_messages_out_total "), std::string::npos);
}

std::string StrandName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "StrandPerConnection" : "RelayStrand";
}
// Bool() supplies false and true, so each test runs in both strand modes. A derived fixture does
// not inherit this and needs a line of its own.
INSTANTIATE_TEST_SUITE_P(Strands, RelayOverWebSocket, ::testing::Bool(), StrandName);
INSTANTIATE_TEST_SUITE_P(Strands, QuietPeers, ::testing::Bool(), StrandName);
INSTANTIATE_TEST_SUITE_P(Strands, SlowReaders, ::testing::Bool(), StrandName);

}  // namespace
