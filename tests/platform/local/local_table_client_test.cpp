// The table clients of the table service of this process, each in a World of its own, on a clock
// the test advances by hand: who gets in, what each sees of the others' cards, a seat held
// through a drop, and when the frames arrive.
#include "platform/local/local_table_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/world.h"
#include "platform/local/local_tables.h"

namespace {

using nlohmann::json;
using platform::TableClient;
using platform::TableConnection;
using platform::local::LocalTables;
using services::rooms::TokenVerifier;
using services::tables::Micros;
using services::tables::SECOND;

// The service checks tokens against this secret and the fixture's issuer signs with it, so a token
// signed with another secret must be refused.
constexpr const char* SECRET = "the secret of these test tables, long enough";
// A fixed wall clock for token expiry, apart from the table clock the tests advance. A token
// issued until NOW_UNIX + 3600 is good for an hour and one issued until NOW_UNIX - 1 has expired,
// whatever day the test runs.
constexpr std::int64_t NOW_UNIX = 1'700'000'000;
constexpr double STEP = 0.05;

// Runs in every frame's Update: what reaches the listener before it ran arrived at the start of
// the frame.
class FrameProbe : public engine::Component {
  public:
    // Remembers the frame whose Update ran last. Until this runs in frame 7, lastUpdate is still 6
    // or less, which is what Heard compares against.
    void Update() override { lastUpdate = GetWorld().FrameCount(); }
    std::uint64_t lastUpdate = 0;
};

// One player: a World, its table client and everything the client heard, with the frame it came
// in and whether that frame's Update had run yet.
struct Player : platform::TableClientListener {
    // The client is made and gets its listener last, because Heard reads the probe on every event
    // and would meet a null pointer without it. The client keeps hearing through this address, so
    // a Player must stay where it was built.
    Player(LocalTables& tables, std::string user) : user(std::move(user)) {
        engine::World::Scope scope(world);
        probe = world.CreateObject("probe")->AddComponent<FrameProbe>();
        client = tables.MakeClient(world);
        client->SetListener(this);
    }

    void OnTableOpened() override { Heard("opened"); }
    void OnTableFrame(const std::string& frame) override {
        Heard("frame");
        frames.push_back(json::parse(frame));
        // Read before the turn check below, so that a turn is compared with the seat the latest
        // snapshot gave this player.
        if (frames.back()["type"] == "snapshot") seat = frames.back()["you"].get<int>();
        // Every turn of this seat is called (a check when there is nothing to call).
        if (answerTurns && frames.back()["type"] == "turnStarted" && frames.back()["seat"] == seat)
            client->Send(R"({"type":"call"})");
        // Called last, when the frame is already recorded: a callback that closes the client still
        // leaves the frame it acted on as the last one in frames.
        if (onFrame) onFrame(frames.back());
    }
    void OnTableClosed(const std::string& reason) override {
        Heard("closed");
        closedWith = reason;
    }
    void Heard(const std::string& what) {
        events.push_back(what);
        // Holds for every event of every test: it must come while the World is inside a frame and
        // before that frame's Update. Had the Update of frame 7 already run, lastUpdate would be 7
        // and 7 < 7 would fail.
        EXPECT_TRUE(world.InFrame());
        EXPECT_LT(probe->lastUpdate, world.FrameCount()) << what << " came after the Update";
    }

    // Returns copies in the order heard, so the result stays good while more frames arrive, and is
    // empty when no frame of that type came.
    std::vector<json> Of(const std::string& type) const {
        std::vector<json> out;
        for (const auto& f : frames)
            if (f["type"] == type) out.push_back(f);
        return out;
    }
    void Connect(const std::string& token) { client->Connect(user, token); }
    // Each player asks for the same stake, game and rules, which is what lets two of them meet at
    // one table.
    void Sit() { client->Send(R"({"type":"sit","stake":"bronze","eights":true,"rules":"seed"})"); }

