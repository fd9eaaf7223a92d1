// The backend in process, without HTTP: guest sign-ins per second (a returning device and a new
// one, each a ticket written to disk), and the leaderboard's top 100 among 1,000,000 players
// (target: at most 5 ms). SQLite always; PostgreSQL too when SHORTSTUD_BENCH_POSTGRES holds a
// postgresql:// address of an empty database (scripts/test-postgres.sh start DIR makes one).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string>

#include "services/backend/backend.h"

namespace {

using namespace services::backend;

// FillPostgres spells the same count inside its SQL, so the two must change together.
constexpr int PLAYERS = 1'000'000;

// Each call makes a directory with a new random name, so every SQLite benchmark starts from an
// empty database.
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
    OpenStorage(path);  // creates the schema
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // One transaction around all the inserts. Without it SQLite would commit, and wait for the
    // disk, after each of the two million statements.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* account = nullptr;
    sqlite3_stmt* stat = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO accounts (id, display_name, created_at) VALUES (?, ?, 0)",
                       -1, &account, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO player_statistics (account_id, name, value, version, "
                       "write_seq) VALUES (?, 'Coins', ?, 0, ?)",
                       -1, &stat, nullptr);
    std::uint64_t seed = 12345;
    for (int i = 0; i < PLAYERS; ++i) {
        std::string id = "p" + std::to_string(i);
        std::string name = "Player " + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the text. sqlite3_reset leaves bindings in place, so
        // a bound pointer would outlive the strings of this pass.
        sqlite3_bind_text(account, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(account);
        sqlite3_reset(account);
        // A linear congruential step modulo 2^64, from a fixed seed so that every run ranks the
        // same scores. The low bits of such a generator repeat quickly, so the top 31 are used,
        // reduced to 0 to 9,999,999.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        sqlite3_bind_text(stat, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stat, 2, static_cast<std::int64_t>((seed >> 33) % 10'000'000));
        sqlite3_bind_int64(stat, 3, i + 1);
        sqlite3_step(stat);
        sqlite3_reset(stat);
    }
    sqlite3_finalize(account);
    sqlite3_finalize(stat);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Gives the query planner figures for the filled tables; it would otherwise plan the
    // leaderboard query without knowing their size.
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The rows are generated inside the database, so none of them crosses the connection. Ids run from
// p1 to p1000000 here, from p0 to p999999 in FillSqlite.
void FillPostgres(const std::string& url) {
    OpenStorage(url);
    pqxx::connection c(url);
    pqxx::work w(c);
    // Clears what the sign-in benchmarks left in the same database. TRUNCATE without CASCADE
    // refuses a table that an unlisted table refers to by foreign key, so a new table with a key
    // to accounts belongs in this list.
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
    // PostgreSQL rejects VACUUM inside a transaction block, hence the commit first and then a
    // nontransaction.
    pqxx::nontransaction n(c);
    n.exec("VACUUM ANALYZE");
}

// An unset variable and an empty one give the same empty string, which the PostgreSQL benchmarks
// take as the sign to skip.
std::string PostgresUrl() {
    const char* url = std::getenv("SHORTSTUD_BENCH_POSTGRES");
    return url ? url : "";
}

void GuestSignIn(benchmark::State& state, Api& api, bool returning) {
    std::int64_t n = 0;
    // The library may call a benchmark several times on the same backend, and n restarts at 0 each
    // time. The random prefix keeps device ids of a later call from matching accounts made by an
    // earlier one.
    std::string prefix = RandomId();
    // The returning device gets its account here, outside the timed loop, so that the loop
    // measures only sign-ins to an existing account.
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
            state.SkipWithError("sign-in failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

std::string TicketOf(Api& api) {
    auto reply = api.Handle(
        {"login/device", R"({"titleId":"T","deviceId":"viewer","createAccount":true})", "", "b"});
    // The searched text is 10 characters long. In {"ticket":"abc"} it is found at 1, the value
    // starts at 11 and the next quote is at 14, which leaves abc.
    auto at = reply.body.find("\"ticket\":\"") + 10;
    return reply.body.substr(at, reply.body.find('"', at) - at);
}

void TopHundred(benchmark::State& state, Api& api) {
    std::string ticket = TicketOf(api);
    for (auto _ : state) {
        auto reply = api.Handle(
            {"leaderboard", R"({"statistic":"Coins","start":0,"max":100})", ticket, "b"});
        if (reply.status != 200) {
            state.SkipWithError("leaderboard failed");
            break;
        }
        benchmark::DoNotOptimize(reply.body);
    }
}

void BM_GuestSignInReturning_Sqlite(benchmark::State& state) {
    static auto api = Backend(TempSqlite("guests.sqlite"));
    GuestSignIn(state, *api, true);
}
// Rates are taken from wall-clock time, because waiting for the disk uses no CPU time.
BENCHMARK(BM_GuestSignInReturning_Sqlite)->UseRealTime();

void BM_GuestSignInNew_Sqlite(benchmark::State& state) {
    static auto api = Backend(TempSqlite("new-guests.sqlite"));
    GuestSignIn(state, *api, false);
}
BENCHMARK(BM_GuestSignInNew_Sqlite)->UseRealTime();

void BM_LeaderboardTop100Of1M_Sqlite(benchmark::State& state) {
    // Static, so the fill runs once however often the library calls this function. The file is
    // filled before the backend opens it.
    static auto api = [] {
        auto path = TempSqlite("board.sqlite");
        FillSqlite(path);
        return Backend(path);
    }();
    TopHundred(state, *api);
}
BENCHMARK(BM_LeaderboardTop100Of1M_Sqlite)->Unit(benchmark::kMillisecond);

void BM_GuestSignInReturning_Postgres(benchmark::State& state) {
    if (PostgresUrl().empty()) {
        state.SkipWithError("SHORTSTUD_BENCH_POSTGRES is not set");
        return;
    }
    // Reached only with an address set: a local static is initialised when control first passes
    // it, so a skipped run opens no connection.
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
    static auto api = [] {
        FillPostgres(PostgresUrl());
        return Backend(PostgresUrl());
    }();
    TopHundred(state, *api);
}
BENCHMARK(BM_LeaderboardTop100Of1M_Postgres)->Unit(benchmark::kMillisecond);

}  // namespace
