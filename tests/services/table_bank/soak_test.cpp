// The tables' chips over a long run on both storage engines: 500 games dealt by the table service
// with its bank on a real backend, people dropping, coming back, letting their holds run out,
// standing up mid-hand and buying in again until their accounts run dry, and then the server
// killed mid-hand and started again. No chip is made or lost: every account's ledger sums to its
// balance, and the balances and the chips on the tables add up to what the accounts had.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/json.h"
#include "engine/random.h"
#include "services/backend/backend.h"
#include "services/backend/engines.h"
#include "services/table_bank/api_bank.h"
#include "services/tables/table_harness.h"

namespace {

using namespace services;
using backend_test::Engine;
using tables::Chips;
using tables::ClientId;
using tables::Micros;
using tables::SECOND;

constexpr std::int64_t NOW = 1'700'000'000;
constexpr std::int64_t OPENING = 12'000;
constexpr int PEOPLE = 7;
constexpr int GAMES = 500;

// Counts the settled hands on their way to the real bank.
struct CountingBank final : tables::Bank {
    explicit CountingBank(tables::Bank& bank) : inner(bank) {}
    std::optional<std::string> BuyIn(const tables::SeatStay& stay, Chips chips) override {
        auto refused = inner.BuyIn(stay, chips);
        refusals += refused ? 1 : 0;
        return refused;
    }
    void CashOut(const tables::SeatClosed& closed) override { inner.CashOut(closed); }
    void HandSettled(const std::string& table,
                     const std::vector<tables::SettledSeat>& seats) override {
        ++hands;
        inner.HandSettled(table, seats);
    }
    void HandPlayed(const tables::PlayedHand& hand) override { inner.HandPlayed(hand); }
    tables::Bank& inner;
    int hands = 0;
    int refusals = 0;
};

// One server run: its backend over the shared storage, its bank, its table service.
struct ServerRun {
    ServerRun(std::shared_ptr<backend::Storage> storage, const std::string& database,
              std::uint64_t seed)
        : decks(seed), chance(seed + 1) {
        backend::BackendOptions options;
        options.database = database;
        options.realtimeSecret = "a-test-secret-that-is-at-least-32-bytes-long";
        backend::BackendEnvironment env;
        env.now = [] { return NOW; };
        env.log = [](const std::string&) {};
        env.storage = std::move(storage);
        api = backend::CreateBackend(options, std::move(env));
        // What a server does before it serves.
        recovered = api->RecoverSeats("node-a");
        bank = std::make_unique<table_bank::ApiBank>(
            table_bank::ApiBankOptions{.api =
                                           [this] {
                                               return std::shared_ptr<backend::Api>(
                                                   std::shared_ptr<backend::Api>(), api.get());
                                           },
                                       .node = "node-a",
                                       .run = "run-" + std::to_string(seed),
                                       .unixSeconds = [] { return NOW; },
                                       .log = {}});
        counting = std::make_unique<CountingBank>(*bank);
        tables::TableServiceConfig config;
        // Quick games, and no fillers: chips come only from the accounts.
        config.fillers.clear();
        config.turnTime = 2 * SECOND;
        config.holdTime = 6 * SECOND;
        config.countdown = SECOND / 2;
        config.afterGame = SECOND / 2;
        config.resetPause = SECOND / 10;
        config.framesPerSecond = 1000;
        config.frameBurst = 1000;
        service = std::make_unique<tables::TableService>(
            config, decks, chance,
            [this](ClientId to, const std::string& frame) { Heard(to, frame); }, *counting);
    }

    // Only what the players act on is kept: their seat, and their turns.
    void Heard(ClientId to, const std::string& text) {
        const auto json = engine::ParseJson(text);
        ASSERT_TRUE(json);
        const std::string type = (*json)["type"];
        if (type == "snapshot") seats[to] = (*json)["you"].get<int>();
        if (type == "turnStarted" && seats.contains(to) && (*json)["seat"] == seats[to])
            turns.push_back(to);
    }

    tables::test::StackedDecks decks;
    tables::test::FixedChance chance;
    std::unique_ptr<backend::Api> api;
    int recovered = 0;
    std::unique_ptr<table_bank::ApiBank> bank;
    std::unique_ptr<CountingBank> counting;
    std::map<ClientId, int> seats;
    std::vector<ClientId> turns;
    std::unique_ptr<tables::TableService> service;
};

class TableSoak : public ::testing::TestWithParam<Engine> {
  protected:
    std::int64_t Balance(const std::string& id) {
        for (const auto& s : storage->Statistics(id))
            if (s.name == backend::CHIPS_STATISTIC) return s.value;
        return 0;
    }
    // Each account's rows add up to its balance; the sum of all.
    std::int64_t CheckedBalances() {
        std::int64_t all = 0;
        for (const auto& id : accounts) {
            std::int64_t rows = 0;
            for (const auto& row : storage->Ledger(id)) rows += row.amount;
            EXPECT_EQ(rows, Balance(id)) << id;
            all += Balance(id);
        }
        return all;
    }

