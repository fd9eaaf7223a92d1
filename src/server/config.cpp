/*
 * Turns the command line, the environment and a config file into one checked ServerConfig, and
 * fetches the realtime secret when that lives in a file of its own. LoadConfig parses the
 * arguments and hands them to ResolveConfig, which fills one map of key to text, weakest source
 * first, so a later source overwrites an earlier one. Build reads that map, derives the defaults
 * and throws at the first bad value; ResolveConfig turns the throw into a message and exit code 2.
 * ResolveRealtimeSecret works on the finished config as a separate step, and reports failure by
 * throwing.
 */
#include "server/config.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace server {

namespace {

// The file and the environment both go by this list: ParseConfigText refuses a key that is not in
// it, and ResolveConfig looks up one variable per entry. A new setting needs its name here as well
// as a line in Build, or neither source can set it.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = {"listen",
                                                  "metrics_listen",
                                                  "data",
                                                  "database",
                                                  "titledata",
                                                  "threads",
                                                  "realtime_secret",
                                                  "realtime_secret_file",
                                                  "social_provider",
                                                  "social_inspect_url",
                                                  "social_profile_url",
                                                  "social_app_token",
                                                  "store_secret",
                                                  "trusted_proxies",
                                                  "port_file",
                                                  "read_timeout",
                                                  "write_timeout",
                                                  "idle_timeout",
                                                  "stop_timeout",
                                                  "max_unauthenticated_per_address",
                                                  "chat_operator_key",
                                                  "tables",
                                                  "table_hold_seconds",
                                                  "table_pace",
                                                  "node",
                                                  "hand_history_days"};
    return keys;
}

// Decides only whether ResolveConfig warns about the config file's mode. The database key counts
// because a PostgreSQL address can carry a password; realtime_secret_file does not, being just a
// path.
bool IsSecretKey(const std::string& key) {
    return key == "realtime_secret" || key == "social_app_token" || key == "store_secret" ||
           key == "database" || key == "chat_operator_key";
}

