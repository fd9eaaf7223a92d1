#pragma once
// The two storage engines for the tests: a SQLite file in a temporary folder, and a fresh
// schema on the throwaway PostgreSQL server the test fixture started (its address in the file
// named by SHORTSTUD_TEST_POSTGRES_URL_FILE).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "services/backend/storage.h"

namespace backend_test {

enum class Engine { Sqlite, Postgres };

std::string EngineName(Engine engine);

// A database string for a new, empty database of that engine. Fails the test (and throws) when
// the PostgreSQL server is not there: a missing server must never pass as a skipped case.
std::string FreshDatabase(Engine engine);

// Runs SQL on the database behind the storage's back: statements of the test's own, never
// built from outside input. Fails the test on an error.
void ExecSql(Engine engine, const std::string& database, const std::string& sql);
// Writes the schema version behind the storage's back.
void SetSchemaVersion(Engine engine, const std::string& database, int version);
// A new database as a server of schema `version` left it: the first `version` migration steps,
// applied here without the storage.
std::string DatabaseAtVersion(Engine engine, int version);

// A temporary folder removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return _path; }

  private:
    std::filesystem::path _path;
};

}  // namespace backend_test
