// The backend's request bodies: the first byte picks an operation, the rest is its body, sent
// with a valid session ticket. Whatever arrives, Handle answers with a status and a JSON body
// and never crashes.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "services/backend/backend.h"

namespace {

const char* const OPERATIONS[] = {
    "login/device",       "login/email",   "register",           "login/social",
    "link/social",        "player/info",   "player/statistics",  "player/data",
    "player/displayname", "player/avatar", "leaderboard",        "friends",
    "realtime/token",     "titledata",     "standin/identities", "standin/token",
};

struct Fixture {
    std::unique_ptr<services::backend::Api> api;
    std::string ticket;

    Fixture() {
        services::backend::BackendOptions options;
        options.database = ":memory:";
        options.realtimeSecret = std::string(32, 'f');
        services::backend::BackendEnvironment env;
        env.log = [](const std::string&) {};
        env.passwordLimits = services::backend::PasswordLimits{1, 8192};
        api = services::backend::CreateBackend(options, std::move(env));
        auto reply = api->Handle(
            {"login/device", R"({"titleId":"T","deviceId":"fuzz","createAccount":true})", "", "f"});
        ticket = nlohmann::json::parse(reply.body)["ticket"];
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    if (size == 0) return 0;
    constexpr std::size_t count = sizeof OPERATIONS / sizeof OPERATIONS[0];
    std::string operation = OPERATIONS[data[0] % count];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    // A different peer per input keeps the failed-sign-in limit from hiding the sign-in code.
    auto reply = fixture.api->Handle({operation, body, fixture.ticket, std::to_string(size)});
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || reply.status < 200 || reply.status > 599)
        std::abort();
    if (reply.status == 500) std::abort();  // every fault of the input is a 4xx
    return 0;
}
