// The hands the table service plays, kept through the bank on both storage engines: each stored
// record deals again to the very table the service settled, a player sees its hands as it saw
// them at the table and no one else's, old hands are forgotten, and the statistics are added up
// from the kept rows.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/json.h"
#include "engine/random.h"
#include "server/hand_pruner.h"
#include "services/backend/backend.h"
#include "services/backend/engines.h"
#include "services/table_bank/api_bank.h"
#include "services/tables/hand_view.h"
#include "services/tables/table_harness.h"
#include "table/rules/record_bytes.h"

namespace {

using namespace services;
using backend_test::Engine;
using Json = engine::Json;
using tables::ClientId;
using tables::Micros;
using tables::SECOND;
namespace rules = ZidoDizi::Rules;

// Unix seconds, the unit of the backend's clock; the tables run on a separate clock in
// microseconds.
constexpr std::int64_t START = 1'700'000'000;
constexpr std::int64_t DAY = 24 * 60 * 60;
constexpr int GAMES = 100;

// Passes everything to the real bank and keeps, for each hand, the table as the service's rules
// left it when the hand ended: what a replay of the kept record must give again.
struct WatchingBank final : tables::Bank {
    explicit WatchingBank(tables::Bank& bank) : inner(bank) {}
    std::optional<std::string> BuyIn(const tables::SeatStay& stay, tables::Chips chips) override {
        return inner.BuyIn(stay, chips);
    }
    void CashOut(const tables::SeatClosed& closed) override { inner.CashOut(closed); }
    void HandSettled(const std::string& table,
                     const std::vector<tables::SettledSeat>& seats) override {
        inner.HandSettled(table, seats);
    }
    void HandPlayed(const tables::PlayedHand& hand) override {
        // Copies the rules' state now, while the service is still reporting the hand, because the
        // table goes on to reset and deal again. Index i of `played` is the i-th hand kept, which
        // the replay test relies on.
        played.push_back({hand, (*service)->Table(hand.table)->Rules()});
        inner.HandPlayed(hand);
    }
    tables::Bank& inner;
    // Points at the fixture's owning pointer, not at the service: the service needs the bank to be
    // built, so it does not exist yet when this is set.
    std::unique_ptr<tables::TableService>* service = nullptr;
    std::vector<std::pair<tables::PlayedHand, rules::TableState>> played;
};

// A whole server in memory around one storage: service, watching bank, real bank, backend. Tests
// drive it through client frames and api calls, and read the storage directly to check what was
// really kept.
class HandHistory : public ::testing::TestWithParam<Engine> {
  protected:
    HandHistory() : decks(11), chance(12) {
        backend::BackendOptions options;
        options.database = database;
        options.realtimeSecret = "a-test-secret-that-is-at-least-32-bytes-long";
        options.handViewer = tables::HandSteps;
        backend::BackendEnvironment env;
        env.now = [this] { return now; };
        env.log = [](const std::string&) {};
        // The fixture keeps its own share of the storage, so tests can read rows without going
        // through the api.
        env.storage = storage;
        api = backend::CreateBackend(options, std::move(env));
        bank = std::make_unique<table_bank::ApiBank>(
            table_bank::ApiBankOptions{.api =
                                           [this] {
                                               return std::shared_ptr<backend::Api>(
                                                   std::shared_ptr<backend::Api>(), api.get());
                                           },
                                       .node = "n",
                                       .run = "r",
                                       .unixSeconds = [this] { return now; },
                                       .log = {}});
        watching = std::make_unique<WatchingBank>(*bank);
        watching->service = &service;
        tables::TableServiceConfig config;
        config.fillers.clear();
        // Play moves the clock a tenth of a second a step, so a turn may last 20 steps, the
        // countdown and the pause after a game 5 each, and the reset 1.
        config.turnTime = 2 * SECOND;
        config.countdown = SECOND / 2;
        config.afterGame = SECOND / 2;
        config.resetPause = SECOND / 10;
        config.framesPerSecond = 1000;
        config.frameBurst = 1000;
        service = std::make_unique<tables::TableService>(
            config, decks, chance, [this](ClientId to, const std::string& f) { Heard(to, f); },
            *watching);
    }

    struct Person {
        std::string ticket;
        std::string id;
        ClientId client = 0;
        int seat = -1;
    };

