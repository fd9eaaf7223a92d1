#include "engines.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <pqxx/pqxx>
#include <stdexcept>

#include "services/backend/passwords.h"
#include "services/backend/schema.h"

namespace backend_test {

std::string EngineName(Engine engine) {
    return engine == Engine::Sqlite ? "Sqlite" : "Postgres";
}

TempFolder::TempFolder() {
    _path = std::filesystem::temp_directory_path() /
            ("shortstud-backend-" + services::backend::RandomId());
    std::filesystem::create_directories(_path);
}

TempFolder::~TempFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
}

namespace {

std::string PostgresServer() {
    // An unset variable, an unreadable file and an empty first line all leave url empty and end in
    // the same failure.
    const char* file = std::getenv("SHORTSTUD_TEST_POSTGRES_URL_FILE");
    std::string url;
    if (file) {
        std::ifstream in(file);
        std::getline(in, url);
    }
    if (url.empty()) {
        ADD_FAILURE() << "no PostgreSQL test server: run the PostgreSQL cases through ctest, whose "
                         "fixture starts one (scripts/test-postgres.sh)";
        throw std::runtime_error("no PostgreSQL test server");
    }
    return url;
}

}  // namespace

std::string FreshDatabase(Engine engine) {
    if (engine == Engine::Sqlite) {
        // Each test gets its own file; the folder outlives the test process only briefly.
        static TempFolder folder;
        return (folder.Path() / ("db-" + services::backend::RandomId() + ".sqlite")).string();
    }
    std::string server = PostgresServer();
    std::string schema = "t_" + services::backend::RandomId();
    pqxx::connection admin(server);
    pqxx::work w(admin);
    // The schema name is made here from hex digits, never from outside input.
    w.exec("CREATE SCHEMA " + schema);
    w.commit();
    // The schema's name is also the connections' application name, so a test can find them.
    return server + "?options=-csearch_path%3D" + schema + "&application_name=" + schema;
}

void ExecSql(Engine engine, const std::string& database, const std::string& sql) {
    if (engine == Engine::Sqlite) {
        sqlite3* db = nullptr;
        char* error = nullptr;
        if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << (error ? error : sqlite3_errmsg(db)) << " in: " << sql;
        sqlite3_free(error);
        sqlite3_close(db);
        return;
    }
    pqxx::connection c(database);
    pqxx::work w(c);
    w.exec(sql);
    w.commit();
}

void SetSchemaVersion(Engine engine, const std::string& database, int version) {
    // A version is a number of the test's own.
    ExecSql(engine, database,
            engine == Engine::Sqlite
                ? "PRAGMA user_version = " + std::to_string(version)
                : "UPDATE schema_version SET version = " + std::to_string(version));
}

std::string DatabaseAtVersion(Engine engine, int version) {
    const std::string database = FreshDatabase(engine);
    const auto& steps = engine == Engine::Sqlite ? services::backend::SqliteMigrations()
                                                 : services::backend::PostgresMigrations();
    if (engine == Engine::Postgres)
        ExecSql(engine, database,
                "CREATE TABLE schema_version (version INTEGER NOT NULL); "
                "INSERT INTO schema_version (version) VALUES (0)");
    for (int v = 0; v < version; ++v) ExecSql(engine, database, steps[static_cast<std::size_t>(v)]);
    SetSchemaVersion(engine, database, version);
    return database;
}

}  // namespace backend_test

// libpqxx 6.4 drops a PGresult when a lazy prepare meets a broken connection; the outage test
// makes exactly that happen. LeakSanitizer reads this hook (it is unused in other builds).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:pqxx::connection_base::register_prepared\n";
}
