#pragma once
// What the dealt tables take from the operator: the stake levels of the title data's room infos
// (so a table's stakes are the game's own), the turn time of its game settings, and the hold of a
// dropped seat from the configuration.
#include "server/config.h"
#include "services/tables/table_service_config.h"

namespace server {

// Reads the title data the backend reads (config.titleData; built-in where a file is missing).
// Throws std::runtime_error when a file is wrong, or when no room info can seat anybody.
void ApplyTableSettings(const ServerConfig& config, services::tables::TableServiceConfig& service);

}  // namespace server
