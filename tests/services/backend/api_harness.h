/*
 * Drives the backend in process, with no sockets: Call hands an operation, a body, a ticket and a
 * peer address straight to the Api and returns the parsed reply. A test usually signs in with
 * Guest and passes the ticket on to later calls. The storage and the social provider are shared
 * with the backend, so a test can also change state behind its operations, as Grant does.
 */
#pragma once
// A backend on a fresh database of one engine, with a clock the test moves, the log kept, and
// the stand-in social network in reach.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engines.h"
#include "services/backend/backend.h"

namespace backend_test {

using Json = nlohmann::json;

inline const std::string REALTIME_SECRET = "a-test-secret-that-is-at-least-32-bytes-long";
inline const std::string STORE_SECRET = "the-stand-in-store-secret-of-this-install";

struct Answer {
    int status;
    Json body;
    // Empty when the reply has no error or the error has no code, so a test can compare it without
    // checking first.
    std::string code() const {
        return body.contains("error") ? body["error"].value("code", "") : std::string();
    }
};

class ApiHarness {
  public:
    // The backend gets the same storage object that the harness keeps, so both see one state.
    // Passing std::nullopt as limits hands the backend none.
    explicit ApiHarness(Engine engine,
                        std::optional<services::backend::PasswordLimits> limits = FastLimits(),
                        std::string titleDataFolder = "")
        : database(FreshDatabase(engine)) {
        storage = services::backend::OpenStorage(database);
        social = std::make_shared<services::backend::StandInSocialProvider>();
        services::backend::BackendOptions options;
        options.database = database;
        options.titleDataFolder = std::move(titleDataFolder);
        options.realtimeSecret = REALTIME_SECRET;
        options.storeSecret = STORE_SECRET;
        services::backend::BackendEnvironment env;
        // The clock and the log capture `this`, so the harness has to stay where it was built; its
        // mutex member already rules out copies and moves.
        env.now = [this] { return now; };
        env.log = [this](const std::string& line) {
            // A test that reads the log while calls are running has to take this mutex too.
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        env.storage = storage;
        env.social = social;
        env.passwordLimits = limits;
        api = services::backend::CreateBackend(options, std::move(env));
    }

    // Cheap hashes for tests that are not about passwords.
    static services::backend::PasswordLimits FastLimits() { return {1, 8192}; }

    // Also checks the form of every reply: it must be JSON, and any status but 200 must carry an
    // error with a code and a message that is not empty.
    Answer Call(const std::string& operation, const std::string& body,
                const std::string& ticket = "", const std::string& peer = "10.0.0.1") {
        auto reply = api->Handle({operation, body, ticket, peer});
        // With exceptions off, a bad reply becomes a discarded value that the next line reports
        // along with its text.
        Json json = Json::parse(reply.body, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << operation << " replied with no JSON: " << reply.body;
        if (reply.status != 200) {
            EXPECT_TRUE(json.contains("error") && json["error"].contains("code") &&
                        json["error"]["message"].is_string() &&
                        !json["error"]["message"].get<std::string>().empty())
                << reply.body;
        }
        return {reply.status, json};
    }
    Answer Call(const std::string& operation, const Json& body, const std::string& ticket = "",
                const std::string& peer = "10.0.0.1") {
        return Call(operation, body.dump(), ticket, peer);
    }

    // A signed-in guest: its ticket and player id.
    std::pair<std::string, std::string> Guest(const std::string& device) {
        auto a = Call("login/device",
                      Json{{"titleId", "T"}, {"deviceId", device}, {"createAccount", true}});
        EXPECT_EQ(a.status, 200) << a.body;
        // A missing field comes back as an empty string, after the status check has recorded the
        // failure.
        return {a.body.value("ticket", ""), a.body.value("playerId", "")};
    }

    // Chips for an account the way the operator gives them: no operation of a player can.
    void Grant(const std::string& accountId, std::int64_t chips) {
        // ASSERT_EQ returns from Grant only, so the calling test goes on after a failed grant.
        ASSERT_EQ(
            storage->MoveChips(accountId, chips, services::backend::ChipReason::Grant, "", now)
                .outcome,
            services::backend::ChipMoveOutcome::Moved);
    }

    std::string database;
    std::shared_ptr<services::backend::Storage> storage;
    std::shared_ptr<services::backend::StandInSocialProvider> social;
    std::int64_t now = 1'700'000'000;
    std::mutex logMutex;
    std::vector<std::string> log;
    // Declared last so that it is destroyed first, while the clock, the log and the mutex that its
    // callbacks use still exist.
    std::unique_ptr<services::backend::Api> api;
};

}  // namespace backend_test
