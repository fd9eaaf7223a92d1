// shortstud-server: the game backend over HTTP, on one port. See docs/server-api.md.
#include <cstdlib>
#include <iostream>

#include "server/server_app.h"
#include "services/backend/api.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto outcome = server::LoadConfig(args, [](const char* name) { return std::getenv(name); });
    if (!outcome.config) {
        (outcome.exitCode == 0 ? std::cout : std::cerr) << outcome.message << "\n";
        return outcome.exitCode;
    }
    for (const auto& warning : outcome.warnings) server::LogToStderr("warning: " + warning);
    try {
        std::filesystem::create_directories(outcome.config->data);
        server::ServerApp app(*outcome.config, services::backend::CreateBackend);
        app.StopOnSignals();
        app.Start();
        return app.Wait();
    } catch (const std::exception& e) {
        server::LogToStderr(std::string("cannot start: ") + e.what());
        return 1;
    }
}
