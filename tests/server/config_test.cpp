/*
 * Checks how the server's settings are gathered, validated and turned into usable values. Most
 * tests hand LoadConfig an argument list and a fake environment, so the real process environment
 * plays no part, then read either the resulting config or the refusal's message and exit code. The
 * rest call the helpers that work on single settings: the realtime secret's file, the database
 * string as shown in logs, and the listen address. Files go into a temporary folder named per
 * test, and WriteFile sets their permissions because the file mode is itself part of what is
 * checked.
 */
#include "server/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server/server_app.h"
#include "server_harness.h"

namespace server {
namespace {

using testing::FakeEnvironment;

// Replaces the whole content of the file and returns its path as a string, ready to be an
// argument. The default of 0600 keeps the mode from causing a warning or a refusal in tests that
// are about something else.
std::string WriteFile(const std::filesystem::path& path, const std::string& text,
                      mode_t mode = 0600) {
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the mode changes. Setting the mode afterwards makes it exact whatever the
    // umask, and also resets it on a file that already existed.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path.string();
}

// Threads is given in three layers to show the order: 3 in the file, 5 in the environment, 9 on
// the command line, and 9 wins. Data is given in two, so the environment's value beats the file's.
TEST(ConfigTest, CommandLineBeatsEnvironmentBeatsFileBeatsDefaults) {
    auto folder = testing::TempFolder("config");
    auto file = WriteFile(folder / "server.conf",
                          "# a comment\n"
                          "listen = 0.0.0.0:7000\n"
                          "data = /from/file\n"
                          "database = \"postgresql://game@db/shortstud\"\n"
                          "threads = 3\n"
                          "  read_timeout = 2.5  \n"
                          "trusted_proxies = 127.0.0.1, ::1\n"
                          "metrics_listen = 127.0.0.1:9100\n"
                          "max_unauthenticated_per_address = 4\n"
                          "social_provider = standin\n"
                          "tables = relayed\n"
                          "table_hold_seconds = 90\n"
                          "table_pace = 12.5\n"
                          "node = eu-2\n"
                          "hand_history_days = 30\n");
    FakeEnvironment env{{{"SHORTSTUD_DATA", "/from/env"}, {"SHORTSTUD_THREADS", "5"}}};

    auto outcome = LoadConfig({"shortstud-server", "--config", file, "--threads", "9"}, env.Get());
    ASSERT_TRUE(outcome.config) << outcome.message;
    const auto& config = *outcome.config;
    EXPECT_EQ(config.listen, "0.0.0.0:7000");                      // file
    EXPECT_EQ(config.data, "/from/env");                           // env over file
    EXPECT_EQ(config.threads, 9u);                                 // command line over env
    EXPECT_EQ(config.database, "postgresql://game@db/shortstud");  // quotes dropped
    // Paths that depend on the data folder are worked out after the layers are merged: they follow
    // /from/env, the winning value, and not the file's /from/file.
    EXPECT_EQ(config.titleData, "/from/env/titledata");            // default from data
    EXPECT_EQ(config.realtimeSecretFile, "/from/env/realtime.secret");
    // The file gives seconds with a fraction, 2.5, kept as 2500 ms; the blanks around the key and
    // the value are dropped.
    EXPECT_EQ(config.limits.readTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(config.limits.writeTimeout, HttpLimits{}.writeTimeout);  // default
    EXPECT_EQ(config.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(config.socialProvider, "standin");
    EXPECT_EQ(config.metricsListen, "127.0.0.1:9100");
    EXPECT_EQ(config.limits.maxUnauthenticatedPerPeer, 4u);
    EXPECT_EQ(config.tables, "relayed");
    EXPECT_EQ(config.tableHold, std::chrono::seconds(90));
    EXPECT_EQ(config.tablePace, 12.5);
    EXPECT_EQ(config.node, "eu-2");
    EXPECT_EQ(config.handHistoryDays, 30);
    EXPECT_TRUE(outcome.warnings.empty());

    // Only the data folder is given here, since it is the one setting whose absence is refused
    // (the first case of the next test).
    auto defaults = LoadConfig({"shortstud-server", "--data", "/d"}, FakeEnvironment{}.Get());
    ASSERT_TRUE(defaults.config);
    EXPECT_EQ(defaults.config->database, "/d/shortstud.db");
    EXPECT_EQ(defaults.config->listen, "127.0.0.1:8080");
    EXPECT_TRUE(defaults.config->realtimeSecret.empty());  // no secret is built in
    // The stand-in network lets anybody be its test people: never there unless asked for.
    EXPECT_EQ(defaults.config->socialProvider, "");
    EXPECT_EQ(defaults.config->metricsListen, "");  // /metrics on the public port
    EXPECT_EQ(defaults.config->limits.maxUnauthenticatedPerPeer, 16u);
    EXPECT_EQ(defaults.config->tables, "dealt");  // the server deals unless told otherwise
    EXPECT_EQ(defaults.config->tableHold, std::chrono::seconds(60));
    EXPECT_EQ(defaults.config->tablePace, 1);  // players' tables run in real time
    EXPECT_EQ(defaults.config->node, "main");
    EXPECT_EQ(defaults.config->handHistoryDays, 90);
}

TEST(ConfigTest, MistakesAreRefusedWithAClearMessage) {
    auto folder = testing::TempFolder("config-bad");
    struct Case {
        std::vector<std::string> args;
        // Left empty, no file is written. Otherwise args must end with --config, because the loop
        // appends the file's path right after it.
        std::string fileText;
        std::map<std::string, std::string> env;
        // A fragment to be found in the message, not the whole text.
        std::string message;
    };
    // Several cases sit just outside a range: a 65-character node where 64 is the most, 0 for
    // counts and durations. A node set to the empty string is refused too, rather than falling
    // back to the default "main".
    const Case cases[] = {
        {{}, "", {}, "data folder is not set"},
        {{"--data", "/d", "--threads", "many"}, "", {}, "threads must be"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_REALTIME_SECRET", "tinysecret"}}, "at least 32 bytes"},
        {{"--data", "/d"},
         "",
         {{"SHORTSTUD_CHAT_OPERATOR_KEY", "tinysecret"}},
         "chat_operator_key must be at least 32 bytes"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_IDLE_TIMEOUT", "-1"}}, "idle_timeout must be"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_TABLES", "both"}}, "tables must be dealt or relayed"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_TABLE_HOLD_SECONDS", "0"}}, "table_hold_seconds must"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_TABLE_PACE", "fast"}}, "table_pace must be a number"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_TABLE_PACE", "0"}}, "table_pace must be a number"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_TABLE_PACE", "5000"}}, "table_pace must be a number"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_NODE", ""}}, "node must be 1 to 64"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_NODE", "a/b"}}, "node must be 1 to 64"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_NODE", std::string(65, 'n')}}, "node must be 1 to 64"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_HAND_HISTORY_DAYS", "0"}}, "hand_history_days must"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_HAND_HISTORY_DAYS", "4000"}}, "hand_history_days must"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_SOCIAL_PROVIDER", "facebook"}}, "standin or http"},
        {{"--data", "/d"}, "", {{"SHORTSTUD_SOCIAL_PROVIDER", "http"}}, "social_inspect_url"},
        {{"--data", "/d"},
         "",
         {{"SHORTSTUD_MAX_UNAUTHENTICATED_PER_ADDRESS", "0"}},
         "max_unauthenticated_per_address must be at least 1"},
        {{"--data", "/d", "--config"}, "lisen = x\n", {}, "line 1: unknown key \"lisen\""},
        {{"--data", "/d", "--config"}, "ok\n", {}, "line 1: expected key = value"},
        {{"--data", "/d", "--nonsense"}, "", {}, "nonsense"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"shortstud-server"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (!c.fileText.empty()) args.push_back(WriteFile(folder / "bad.conf", c.fileText));
        auto outcome = LoadConfig(args, FakeEnvironment{c.env}.Get());
        EXPECT_FALSE(outcome.config) << c.message;
        // Refusals and --help both come back without a config; the exit code tells them apart, 2
        // here and 0 for help.
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.message.find(c.message), std::string::npos)
            << c.message << " vs " << outcome.message;
        EXPECT_EQ(outcome.message.find("tinysecret"), std::string::npos);  // never a secret's value
    }
    auto help = LoadConfig({"shortstud-server", "--help"}, FakeEnvironment{}.Get());
    EXPECT_FALSE(help.config);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.message.find("--listen"), std::string::npos);
    for (const char* command : {"publish", "ledger ACCOUNT", "grant ACCOUNT AMOUNT TEXT"})
        EXPECT_NE(help.message.find(command), std::string::npos) << command;
}