// Strips '\r' too, so a file with Windows line ends reads the same as one without. The callers
// split with getline first, so a newline never gets this far.
std::string Trim(std::string text) {
    auto first = text.find_first_not_of(" \t\r");
    // Text of blanks alone has no first character to keep; without this return, substr would throw
    // out_of_range.
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The variable that sets a key: "port_file" becomes SHORTSTUD_PORT_FILE.
std::string EnvName(const std::string& key) {
    std::string name = "SHORTSTUD_";
    // toupper is undefined for a negative char, hence the cast to unsigned char first.
    for (char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Takes the whole text or throws, naming the key and the range but not the value. Zero passes, so
// a setting that cannot be 0 is checked again by Build.
unsigned ParseUnsigned(const std::string& key, const std::string& value, unsigned max) {
    std::size_t used = 0;
    unsigned long number = 0;
    try {
        number = std::stoul(value, &used);
    } catch (...) {
        used = 0;
    }
    // used is how far stoul got: "12x" gives 2 against a size of 3 and is refused. An empty or
    // overflowing value makes stoul throw, which leaves used at 0. The '-' needs its own test
    // because stoul accepts "-1" and wraps it to a huge number. value[0] is read last, when the
    // value is known not to be empty.
    if (used == 0 || used != value.size() || number > max || value[0] == '-')
        throw std::runtime_error(key + " must be a whole number from 0 to " + std::to_string(max));
    return static_cast<unsigned>(number);
}

// A number above 0 and at most max; what it must be otherwise.
double ParsePositive(const std::string& value, double max, const std::string& mustBe) {
    double number = 0;
    std::size_t used = 0;
    try {
        number = std::stod(value, &used);
    } catch (...) {
        used = 0;
    }
    // Written as !(number > 0) and not as number <= 0 so that "nan", which stod accepts, is
    // refused as well; "inf" fails the test against max.
    if (used == 0 || used != value.size() || !(number > 0) || number > max)
        throw std::runtime_error(mustBe);
    return number;
}

// Accepts fractions, up to one day (86400). The cast cuts off what is below a millisecond: "1.5"
// gives 1500 ms and "1.2345" gives 1234 ms.
std::chrono::milliseconds ParseSeconds(const std::string& key, const std::string& value) {
    const double seconds =
        ParsePositive(value, 86400, key + " must be a number of seconds above 0");
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Empty items are dropped, so "a, ,b," gives just a and b, and an empty value gives an empty list.
std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    std::stringstream stream(value);
    std::string item;
    while (std::getline(stream, item, ',')) {
        item = Trim(item);
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// An absent key leaves the default of the ServerConfig member, while a key present with an empty
// value still counts as given: an empty "threads" fails in ParseUnsigned. Checks that involve
// several settings come after those settings have been read, so the order of the lines matters.
ServerConfig Build(const std::map<std::string, std::string>& values) {
    ServerConfig config;
    // Returns a pointer into values, which does not change while Build runs, or null when no
    // source gave the key.
    auto get = [&](const char* key) -> const std::string* {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    if (auto* v = get("listen")) config.listen = *v;
    if (auto* v = get("metrics_listen")) config.metricsListen = *v;
    if (auto* v = get("data")) config.data = *v;
    // Must come before the paths below, whose defaults are all built from the data folder.
    if (config.data.empty()) throw std::runtime_error("the data folder is not set (--data DIR)");
    std::filesystem::path data(config.data);
    // With data at /srv/stud and no database key this gives /srv/stud/shortstud.db. A given value
    // is taken as it stands and is not placed under the data folder.
    config.database = get("database") ? *get("database") : (data / "shortstud.db").string();
    config.titleData = get("titledata") ? *get("titledata") : (data / "titledata").string();
    if (auto* v = get("threads")) config.threads = ParseUnsigned("threads", *v, 1024);
    if (auto* v = get("realtime_secret")) config.realtimeSecret = *v;
    config.realtimeSecretFile = get("realtime_secret_file") ? *get("realtime_secret_file")
                                                            : (data / "realtime.secret").string();
    if (auto* v = get("social_provider")) config.socialProvider = *v;
    // Empty means no social sign-in and is allowed; a misspelt name stops the start instead of
    // quietly turning sign-in off.
    if (!config.socialProvider.empty() && config.socialProvider != "standin" &&
        config.socialProvider != "http")
        throw std::runtime_error("social_provider must be standin or http (or unset: none)");
    if (auto* v = get("social_inspect_url")) config.socialInspectUrl = *v;
    if (auto* v = get("social_profile_url")) config.socialProfileUrl = *v;
    if (auto* v = get("social_app_token")) config.socialAppToken = *v;
    if (auto* v = get("store_secret")) config.storeSecret = *v;
    // Empty means the feature is off, so the length is checked only when something was given. The
    // two other secrets with a minimum length below follow the same pattern.
    if (!config.storeSecret.empty() && config.storeSecret.size() < 32)
        throw std::runtime_error("store_secret must be at least 32 bytes");
    if (config.socialProvider == "http" &&
        (config.socialInspectUrl.empty() || config.socialProfileUrl.empty()))
        throw std::runtime_error(
            "social_provider http needs social_inspect_url and social_profile_url");
    if (auto* v = get("trusted_proxies")) config.trustedProxies = SplitList(*v);
    if (auto* v = get("port_file")) config.portFile = *v;
    if (auto* v = get("read_timeout")) config.limits.readTimeout = ParseSeconds("read_timeout", *v);
    if (auto* v = get("write_timeout"))
        config.limits.writeTimeout = ParseSeconds("write_timeout", *v);
    if (auto* v = get("idle_timeout")) config.limits.idleTimeout = ParseSeconds("idle_timeout", *v);
    if (auto* v = get("stop_timeout")) config.limits.stopTimeout = ParseSeconds("stop_timeout", *v);
    if (auto* v = get("max_unauthenticated_per_address")) {
        config.limits.maxUnauthenticatedPerPeer =
            ParseUnsigned("max_unauthenticated_per_address", *v, 100000);
        // None at all would refuse every table and chat connection.
        if (config.limits.maxUnauthenticatedPerPeer == 0)
            throw std::runtime_error("max_unauthenticated_per_address must be at least 1");
    }
    if (auto* v = get("chat_operator_key")) config.chatOperatorKey = *v;
    if (!config.chatOperatorKey.empty() && config.chatOperatorKey.size() < 32)
        throw std::runtime_error("chat_operator_key must be at least 32 bytes");
    if (auto* v = get("tables")) config.tables = *v;
    if (config.tables != "dealt" && config.tables != "relayed")
        throw std::runtime_error("tables must be dealt or relayed");
    if (auto* v = get("table_hold_seconds"))
        config.tableHold = ParseSeconds("table_hold_seconds", *v);
    if (auto* v = get("table_pace"))
        config.tablePace =
            ParsePositive(*v, 1000, "table_pace must be a number above 0 and at most 1000");
    if (auto* v = get("node")) config.node = *v;
    // The cast to int cannot overflow, since ParseUnsigned has already refused anything above
    // 3650. It lets 0 through, which the next check refuses.
    if (auto* v = get("hand_history_days"))
        config.handHistoryDays = static_cast<int>(ParseUnsigned("hand_history_days", *v, 3650));
    if (config.handHistoryDays < 1)
        throw std::runtime_error("hand_history_days must be at least 1");
    // It is part of every seat's ledger reference: short, and nothing that could read as one.
    if (config.node.empty() || config.node.size() > 64 ||
        config.node.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                      "0123456789-_.") != std::string::npos)
        throw std::runtime_error("node must be 1 to 64 letters, digits, '-', '_' or '.'");
    // Covers only a secret given directly as a setting; one kept in a file is measured when
    // ResolveRealtimeSecret reads it.
    if (!config.realtimeSecret.empty() && config.realtimeSecret.size() < 32)
        throw std::runtime_error("realtime_secret must be at least 32 bytes");
    return config;
}

}  // namespace

// Does not look at the values: their ranges are checked in Build, after all sources are merged.
// The errors carry a line number counted from 1, blank and comment lines included, and
// ResolveConfig puts the file's name in front.
std::map<std::string, std::string> ParseConfigText(const std::string& text) {
    std::map<std::string, std::string> values;
    std::stringstream stream(text);
    std::string line;
    int number = 0;
    const auto& keys = Keys();
    while (std::getline(stream, line)) {
        ++number;
        auto trimmed = Trim(line);
        // A '#' starts a comment only as the first character of the trimmed line; later in the
        // line it is part of the value.
        if (trimmed.empty() || trimmed[0] == '#') continue;
        auto equals = trimmed.find('=');
        if (equals == std::string::npos)
            throw std::runtime_error("line " + std::to_string(number) + ": expected key = value");
        auto key = Trim(trimmed.substr(0, equals));
        auto value = Trim(trimmed.substr(equals + 1));
        // Takes off one pair of quotes, which lets a value keep blanks at its ends. The size test
        // keeps a lone quote character from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            throw std::runtime_error("line " + std::to_string(number) + ": unknown key \"" + key +
                                     "\"");
        // A key given twice keeps its later value.
        values[key] = value;
    }
    return values;
}

// Returns early without a config for --help (exit code 0) and for a bad command line (exit code
// 2); a caller must look at config before using it. Otherwise the result is whatever ResolveConfig
// makes of the parsed options.
ConfigOutcome LoadConfig(const std::vector<std::string>& args, const Environment& environment) {
    ConfigOutcome outcome;
    CLI::App app{
        "shortstud-server: the Short Stud game backend over HTTP.\n"
        "Settings come from the command line, then SHORTSTUD_<KEY> environment "
        "variables, then the config file, then defaults."};
    // Each option below is bound to a string inside this map. That works because std::map does not
    // move its elements when more are added. It also means every option has an entry here even
    // when it was not given, which is why ResolveConfig skips empty values.
    std::map<std::string, std::string> cli;
    std::string configFile;
    app.add_option("--listen", cli["listen"], "HOST:PORT to listen on (port 0: any free port)");
    app.add_option("--metrics-listen", cli["metrics_listen"],
                   "HOST:PORT to serve /metrics on instead of the public port");
    app.add_option("--data", cli["data"], "the server's data folder");
    app.add_option("--config", configFile, "a file of key = value settings");
    app.add_option("--database", cli["database"],
                   "postgresql://... or a SQLite file (default DATA/shortstud.db)");
    app.add_option("--threads", cli["threads"], "worker threads (default: one per core)");
    app.add_option("--port-file", cli["port_file"], "write the bound port to this file");
    std::vector<const char*> argv;
    // The pointers borrow from args, which outlives the parse.
    for (const auto& arg : args) argv.push_back(arg.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a kind of ParseError, so its handler has to stand before the
        // general one, or --help would end as an error with code 2.
        outcome.message = app.help();
        outcome.message +=
            "\nConfig keys: listen, metrics_listen, data, database, titledata, threads,\n"
            "realtime_secret, realtime_secret_file, social_provider (unset: none; http; standin:\n"
            "the test people, for tests only), social_inspect_url, social_profile_url,\n"
            "social_app_token, store_secret (purchase receipts; unset: none accepted),\n"
            "trusted_proxies, port_file, read_timeout, write_timeout, idle_timeout,\n"
            "stop_timeout (seconds), max_unauthenticated_per_address (WebSocket connections\n"
            "not signed in yet), chat_operator_key (enables POST /chat/publish; a secret),\n"
            "tables (dealt: the server deals at /tables, the default; relayed: /tables answers\n"
            "404), table_hold_seconds (a dropped player's seat is kept; default 60),\n"
            "table_pace (the dealt tables' clock runs this many times as fast as real time:\n"
            "countdowns, deals, turns and holds alike; for tests and load runs; default 1),\n"
            "node (this server's name among those on one database: it recovers the table seats\n"
            "its own earlier runs left open, and no others; default main),\n"
            "hand_history_days (played hands are kept this long, then forgotten; default 90).\n"
            "Environment: SHORTSTUD_<KEY> for each key; SHORTSTUD_CONFIG names the config file.\n"
            "\nSub-commands, with the same settings:\n"
            "  publish           sends an operator's chat message through a running server\n"
            "  ledger ACCOUNT    lists an account's chip ledger and its balance\n"
            "  grant ACCOUNT AMOUNT TEXT\n"
            "                    moves AMOUNT chips (below 0 takes them) to the account, with the\n"
            "                    operator's TEXT as the ledger's reference\n";
        return outcome;
    } catch (const CLI::ParseError& e) {
        outcome.message = e.what();
        outcome.exitCode = 2;
        return outcome;
    }
    return ResolveConfig(cli, configFile, environment);
}

// Merges the sources by writing them into one map in rising order of precedence. Whatever is
// thrown on the way ends up as message with exit code 2, so the caller gets an outcome without a
// config and not an exception.
ConfigOutcome ResolveConfig(const std::map<std::string, std::string>& cli, std::string configFile,
                            const Environment& environment) {
    ConfigOutcome outcome;
    try {
        std::map<std::string, std::string> values;
        // The environment names the file only when the command line did not.
        if (const char* file = environment("SHORTSTUD_CONFIG"); file && configFile.empty())
            configFile = file;
        if (!configFile.empty()) {
            std::ifstream in(configFile);
            if (!in) throw std::runtime_error("cannot read the config file " + configFile);
            std::stringstream text;
            text << in.rdbuf();
            try {
                values = ParseConfigText(text.str());
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(configFile + ", " + e.what());
            }
            struct stat info {};
            bool holdsSecret = false;
            // Runs before the environment and the command line are merged in, so only secrets
            // written in the file itself count. The mask 077 picks the group's and others'
            // permission bits: mode 0640 leaves 040 and warns, 0600 leaves 0. It is a warning
            // only, and loading goes on.
            for (const auto& [key, _] : values) holdsSecret = holdsSecret || IsSecretKey(key);
            if (holdsSecret && ::stat(configFile.c_str(), &info) == 0 && (info.st_mode & 077))
                outcome.warnings.push_back("the config file " + configFile +
                                           " may hold secrets and others can read it");
        }
        // A variable that is set but empty still replaces the file's value, unlike an empty
        // command line value in the next loop.
        for (const auto& key : Keys())
            if (const char* value = environment(EnvName(key).c_str())) values[key] = value;
        for (const auto& [key, value] : cli)
            if (!value.empty()) values[key] = value;
        outcome.config = Build(values);
    } catch (const std::exception& e) {
        outcome.message = e.what();
        outcome.exitCode = 2;
    }
    return outcome;
}

// Creates the file or reads it, decided by the outcome of one open call and not by a look
// beforehand. The same secret therefore comes back on every later start, and tokens signed before
// a restart still verify.
std::string ResolveRealtimeSecret(const ServerConfig& config) {
    if (!config.realtimeSecret.empty()) return config.realtimeSecret;
    const auto& path = config.realtimeSecretFile;
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
    // O_EXCL: two servers starting on one folder cannot both write a secret.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        unsigned char bytes[32];
        randombytes_buf(bytes, sizeof bytes);
        // Two hex digits for each of the 32 bytes and the closing zero that sodium_bin2hex writes:
        // 65 characters.
        char hex[sizeof bytes * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        sodium_memzero(bytes, sizeof bytes);
        std::string text = std::string(hex) + "\n";
        // A short write counts as failure, and fsync makes sure the secret has reached the disk
        // before any token is signed with it.
        bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
        ::close(fd);
        // The incomplete file has to go: left behind, it would make the next start take the
        // reading path below and refuse it.
        if (!ok) {
            ::unlink(path.c_str());
            throw std::runtime_error("cannot write the realtime secret file " + path);
        }
        // Returned without the newline that went into the file, so it equals what the reading path
        // gets back after getline and Trim.
        return hex;
    }
    // An existing file is the one expected failure and leads on to reading it; anything else, such
    // as a missing folder or no permission, is final.
    if (errno != EEXIST)
        throw std::runtime_error("cannot make the realtime secret file " + path + ": " +
                                 std::strerror(errno));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("the realtime secret file " + path + " is not a file");
    // Refuses where the config file only gets a warning. Any bit for the group or others is
    // enough, so 0640 fails as well as 0644.
    if (info.st_mode & 077)
        throw std::runtime_error("the realtime secret file " + path +
                                 " is readable by others; make it mode 0600");
    std::ifstream in(path);
    std::string secret;
    std::getline(in, secret);
    secret = Trim(secret);
    // Counts characters of the first line after trimming. A secret made above has 64; one written
    // by hand needs at least 32.
    if (secret.size() < 32)
        throw std::runtime_error("the realtime secret in " + path + " is shorter than 32 bytes");
    return secret;
}

std::string RedactDatabase(const std::string& database) {
    if (!database.starts_with("postgresql://") && !database.starts_with("postgres://"))
        return database;
    // Searching from behind "://" keeps the scheme's own colon from being taken for the one before
    // the password.
    auto scheme = database.find("://") + 3;
    auto at = database.find('@', scheme);
    std::string out = database;
    if (at != std::string::npos) {
        auto colon = database.find(':', scheme);
        // A colon behind the '@' belongs to the port, so an address with a user but no password is
        // left alone.
        if (colon != std::string::npos && colon < at)
            out = database.substr(0, colon + 1) + "***" + database.substr(at);
    }
    // A password may also come as a query parameter.
    auto password = out.find("password=");
    if (password != std::string::npos) {
        // The value runs to the next '&' or to the end, and 9 is the length of "password=":
        // "password=pw&a=b" becomes "password=***&a=b".
        auto end = out.find('&', password);
        out = out.substr(0, password + 9) + "***" +
              (end == std::string::npos ? std::string() : out.substr(end));
    }
    return out;
}

}  // namespace server