    std::string user;
    // Declared before the client, so that the client is destroyed first, while its World still
    // exists.
    engine::World world;
    FrameProbe* probe = nullptr;
    std::unique_ptr<TableClient> client;
    std::vector<std::string> events;
    std::vector<json> frames;
    std::string closedWith;
    // Stays -1 until a snapshot names the seat.
    int seat = -1;
    bool answerTurns = false;
    std::function<void(const json&)> onFrame;
};

class LocalTableClientTest : public ::testing::Test {
  protected:
    // The clock reads the fixture's now at each call, so Step moves the service's time too. Only
    // the session "dead" counts as ended, and only ann has a profile, so that bob shows what an
    // account without one gets.
    LocalTables tables{
        {.tokenSecret = SECRET,
         .clock = [this] { return now; },
         .sessions = [](std::string_view, std::string_view session) { return session != "dead"; },
         .profile = [](const std::string& user) -> std::optional<services::tables::Account> {
             if (user == "ann") return services::tables::Account{user, "Ann Archer", "local/1"};
             return std::nullopt;
         },
         .unixSeconds = [] { return NOW_UNIX; }}};
    TokenVerifier issuer{SECRET};
    Micros now = 0;
    // Held by pointer, so that references from Add and the listener addresses stay valid when a
    // later Add grows the vector. Declared after the tables, so the clients go before the service
    // they talk to.
    std::vector<std::unique_ptr<Player>> players;

    Player& Add(const std::string& user) {
        players.push_back(std::make_unique<Player>(tables, user));
        return *players.back();
    }
    std::string Token(const std::string& user) { return issuer.Issue(user, NOW_UNIX + 3600); }

    // One frame of every World, the clock moved on by the same step.
    void Step() {
        // The clock moves before any World does, so all the Worlds of one round run at the same
        // table time.
        now += static_cast<Micros>(STEP * SECOND);
        for (auto& p : players) p->world.Step(STEP);
    }
    // Checks before each step and once more after the last, so a condition that already holds
    // costs no step. The limit is table time, not real time: 10 seconds are about 200 steps of
    // 0.05 and pass as fast as they compute.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += STEP) {
            if (done()) return true;
            Step();
        }
        return done();
    }
};

