#pragma once
// The schema as forward migrations: step i takes a database from version i to i + 1. A step is
// never edited once released; a change is a new step.
#include <vector>

namespace services::backend {

const std::vector<const char*>& SqliteMigrations();
const std::vector<const char*>& PostgresMigrations();

}  // namespace services::backend
