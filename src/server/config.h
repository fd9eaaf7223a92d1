#pragma once
// The server's settings. Each key comes from, in falling order of precedence: the command line,
// the environment (SHORTSTUD_<KEY> in capitals, e.g. SHORTSTUD_LISTEN), the config file
// ("key = value" lines, '#' starts a comment), the defaults below. No secret has a default.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/http_server.h"
#include "services/backend/hand_history.h"

namespace server {

struct ServerConfig {
    std::string listen = "127.0.0.1:8080";
    // When set, GET /metrics is served there and no longer on the public listen address.
    std::string metricsListen;
    std::string data;  // required: the server's own folder
    // "postgresql://..." for PostgreSQL, else the path of a SQLite file; default
    // <data>/shortstud.db.
    std::string database;
    std::string titleData;  // default <data>/titledata
    unsigned threads = 0;   // 0: one per core
    // Signs the room relay's and chat's tokens. When unset, read from realtimeSecretFile, which is
    // made with a fresh random secret the first time.
    std::string realtimeSecret;
    std::string realtimeSecretFile;  // default <data>/realtime.secret
    // Unset: no social sign-in. "standin" is the test people's network (tests only: anybody can
    // sign in as any of them); "http" a real provider at the two addresses below.
    std::string socialProvider;
    std::string socialInspectUrl;
    std::string socialProfileUrl;
    std::string socialAppToken;
    // Checks the stand-in store's purchase receipts; unset, the server accepts none.
    std::string storeSecret;
    std::vector<std::string> trustedProxies;
    std::string portFile;  // when set, the bound port is written there once listening
    // The operator's key for POST /chat/publish (at least 32 bytes); unset: no such route.
    std::string chatOperatorKey;
    // "dealt": the server deals online tables at /tables. "relayed": /tables answers 404 and
    // online games run through the room relay, dealt by their master client.
    std::string tables = "dealt";
    // How long a dealt table keeps the seat of a player whose connection dropped.
    std::chrono::milliseconds tableHold{60'000};
    // The dealt tables' clock against real time: 20 runs countdowns, deals, turns and holds twenty
    // times as fast (tests and load runs; players want 1).
    double tablePace = 1;
    // This server's name among the servers on one database. The table seats it holds chips for
    // are kept under it, and at start-up it gives back those its own earlier runs left open
    // (a crash): never another server's, which may be running them. Each server on a shared
    // database needs a name of its own.
    std::string node = "main";
    // How long a played hand is kept for its players to look back at.
    int handHistoryDays = services::backend::DEFAULT_HAND_HISTORY_DAYS;
    HttpLimits limits;
};

struct ConfigOutcome {
    std::optional<ServerConfig> config;
    std::string message;  // --help text, or what is wrong (never a secret's value)
    int exitCode = 0;     // when there is no config: 0 after --help, 2 for an error
    std::vector<std::string> warnings;
};

using Environment = std::function<const char*(const char*)>;

// Reads the command line (argv[0] first), the environment and the file --config names.
ConfigOutcome LoadConfig(const std::vector<std::string>& args, const Environment& environment);

// The settings from values a command line gave (key to value; empty values are left out), the
// environment and the config file (none when empty: then SHORTSTUD_CONFIG's), for the
// sub-commands that read the server's own settings.
ConfigOutcome ResolveConfig(const std::map<std::string, std::string>& cli, std::string configFile,
                            const Environment& environment);

// Parses the text of a config file into keys and values; throws std::runtime_error naming the line
// of the first mistake.
std::map<std::string, std::string> ParseConfigText(const std::string& text);

// The realtime secret: the configured one, or the one kept in its file, made there (mode 0600,
// random) when the file does not exist yet. Throws std::runtime_error when the secret is too
// short or the file is readable by others.
std::string ResolveRealtimeSecret(const ServerConfig& config);

// The database address safe to print: a password in a PostgreSQL address is masked.
std::string RedactDatabase(const std::string& database);

}  // namespace server