    std::string database = backend_test::FreshDatabase(GetParam());
    std::shared_ptr<backend::Storage> storage = backend::OpenStorage(database);
    std::vector<std::string> accounts;
};

TEST_P(TableSoak, FiveHundredGamesWithDropsAndACrashLoseNoChip) {
    for (int i = 0; i < PEOPLE; ++i) {
        const std::string device = "device-" + std::to_string(i);
        accounts.push_back(
            storage->DeviceAccount(device, true, "p" + std::to_string(i), NOW)->accountId);
        ASSERT_EQ(
            storage->MoveChips(accounts.back(), OPENING, backend::ChipReason::Grant, "opening", NOW)
                .outcome,
            backend::ChipMoveOutcome::Moved);
    }
    const std::int64_t everything = OPENING * PEOPLE;
    auto run = std::make_unique<ServerRun>(storage, database, 5);
    engine::Random random(17);
    std::map<int, ClientId> connection;  // by person; 0: not connected
    ClientId next = 1;
    Micros now = 0;
    auto connect = [&](int person) {
        connection[person] = next++;
        run->service->Connect(connection[person],
                              {accounts[person], "P" + std::to_string(person), ""});
    };
    auto sit = [&](int person) {
        run->service->Receive(connection[person],
                              R"({"type":"sit","stake":"bronze","eights":true,"rules":"seed"})");
    };
    for (int p = 0; p < PEOPLE; ++p) {
        connect(p);
        sit(p);
    }
    int seen = 0;
    for (; run->counting->hands < GAMES && now < 200'000 * SECOND; now += SECOND / 10) {
        run->service->Tick(now);
        // Each turn is answered: mostly a call, now and then a fold.
        auto turns = std::move(run->turns);
        run->turns.clear();
        for (ClientId c : turns)
            run->service->Receive(
                c, random.Range(0, 4) == 0 ? R"({"type":"fold"})" : R"({"type":"call"})");
        if (run->counting->hands == seen) continue;
        seen = run->counting->hands;
        // After each hand somebody does something.
        const int person = random.Range(0, PEOPLE);
        const ClientId c = connection[person];
        switch (random.Range(0, 4)) {
            case 0:  // drops; comes back later, or after the hold has run out
                if (c) run->service->Disconnect(c);
                connection[person] = 0;
                break;
            case 1:  // stands up, mid-hand as likely as not
                if (c) run->service->Receive(c, R"({"type":"leave"})");
                break;
            default:
                break;
        }
        // A seat short of the minimum bet stands up; everybody connected at no table sits again,
        // if the account still pays the buy-in.
        for (int p = 0; p < PEOPLE; ++p) {
            const auto at = connection[p] ? run->service->TableOf(connection[p]) : std::nullopt;
            if (at) {
                const auto* table = run->service->Table(*at);
                const int seat = table->SeatOf(accounts[p]);
                if (table->Rules().seats[seat].balance < table->Rules().config.minBet)
                    run->service->Receive(connection[p], R"({"type":"leave"})");
            }
            if (!connection[p] && random.Range(0, 3) == 0) connect(p);
            if (connection[p] && !run->service->TableOf(connection[p])) sit(p);
        }
    }
    ASSERT_GE(run->counting->hands, GAMES);
    EXPECT_GT(run->counting->refusals, 0) << "some accounts ran out of buy-ins";
    // While the tables run, the chips are in the balances or on the tables.
    EXPECT_EQ(CheckedBalances() + run->service->ChipsOnTables(), everything);

    // Killed mid-hand, just after somebody stood up from its bets: nothing is closed, and the
    // next run gives every open seat back.
    auto betsIn = [&] {
        const auto* table = run->service->Table("t1");
        if (!table || !table->Rules().Running() || table->Rules().InHandCount() < 3) return false;
        for (int p = 0; p < PEOPLE; ++p) {
            const int seat = table->SeatOf(accounts[p]);
            if (seat != tables::NO_SEAT && table->Rules().seats[seat].committed > 0 &&
                table->Rules().seats[seat].InHand() && connection[p]) {
                run->service->Receive(connection[p], R"({"type":"leave"})");
                return table->Rules().Running();
            }
        }
        return false;
    };
    while (!betsIn()) {
        now += SECOND / 10;
        run->service->Tick(now);
        for (ClientId c : std::exchange(run->turns, {}))
            run->service->Receive(c, R"({"type":"call"})");
        ASSERT_LT(now, 400'000 * SECOND);
    }
    const Chips onTables = run->service->ChipsOnTables();
    ASSERT_GT(onTables, 0);
    run.reset();
    EXPECT_LT(CheckedBalances(), everything) << "the open seats hold chips";
    run = std::make_unique<ServerRun>(storage, database, 6);
    EXPECT_GT(run->recovered, 0);
    EXPECT_TRUE(storage->OpenSeats("node-a").empty());
    EXPECT_EQ(CheckedBalances(), everything) << "the hand called off, its bets returned";
}

INSTANTIATE_TEST_SUITE_P(Engines, TableSoak, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return backend_test::EngineName(info.param); });

}  // namespace
