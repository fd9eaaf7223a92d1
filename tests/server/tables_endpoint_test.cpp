// The dealt tables at /tables on the server's listener: the sign-in, a game between two real
// clients, a seat held through a drop, the metrics, the relayed setting and a stop mid-hand. Real
// loopback sockets, the table's pace shortened; every wait is bounded and waits on frames.
#include "server/tables_endpoint.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "server_harness.h"
#include "web_socket_client.h"

namespace server::testing {
namespace {

using Json = nlohmann::json;
using services::tables::SeatClosed;

constexpr const char* SECRET = "a test secret that is long enough to sign with";
constexpr std::int64_t LATER = 4'000'000'000;

// Knows a few accounts by name and one sign-in session per account; can end a session as a
// sign-out would.
struct TablesBackend final : services::backend::Api {
    services::backend::ApiReply Handle(const services::backend::ApiRequest&) override {
        return {404, "{}"};
    }
    std::optional<services::backend::PublicProfile> PlayerProfile(
        const std::string& accountId) override {
        const std::map<std::string, services::backend::PublicProfile> profiles{
            {"ann", {"Ann", "https://pictures.test/ann.png"}}, {"bob", {"Bob", ""}}, {"carl", {}}};
        auto it = profiles.find(accountId);
        return it == profiles.end() ? std::nullopt : std::optional(it->second);
    }
    bool SessionActive(const std::string& accountId, const std::string& sessionId) override {
        std::lock_guard lock(mutex);
        return sessions.contains(accountId + ":" + sessionId);
    }
    void OnSessionEnded(SessionEnded listener) override {
        std::lock_guard lock(mutex);
        listeners.push_back(std::move(listener));
    }
    void SignOut(const std::string& accountId, const std::string& sessionId) {
        std::vector<SessionEnded> told;
        {
            std::lock_guard lock(mutex);
            sessions.erase(accountId + ":" + sessionId);
            told = listeners;
        }
        for (auto& listener : told) listener(accountId, sessionId);
    }
    std::mutex mutex;
    // zed holds a session but the backend has no account of that id.
    std::set<std::string> sessions{"ann:5e55", "bob:5e55", "carl:c0ffee", "zed:5e55"};
    std::vector<SessionEnded> listeners;
};

// The endpoint outlives the app's threads: the app is stopped first.
class TablesServer {
  public:
    explicit TablesServer(std::string tables = "dealt") {
        ServerConfig config;
        config.listen = "127.0.0.1:0";
        config.threads = 2;
        config.tables = std::move(tables);
        config.tableHold = std::chrono::seconds(30);
        // Deals, turns and the hold ten times as fast as a person's table.
        config.tablePace = 10;
        config.realtimeSecret = SECRET;
        auto owned = std::make_unique<TablesBackend>();
        backend = owned.get();
        app = std::make_unique<ServerApp>(
            config,
            [&owned](const auto&) -> std::unique_ptr<services::backend::Api> {
                return std::move(owned);
            },
            [](const std::string&) {});
        TablesEndpointOptions options;
        options.tokenSecret = SECRET;
        options.sessions = app->Sessions();
        options.playerProfile = [this](const std::string& id) {
            return backend->PlayerProfile(id);
        };
        options.bank = &bank;
        options.tick = std::chrono::milliseconds(5);
        // Quick games: the deal soon after two sit, no filler while two people play.
        auto& pace = options.service;
        pace.fillerWait = 600 * services::tables::SECOND;
        pace.countdown = services::tables::SECOND / 5;
        pace.resetPause = services::tables::SECOND / 50;
        pace.afterGame = services::tables::SECOND / 5;
        endpoint = ServeTables(*app, config, std::move(options));
        app->Start();
        EXPECT_TRUE(app->WaitForBackend(std::chrono::seconds(5)));
    }
    ~TablesServer() {
        app->Stop();
        app->Wait();
    }
    unsigned short Port() const { return app->Endpoint().port(); }
    std::string Metrics() {
        Client client(Port());
        auto reply = client.Request1(boost::beast::http::verb::get, "/metrics");
        return reply ? reply->body : std::string();
    }
    std::vector<SeatClosed> Closed() {
        std::lock_guard lock(bank.mutex);
        return bank.closed;
    }

    // Takes every buy-in; writes down the cash-outs, which arrive on the service's strand.
    struct Bank final : services::tables::Bank {
        std::optional<std::string> BuyIn(const services::tables::SeatStay&,
                                         services::tables::Chips) override {
            return std::nullopt;
        }
        void CashOut(const SeatClosed& seat) override {
            std::lock_guard lock(mutex);
            closed.push_back(seat);
        }
        void HandSettled(const std::string&,
                         const std::vector<services::tables::SettledSeat>&) override {}
        void HandPlayed(const services::tables::PlayedHand&) override {}
        std::mutex mutex;
        std::vector<SeatClosed> closed;
    };

