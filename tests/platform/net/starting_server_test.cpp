// A server that answers 503 while it starts: the client asks again, on the World's clock, for
// up to 30 seconds, says so as it waits, and keeps the order of what was sent.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_http_server.h"
#include "engine/world.h"
#include "platform/net/http_backend_service.h"
#include "starting_api.h"

namespace {

using platform::BackendResult;

struct StartingServer : ::testing::Test {
    static constexpr double FRAME = 0.1;
    engine::World world;
    engine::World::Scope scope{world};
    std::vector<std::string> progress;

    std::unique_ptr<platform::net::HttpBackendService> Client(const std::string& url) {
        platform::net::HttpBackendOptions options{url};
        options.progress = [this](const std::string& line) { progress.push_back(line); };
        return std::make_unique<platform::net::HttpBackendService>(world, options);
    }
    // Frames until `done` holds or `seconds` of game time have passed; each frame first lets the
    // requests on their way come back.
    void RunUntil(platform::BackendService& service, const std::function<bool()>& done,
                  double seconds) {
        const double until = world.TimeSinceStart() + seconds;
        while (!done() && world.TimeSinceStart() < until) {
            ASSERT_TRUE(service.WaitIdle(5000));
            world.Step(FRAME);
        }
    }
};

TEST_F(StartingServer, ItIsAskedAgainEverySecondForUpToThirtySeconds) {
    const struct Case {
        const char* name;
        int refusals;  // negative: it never gets ready
        bool ok;
        double answeredAfter;  // game seconds from the first request
        int progressLines;
    } cases[] = {
        {"running", 0, true, 0, 0},
        {"ready after three refusals", 3, true, 3, 1},
        {"ready after twelve refusals", 12, true, 12, 3},
        {"never ready", -1, false, 30, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto api = std::make_shared<StartingApi>(c.refusals);
        ApiHttpServer server(api);
        auto service = Client(server.Url());
        progress.clear();
        std::optional<BackendResult> got;
        const double sent = world.TimeSinceStart();
        service->Send("login/device", {{"deviceId", "D"}, {"createAccount", true}},
                      [&](const BackendResult& r) { got = r; });
        RunUntil(
            *service, [&] { return got.has_value(); }, 40);
        ASSERT_TRUE(got);
        const double took = world.TimeSinceStart() - sent;
        EXPECT_GE(took, c.answeredAfter);
        EXPECT_LE(took, c.answeredAfter + 2 * FRAME * (c.refusals < 0 ? 31 : c.refusals + 1));
        EXPECT_EQ(got->Ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(got->error->status, 503);
            EXPECT_EQ(got->error->message, "The server is starting; try again in a moment.");
            // About one a second: a frame or so goes by between an answer and the next ask.
            EXPECT_GE(api->Refused(), 28);
            EXPECT_LE(api->Refused(), 31);
        } else {
            EXPECT_EQ(api->Refused(), c.refusals);
            EXPECT_TRUE(service->HasTicket());
        }
        EXPECT_EQ(static_cast<int>(progress.size()), c.progressLines);
        if (!progress.empty()) {
            EXPECT_NE(progress.front().find(server.Url() + " is starting"), std::string::npos)
                << progress.front();
        }
        if (!c.ok) {
            EXPECT_NE(progress.back().find("was still starting after 30 s"), std::string::npos)
                << progress.back();
        }
    }
}

TEST_F(StartingServer, WhatIsSentMeanwhileWaitsBehindAndOtherRefusalsAreNotRetried) {
    auto api = std::make_shared<StartingApi>(2);
    ApiHttpServer server(api);
    auto service = Client(server.Url());
    std::vector<std::string> done;
    service->Send("login/device", {{"deviceId", "D"}}, [&](const BackendResult& r) {
        done.push_back(r.Ok() ? "signed in" : "refused");
    });
    RunUntil(
        *service, [&] { return api->Refused() == 1; }, 5);
    service->Send("player/info", engine::Json::object(),
                  [&](const BackendResult& r) { done.push_back(r.Ok() ? "info" : "no info"); });
    // Refused for a reason of its own: answered at once, not asked again.
    service->Send("login/email", {{"email", "a@b"}, {"password", "x"}},
                  [&](const BackendResult& r) { done.push_back(r.Ok() ? "e-mail" : "no e-mail"); });
    RunUntil(
        *service, [&] { return done.size() == 3; }, 10);
    EXPECT_EQ(done, (std::vector<std::string>{"signed in", "info", "no e-mail"}));
    EXPECT_EQ(api->Operations(),
              (std::vector<std::string>{"login/device", "login/device", "login/device",
                                        "player/info", "login/email"}));
}

}  // namespace
