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