    services::rooms::TokenVerifier issuer{SECRET};
    Bank bank;
    TablesBackend* backend = nullptr;
    std::unique_ptr<ServerApp> app;
    std::unique_ptr<TablesEndpoint> endpoint;
};

// One table client: JSON frames both ways, its own seat, every frame it was sent.
struct Player {
    Player(TablesServer& server, const std::string& user, const std::string& session = "5e55")
        : socket(server.Port(), "/tables") {
        socket.Send(Json{{"type", "signIn"},
                         {"user", user},
                         {"token", server.issuer.Issue(user, LATER, session)}}
                        .dump());
    }
    // The next frame (nothing when none came in time: the table's pace leaves a countdown of
    // five seconds without a frame, so the wait is longer). Its own turns are answered: a bet
    // of the minimum when there is nothing to call, else a call.
    std::optional<Json> Next() {
        auto text = socket.Read(std::chrono::seconds(30));
        if (!text) return std::nullopt;
        auto frame = Json::parse(*text);
        frames.push_back(frame);
        if (frame["type"] == "snapshot") seat = frame["you"];
        if (frame["type"] == "turnStarted" && frame["seat"] == seat)
            socket.Send(frame["toCall"] == 0 ? R"({"type":"bet","amount":100})"
                                             : R"({"type":"call"})");
        return frame;
    }
    // Reads up to the first frame of that type.
    std::optional<Json> Until(const std::string& type) {
        while (auto frame = Next())
            if ((*frame)["type"] == type) return frame;
        return std::nullopt;
    }
    bool Saw(const std::string& type) const {
        for (const auto& f : frames)
            if (f["type"] == type) return true;
        return false;
    }
    void Sit() { socket.Send(R"({"type":"sit","stake":"bronze","eights":true,"rules":"seed"})"); }

