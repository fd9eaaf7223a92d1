/*
 * Runs whole online games in one process and lets a test look into each client's view of them.
 * Open builds a client and sends it towards a table, Seated also waits until it sits there, and
 * the waits step the clients until a condition holds. What a client sees is read with its own
 * world made current, because Instance() calls answer for that world. The readers give None, 0 or
 * null when there is no driver or dealer, so they can be polled across scene changes. Settled and
 * BetweenGames tell the two halves of the pause between games apart, and ExpectAgreement compares
 * the clients once calls have had frames to arrive.
 */
#pragma once
// Several clients, each a World with the game's own scenes (the local seat played by the computer
// opponent's rules), at online tables of one in-process relay. Fixed step, fixed seeds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/worlds.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "account/title_models.h"
#include "app/scenes.h"
#include "engine/log.h"
#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "services/rooms/token_verifier.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "table/game_dealer.h"
#include "table/player.h"

namespace online_test {

using namespace ZidoDizi;
using Driver = ZidoDizi::MultiPlayer::LevelManager;

inline constexpr const char* SECRET = "the secret of this test relay, long enough";
using test_support::DT;
inline constexpr const char* STAKE = "bronze";  // 5000 chips a seat, bets of 100
// Has to match the seat money of STAKE: the chip counts expected by the tests are multiples of it.
inline constexpr int CHIPS = 5000;

struct Client : test_support::WorldClient {
    // Not owned: Open hands the service to the client's world, so this pointer is good only while
    // the world keeps it.
    platform::local::LocalRoomClient* rooms = nullptr;
    std::string user;

    Driver* driver() const { return dynamic_cast<Driver*>(LevelManager::Instance()); }
};

class OnlineTables : public test_support::Worlds<Client, 120> {
  protected:
    // Signs with the secret that SetUp gives the relay; the two must stay the same for the
    // clients' tokens to be accepted.
    services::rooms::TokenVerifier issuer{SECRET};
    std::unique_ptr<platform::local::LocalRelay> relay;
    // Read by Open, like turnTime, so a test changes it before opening the client it is meant for.
    std::vector<std::string> fakeUsers{"A", "B", "C", "D", "E", "F"};
    float turnTime = 6;

