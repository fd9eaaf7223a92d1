// Tables of several clients, each its own World, on one in-process relay: the master client runs
// the dealer, every seat's owner plays its seat, and all of them must end up seeing the same
// table — also when a client joins late or the master leaves in the middle of a game.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "account/resource_manager.h"
#include "engine/log.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "services/rooms/token_verifier.h"
#include "session/game_manager.h"
#include "table/game_dealer.h"
#include "table/player_controller.h"
#include "table/rules/game_record.h"

namespace {

using namespace ZidoDizi;
// The issuer and the relay's config share this value, so the relay accepts the tokens that the
// fixture issues.
constexpr const char* SECRET = "the secret of this test relay, long enough";
// Length of one step in seconds. The waiting helpers divide by it to turn seconds into steps, so
// 100 seconds are about 3000 steps.
constexpr double DT = 1.0 / 30.0;

// One player's whole program: a World of its own and its connection to the shared relay. The last
// four fields are the bookkeeping that Frames needs to notice a change of master and act on it
// once.
struct Client {
    std::unique_ptr<engine::World> world;
    // Borrowed: the World owns the service once it is installed, so this pointer is good only as
    // long as world is.
    platform::local::LocalRoomClient* rooms = nullptr;
    engine::Ref<Player> mine;
    // The client that made the room is master from the start and has no game to take over, so
    // Frames leaves it out.
    bool creator = false;
    bool wasMaster = false;
    // Time on this client's own clock at which it became master; negative while that has not
    // happened.
    double masterSince = -1;
    bool handedOver = false;
};

// A test joins clients, seats them, starts a game on the master and steps everybody until it
// settles, then compares what the clients show. Code that touches one client's world first opens a
// Scope on it, because calls such as GameDealer::Instance() take no world and answer for the
// current one.
class OnlineTable : public ::testing::Test {
  protected:
    services::rooms::TokenVerifier issuer{SECRET};
    // Declared before clients so that it is destroyed after them: each room client is built on a
    // reference to this relay.
    std::unique_ptr<platform::local::LocalRelay> relay;
    std::vector<std::unique_ptr<Client>> clients;
    int settlements = 0;

    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        services::rooms::RelayConfig config;
        config.tokenSecret = SECRET;
        // A fixed clock. Join issues tokens that run to 1'800'000'000, later than this, so they
        // hold whatever the day of the run.
        config.now = [] { return std::int64_t{1'700'000'000}; };
        config.log = [](std::string_view) {};
        relay = std::make_unique<platform::local::LocalRelay>(config);
    }
    void TearDown() override { engine::LogSinks::SetStderr(true); }

    Client& Join(int seed) {
        // The vector holds pointers, so the reference returned here stays good while more clients
        // join or others are erased. It ends when this client itself is erased.
        auto& c = *clients.emplace_back(std::make_unique<Client>());
        c.world = std::make_unique<engine::World>(seed);
        engine::World& w = *c.world;
        {
            engine::World::Scope scope(w);
            auto service = std::make_unique<platform::local::LocalRoomClient>(*relay, w);
            // Taken before the move on the next line, which leaves service empty.
            c.rooms = service.get();
            platform::RoomService::Install(w, std::move(service));
            const std::string user = "user" + std::to_string(seed);
            c.rooms->SetAuthValues({user, user, issuer.Issue(user, 1'800'000'000)});
            w.RegisterScene(MAIN_MENU_SCENE, [](engine::World& w) {
                w.CreateObject("GameManager")->AddComponent<GameManager>();
                w.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
            });
            w.RegisterScene(TABLE_SCENE, [](engine::World& w) {
                engine::GameObject* d = w.CreateObject("GameDealer");
                d->SetTag(GameDealer::TAG);
                // Each client builds its own dealer from the scene instead of receiving it through
                // Instantiate, so the copies need the same fixed view id to belong together across
                // clients.
                d->AddComponent<platform::NetworkView>()->SetSceneViewId(1);
                d->AddComponent<GameDealer>();
            });
            w.RegisterTemplate("Player", [](engine::World& w, engine::GameObject* parent) {
                engine::GameObject* o = w.CreateObject("Player", parent);
                o->AddComponent<platform::NetworkView>();
                o->AddComponent<Player>();
                return o;
            });
            w.LoadScene(MAIN_MENU_SCENE);
            w.Step(DT);
            // The step before this one lets the menu scene, which holds the GameManager, come up
            // first; the step after it does the same for the table scene.
            GameManager::LoadTheGame(LoadGameData{true, "practice", std::nullopt, std::nullopt});
            w.Step(DT);
            c.rooms->Connect("2.0");
        }
        // The connection and the room call are each followed by two steps of all clients, so that
        // the answers arrive before anything builds on them. The scope above is closed first
        // because Frames opens one for each client.
        Frames(2);
        {
            engine::World::Scope scope(w);
            // The new client is already in the list, so a size of one means it is the first: it
            // makes the room, and the later ones join it by name.
            if (clients.size() == 1) {
                c.creator = true;
                platform::RoomOptions options;
                options.maxPlayers = 5;
                c.rooms->CreateRoom("table", options);
            } else {
                c.rooms->JoinRoom("table");
            }
        }
        Frames(2);
        return c;
    }

    // The newcomer takes a seat of its own; its owner plays it with the computer's logic.
    void Sit(Client& c, int index) {
        // Index is the seat's real position at the table, from 0 to 4, and must differ between
        // clients, since Table and LocalOrder place seats by it. The two steps at the end carry
        // the new seat to the other clients.
        engine::World::Scope scope(*c.world);
        engine::GameObject* o = c.rooms->Instantiate("Player");
        ASSERT_NE(o, nullptr);
        Player* seat = o->GetComponent<Player>();
        seat->SetIndex(index);
        seat->SetPlayerName("P" + std::to_string(index));
        seat->SetPlayerBalance(5000);
        seat->SetStatus(PlayerStatus::Available);
        PlayerExtensions::SetAsAIPlayer(*seat);
        c.mine = seat;
        Frames(2);
    }

    // Lists the five places starting from the client's own seat, with null for an empty one. A
    // client without a seat starts from index 0.
    static std::vector<Player*> LocalOrder(Client& c) {
        engine::World::Scope scope(*c.world);
        std::vector<Player*> list(5, nullptr);
        const int offset = c.mine ? c.mine->Index() : 0;
        for (auto* p : c.world->FindObjectsOfType<Player>()) {
            // For a client in seat 3, seat 1 lands at (1 - 3 + 5) % 5 = 3. Adding 5 keeps the
            // result from going negative, as -2 % 5 is -2 in C++.
            const int position = (p->Index() - offset + 5) % 5;
            list[position] = p;
        }
        return list;
    }

    // Null while no remaining client is master, which can happen just after one has left.
    // UntilSettled allows for that; the other callers dereference the result and need a settled
    // room.
    Client* Master() {
        for (auto& c : clients)
            if (c->rooms->IsMasterClient()) return c.get();
        return nullptr;
    }

    // Runs on the master alone; the other clients learn of the game through the relay. Every seat
    // is reset before the dealer starts, and the dealer is handed the list with its empty places
    // still in it.
    void StartGame() {
        Client* m = Master();
        engine::World::Scope scope(*m->world);
        auto* dealer = GameDealer::Instance();
        for (auto* p : LocalOrder(*m))
            if (p) p->ResetForNextGame();
        dealer->StartGame(LocalOrder(*m));
    }

    // Steps every client; a client that has just become master takes the running game over
    // half a second later, as the session driver does.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            for (auto& c : clients) {
                engine::World::Scope scope(*c->world);
                c->world->Step(DT);
                const bool master = c->rooms->IsMasterClient();
                // Only the change from not master to master starts the clock, which is why
                // wasMaster is updated after this test.
                if (master && !c->wasMaster && !c->creator && c->masterSince < 0)
                    c->masterSince = c->world->TimeSinceStart();
                c->wasMaster = master;
                if (c->masterSince >= 0 && !c->handedOver &&
                    c->world->TimeSinceStart() - c->masterSince >= 0.5) {
                    // Set even when the condition below finds nothing to take over, so each client
                    // makes this decision once.
                    c->handedOver = true;
                    auto* dealer = GameDealer::Instance();
                    // A game that is already settled and no longer played is left alone; in any
                    // other state the new master takes it on.
                    if (dealer->Playing() || dealer->PlayStatus() == GamePlayStatus::None ||
                        RoomPlayStatus(*c) != GamePlayStatus::GameCompleted)
                        dealer->HandleMasterClientSwitch(LocalOrder(*c));
                }
            }
    }

    static GamePlayStatus RoomPlayStatus(Client& c) {
        engine::World::Scope scope(*c.world);
        return GameDealer::Instance()->PlayStatus();
    }

    // Until the game now running is settled (the status still shows the last game's end until
    // the new one deals).
    bool UntilSettled(double maxSeconds = 400) {
        // Turns true once the status is something other than GameCompleted. A second game begins
        // with the first one's GameCompleted still showing, and without this flag the wait would
        // return at once.
        bool dealing = false;
        for (int i = 0; i < static_cast<int>(maxSeconds / DT); ++i) {
            Frames(1);
            Client* m = Master();
            // Looked up anew on every pass because the master may change while the game runs. With
            // no master yet, the clients are simply stepped on.
            if (!m) continue;
            const auto status = RoomPlayStatus(*m);
            dealing = dealing || status != GamePlayStatus::GameCompleted;
            if (dealing && status == GamePlayStatus::GameCompleted) {
                Frames(3);  // let the last calls reach everybody
                return true;
            }
        }
        return false;
    }

    // Asks before it steps, so nothing has moved between done() returning true and the caller
    // going on. Tests rely on this to act at the exact state they waited for, and some conditions
    // also save values on the way.
    template <class F>
    bool Until(F done, double maxSeconds = 100) {
        for (int i = 0; i < static_cast<int>(maxSeconds / DT); ++i) {
            if (done()) return true;
            Frames(1);
        }
        return false;
    }

    // Every seat as one client sees it, by real index.
    static std::string Table(Client& c) {
        engine::World::Scope scope(*c.world);
        // Ordered by seat index, so the text does not depend on the order in which a client finds
        // its players. Comparing text also makes a failed comparison show which seat differs and
        // how.
        std::map<int, std::string> byIndex;
        for (auto* p : c.world->FindObjectsOfType<Player>()) {
            std::ostringstream s;
            s << p->PlayerName() << " status " << static_cast<int>(p->Status()) << " round "
              << static_cast<int>(p->RoundStatus()) << " balance " << p->PlayerBalance() << " bet "
              << p->PlayerTotalBet() << "/" << p->PlayerCurretBet() << " cards "
              << p->Cards().ToJsonText() << " result "
              << (p->PlayerGameResult() ? p->PlayerGameResult()->ToJsonText() : "-") << " last "
              << (p->LastTurnAction() ? p->LastTurnAction()->ToJsonText() : "-");
            byIndex[p->Index()] = s.str();
        }
        std::string out;
        for (const auto& [i, line] : byIndex) out += std::to_string(i) + ": " + line + "\n";
        return out;
    }

    // Adds up balances only. Chips already bet are missing from the sum during a game, so totals
    // are comparable only between games.
    static int Chips(Client& c) {
        engine::World::Scope scope(*c.world);
        int sum = 0;
        for (auto* p : c.world->FindObjectsOfType<Player>()) sum += p->PlayerBalance();
        return sum;
    }

    // The master dealt the game through the table's rules: its record re-runs to the results
    // every client shows.
    void ExpectTheRecordReplays() {
        Client& m = *Master();
        engine::World::Scope scope(*m.world);
        const auto& record = GameDealer::Instance()->RulesRecord();
        ASSERT_TRUE(record);
        std::string error;
        const auto replayed = Rules::Replay(*record, &error);
        ASSERT_TRUE(replayed) << error;
        // A finished game's replay must end with its settlement, which holds one optional result
        // for each seat index.
        const auto* settled = std::get_if<Rules::GameSettled>(&replayed->events.back());
        ASSERT_NE(settled, nullptr);
        for (auto* p : m.world->FindObjectsOfType<Player>()) {
            const auto& result = settled->results[static_cast<std::size_t>(p->Index())];
            // A seat without a result in the settlement has nothing to compare.
            if (!result) continue;
            ASSERT_TRUE(p->PlayerGameResult()) << p->PlayerName();
            EXPECT_EQ(p->PlayerGameResult()->chips, result->chips) << p->PlayerName();
        }
    }

    void ExpectSameEverywhere() {
        const std::string first = Table(*clients.front());
        for (auto& c : clients) EXPECT_EQ(Table(*c), first);
    }
};

TEST_F(OnlineTable, ThreeAndFiveClientsSeeTheSameTableAfterEveryGame) {
    for (int n : {3, 5}) {
        SCOPED_TRACE(std::to_string(n) + " clients");
        // The old clients must go before SetUp replaces the relay they refer to. On the first pass
        // this repeats the SetUp the framework has already run, which does no harm to an empty
        // list.
        clients.clear();
        SetUp();
        for (int i = 0; i < n; ++i) Sit(Join(i + 1), i);
        for (int game = 0; game < 2; ++game) {
            StartGame();
            ASSERT_TRUE(UntilSettled());
            ExpectSameEverywhere();
            ExpectTheRecordReplays();
            EXPECT_EQ(Chips(*clients.front()) % 100, 0);
        }
        // With three seats the total must stay above 14997 and may not pass 15000: chips are never
        // made, and fewer than one per seat may go missing.
        EXPECT_LE(Chips(*clients.front()), n * 5000);
        EXPECT_GT(Chips(*clients.front()), n * 5000 - n);  // only a pot's remainder is lost
    }
}

// Under the standard betting the seats' clients decide from the table as they see it (no rules
// run there) and ask the master: every move they ask is one the rules take, so no turn runs out.
TEST_F(OnlineTable, TheStandardBettingPlaysOnlineWithEveryAskedMoveTaken) {
    for (int i = 0; i < 3; ++i) Sit(Join(i + 1), i);
    {
        engine::World::Scope scope(*Master()->world);
        // Set on the master's dealer alone and before the start, since the master runs the rules.
        // The check on the record's config below confirms that the game was really dealt under
        // them.
        GameDealer::Instance()->SetRuleSet(Rules::RuleSet::Standard);
    }
    for (int game = 0; game < 4; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        StartGame();
        ASSERT_TRUE(UntilSettled());
        ExpectSameEverywhere();
        ExpectTheRecordReplays();
        Client& m = *Master();
        engine::World::Scope scope(*m.world);
        const auto& record = *GameDealer::Instance()->RulesRecord();
        EXPECT_EQ(record.config.rules, Rules::RuleSet::Standard);
        // A refused move would leave its seat on turn until the time ran out, and the record would
        // then hold a TimeOut. Finding none shows that the asked moves were taken.
        for (const auto& command : record.commands)
            EXPECT_FALSE(std::holds_alternative<Rules::TimeOut>(command.body));
    }
}

TEST_F(OnlineTable, ALateJoinerRebuildsEverySeatFromTheBufferedCalls) {
    for (int i = 0; i < 3; ++i) Sit(Join(i + 1), i);
    StartGame();
    Client& m = *Master();
    // Three cards are out by now, so the newcomer arrives in a running game and has to rebuild
    // cards as well as seats.
    ASSERT_TRUE(Until([&] {
        engine::World::Scope scope(*m.world);
        return GameDealer::Instance()->TopCardIndex() >= 3;
    }));
    Client& late = Join(9);  // watches: no seat of its own
    Frames(2);
    // Both tables are read with no step in between, so they show the same moment of a game still
    // in progress.
    EXPECT_EQ(Table(late), Table(m));
    ASSERT_TRUE(UntilSettled());
    ExpectSameEverywhere();
}

// A seat's client only asks; the master's rules decide. A move out of turn, or an ask that is not
// a move, changes nothing anywhere; the seat's move on its turn is the one every client shows.
TEST_F(OnlineTable, ASeatAsksTheMasterWhichRefusesAMoveOutOfTurn) {
    for (int i = 0; i < 3; ++i) Sit(Join(i + 1), i);
    StartGame();
    Client& m = *Master();
    // The master's record grows with the commands its rules accept, so an unchanged count means
    // that nothing asked was taken.
    auto recorded = [&] {
        engine::World::Scope scope(*m.world);
        return GameDealer::Instance()->RulesRecord()->commands.size();
    };
    // A seat of another client, while somebody else is on turn.
    Client* other = nullptr;
    // Two of the three seats belong to clients other than the master and at most one of them is on
    // turn, so a started turn always offers a candidate. The last one found is used.
    ASSERT_TRUE(Until([&] {
        engine::World::Scope scope(*m.world);
        auto* d = GameDealer::Instance();
        if (d->PlayStatus() != GamePlayStatus::TurnStarted) return false;
        for (auto& c : clients)
            if (c.get() != &m && c->mine->Index() != d->CurrentPlayerIndex()) other = c.get();
        return other != nullptr;
    }));
    const std::string before = Table(m);
    const auto commands = recorded();
    {
        engine::World::Scope scope(*other->world);
        // Two asks go out: a proper bet made out of turn, then a raw call whose text is no move at
        // all.
        other->mine->Bet(300);
        other->mine->GetComponent<platform::NetworkView>()->Rpc("AskRPC", platform::RpcTarget::All,
                                                                {std::string("all of it")});
    }
    // A single step, because the seat on turn plays by itself and its own move would soon change
    // both the count and the table.
    Frames(1);
    EXPECT_EQ(recorded(), commands);
    EXPECT_EQ(Table(m), before);
    ASSERT_TRUE(UntilSettled());
    ExpectSameEverywhere();
    ExpectTheRecordReplays();
}

// A new master that cannot re-run the game it was left (here the shared record was spoiled)
// ends it with every bet given back: each seat still at the table has what it sat down with.
TEST_F(OnlineTable, AGameTheNewMasterCannotReRunIsCancelledWithEveryBetReturned) {
    for (int i = 0; i < 3; ++i) Sit(Join(i + 1), i);
    Client& first = *clients.front();
    // Refers to the Client itself, not to its slot in the vector, so it outlives the erase below
    // that shifts the slots. The reference to the first client does not.
    Client& second = *clients[1];
    // Read from the second client, which stays. Seat 0 is left out because its owner disconnects
    // during the game.
    auto balances = [&] {
        engine::World::Scope scope(*second.world);
        std::map<int, int> out;
        for (auto* p : second.world->FindObjectsOfType<Player>())
            if (p->Index() != 0) out[p->Index()] = p->PlayerBalance();
        return out;
    };
    const auto before = balances();
    StartGame();
    // Waits until there are bets to give back; with an empty pot the comparison at the end would
    // prove nothing.
    ASSERT_TRUE(Until([&] {
        engine::World::Scope scope(*first.world);
        return GameDealer::Instance()->TotalBet() >= 200;
    }));
    {
        engine::World::Scope scope(*first.world);
        // Overwrites the shared record and disconnects with no step in between, so the old master
        // gets no chance to store a good record again. The text parses as JSON but holds no game.
        first.rooms->SetRoomProperties({{"GameRecord", std::string("{\"version\": 99}")}});
        first.rooms->Disconnect();
    }
    clients.erase(clients.begin());
    ASSERT_TRUE(UntilSettled());
    ExpectSameEverywhere();
    // The first reading was taken before the game started, so equality means that each remaining
    // seat has its bets back and nobody was paid from the pot.
    EXPECT_EQ(balances(), before);
}

struct Handover {
    const char* name;
    GamePlayStatus leaveAt;
};

class MasterLeaves : public OnlineTable, public ::testing::WithParamInterface<Handover> {};

TEST_P(MasterLeaves, TheNewMasterFinishesTheGameAndTheNextOneStarts) {
    for (int i = 0; i < 4; ++i) Sit(Join(i + 1), i);
    const int before = Chips(*clients.front());
    StartGame();
    Client& first = *clients.front();
    // Filled in by the condition below at the moment of leaving, as is the record copy, because
    // the first client's world is gone by the time they are compared.
    int departed = -1;
    Rules::GameRecord dealt;
    ASSERT_TRUE(Until(
        [&] {
            engine::World::Scope scope(*first.world);
            auto* d = GameDealer::Instance();
            if (d->PlayStatus() != GetParam().leaveAt) return false;
            // The sixth card of four seats falls in the second round of dealing, so the master
            // leaves with the cards partly dealt.
            if (GetParam().leaveAt == GamePlayStatus::CardSplit && d->TopCardIndex() < 6)
                return false;
            // From the second round on there has been betting, so the new master inherits a pot as
            // well as cards.
            if (GetParam().leaveAt != GamePlayStatus::CardSplit && d->Round() < 2) return false;
            departed = first.mine->PlayerBalance();
            dealt = *d->RulesRecord();
            return true;
        },
        300));
    {
        engine::World::Scope scope(*first.world);
        first.rooms->Disconnect();
    }
    clients.erase(clients.begin());
    ASSERT_TRUE(UntilSettled());
    ExpectSameEverywhere();
    ExpectTheRecordReplays();
    {
        // The new master carried the old master's game on, from its record.
        Client& m = *Master();
        engine::World::Scope scope(*m.world);
        const auto& record = GameDealer::Instance()->RulesRecord();
        ASSERT_TRUE(record);
        // The same deck and seats show that the old game went on instead of a new one being dealt.
        // Its commands can only have been added to.
        EXPECT_EQ(record->deck, dealt.deck);
        EXPECT_EQ(record->seats, dealt.seats);
        EXPECT_GE(record->commands.size(), dealt.commands.size());
    }
    for (auto& c : clients) {
        engine::World::Scope scope(*c->world);
        for (auto* p : c->world->FindObjectsOfType<Player>()) EXPECT_NE(p->Index(), 0);
    }
    const int after = Chips(*clients.front());
    // The leaver takes its remaining balance away, but its bets stay in the pot. If four seats of
    // 5000 lose one that left with 4700, the others must end with 15297 to 15300 chips; a pot paid
    // twice or not at all falls outside that.
    EXPECT_LE(after, before - departed);
    EXPECT_GT(after, before - departed - 4);  // the pot was paid, once

    // A further game shows that the new master can also start one, with the departed seat's place
    // empty.
    StartGame();
    ASSERT_TRUE(UntilSettled());
    ExpectSameEverywhere();
}

INSTANTIATE_TEST_SUITE_P(During, MasterLeaves,
                         ::testing::Values(Handover{"a turn", GamePlayStatus::TurnStarted},
                                           Handover{"two turns", GamePlayStatus::TurnOver},
                                           Handover{"the deal", GamePlayStatus::CardSplit}),
                         [](const auto& info) {
                             // Test names may not contain spaces, so "two turns" becomes
                             // "two_turns".
                             std::string n = info.param.name;
                             for (auto& ch : n) ch = ch == ' ' ? '_' : ch;
                             return n;
                         });

}  // namespace