TEST(ConfigTest, WarnsWhenAFileWithSecretsIsReadableByOthers) {
    auto folder = testing::TempFolder("config-mode");
    // Mode 0644 lets group and others read the file. That gives one warning, but the config still
    // loads.
    auto file = WriteFile(folder / "open.conf",
                          "data = /d\nrealtime_secret = " + std::string(40, 's') + "\n", 0644);
    auto outcome = LoadConfig({"shortstud-server", "--config", file}, FakeEnvironment{}.Get());
    ASSERT_TRUE(outcome.config);
    ASSERT_EQ(outcome.warnings.size(), 1u);
    // The secret is forty times the letter s, so a run of four in the warning would mean part of
    // it had leaked.
    EXPECT_EQ(outcome.warnings[0].find("ssss"), std::string::npos);
}

// The steps build on one another: the first call creates the file, the second reads it back, and
// the later ones spoil that same file, first its mode and then its content.
TEST(ConfigTest, AMissingRealtimeSecretIsMadeOnceAndKept) {
    auto folder = testing::TempFolder("secret");
    ServerConfig config;
    config.realtimeSecretFile = (folder / "realtime.secret").string();
    auto first = ResolveRealtimeSecret(config);
    EXPECT_EQ(first.size(), 64u);
    struct stat info {};
    ASSERT_EQ(::stat(config.realtimeSecretFile.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ResolveRealtimeSecret(config), first);  // the restart reads the same one

    auto other = testing::TempFolder("secret2");
    ServerConfig second;
    second.realtimeSecretFile = (other / "realtime.secret").string();
    EXPECT_NE(ResolveRealtimeSecret(second), first);  // random, not built in

    ::chmod(config.realtimeSecretFile.c_str(), 0644);
    // The content is still the good secret, so the mode alone causes this refusal.
    EXPECT_THROW(ResolveRealtimeSecret(config), std::runtime_error);
    // WriteFile puts the mode back to 0600, so this time the refusal comes from the length.
    WriteFile(config.realtimeSecretFile, "tooshort\n");
    EXPECT_THROW(ResolveRealtimeSecret(config), std::runtime_error);

    // The file still holds the short text that was just refused, so this passes only if a
    // configured secret is used without falling back on the file. 32 bytes is the least allowed.
    config.realtimeSecret = std::string(32, 'k');
    EXPECT_EQ(ResolveRealtimeSecret(config), config.realtimeSecret);  // configured wins
}

TEST(ConfigTest, DatabasePasswordsAreMaskedForTheLog) {
    // Pairs of input and expected output. A password is masked both before the @ and as a query
    // parameter, with the parameters around it kept; a path or a URL without a password comes back
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/var/lib/shortstud/shortstud.db", "/var/lib/shortstud/shortstud.db"},
        {"postgresql://game:hunter22@db:5432/ss", "postgresql://game:***@db:5432/ss"},
        {"postgresql://game@db/ss", "postgresql://game@db/ss"},
        {"postgresql://db/ss?user=g&password=hunter22&sslmode=require",
         "postgresql://db/ss?user=g&password=***&sslmode=require"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(RedactDatabase(raw), shown);
}

TEST(ConfigTest, ListenAddresses) {
    struct Case {
        std::string listen;
        std::string address;  // empty: refused
        unsigned short port;
    };
    const Case cases[] = {
        {"127.0.0.1:0", "127.0.0.1", 0}, {"0.0.0.0:8080", "0.0.0.0", 8080},
        {"[::1]:9000", "::1", 9000},     {":80", "0.0.0.0", 80},
        {"localhost:5", "127.0.0.1", 5}, {"127.0.0.1", "", 0},
        {"127.0.0.1:65536", "", 0},      {"example.org:80", "", 0},
        {"127.0.0.1:8x", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen);
        if (c.address.empty()) {
            EXPECT_THROW(ParseListen(c.listen), std::runtime_error);
        } else {
            auto endpoint = ParseListen(c.listen);
            // The brackets of [::1] only separate the address from the port, so they are gone from
            // the parsed address.
            EXPECT_EQ(endpoint.address().to_string(), c.address);
            EXPECT_EQ(endpoint.port(), c.port);
        }
    }
}

}  // namespace
}  // namespace server