TEST_F(LocalTableClientTest, ASignInWithABadTokenIsRefused) {
    TokenVerifier stranger{"another secret, of some other backend, long enough"};
    const struct {
        const char* what;
        std::string token;
        const char* reason;
    } cases[] = {
        {"another user's token", issuer.Issue("bob", NOW_UNIX + 60), "not signed for this user"},
        {"another backend's token", stranger.Issue("ann", NOW_UNIX + 60),
         "not signed for this user"},
        {"an expired token", issuer.Issue("ann", NOW_UNIX - 1), "expired"},
        {"no token at all", "", "malformed"},
        {"a signed-out session's token", issuer.Issue("ann", NOW_UNIX + 60, "dead"),
         "session that ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Player with its own connection for each case. The earlier ones stay in the list,
        // but only this one's World is stepped below.
        Player& ann = Add("ann");
        ann.Connect(c.token);
        EXPECT_EQ(ann.client->State(), TableConnection::Connecting);
        EXPECT_TRUE(ann.events.empty()) << "nothing before the next frame";
        // Steps this World alone, so the table clock stands still: the refusal needs a frame to be
        // told in, not time to pass.
        ann.world.Step(STEP);
        EXPECT_EQ(ann.events, std::vector<std::string>{"closed"});
        // Looks for a part of the reason only, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(ann.closedWith.find(c.reason), std::string::npos) << ann.closedWith;
        EXPECT_EQ(ann.client->State(), TableConnection::Closed);
        ann.Sit();  // dropped: not signed in
        ann.world.RunFrames(3, STEP);
        // Still just the one "closed" after three more frames: the late sit is neither answered
        // nor given a second close, and the table count shows that it opened no table.
        EXPECT_EQ(ann.events.size(), 1u);
        EXPECT_EQ(tables.Service().TableCount(), 0u);
    }
}

// Every card a frame names anywhere inside it.
void CardsIn(const json& value, std::vector<json>& out) {
    // A card is recognised by its two keys wherever it sits, and the search does not go inside
    // one. Arrays and objects are walked item by item, while a plain number or string ends the
    // recursion. A card nested in a seat's list of cards is therefore found as surely as one at
    // the top.
    if (value.is_object() && value.contains("_rank") && value.contains("_suit")) {
        out.push_back(value);
        return;
    }
    if (value.is_structured())
        for (const auto& item : value) CardsIn(item, out);
}

TEST_F(LocalTableClientTest, TwoPlayersSitAndNeitherSeesTheOthersFaceDownCard) {
    Player& ann = Add("ann");
    Player& bob = Add("bob");
    for (Player* p : {&ann, &bob}) {
        // Calling every turn keeps both players in the hand until it settles, without waiting for
        // turn times to run out.
        p->answerTurns = true;
        p->Connect(Token(p->user));
    }
    Step();
    for (Player* p : {&ann, &bob}) {
        ASSERT_EQ(p->events, std::vector<std::string>{"opened"});
        EXPECT_EQ(p->client->State(), TableConnection::Open);
        p->Sit();
    }
    // The second frame brings the answer to the sit. The first only opened the connections, and a
    // sit sent before that would have been dropped.
    Step();
    for (Player* p : {&ann, &bob}) {
        ASSERT_FALSE(p->frames.empty());
        EXPECT_EQ(p->frames.front()["type"], "snapshot");
    }
    EXPECT_EQ(ann.frames.front()["table"], bob.frames.front()["table"]);
    EXPECT_NE(ann.seat, bob.seat);
    // The display name from the profile; an account without one sits as a guest.
    const auto names = bob.Of("seatJoined");
    // Whoever sat first is in the other's snapshot and whoever came later is announced by
    // seatJoined, so names are gathered from both and the order of sitting does not matter.
    const json& snapshotSeats = bob.frames.front()["seats"];
    std::vector<std::string> seen;
    for (const auto& s : snapshotSeats) seen.push_back(s["name"]);
    for (const auto& s : names) seen.push_back(s["name"]);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Ann Archer"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Guest"), seen.end());

    ASSERT_TRUE(
        RunUntil([&] { return !ann.Of("settled").empty() && !bob.Of("settled").empty(); }, 300));
    // Each learns its own face-down card; the other's may appear only once it is shown.
    std::map<int, json> faceDown;
    // A player's own face-down deal must name the card. The cards are kept by seat, so that the
    // loop below can look for each one in the other player's frames.
    for (Player* p : {&ann, &bob}) {
        for (const auto& dealt : p->Of("cardDealt"))
            if (!dealt["faceUp"].get<bool>() && dealt["seat"] == p->seat) {
                ASSERT_TRUE(dealt.contains("card"));
                faceDown[p->seat] = dealt["card"];
            }
        ASSERT_TRUE(faceDown.contains(p->seat));
    }
    for (Player* p : {&ann, &bob}) {
        for (const auto& [seat, card] : faceDown) {
            if (seat == p->seat) continue;
            for (const auto& frame : p->frames) {
                // Once this seat's cards are shown its card is public, so only the frames before
                // that are searched.
                if (frame["type"] == "cardsShown" && frame["seat"] == seat) break;
                std::vector<json> cards;
                CardsIn(frame, cards);
                EXPECT_EQ(std::count(cards.begin(), cards.end(), card), 0)
                    << "seat " << p->seat << " saw seat " << seat << "'s card in " << frame;
            }
        }
    }
}

TEST_F(LocalTableClientTest, ADroppedPlayerBackWithinTheHoldGetsItsSeat) {
    Player& ann = Add("ann");
    Player& bob = Add("bob");
    for (Player* p : {&ann, &bob}) p->Connect(Token(p->user));
    Step();
    for (Player* p : {&ann, &bob}) p->Sit();
    // Waits for a deal, so that the drop happens in the middle of a hand and there is a face-down
    // card to get back.
    ASSERT_TRUE(RunUntil([&] { return !bob.Of("cardDealt").empty(); }, 30));
    const int seat = bob.seat;
    const std::string table = bob.frames.front()["table"];

    bob.client->Close();
    EXPECT_EQ(bob.client->State(), TableConnection::Closed);
    const std::size_t heard = bob.events.size();
    Step();
    EXPECT_EQ(bob.events.size(), heard) << "nothing after Close";
    ASSERT_TRUE(RunUntil([&] { return !ann.Of("seatStatus").empty(); }, 1));
    // Compared as a whole object, so an extra or missing field fails as well as a wrong value.
    EXPECT_EQ(ann.Of("seatStatus").back(),
              (json{{"type", "seatStatus"}, {"seat", seat}, {"status", "Disconnected"}}));
    // The condition never holds, so this just lets ten seconds of table time pass. Its false
    // result is expected and ignored.
    RunUntil([] { return false; }, 10);  // well within the hold

    // Back on a new connection of the same account, in another World.
    Player& again = Add("bob");
    again.Connect(Token("bob"));
    // The new connection never asks to sit: the snapshot has to come from signing in alone,
    // because the account still holds its seat.
    ASSERT_TRUE(RunUntil([&] { return !again.frames.empty(); }, 1));
    EXPECT_EQ(again.events.front(), "opened");
    const json& snapshot = again.frames.front();
    EXPECT_EQ(snapshot["type"], "snapshot");
    EXPECT_EQ(snapshot["table"], table);
    EXPECT_EQ(snapshot["you"], seat);
    // With its own face-down card of the hand in progress.
    bool ownCard = false;
    for (const auto& s : snapshot["seats"])
        if (s["seat"] == seat)
            for (const auto& card : s["cards"])
                ownCard = ownCard || (!card["faceUp"].get<bool>() && card.contains("card"));
    EXPECT_TRUE(ownCard) << snapshot;
    // The list already holds the Disconnected frame awaited above, so back() has something to read
    // from the first check on.
    ASSERT_TRUE(RunUntil([&] { return ann.Of("seatStatus").back()["status"] == "Connected"; }, 1));
}

