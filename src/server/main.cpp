// shortstud-server: the game backend over HTTP, on one port. See docs/server-api.md.
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "server/chat_endpoint.h"
#include "server/ledger_command.h"
#include "server/publish_command.h"
#include "server/relay_service.h"
#include "server/server_app.h"
#include "server/tables_endpoint.h"
#include "services/backend/backend.h"
#include "services/table_bank/api_bank.h"

// Splits off three operator commands, publish, ledger and grant, which run and return before any
// server configuration is loaded here; other arguments lead to starting the server. That path
// loads the settings, builds the app, and hangs the relay, chat and tables services on it before
// Start. The services share the app's sessions and one realtime secret, and reach the backend
// through the app on each call because it may not be open yet. Wait then holds main until the
// server ends, and its result is the exit status.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const auto systemEnvironment = [](const char* name) -> const char* {
        return std::getenv(name);
    };
    const std::string command = args.size() > 1 ? args[1] : "";
    // For "shortstud-server grant A 5 text" this holds A, 5 and text. With the program name alone,
    // begin + 1 equals end, so it is empty.
    const std::vector<std::string> rest(args.begin() + (args.size() > 1 ? 2 : 1), args.end());
    if (command == "publish")
        return server::RunPublish(rest, systemEnvironment, std::cout, std::cerr);
    if (command == "ledger")
        return server::RunLedger(rest, systemEnvironment, std::cout, std::cerr);
    if (command == "grant")
        return server::RunGrant(rest, systemEnvironment, std::cout, std::cerr, std::time(nullptr));
    // Takes the whole argument list, program name included, so a first word that matches no
    // command above is left for LoadConfig to judge.
    auto outcome = server::LoadConfig(args, systemEnvironment);
    // No config means there is nothing to run, which need not be an error: with exit code 0 the
    // message goes to standard output, otherwise to standard error.
    if (!outcome.config) {
        (outcome.exitCode == 0 ? std::cout : std::cerr) << outcome.message << "\n";
        return outcome.exitCode;
    }
    for (const auto& warning : outcome.warnings) server::LogToStderr("warning: " + warning);
    const auto& config = *outcome.config;
    if (config.socialProvider == "standin")
        server::LogToStderr(
            "WARNING: social_provider = standin: the STAND-IN social network is for tests only; "
            "anybody can sign in as any of its test people, and so take over the account a "
            "player linked to one. Never run it where real players sign in.");
    else if (config.socialProvider.empty())
        server::LogToStderr("social sign-in: none (no social_provider is set)");
    try {
        // Runs inside the try, so a failure here is logged and ends with status 1 like any other
        // start-up failure.
        server::PrepareDataFolder(config.data);
        server::ServerApp app(config, [](const services::backend::BackendOptions& options) {
            services::backend::BackendEnvironment environment;
            environment.log = server::LogToStderr;
            return services::backend::CreateBackend(options, std::move(environment));
        });
        // The room relay on the same port, with the secret the backend signs its tokens with.
        server::RelayServiceOptions relayOptions;
        // Must be the same secret that chat and the tables get below, or a token accepted by one
        // service would be refused by another.
        relayOptions.relay.tokenSecret = server::ResolveRealtimeSecret(config);
        relayOptions.relay.sessions = app.Sessions();
        relayOptions.log = server::LogToStderr;
        // On one thread the connections share the relay's strand; on several, each has its own.
        relayOptions.strandPerConnection = config.threads != 1;
        // Declared after app, so it is destroyed before the app whose io context and metrics it
        // uses. The hooks below hold it by reference.
        server::RelayService relay(app.Io(), app.Metrics(), std::move(relayOptions));
        relay.Install(app.Routes());
        app.OnStop([&relay] { relay.Stop(); });
        // EndSession only posts to the relay's strand, so the caller neither waits for the relay
        // nor touches its state directly.
        app.OnSessionEnded([&relay](const std::string& sessionId) { relay.EndSession(sessionId); });
        // Chat: friends lists from the backend once it is open; none before.
        services::chat::FunctionFriends friends([&app](const std::string& accountId) {
            auto* backend = app.Backend();
            return backend ? backend->FriendIds(accountId) : std::vector<std::string>{};
        });
        services::chat::ChatConfig chat;
        chat.tokenSecret = server::ResolveRealtimeSecret(config);
        chat.sessions = app.Sessions();
        chat.log = [](std::string_view line) { server::LogToStderr("chat: " + std::string(line)); };
        server::ChatEndpoint chatEndpoint(app, std::move(chat), friends, config.chatOperatorKey);
        // Dealt tables, unless the operator keeps online games relayed.
        server::TablesEndpointOptions tables;
        tables.tokenSecret = server::ResolveRealtimeSecret(config);
        tables.sessions = app.Sessions();
        tables.playerProfile =
            [&app](
                const std::string& accountId) -> std::optional<services::backend::PublicProfile> {
            // Looked up on every call, not once here: the pointer is null until the backend is
            // open, and the caller then gets no profile.
            auto* backend = app.Backend();
            return backend ? backend->PlayerProfile(accountId) : std::nullopt;
        };
        // The seats' chips in the backend's ledger, under this server's node name.
        services::table_bank::ApiBank bank({
            .api =
                [&app] {
                    // Not owned: the backend lives as long as the app.
                    return std::shared_ptr<services::backend::Api>(
                        std::shared_ptr<services::backend::Api>(), app.Backend());
                },
            .node = config.node,
            .run = services::table_bank::NewRunId(),
            .unixSeconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); },
            .log = server::LogToStderr,
        });
        // A plain pointer, so bank must outlive whatever uses it; being declared before
        // tablesEndpoint, it is destroyed after it.
        tables.bank = &bank;
        auto tablesEndpoint = server::ServeTables(app, config, std::move(tables));
        app.StopOnSignals();
        // Comes after every route and hook is in place, so no request can arrive before its
        // service exists.
        app.Start();
        return app.Wait();
    } catch (const server::StartError& e) {
        server::LogToStderr(e.what());  // says what could not be done and why
        return 1;
    } catch (const std::exception& e) {
        server::LogToStderr(std::string("cannot start: ") + e.what());
        return 1;
    }
}