    // The device id is the name, so logging in again reaches the same account with a new ticket.
    Json Login(const std::string& name) {
        auto reply =
            api->Handle({"login/device",
                         Json{{"titleId", "T"}, {"deviceId", name}, {"createAccount", true}}.dump(),
                         "", "local"});
        return Json::parse(reply.body);
    }
    Person& SignIn(const std::string& name) {
        const Json body = Login(name);
        // References into a map stay valid as others are added, so a test can hold on to one
        // person while signing in the next.
        Person& p = people[name];
        // The line above has already added the entry, so the first person becomes client 1 and the
        // second client 2. Signing in an old name again would reuse the newest client's number.
        p = {body["ticket"], body["playerId"], static_cast<ClientId>(people.size()), -1};
        EXPECT_EQ(
            storage->MoveChips(p.id, 1'000'000, backend::ChipReason::Grant, "start", now).outcome,
            backend::ChipMoveOutcome::Moved);
        service->Connect(p.client, {p.id, name, ""});
        return p;
    }
    void Sit(const Person& p, const std::string& stake) {
        service->Receive(
            p.client,
            Json{{"type", "sit"}, {"stake", stake}, {"eights", true}, {"rules", "seed"}}.dump());
    }
    void Heard(ClientId to, const std::string& text) {
        const Json json = Json::parse(text);
        if (json["type"] == "snapshot") seatOf[to] = json["you"];
        // A started turn is announced with a seat, so a client takes it as its own only if it
        // matches the seat of its last snapshot. The turn is merely queued here; Play answers it
        // once Tick has returned, not from inside the service's own send.
        if (json["type"] == "turnStarted" && seatOf.contains(to) && json["seat"] == seatOf[to])
            turns.push_back(to);
    }
    // Plays until `games` more hands are over, each turn answered from a fixed stream.
    void Play(std::size_t games) {
        const std::size_t until = watching->played.size() + games;
        // The cap is 200,000 seconds of table time. A table that stops dealing ends in the
        // assertion below instead of an endless loop.
        for (int step = 0; watching->played.size() < until && step < 2'000'000; ++step) {
            clock += SECOND / 10;
            service->Tick(clock);
            // An answer can start the next turn at once and add to `turns`, so the loop walks a
            // list of its own and new turns wait for the next step.
            auto due = std::move(turns);
            turns.clear();
            for (ClientId c : due) {
                // Folds, bets and calls are mixed so that some hands end by a fold and others
                // reach a showdown; the view test needs both.
                const int pick = random.Range(0, 6);
                service->Receive(c, pick == 0   ? R"({"type":"fold"})"
                                    : pick == 1 ? R"({"type":"bet","amount":200})"
                                                : R"({"type":"call"})");
            }
        }
        // A fatal assertion only leaves this function, so callers wrap Play in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_GE(watching->played.size(), until);
    }
    backend::ApiReply Call(const std::string& op, const Json& body, const Person& p) {
        return api->Handle({op, body.dump(), p.ticket, "local"});
    }
    // Every kept hand of the account, newest first, page by page.
    std::vector<Json> AllListed(const Person& p) {
        std::vector<Json> all;
        Json body = Json::object();
        for (;;) {
            const auto reply = Call("history/list", body, p);
            EXPECT_EQ(reply.status, 200) << reply.body;
            const Json page = Json::parse(reply.body)["hands"];
            if (page.empty()) return all;
            for (const auto& h : page) all.push_back(h);
            // The oldest id of this page becomes the upper bound of the next. The loop ends only
            // on an empty page, so it relies on "before" leaving out the id it names.
            body["before"] = page.back()["id"];
        }
    }