TEST_F(LocalTableClientTest, ASignOutClosesItsSessionsConnectionsOnly) {
    Player& ann = Add("ann");
    Player& bob = Add("bob");
    // Each account signs in under a session of its own, so ending "a1" must leave bob's connection
    // alone.
    ann.Connect(issuer.Issue("ann", NOW_UNIX + 60, "a1"));
    bob.Connect(issuer.Issue("bob", NOW_UNIX + 60, "b1"));
    Step();
    tables.EndSession("a1");
    EXPECT_EQ(ann.events, std::vector<std::string>{"opened"}) << "told at the next frame";
    Step();
    EXPECT_EQ(ann.events, (std::vector<std::string>{"opened", "closed"}));
    EXPECT_EQ(ann.closedWith, services::rooms::REASON_SIGNED_OUT);
    EXPECT_EQ(ann.client->State(), TableConnection::Closed);
    EXPECT_EQ(bob.events, std::vector<std::string>{"opened"});
    EXPECT_EQ(bob.client->State(), TableConnection::Open);
}

TEST_F(LocalTableClientTest, FramesArriveAtTheStartOfTheNextFrameInOrderUntilClose) {
    Player& ann = Add("ann");
    Player& bob = Add("bob");
    for (Player* p : {&ann, &bob}) p->Connect(Token(p->user));
    Step();
    for (Player* p : {&ann, &bob}) p->Sit();
    Step();
    const std::size_t before = bob.Of("chat").size();
    const std::vector<std::string> lines{"one", "two", "three", "four"};
    // Four sends with no frame between them: they wait together for bob's next frame, where their
    // order can be checked.
    for (const auto& line : lines) ann.client->Send(json{{"type", "chat"}, {"text", line}}.dump());
    EXPECT_EQ(bob.Of("chat").size(), before) << "nothing between frames";
    // Only bob's World moves, and the clock does not, so one frame has to deliver the whole batch.
    bob.world.Step(STEP);
    std::vector<std::string> heard;
    for (const auto& chat : bob.Of("chat")) heard.push_back(chat["text"]);
    EXPECT_EQ(heard, lines);
    // The probe's checks, on every event of the run, said each came before its frame's Update.

    // A Close from inside the listener ends the delivery there, the rest of the batch included.
    bob.onFrame = [&](const json& frame) {
        if (frame["type"] == "chat" && frame["text"] == "six") bob.client->Close();
    };
    for (const char* line : {"five", "six", "seven", "eight"})
        ann.client->Send(json{{"type", "chat"}, {"text", line}}.dump());
    // Counted after the sends and before the steps. "five" and "six" add two events; a third would
    // be a frame delivered after the Close or a "closed" the listener should not hear. The second
    // Step gives a late one time to show up.
    const std::size_t heardBefore = bob.events.size();
    Step();
    Step();
    EXPECT_EQ(bob.events.size(), heardBefore + 2) << "five and six, no more, and no close";
    EXPECT_EQ(bob.frames.back()["text"], "six");
}

}  // namespace
