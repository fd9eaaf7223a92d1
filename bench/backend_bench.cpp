// The backend in process, without HTTP: guest sign-ins per second (a returning device and a new
// one, each a ticket written to disk), the leaderboard's top 100 among 1,000,000 players (target:
// at most 5 ms), the resident memory after 10,000 players signed in, and the first page of the
// hand history of a player with 100,000 kept hands (target: under 20 ms, and at most 400 bytes a
// hand on disk, indexes included, as the database itself counts them). SQLite always;
// PostgreSQL too when SHORTSTUD_BENCH_POSTGRES holds a postgresql:// address of an empty
// database (scripts/test-postgres.sh start DIR makes one).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string>

#include "services/backend/backend.h"
#include "table/rules/computer_table.h"
#include "table/rules/record_bytes.h"

namespace {

using namespace services::backend;

constexpr int PLAYERS = 1'000'000;

// A new directory with a random id for each call, so a database file starts empty and two
// benchmarks or two runs do not meet in it.
std::string TempSqlite(const char* name) {
    auto path = std::filesystem::temp_directory_path() / ("shortstud-bench-" + RandomId());
    std::filesystem::create_directories(path);
    return (path / name).string();
}

std::unique_ptr<Api> Backend(const std::string& database) {
    BackendOptions options;
    options.database = database;
    options.realtimeSecret = std::string(32, 'b');
    BackendEnvironment env;
    env.log = [](const std::string&) {};
    return CreateBackend(options, std::move(env));
}

// A million players with a "Coins" statistic, written straight into the tables: the fill is
// not what is measured.
void FillSqlite(const std::string& path) {
    // Must come before the statements below are prepared, since they name its tables.
    OpenStorage(path);  // creates the schema
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // One transaction around the two million inserts. Without it SQLite would commit after every
    // statement, and the fill would take far longer.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* account = nullptr;
    sqlite3_stmt* stat = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO accounts (id, display_name, created_at) VALUES (?, ?, 0)",
                       -1, &account, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO player_statistics (account_id, name, value, version, "
                       "write_seq) VALUES (?, 'Coins', ?, 0, ?)",
                       -1, &stat, nullptr);
    // A fixed seed, so that repeated fills write the same scores.
    std::uint64_t seed = 12345;
    for (int i = 0; i < PLAYERS; ++i) {
        std::string id = "p" + std::to_string(i);
        std::string name = "Player " + std::to_string(i);
        // SQLITE_TRANSIENT has SQLite copy the text at once. A binding outlives the reset below,
        // while the string dies at the end of the pass.
        sqlite3_bind_text(account, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(account);
        // A statement that has been stepped must be reset before it can take new bindings and run
        // again.
        sqlite3_reset(account);
        // A linear congruential step; the unsigned multiplication wraps at 2^64, which is well
        // defined.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        sqlite3_bind_text(stat, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        // The low bits of such a generator repeat with short periods, so the shift drops 33 of
        // them. The 31 bits left, taken modulo 10,000,000, give scores from 0 to 9,999,999; among
        // a million players some are equal.
        sqlite3_bind_int64(stat, 2, static_cast<std::int64_t>((seed >> 33) % 10'000'000));
        sqlite3_bind_int64(stat, 3, i + 1);
        sqlite3_step(stat);
        sqlite3_reset(stat);
    }
    // Both statements have to be finalized before sqlite3_close, which refuses to close a
    // connection that still has some.
    sqlite3_finalize(account);
    sqlite3_finalize(stat);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Gathers the index statistics that the query planner reads when the backend opens this file
    // later.
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The database outlives the process here, unlike the temporary SQLite files, so old rows are
// removed first. The server makes the rows itself, which saves a million round trips. The ids run
// from p1 to p1000000, and random() gives other scores on each run.
void FillPostgres(const std::string& url) {
    OpenStorage(url);
    pqxx::connection c(url);
    pqxx::work w(c);
    // One TRUNCATE names the tables together, because PostgreSQL refuses to empty a table that a
    // foreign key refers to unless the referring table is in the same command.
    w.exec(
        "TRUNCATE player_statistics, statistic_changes, sessions, device_logins, "
        "email_logins, social_logins, social_friends, user_data, friendships, accounts");
    w.exec(
        "INSERT INTO accounts (id, display_name, created_at) "
        "SELECT 'p' || g, 'Player ' || g, 0 FROM generate_series(1, 1000000) g");
    w.exec(
        "INSERT INTO player_statistics (account_id, name, value, version, write_seq) "
        "SELECT 'p' || g, 'Coins', (random() * 10000000)::bigint, 0, g "
        "FROM generate_series(1, 1000000) g");
    w.commit();
    // VACUUM cannot run inside a transaction block, hence the nontransaction. It also has to
    // follow the commit, to see the new rows.
    pqxx::nontransaction n(c);
    n.exec("VACUUM ANALYZE");
}

// An unset variable and an empty one both come out as an empty string, which the PostgreSQL
// benchmarks take as the sign to skip.
std::string PostgresUrl() {
    const char* url = std::getenv("SHORTSTUD_BENCH_POSTGRES");
    return url ? url : "";
}

// For a returning device the account is made before the timed loop, so the loop meets an existing
// one. For new devices a random prefix and a counter form the id, such as "ab0", "ab1", "ab2" for
// the prefix "ab". The library may call this several times on the same backend with n back at 0;
// the fresh prefix keeps those calls from reusing ids.
void GuestSignIn(benchmark::State& state, Api& api, bool returning) {
    std::int64_t n = 0;
    std::string prefix = RandomId();
    if (returning)
        api.Handle({"login/device", R"({"titleId":"T","deviceId":"back","createAccount":true})", "",
                    "bench"});
    for (auto _ : state) {
        std::string device = returning ? "back" : prefix + std::to_string(n++);
        auto reply =
            api.Handle({"login/device",
                        R"({"titleId":"T","deviceId":")" + device + R"(","createAccount":true})",
                        "", "bench"});
        if (reply.status != 200) {
            // SkipWithError does not end the loop by itself, so the break has to follow.
            state.SkipWithError("sign-in failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

std::string TicketOf(Api& api) {
    auto reply = api.Handle(
        {"login/device", R"({"titleId":"T","deviceId":"viewer","createAccount":true})", "", "b"});
    // The searched text, with its quotes and colon, is 10 characters long, so the position lands
    // on the ticket's first character. The ticket runs to the next quote. This relies on a reply
    // without a space after the colon.
    auto at = reply.body.find("\"ticket\":\"") + 10;
    return reply.body.substr(at, reply.body.find('"', at) - at);
}

// The viewer signs in before the loop, so the timings hold the leaderboard request alone.
void TopHundred(benchmark::State& state, Api& api) {
    std::string ticket = TicketOf(api);
    for (auto _ : state) {
        auto reply = api.Handle(
            {"leaderboard", R"({"statistic":"Coins","start":0,"max":100})", ticket, "b"});
        if (reply.status != 200) {
            state.SkipWithError("leaderboard failed");
            break;
        }
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(reply.body);
    }
}

void BM_GuestSignInReturning_Sqlite(benchmark::State& state) {
    // Static because the library may call this function repeatedly while it looks for a suitable
    // iteration count; the later calls reuse the same backend and file.
    static auto api = Backend(TempSqlite("guests.sqlite"));
    GuestSignIn(state, *api, true);
}
// Wall-clock time instead of CPU time, so that waiting for the disk counts in the rate.
BENCHMARK(BM_GuestSignInReturning_Sqlite)->UseRealTime();

void BM_GuestSignInNew_Sqlite(benchmark::State& state) {
    static auto api = Backend(TempSqlite("new-guests.sqlite"));
    GuestSignIn(state, *api, false);
}
BENCHMARK(BM_GuestSignInNew_Sqlite)->UseRealTime();

void BM_LeaderboardTop100Of1M_Sqlite(benchmark::State& state) {
    // The lambda runs once, on the first call and outside the timed loop, so the long fill is
    // neither repeated nor measured. The fill closes its own connection before the backend opens
    // the file.
    static auto api = [] {
        auto path = TempSqlite("board.sqlite");
        FillSqlite(path);
        return Backend(path);
    }();
    TopHundred(state, *api);
}
BENCHMARK(BM_LeaderboardTop100Of1M_Sqlite)->Unit(benchmark::kMillisecond);

// Reads the Linux process status. For a line such as "VmRSS:   51200 kB" the label's six
// characters are cut off, and std::stol skips the blanks and stops before the unit, giving 51200.
// Without such a line the result is 0.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Resident memory of the process after 10,000 distinct players signed in (their sessions live
// in the database, so this is about the SQLite page cache and the allocator).
void BM_TenThousandSignedIn_Sqlite(benchmark::State& state) {
    for (auto _ : state) {
        auto api = Backend(TempSqlite("ten-thousand.sqlite"));
        // Taken after the backend is open, so growth_MB covers the sign-ins and not the opening,
        // while rss_MB is the whole process.
        long before = ResidentKilobytes();
        for (int i = 0; i < 10000; ++i)
            api->Handle({"login/device",
                         R"({"titleId":"T","deviceId":"p)" + std::to_string(i) +
                             R"(","createAccount":true})",
                         "", "bench"});
        state.counters["rss_MB"] = ResidentKilobytes() / 1024.0;
        state.counters["growth_MB"] = (ResidentKilobytes() - before) / 1024.0;
    }
}
// A single iteration, since a second one would start from memory the first had already made the
// process take.
BENCHMARK(BM_TenThousandSignedIn_Sqlite)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GuestSignInReturning_Postgres(benchmark::State& state) {
    if (PostgresUrl().empty()) {
        state.SkipWithError("SHORTSTUD_BENCH_POSTGRES is not set");
        return;
    }
    // Placed after the check, so that without a configured database this initialiser does not run.
    static auto api = Backend(PostgresUrl());
    GuestSignIn(state, *api, true);
}
BENCHMARK(BM_GuestSignInReturning_Postgres)->UseRealTime();

void BM_GuestSignInNew_Postgres(benchmark::State& state) {
    if (PostgresUrl().empty()) {
        state.SkipWithError("SHORTSTUD_BENCH_POSTGRES is not set");
        return;
    }
    static auto api = Backend(PostgresUrl());
    GuestSignIn(state, *api, false);
}
BENCHMARK(BM_GuestSignInNew_Postgres)->UseRealTime();

void BM_LeaderboardTop100Of1M_Postgres(benchmark::State& state) {
    if (PostgresUrl().empty()) {
        state.SkipWithError("SHORTSTUD_BENCH_POSTGRES is not set");
        return;
    }
    // The fill empties the accounts that the two guest benchmarks above use. They are registered
    // earlier and so run first in the default order.
    static auto api = [] {
        FillPostgres(PostgresUrl());
        return Backend(PostgresUrl());
    }();
    TopHundred(state, *api);
}
BENCHMARK(BM_LeaderboardTop100Of1M_Postgres)->Unit(benchmark::kMillisecond);

constexpr int HANDS = 100'000;

// A signed-in player with 100,000 kept hands: real games of a five-seat computer table, each
// with the player and one other person, written as the tables' bank writes them.
struct HistoryOf100k {
    // Signs the people in through the API, since the rows need real player ids, then writes the
    // hands directly to the storage of the same database.
    explicit HistoryOf100k(const std::string& database) : api(Backend(database)) {
        // A member of a device sign-in's reply.
        auto signIn = [&](const std::string& device, const std::string& name) {
            auto reply = api->Handle(
                {"login/device",
                 R"({"titleId":"T","deviceId":")" + device + R"(","createAccount":true})", "",
                 "b"});
            // The 4 stands for the two quotes around the name, the colon and the value's opening
            // quote: for "ticket" that is 6 + 4 = 10 characters to skip.
            auto at = reply.body.find("\"" + name + "\":\"") + name.size() + 4;
            return reply.body.substr(at, reply.body.find('"', at) - at);
        };
        ticket = signIn("history", "ticket");
        // The same device id again, so this is the id of the player who holds the ticket above.
        const std::string player = signIn("history", "playerId");
        std::vector<std::string> others;
        for (int i = 0; i < 7; ++i)
            others.push_back(signIn("other-" + std::to_string(i), "playerId"));
        auto storage = OpenStorage(database);
        using namespace ZidoDizi::Rules;
        // A table that is over (somebody went broke) is followed by a new one.
        std::uint64_t seed = 9;
        // Each table takes the next seed, 9, then 10 and so on, so that a replacement does not
        // start from the seed of the table it follows.
        auto newTable = [&] {
            return std::make_unique<ComputerTable>(
                ComputerTableOptions{TableConfig{RuleSet::Seed, 100, 20 * SECOND, true},
                                     {"Player One", "AI - 1", "AI - 2", "AI - 3", "Somebody Else"},
                                     25'000,
                                     seed++});
        };
        auto table = newTable();
        PlayedGame game;
        for (int i = 0; i < HANDS; ++i) {
            while (!table->NextGame(game)) table = newTable();
            // The time rises by one a hand, so no two rows share it. The table id changes every
            // 200 hands, giving table-0 to table-499, whether or not the simulated table was
            // replaced. The pot's 0 and the empty seats are filled in just below.
            HandRow row{0,
                        1'700'000'000 + i,
                        "table-" + std::to_string(i / 200),
                        "bronze",
                        "seed",
                        true,
                        false,
                        0,
                        RecordToBytes(game.record),
                        {}};
            row.pot = game.settled.pot;
            // Seats 0 and 4 match the two human names in the table's list; the computer players
            // get no seat row. The result and the cards are fixed values, not taken from the game
            // played. The second person rotates through seven accounts, so hands 0 and 7 share
            // one.
            row.seats.push_back({player, 0, 120, true, true, true, "AsKhQd8c9s"});
            row.seats.push_back({others[i % 7], 4, -120, true, true, false, "8h8dTsJc9h"});
            storage->AddHand(row);
        }
    }
    std::unique_ptr<Api> api;
    std::string ticket;
};

void FirstHistoryPage(benchmark::State& state, HistoryOf100k& history, double bytesOnDisk) {
    for (auto _ : state) {
        auto reply = history.api->Handle({"history/list", "{}", history.ticket, "b"});
        if (reply.status != 200) {
            state.SkipWithError("history/list failed");
            break;
        }
        benchmark::DoNotOptimize(reply.body);
    }
    // The size was measured before the loop. For example, 30,000,000 bytes over 100,000 hands are
    // reported as 300.
    state.counters["bytes_a_hand"] = bytesOnDisk / HANDS;
}

// dbstat exists only in a SQLite built with that virtual table. Where it is missing the prepare
// fails and the result is 0, so a reported 0 means "not measured".
double SqliteHandBytes(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    double bytes = 0;
    // The pages of the hands' tables and of every index over them.
    if (sqlite3_prepare_v2(db,
                           "SELECT SUM(pgsize) FROM dbstat WHERE name IN (SELECT name FROM "
                           "sqlite_master WHERE tbl_name IN ('hands', 'hand_seats', "
                           "'hand_players'))",
                           -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        bytes = static_cast<double>(sqlite3_column_int64(s, 0));
    // Finalizing a null statement does nothing, so this also serves the case where the prepare
    // failed.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return bytes;
}

void BM_HistoryFirstPageOf100k_Sqlite(benchmark::State& state) {
    // The order of the three statics matters: the path first, then the history written to it, then
    // the size of the finished file.
    static const auto path = TempSqlite("history.sqlite");
    static HistoryOf100k history(path);
    static const double bytes = SqliteHandBytes(path);
    FirstHistoryPage(state, history, bytes);
}
BENCHMARK(BM_HistoryFirstPageOf100k_Sqlite)->Unit(benchmark::kMillisecond);

void BM_HistoryFirstPageOf100k_Postgres(benchmark::State& state) {
    if (PostgresUrl().empty()) {
        state.SkipWithError("SHORTSTUD_BENCH_POSTGRES is not set");
        return;
    }
    // The lambda is evaluated before the constructor starts: it creates the schema, empties the
    // hands of earlier runs and commits, so the new hands go into empty tables.
    static HistoryOf100k history([] {
        OpenStorage(PostgresUrl());
        pqxx::connection c(PostgresUrl());
        pqxx::work w(c);
        w.exec("TRUNCATE hands, hand_seats, hand_players");
        w.commit();
        return PostgresUrl();
    }());
    // Runs after the history is written. VACUUM again needs a connection outside a transaction,
    // and pg_total_relation_size counts a table's indexes and out-of-line storage along with its
    // rows.
    static const double bytes = [] {
        pqxx::connection c(PostgresUrl());
        pqxx::nontransaction n(c);
        n.exec("VACUUM ANALYZE hands");
        n.exec("VACUUM ANALYZE hand_seats");
        return n
            .exec(
                "SELECT pg_total_relation_size('hands') + "
                "pg_total_relation_size('hand_seats') + pg_total_relation_size('hand_players')")[0]
                                                                                                [0]
            .as<double>();
    }();
    FirstHistoryPage(state, history, bytes);
}
BENCHMARK(BM_HistoryFirstPageOf100k_Postgres)->Unit(benchmark::kMillisecond);

}  // namespace