    // Declaration order matters from here on: the storage opens the database named above it, and
    // the service, declared after the bank, the api and the decks, is destroyed before them.
    std::string database = backend_test::FreshDatabase(GetParam());
    std::shared_ptr<backend::Storage> storage = backend::OpenStorage(database);
    // Wall clock of backend, bank and pruner alike. It moves only when a test changes it, so hands
    // played in a row are all kept with the same time.
    std::int64_t now = START;
    std::unique_ptr<backend::Api> api;
    std::unique_ptr<table_bank::ApiBank> bank;
    std::unique_ptr<WatchingBank> watching;
    tables::test::StackedDecks decks;
    tables::test::FixedChance chance;
    std::unique_ptr<tables::TableService> service;
    std::map<std::string, Person> people;
    std::map<ClientId, int> seatOf;
    std::vector<ClientId> turns;
    engine::Random random{5};
    // The tables' clock, moved by Play alone and carried over from one Play to the next.
    Micros clock = 0;
};

TEST_P(HandHistory, EveryKeptRecordDealsAgainToTheTableTheServiceSettled) {
    for (const char* name : {"ann", "bob", "cid"}) Sit(SignIn(name), "bronze");
    ASSERT_NO_FATAL_FAILURE(Play(GAMES));
    // Each hand is listed by everyone who sat in it; keying by id folds those copies into one, so
    // the count can be compared with the hands played.
    std::map<std::int64_t, Json> kept;  // by id, from every player's list
    for (const auto& [name, p] : people)
        for (const auto& h : AllListed(p)) kept[h["id"]] = h;
    ASSERT_EQ(kept.size(), watching->played.size());
    // Walking the map in id order pairs each kept hand with the one played at that position, which
    // holds because later hands get higher ids.
    std::size_t i = 0;
    for (const auto& [id, listed] : kept) {
        SCOPED_TRACE("hand " + std::to_string(id));
        const auto& [hand, settled] = watching->played[i++];
        // The record belongs to the hand and not to a seat, so any account that took part can
        // fetch it.
        const auto stored = storage->AccountHand(hand.seats.front().account, id);
        ASSERT_TRUE(stored);
        const auto record = rules::RecordFromBytes(stored->hand.record);
        ASSERT_TRUE(record);
        EXPECT_EQ(*record, hand.record);
        std::string why;
        const auto replayed = rules::Replay(*record, &why);
        ASSERT_TRUE(replayed) << why;
        EXPECT_EQ(replayed->table.seats, settled.seats);
        EXPECT_EQ(replayed->table.game, settled.game);
        EXPECT_EQ(listed["pot"], settled.game.pot);
        // Each person's kept part is what the settled table says of its seat.
        for (const auto& part : hand.seats) {
            const auto& seat = settled.seats[part.seat];
            const auto row = storage->AccountHand(part.account, id);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->seat.won, seat.result && seat.result->isWin);
            // A seat that folded before others showed their cards has no showdown of its own,
            // though the hand had one.
            EXPECT_EQ(row->seat.showdown, settled.game.showdown && seat.InHand());
            // A seat that stood up during the hand is gone from the settled table.
            if (!seat.occupied) continue;
            for (const auto& dealt : hand.record.seats)
                if (dealt.seat == part.seat) {
                    // The record holds the balance at the deal, so a seat dealt in with 5000 and
                    // settled at 6200 must have a net of 1200.
                    EXPECT_EQ(row->seat.net, seat.balance - dealt.balance);
                }
        }
    }
}

// The frames of one seat's view of a hand, as "history/hand" answers them.
std::vector<Json> Frames(const Json& view, const char* type) {
    // Returns copies, so the frames may outlive the view they came from.
    std::vector<Json> out;
    for (const auto& step : view["steps"])
        if (step["frame"]["type"] == type) out.push_back(step["frame"]);
    return out;
}