    Socket socket;
    int seat = -1;
    std::vector<Json> frames;
};

// Both players read in turn, so neither waits on the other's turn, until both saw that type.
bool BothUntil(Player& a, Player& b, const std::string& type) {
    while (!a.Saw(type) || !b.Saw(type))
        if (!a.Next() || !b.Next()) return false;
    return true;
}

// A face-down card reaches only its own seat's client before the showdown.
void ExpectNoOtherFaceDownCard(const Player& player) {
    for (const auto& f : player.frames)
        if (f["type"] == "cardDealt" && !f["faceUp"].get<bool>() && f["seat"] != player.seat) {
            EXPECT_FALSE(f.contains("card")) << f;
        }
}

TEST(TablesEndpoint, ABadSignInIsClosedWithPolicyViolationAndItsReason) {
    TablesServer server;
    struct Case {
        std::string frame;
        std::string reason;
    };
    const auto annToken = server.issuer.Issue("ann", LATER, "5e55");
    const Case cases[] = {
        {R"({"type":"signIn","user":"ann"})", "the first frame must be"},
        {R"({"type":"signIn","user":"ann","token":7})", "no token"},
        {R"({"type":"sit","stake":"bronze"})", "the first frame must be"},
        {"not json", "the first frame must be"},
        {Json{{"type", "signIn"}, {"user", "bob"}, {"token", annToken}}.dump(),
         "not signed for this user"},
        {Json{{"type", "signIn"},
              {"user", "ann"},
              {"token", server.issuer.Issue("ann", 1000, "5e55")}}
             .dump(),
         "expired"},
        // A session the backend no longer knows: signed out.
        {Json{{"type", "signIn"},
              {"user", "ann"},
              {"token", server.issuer.Issue("ann", LATER, "dead")}}
             .dump(),
         "session"},
        {Json{{"type", "signIn"},
              {"user", "zed"},
              {"token", server.issuer.Issue("zed", LATER, "5e55")}}
             .dump(),
         "unknown account"},
    };
    for (const auto& c : cases) {
        Socket socket(server.Port(), "/tables");
        ASSERT_TRUE(socket.Upgraded());
        socket.Send(c.frame);
        EXPECT_EQ(socket.CloseCode(), 1008) << c.frame;
        EXPECT_NE(socket.CloseReason().find(c.reason), std::string::npos)
            << c.frame << " -> " << socket.CloseReason();
    }
    EXPECT_NE(server.Metrics().find("shortstud_tables_refused_total 8"), std::string::npos);
}

TEST(TablesEndpoint, TwoClientsAreDealtAGameEachSeeingOnlyItsOwnFaceDownCard) {
    TablesServer server;
    Player ann(server, "ann"), bob(server, "bob");
    const auto signedIn = ann.Until("signedIn");
    ASSERT_TRUE(signedIn);
    // The seat's name is the account's at the backend.
    EXPECT_EQ((*signedIn)["name"], "Ann");
    ASSERT_TRUE(bob.Until("signedIn"));
    ann.Sit();
    bob.Sit();
    ASSERT_TRUE(BothUntil(ann, bob, "settled"));
    EXPECT_NE(ann.seat, bob.seat);
    for (auto* p : {&ann, &bob}) ExpectNoOtherFaceDownCard(*p);
    // Each sat down after the other (a seatJoined) or before (in the other's snapshot): whichever
    // sit the server read first. The other's name and picture are theirs at the backend.
    auto seen = [](const Player& viewer) {
        std::map<std::string, std::string> pictures;
        for (const auto& f : viewer.frames) {
            if (f["type"] == "seatJoined") pictures[f["name"]] = f["avatarUrl"];
            if (f["type"] == "snapshot")
                for (const auto& seat : f["seats"]) pictures[seat["name"]] = seat["avatarUrl"];
        }
        return pictures;
    };
    EXPECT_EQ(seen(ann)["Bob"], "");
    EXPECT_EQ(seen(bob)["Ann"], "https://pictures.test/ann.png");
    int ownFaceDown = 0;
    for (const auto& f : ann.frames)
        ownFaceDown +=
            f["type"] == "cardDealt" && f["seat"] == ann.seat && !f["faceUp"] && f.contains("card");
    EXPECT_EQ(ownFaceDown, 1) << "its own face-down card, once";
}

TEST(TablesEndpoint, ADroppedClientGetsItsSeatBackAndTheMetricsCount) {
    TablesServer server;
    auto ann = std::make_unique<Player>(server, "ann");
    Player bob(server, "bob");
    ann->Sit();
    bob.Sit();
    ASSERT_TRUE(BothUntil(*ann, bob, "cardDealt"));
    const int annSeat = ann->seat;
    ann->socket.Send(R"({"type":"bet","amount":-5})");
    ASSERT_TRUE(ann->Until("error"));
    ann.reset();  // the connection drops
    const auto status = bob.Until("seatStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["status"], "Disconnected");
    EXPECT_EQ((*status)["seat"], annSeat);
    const auto held = server.Metrics();
    for (const char* line : {"shortstud_tables_open 1", "shortstud_tables_seats_held 1",
                             "shortstud_tables_clients 1", "shortstud_tables_refused_total 1"})
        EXPECT_NE(held.find(line), std::string::npos) << line << " in\n" << held;

    Player back(server, "ann");
    const auto snapshot = back.Until("snapshot");
    ASSERT_TRUE(snapshot) << "the held seat comes back without a sit";
    EXPECT_EQ((*snapshot)["you"], annSeat);
    const auto& own = (*snapshot)["seats"][annSeat];
    if (own["inGame"] == true && !own["folded"].get<bool>()) {
        EXPECT_TRUE(own["cards"][0].contains("card")) << "its own face-down card again";
    }
    EXPECT_EQ(bob.Until("seatStatus").value_or(Json())["status"], "Connected");
    const auto after = server.Metrics();
    EXPECT_NE(after.find("shortstud_tables_seats_held 0"), std::string::npos) << after;
    EXPECT_NE(after.find("shortstud_tables_clients 2"), std::string::npos) << after;
    EXPECT_EQ(after.find("shortstud_tables_frames_sent_total 0"), std::string::npos);
    EXPECT_TRUE(server.Closed().empty()) << "nobody stood up";
}

TEST(TablesEndpoint, ASignedOutSessionIsClosed) {
    TablesServer server;
    Player carl(server, "carl", "c0ffee");
    const auto signedIn = carl.Until("signedIn");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ((*signedIn)["name"], "Guest") << "an account without a name yet";
    server.backend->SignOut("carl", "c0ffee");
    EXPECT_EQ(carl.socket.CloseCode(), 1008);
    EXPECT_EQ(carl.socket.CloseReason(), "signed out");
}

TEST(TablesEndpoint, RelayedTablesAnswerNotFound) {
    for (const std::string tables : {"dealt", "relayed"}) {
        TablesServer server(tables);
        const auto reply = UpgradeRequest(server.Port(), "/tables");
        ASSERT_TRUE(reply) << tables;
        EXPECT_EQ(reply->status, tables == "dealt" ? 101 : 404) << tables;
    }
}

// A stop mid-hand calls the game off: each seat is told what it left with, its balance and its
// bets, and every chip is reported to go back to its account.
TEST(TablesEndpoint, AStopMidHandReturnsEveryBet) {
    TablesServer server;
    Player ann(server, "ann"), bob(server, "bob");
    ann.Sit();
    bob.Sit();
    // Mid-hand, with chips in the pot.
    ASSERT_TRUE(BothUntil(ann, bob, "pot"));
    server.app->Stop();
    for (auto* p : {&ann, &bob}) {
        const auto closed = p->Until("tableClosed");
        ASSERT_TRUE(closed);
        EXPECT_EQ(p->socket.CloseCode(), 1001);
    }
    server.app->Wait();
    const auto closed = server.Closed();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].chips + closed[1].chips, 2 * 5000) << "no chip lost with the pot";
    std::map<std::string, services::tables::Chips> told;
    for (auto* p : {&ann, &bob}) told[p == &ann ? "ann" : "bob"] = p->frames.back()["balance"];
    for (const auto& c : closed) EXPECT_EQ(c.chips, told[c.account]) << c.account;
}

}  // namespace
}  // namespace server::testing