    void SetUp() override {
        Worlds::SetUp();
        services::rooms::RelayConfig config;
        config.tokenSecret = SECRET;
        // A clock that stands still keeps the relay's time independent of the day the tests run.
        // It lies below the 1'800'000'000 that Open passes to Issue.
        config.now = [] { return std::int64_t{1'700'000'000}; };
        config.log = [](std::string_view) {};
        relay = std::make_unique<platform::local::LocalRelay>(config);
    }
    // Without a room the client is matched to a table; with one it goes to that room. A seat is a
    // wish only, and 0 counts as none.
    static LoadGameData Online(std::optional<std::string> room = std::nullopt,
                               std::optional<int> seat = std::nullopt) {
        return LoadGameData{true, STAKE, std::move(room), seat};
    }

    // A client in the menu, signed in to nothing, with the filler users and a short turn time in
    // its title data; then it opens the table asked for.
    Client& Open(const LoadGameData& table, bool includeEight = false,
                 const std::string& rules = Settings::SEED_RULES) {
        // The list holds pointers, so the returned reference stays valid when later clients are
        // added.
        auto& c = *clients.emplace_back(std::make_unique<Client>());
        const int n = static_cast<int>(clients.size());
        c.user = "user" + std::to_string(n);
        // Each client gets its own fixed seed, 101 for the first and 102 for the second, so runs
        // repeat without the clients drawing the same numbers.
        c.world = std::make_unique<engine::World>(100 + n);
        c.In([&] {
            engine::World& w = *c.world;
            auto service = std::make_unique<platform::local::LocalRoomClient>(*relay, w);
            // Taken before the move, which leaves the local pointer null.
            c.rooms = service.get();
            platform::RoomService::Install(w, std::move(service));
            c.rooms->SetAuthValues({c.user, c.user, issuer.Issue(c.user, 1'800'000'000)});
            app::RegisterScenes(w, {.autoplay = true, .embeddedFakeUsers = false});
            PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
            Settings::SetIncludeEight(includeEight);
            Settings::SetRuleSet(rules);
            w.LoadScene(MAIN_MENU_SCENE);
            w.Step(DT);
            FakeUsers users;
            for (const auto& id : fakeUsers) users.users.push_back({id, "Filler " + id, ""});
            std::ostringstream settings;
            settings << R"({"_playerTurnTime":)" << turnTime << R"(,"_dailyBonus":1000})";
            // Stored as if it had been fetched, before the game loads. With the default turn time
            // the settings read {"_playerTurnTime":6,"_dailyBonus":1000}.
            PokerBackendManager::Instance()->StoreFetchedTitleData(
                {{"FakeUsers", users.ToJson().dump()}, {"GameSettings", settings.str()}});
            GameManager::LoadTheGame(table);
            return 0;
        });
        return c;
    }

    // Opens the table and waits until this client sits at it.
    Client& Seated(const LoadGameData& table, bool includeEight = false,
                   const std::string& rules = Settings::SEED_RULES) {
        Client& c = Open(table, includeEight, rules);
        // An ASSERT cannot be used in a function that returns a value, so after a timeout the test
        // goes on with a client that is not seated.
        EXPECT_TRUE(Until([&] { return Connection(c) == ConnectionState::Connected; }, 10));
        return c;
    }

    static Driver* DriverOf(Client& c) {
        return c.In([] { return dynamic_cast<Driver*>(LevelManager::Instance()); });
    }
    static ConnectionState Connection(Client& c) {
        return c.In([] {
            auto* d = dynamic_cast<Driver*>(LevelManager::Instance());
            return d ? d->GetConnectionState() : ConnectionState::None;
        });
    }
    // A client that left or dropped stays in the list and makes this false, so it suits the time
    // before anybody goes.
    bool AllSeated() {
        for (auto& c : clients)
            if (Connection(*c) != ConnectionState::Connected) return false;
        return true;
    }
    Client* Master() {
        for (auto& c : clients)
            if (c->rooms->InRoom() && c->rooms->IsMasterClient()) return c.get();
        return nullptr;
    }
    static LevelManager::State StateOf(Client& c) {
        return c.In([] {
            auto* d = LevelManager::Instance();
            return d ? d->CurrentState() : LevelManager::State::None;
        });
    }
    static int GameCountOf(Client& c) {
        return c.In([] {
            auto* d = LevelManager::Instance();
            return d ? d->GameCount() : 0;
        });
    }
    static GamePlayStatus PlayStatusOf(Client& c) {
        return c.In([] {
            auto* d = GameDealer::Instance();
            return d ? d->PlayStatus() : GamePlayStatus::None;
        });
    }
    // People and fillers alike: one client alone with a filler gives 2.
    static std::vector<Player*> SeatObjects(Client& c) {
        return c.In([&] { return c.world->FindObjectsOfType<Player>(); });
    }

    // Every seat as one client sees it, by real index (what must agree everywhere).
    static std::string Table(Client& c) {
        return c.In([&] {
            // Sorting by real index makes the text independent of the order in which a world lists
            // its players.
            std::map<int, std::string> byIndex;
            for (auto* p : c.world->FindObjectsOfType<Player>()) {
                std::ostringstream s;
                s << p->Id() << " " << p->PlayerName() << " status "
                  << static_cast<int>(p->Status()) << " balance " << p->PlayerBalance() << " cards "
                  << p->Cards().ToJsonText() << " result "
                  << (p->PlayerGameResult() ? p->PlayerGameResult()->ToJsonText() : "-");
                byIndex[p->Index()] = s.str();
            }
            std::string out;
            for (const auto& [i, line] : byIndex) out += std::to_string(i) + ": " + line + "\n";
            return out;
        });
    }
    // Adds up balances only, so it is compared after a payout: four seats hold 19998 to 20000
    // chips after one game, the gap being a split pot's odd chips.
    static int Chips(Client& c) {
        int sum = 0;
        for (auto* p : SeatObjects(c)) sum += p->PlayerBalance();
        return sum;
    }
    // Each client sees its own seat in view 0 and every other seat turned by its offset.
    static void ExpectTurnedView(Client& c) {
        // A scope instead of In, because the ASSERTs below return nothing, which a lambda with a
        // result could not do.
        engine::World::Scope scope(*c.world);
        auto* d = dynamic_cast<Driver*>(LevelManager::Instance());
        ASSERT_NE(d, nullptr);
        const auto seats = d->Seats();
        ASSERT_FALSE(seats.empty());
        ASSERT_NE(seats[0], nullptr);
        EXPECT_TRUE(seats[0]->LocalPlayer());
        EXPECT_EQ(seats[0]->Index(), d->MyOffset());
        for (int v = 0; v < static_cast<int>(seats.size()); ++v) {
            if (seats[v]) {
                // With offset 2, view 0 shows seat 2 and view 3 shows seat (3 + 2) % 5 = 0.
                EXPECT_EQ(seats[v]->Index(), (v + d->MyOffset()) % 5) << "view " << v;
            }
        }
        // The other direction: a player object missing from the driver's seats would pass the loop
        // above. With offset 2, real seat 1 must be found in view 4.
        for (auto* p : c.world->FindObjectsOfType<Player>())
            EXPECT_EQ(seats[d->RealIndexToThisIndex(p->Index())], p);
    }
    // Between games: nobody is dealt in and every client has heard the last calls.
    bool BetweenGames(Client& c) {
        if (PlayStatusOf(c) != GamePlayStatus::GameCompleted) return false;
        for (auto* p : SeatObjects(c))
            if (p->Status() == PlayerStatus::Playing) return false;
        return true;
    }
    // The game just played is paid out: every seat dealt in has its result.
    bool Settled(Client& c) {
        if (PlayStatusOf(c) != GamePlayStatus::GameCompleted) return false;
        int results = 0;
        for (auto* p : SeatObjects(c)) {
            // A folded seat may lack a result, and a seat that was not dealt in is not asked for
            // one.
            if (p->Status() == PlayerStatus::Playing &&
                p->RoundStatus() != PlayerRoundStatus::Folded && !p->PlayerGameResult())
                return false;
            results += p->PlayerGameResult().has_value();
        }
        // Once the table is reset nobody is Playing and no result is left, so the loop finds
        // nothing wrong; the count of 0 keeps that from passing as a paid-out game.
        return results > 0;
    }
    // Every client sees the same seats, and each its own seat in view 0.
    void ExpectAgreement(const std::vector<Client*>& who) {
        const std::string table = Table(*who.front());
        for (auto* c : who) {
            SCOPED_TRACE(c->user);
            EXPECT_EQ(Table(*c), table);
            ExpectTurnedView(*c);
        }
    }
    std::vector<Client*> All() {
        std::vector<Client*> out;
        for (auto& c : clients) out.push_back(c.get());
        return out;
    }
    // Goes to the menu without dropping the connection, unlike rooms->Disconnect(), so the client
    // can load a table again.
    static void Leave(Client& c) {
        c.In([] { return (GameManager::LoadTheMainMenu(), 0); });
    }
    static Player* Mine(Client& c) {
        return c.In([] {
            auto* d = LevelManager::Instance();
            return d ? d->MyPlayer() : nullptr;
        });
    }
    // Runs until the master's game counter reaches `games` and that game is over.
    bool UntilGamesPlayed(int games, double maxSeconds = 900) {
        return Until(
            [&] {
                // Looked up at each poll because the role passes on when a master leaves; while
                // nobody holds it the wait simply continues.
                Client* m = Master();
                return m && GameCountOf(*m) >= games && StateOf(*m) != LevelManager::State::Playing;
            },
            maxSeconds);
    }
    static bool PopUpShowing(Client& c, const std::string& title) {
        return c.In([&] {
            auto* popUp = Menu::SharedUIManager::PopUpPanel();
            // The title counts only while the panel is showing, so one left from an earlier
            // message does not match.
            return popUp && popUp->Showing() && popUp->MViewModel().Title == title;
        });
    }
    static std::string RoomOf(Client& c) {
        return c.rooms->CurrentRoom() ? c.rooms->CurrentRoom()->name : std::string();
    }
    static std::string SceneOf(Client& c) {
        return c.In([&] { return c.world->ActiveScene(); });
    }
};

}  // namespace online_test