TEST_P(HandHistory, APlayerSeesItsOwnHandsAsAtTheTableAndNoOneElses) {
    Person& ann = SignIn("ann");
    Person& bob = SignIn("bob");
    Sit(ann, "bronze");
    Sit(bob, "bronze");
    // Two others at a table ann never sits at.
    Person& dee = SignIn("dee");
    Person& eve = SignIn("eve");
    Sit(dee, "silver");
    Sit(eve, "silver");
    ASSERT_NO_FATAL_FAILURE(Play(40));

    // Hands of ann's table: one where bob folded, one where both showed.
    std::optional<std::int64_t> folded, shown, elsewhere;
    // Ann's table is known only by the id the service gave it, so it is taken from her newest
    // hand.
    const Json annTable = AllListed(ann).front()["table"];
    for (const auto& h : AllListed(bob)) {
        const bool showdown = h["showdown"];
        if (h["table"] != annTable) continue;
        const auto view = Json::parse(Call("history/hand", {{"id", h["id"]}}, bob).body);
        const bool bobFolded = [&] {
            for (const auto& a : Frames(view, "actionTaken"))
                if (a["seat"] == view["seat"] && a["move"] == "fold") return true;
            return false;
        }();
        // Keeps the newest hand of each kind. Bob has to be the one who folded, because his hidden
        // card is what ann must not see.
        if (bobFolded && !folded) folded = h["id"];
        if (showdown && !shown) shown = h["id"];
    }
    elsewhere = AllListed(dee).front()["id"].get<std::int64_t>();
    // Both kinds must have turned up in the 40 hands, or the optionals read below would be empty.
    ASSERT_TRUE(folded && shown);

    // Finds a seat's first face-down card by replaying the stored record, so the views are held
    // against what was dealt and not against another answer of the api.
    const auto faceDown = [&](std::int64_t id, const Person& owner) {
        const auto row = storage->AccountHand(owner.id, id);
        const auto record = rules::RecordFromBytes(row->hand.record);
        const auto replayed = rules::Replay(*record);
        for (const auto& e : replayed->events)
            if (const auto* dealt = std::get_if<rules::CardDealt>(&e))
                if (dealt->seat == row->seat.seat && !dealt->faceUp)
                    return std::make_pair(row->seat.seat, dealt->card.ToJson());
        ADD_FAILURE() << "no face-down card";
        return std::make_pair(-1, Json());
    };
    // Whether ann's view of the hand shows bob's face-down card anywhere.
    const auto annSeesBobsCard = [&](std::int64_t id) {
        const auto [seat, card] = faceDown(id, bob);
        const auto view = Json::parse(Call("history/hand", {{"id", id}}, ann).body);
        for (const auto& step : view["steps"]) {
            const Json& f = step["frame"];
            // Looks at every kind of frame, not only the deal, so a card given away later in the
            // hand counts too. Frames without a seat read as -1 and match nobody.
            if (f.value("seat", -1) == seat && f.contains("card") && f["card"] == card) return true;
        }
        return false;
    };
    EXPECT_FALSE(annSeesBobsCard(*folded));
    EXPECT_TRUE(annSeesBobsCard(*shown));
    // Ann's own face-down card is hers to see.
    {
        const auto [seat, card] = faceDown(*folded, ann);
        // The same folded hand from ann's side: without this, a view that hid every card would
        // pass the check on bob's.
        const auto view = Json::parse(Call("history/hand", {{"id", *folded}}, ann).body);
        ASSERT_EQ(view["seat"], seat);
        bool own = false;
        for (const auto& f : Frames(view, "cardDealt"))
            own = own || (f["seat"] == seat && f.contains("card") && f["card"] == card);
        EXPECT_TRUE(own);
    }

    // Refused alike, so that an id tells nothing: a hand of a table ann never sat at, an id no
    // hand has, and (after a year) a hand she played that has been forgotten.
    const auto refused = Call("history/hand", {{"id", *elsewhere}}, ann);
    EXPECT_EQ(refused.status, 404);
    const auto forged = Call("history/hand", {{"id", 987654321}}, ann);
    // Status and body must both match, or the difference would tell ann that the other id exists.
    EXPECT_EQ(std::tie(forged.status, forged.body), std::tie(refused.status, refused.body));
    // An id that is not a number is a bad request and not a missing hand.
    EXPECT_EQ(Call("history/hand", {{"id", "1 OR 1=1"}}, ann).status, 400);
    // She can still open this hand now, so the 404 for the same id further down comes from the
    // pruning.
    EXPECT_EQ(Call("history/hand", {{"id", *shown}}, ann).status, 200);

    // One day past the 90 the pruner keeps. Every hand was kept at the same time, so the count
    // must cover both tables.
    now += 91 * DAY;
    server::HandPruner pruner(*api, 90, [this] { return now; }, {});
    EXPECT_EQ(pruner.PruneNow(), static_cast<int>(watching->played.size()));
    // By the backend's clock her first ticket is now 91 days old, so she logs in again; otherwise
    // a refusal might be about the ticket and not the hand.
    ann.ticket = Login("ann")["ticket"];
    const auto pruned = Call("history/hand", {{"id", *shown}}, ann);
    EXPECT_EQ(std::tie(pruned.status, pruned.body), std::tie(refused.status, refused.body));
    EXPECT_TRUE(AllListed(ann).empty());
}

TEST_P(HandHistory, PruningForgetsOnlyTheHandsOlderThanTheKeptDays) {
    Person& ann = SignIn("ann");
    Sit(ann, "bronze");
    Sit(SignIn("bob"), "bronze");
    ASSERT_NO_FATAL_FAILURE(Play(3));
    now += 10 * DAY;
    ASSERT_NO_FATAL_FAILURE(Play(2));
    // The first three hands were kept at the start and the others ten days later.
    const std::size_t recent = watching->played.size() - 3;
    server::HandPruner pruner(*api, 30, [this] { return now; }, {});
    struct Case {
        std::int64_t later;  // days after the last hands
        std::size_t left;
    };
    // With 30 days kept: 20 days on, the first hands are exactly 30 days old and stay; at 21 they
    // are 31 days old and go, while the recent ones stay; at 31 those go too. Pruned hands do not
    // come back, so the cases must run from early to late.
    for (const Case c : {Case{20, watching->played.size()}, Case{21, recent}, Case{31, 0}}) {
        SCOPED_TRACE(c.later);
        const std::int64_t was = now;
        now += c.later * DAY;
        pruner.PruneNow();
        // Sets the clock back so that the next case again counts its days from the last hands.
        now = was;
        EXPECT_EQ(storage->AccountHands(ann.id, 0, 50).size(), c.left);
    }
}

// Runs every test above once on each engine, each time with a fresh database, and names the run
// after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, HandHistory, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return backend_test::EngineName(info.param); });

}  // namespace
