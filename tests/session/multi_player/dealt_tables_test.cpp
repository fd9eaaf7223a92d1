// Online tables dealt by the table service: several clients, each a World with the game's own
// scenes (the local seat played by the computer opponent's rules), at tables of one in-process
// service on a fixed-step clock. Each client is a seat's view of the service's table: it must show
// the same table as the others, and never hold another seat's face-down card while a hand is
// played.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "../../account/recording_backend.h"
#include "../../support/worlds.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/scenes.h"
#include "engine/world.h"
#include "platform/local/local_tables.h"
#include "platform/realtime_auth.h"
#include "platform/table_client.h"
#include "services/rooms/token_verifier.h"
#include "services/table_bank/api_bank.h"
#include "session/game_manager.h"
#include "session/multi_player/dealt_level_manager.h"
#include "table/game_dealer.h"
#include "table/player.h"

namespace {

using namespace ZidoDizi;
using test_support::DT;
using Driver = MultiPlayer::DealtLevelManager;

constexpr const char* SECRET = "the secret of this test's tables, long enough";
constexpr std::int64_t NOW_UNIX = 1'700'000'000;

struct Client : test_support::WorldClient {
    std::string user;
    RecordingBackend* backend = nullptr;  // when signed in
};

// Takes every buy-in but those of the accounts it was told are short of chips.
struct ShortOfChips final : services::tables::Bank {
    std::set<std::string> broke;
    std::optional<std::string> BuyIn(const services::tables::SeatStay& stay,
                                     services::tables::Chips) override {
        if (broke.count(stay.account))
            return std::string(services::table_bank::REFUSED_OVER_BALANCE);
        return std::nullopt;
    }
    void CashOut(const services::tables::SeatClosed&) override {}
    void HandSettled(const std::string&,
                     const std::vector<services::tables::SettledSeat>&) override {}
    void HandPlayed(const services::tables::PlayedHand&) override {}
};

class DealtTables : public test_support::Worlds<Client, 300> {
  protected:
    ShortOfChips bank;
    // The table service of this process, on the tests' own clock.
    Rules::Micros now = 0;
    platform::local::LocalTables tables{
        {.tokenSecret = SECRET,
         .clock = [this] { return now; },
         .profile = [](const std::string& user) -> std::optional<services::tables::Account> {
             return services::tables::Account{user, "Player " + user, "local/2"};
         },
         .bank = [this]() -> services::tables::Bank* { return &bank; },
         .unixSeconds = [] { return NOW_UNIX; }}};
    services::rooms::TokenVerifier issuer{SECRET};

