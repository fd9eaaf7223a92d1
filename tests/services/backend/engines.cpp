/*
 * Makes the databases the backend tests run on. For SQLite it only returns an unused file path;
 * for PostgreSQL it creates a schema and returns the server address with that schema as search
 * path, so tests share a server but not tables.
 */
#include "engines.h"

#include <cstdlib>
#include <fstream>
#include <pqxx/pqxx>
#include <stdexcept>

#include "services/backend/passwords.h"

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
    // Without the commit the schema would be rolled back when w is destroyed.
    w.commit();
    return server + "?options=-csearch_path%3D" + schema;
}

}  // namespace backend_test