    // A new install signed in as `user` (a new account each time unless named); with `backend`,
    // also signed in to a recording backend first.
    Client& Open(std::optional<std::string> table = std::nullopt, std::string user = {},
                 bool backend = false) {
        auto& c = *clients.emplace_back(std::make_unique<Client>());
        c.user = user.empty() ? "user" + std::to_string(clients.size()) : std::move(user);
        c.world = std::make_unique<engine::World>(200 + static_cast<int>(clients.size()));
        c.In([&] {
            engine::World& w = *c.world;
            platform::TableClient::Install(w, tables.MakeClient(w));
            if (backend) {
                auto recording = std::make_unique<RecordingBackend>(w);
                c.backend = recording.get();
                platform::BackendService::Install(w, std::move(recording));
            }
            app::RegisterScenes(w, {.autoplay = true, .embeddedFakeUsers = false});
            PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
            w.LoadScene(MAIN_MENU_SCENE);
            w.Step(DT);
            if (backend) {
                PokerBackendManager::Instance()->LogInAsGuest(c.user, nullptr);
                for (int i = 0; i < 100 && !PokerBackendManager::Instance()->IsLogIn(); ++i)
                    w.Step(DT);
                EXPECT_TRUE(PokerBackendManager::Instance()->IsLogIn());
            }
            platform::SetRealtimeAuth(w, {c.user, c.user, issuer.Issue(c.user, NOW_UNIX + 3600)});
            GameManager::LoadTheGame(LoadGameData{true, "bronze", table, std::nullopt});
            return 0;
        });
        return c;
    }
    // One frame of the service's clock and of every client.
    void Frame() {
        now += static_cast<Rules::Micros>(DT * Rules::SECOND);
        tables.Tick();
        Frames(1);
    }
    template <class F>
    bool Run(F done, double maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds / DT); ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    static Driver* DriverOf(Client& c) {
        return c.In([] { return dynamic_cast<Driver*>(LevelManager::Instance()); });
    }
    static int GamesOf(Client& c) {
        return c.In(
            [] { return LevelManager::Instance() ? LevelManager::Instance()->GameCount() : 0; });
    }
    static std::string Table(Client& c) {
        return c.In([&] {
            std::map<int, std::string> byIndex;
            for (auto* p : c.world->FindObjectsOfType<Player>())
                byIndex[p->Index()] = p->PlayerName() + " " + std::to_string(p->PlayerBalance());
            std::string out;
            for (const auto& [i, line] : byIndex) out += std::to_string(i) + ": " + line + "\n";
            return out;
        });
    }
    // No client holds a card of another seat's that it may not see: while turns are played, every
    // seat but its own has a blank face-down card.
    static bool HoldsNoHiddenCard(Client& c) {
        return c.In([&] {
            auto* dealer = GameDealer::Instance();
            if (!dealer || dealer->PlayStatus() != GamePlayStatus::TurnStarted) return true;
            for (auto* p : c.world->FindObjectsOfType<Player>())
                if (!p->LocalPlayer() && !p->Cards().empty() && !(p->Cards()[0] == Model::Card{}))
                    return false;
            return true;
        });
    }
};

TEST_F(DealtTables, TwoPlayersAtOneDealtTableSeeTheSameGamesAndNeverTheOthersHoleCard) {
    Client& a = Open();
    Client& b = Open();
    ASSERT_TRUE(Run(
        [&] {
            return DriverOf(a) && DriverOf(b) &&
                   DriverOf(a)->GetConnectionState() == ConnectionState::Connected &&
                   DriverOf(b)->GetConnectionState() == ConnectionState::Connected;
        },
        10));
    EXPECT_EQ(DriverOf(a)->TableId(), DriverOf(b)->TableId());
    bool leaked = false;
    ASSERT_TRUE(Run(
        [&] {
            leaked = leaked || !HoldsNoHiddenCard(a) || !HoldsNoHiddenCard(b);
            return GamesOf(a) >= 4 && GamesOf(b) >= 4;
        },
        600));
    EXPECT_FALSE(leaked);
    // Between two games everybody sees the same seats and balances.
    ASSERT_TRUE(Run(
        [&] {
            return a.In([] {
                return GameDealer::Instance()->PlayStatus() == GamePlayStatus::GameCompleted;
            }) && b.In([] {
                return GameDealer::Instance()->PlayStatus() == GamePlayStatus::GameCompleted;
            });
        },
        60));
    Frame();
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_NE(Table(a).find("Player user1"), std::string::npos);
    EXPECT_NE(Table(a).find("Player user2"), std::string::npos);
    // The other seat shows that player's picture from its profile.
    EXPECT_EQ(a.In([] {
        for (auto* p : engine::World::Current().FindObjectsOfType<Player>())
            if (p->PlayerName() == "Player user2") return p->AvatarUrl();
        return std::string("no such seat");
    }),
              "local/2");
}

// A friend invited to the table (the invitation names the inviter's table) sits at it, even
// where the stake's matchmaking would have opened another table for it.
TEST_F(DealtTables, AnInvitedFriendSitsAtTheInvitersTable) {
    Client& a = Open();
    auto connected = [](Client& c) {
        return DriverOf(c) && DriverOf(c)->GetConnectionState() == ConnectionState::Connected;
    };
    ASSERT_TRUE(Run([&] { return connected(a); }, 10));
    const std::string table = a.In([] { return LevelManager::Instance()->InvitationTable(); });
    ASSERT_FALSE(table.empty());
    Client& b = Open();
    Client& friendOfA = Open(table);
    ASSERT_TRUE(Run([&] { return connected(b) && connected(friendOfA); }, 10));
    EXPECT_EQ(DriverOf(friendOfA)->TableId(), table);
    EXPECT_EQ(DriverOf(b)->TableId(), table);  // the oldest table with a free seat
    Client& late = Open("t999");
    ASSERT_TRUE(Run(
        [&] {
            return late.In([] {
                return LevelManager::Instance() &&
                       LevelManager::Instance()->CurrentState() == LevelManager::State::Over;
            });
        },
        10));
}

// A client gone without a word (its process died): the service holds the seat, and the same
// account coming back in a new install sits in it again with the seat's balance, and plays on,
// instead of being told that no table could be opened.
TEST_F(DealtTables, AnAccountBackWithinTheHoldSitsInItsHeldSeatWithItsBalance) {
    Client& a = Open();
    Client& b = Open();
    auto connected = [](Client& c) {
        return DriverOf(c) && DriverOf(c)->GetConnectionState() == ConnectionState::Connected;
    };
    ASSERT_TRUE(Run([&] { return connected(a) && connected(b); }, 10));
    auto onTurn = [](Client& c) {
        return c.In([] {
            auto* dealer = GameDealer::Instance();
            return dealer && dealer->PlayStatus() == GamePlayStatus::TurnStarted;
        });
    };
    ASSERT_TRUE(Run([&] { return GamesOf(a) >= 2 && onTurn(a); }, 300));
    const std::string table = DriverOf(a)->TableId();
    const int seat = a.In([] { return LevelManager::Instance()->MyPlayer()->Index(); });
    // The connection ends under the table screen, which hears nothing of it.
    a.In([] { return (platform::TableClient::Of(engine::World::Current()).Close(), 0); });
    ASSERT_TRUE(Run([&] { return tables.Service().HeldSeats() == 1; }, 1));

    Client& back = Open(std::nullopt, a.user);
    bool unavailable = false;
    auto gone = back.In([&] {
        return LevelManager::TableUnavailable().Connect(
            [&](const std::string&) { unavailable = true; });
    });
    ASSERT_TRUE(Run([&] { return connected(back); }, 10));
    Frame();
    const auto* service = tables.Service().Table(table);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(DriverOf(back)->TableId(), table);
    EXPECT_EQ(tables.Service().HeldSeats(), 0);
    back.In([&] {
        Player* me = LevelManager::Instance()->MyPlayer();
        EXPECT_NE(me, nullptr);
        if (!me) return 0;
        EXPECT_EQ(me->Index(), seat);
        EXPECT_EQ(me->PlayerBalance(), service->Rules().seats[seat].balance);
        return 0;
    });
    // It plays the next games at that seat.
    const int game = GamesOf(back);
    ASSERT_TRUE(Run([&] { return GamesOf(back) >= game + 2 || unavailable; }, 300));
    EXPECT_FALSE(unavailable);
    EXPECT_NE(back.In([] { return LevelManager::Instance()->CurrentState(); }),
              LevelManager::State::Over);
    EXPECT_EQ(back.In([] { return LevelManager::Instance()->MyPlayer()->Index(); }), seat);
    EXPECT_EQ(back.In([] { return LevelManager::Instance()->MyPlayer()->Status(); }),
              PlayerStatus::Playing);
}

// The seat's chips are the table's, kept by the server: what the seat wins and loses never moves
// the wallet, which shows the backend's balance as the seat is taken and as it is left.
TEST_F(DealtTables, TheWalletShowsTheBackendsBalanceAndNeverFollowsTheSeat) {
    Client& a = Open(std::nullopt, {}, true);
    ASSERT_NE(a.backend, nullptr);
    // The account's balance once the server took the buy-in.
    a.backend->account.coins = 8000;
    const int reads = a.backend->Count("player/info");
    int earned = 0;
    auto listening =
        a.In([&] { return ResourceManager::EarnedCoins().Connect([&](int) { ++earned; }); });
    auto wallet = [&] { return a.In([] { return ResourceManager::Coins(); }); };
    auto seat = [&] {
        return a.In([] {
            Player* me = LevelManager::Instance() ? LevelManager::Instance()->MyPlayer() : nullptr;
            return me ? me->PlayerBalance() : -1;
        });
    };
    ASSERT_TRUE(Run([&] { return seat() > 0 && wallet() == 8000; }, 10));
    EXPECT_GT(a.backend->Count("player/info"), reads);
    const int sat = seat();
    bool moved = false;
    ASSERT_TRUE(Run(
        [&] {
            moved = moved || seat() != sat;
            return GamesOf(a) >= 4;
        },
        600));
    EXPECT_TRUE(moved) << "the seat's chips moved in its games";
    EXPECT_EQ(wallet(), 8000);
    EXPECT_EQ(earned, 0);
    // Left mid-hand: the table pays the seat when that hand ends, after the menu is back. The
    // wallet reads the balance again while the backend still holds a seat open.
    a.backend->account.seatsOpen = 1;
    a.In([] { return (GameManager::LoadTheMainMenu(), 0); });
    ASSERT_TRUE(Run([&] { return a.backend->Count("player/info") >= 3; }, 10));
    EXPECT_EQ(wallet(), 8000);
    a.backend->account.coins = 9100;
    a.backend->account.seatsOpen = 0;
    ASSERT_TRUE(Run([&] { return wallet() == 9100; }, 5));
    const int readsAfter = a.backend->Count("player/info");
    Run([] { return false; }, 10);
    EXPECT_EQ(a.backend->Count("player/info"), readsAfter) << "no seat open: no more reads";
    EXPECT_EQ(a.backend->Count("player/statistics"), 0);
}

// An account the server finds short of the stake's chips (another install spent them after this
// one showed its balance) is told so, not that no table could be opened.
TEST_F(DealtTables, ABuyInTheServerRefusesSaysTheChipsAreShort) {
    bank.broke.insert("short");
    Client& c = Open(std::nullopt, "short");
    std::string said;
    auto told = c.In([&] {
        return LevelManager::TableUnavailable().Connect(
            [&](const std::string& message) { said = message; });
    });
    ASSERT_TRUE(Run([&] { return !said.empty(); }, 10));
    EXPECT_EQ(said, Driver::NOT_ENOUGH_CHIPS_MESSAGE);
    EXPECT_EQ(tables.Service().TableCount(), 0u);
}

}  // namespace
