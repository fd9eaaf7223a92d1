// One contract for every way the game reaches its backend: in-process (embedded) and over HTTP
// to a server on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "api_http_server.h"
#include "engine/world.h"
#include "fake_api.h"
#include "platform/backend_service.h"
#include "platform/local/local_backend_service.h"
#include "platform/net/http_backend_service.h"

namespace {

using platform::BackendResult;
using platform::BackendService;

// The ways a test reaches the same FakeApi: the local service run inline, the local service in its
// default mode, and HTTP through a loopback server. One fake behind them all is what lets each
// test expect the same values of every kind.
enum class Kind { Embedded, EmbeddedWorker, Network };

struct Contract : ::testing::TestWithParam<Kind> {
    // Members are destroyed from the last to the first, so the World outlives the service that
    // runs its completions there and the server outlives the service that calls it.
    engine::World world;
    engine::World::Scope scope{world};
    // Shared with the service under test, so a test can read which requests arrived and can also
    // call the API behind the service's back.
    std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
    std::unique_ptr<ApiHttpServer> server;
    std::unique_ptr<BackendService> service;

    void SetUp() override {
        switch (GetParam()) {
            case Kind::Embedded:
                service = std::make_unique<platform::local::LocalBackendService>(
                    world, api, platform::local::LocalBackendService::Mode::Inline);
                break;
            case Kind::EmbeddedWorker:
                service = std::make_unique<platform::local::LocalBackendService>(world, api);
                break;
            case Kind::Network:
                // The server comes first because its port is chosen by the system: the service's
                // address is known only once the server exists.
                server = std::make_unique<ApiHttpServer>(api);
                service = std::make_unique<platform::net::HttpBackendService>(
                    world, platform::net::HttpBackendOptions{server->Url()});
                break;
        }
    }
    // Ends the service while the server and the World are still there.
    void TearDown() override { service.reset(); }

    // Sends and runs the World until the completion has run; never waits longer than 5 s.
    BackendResult Call(const std::string& op, const engine::Json& body) {
        // Empty until the completion runs, which tells "not yet" from any answer. The checks pin
        // the timing: not inside Send, and by the end of the single World step that follows
        // WaitIdle.
        std::optional<BackendResult> got;
        service->Send(op, body, [&](const BackendResult& r) { got = r; });
        EXPECT_FALSE(got) << "a completion ran inside Send";
        EXPECT_TRUE(service->WaitIdle(5000));
        world.Step(0.016);
        EXPECT_TRUE(got) << "the completion did not run at the next frame";
        // A missing answer becomes a failure with a message, so the caller's checks fail in the
        // normal way and do not read an empty optional.
        return got.value_or(BackendResult{platform::BackendFailure{"no answer", "", 0}, {}});
    }
};

TEST_P(Contract, SignInKeepsTheTicketAndSendsItAfterwards) {
    EXPECT_FALSE(service->HasTicket());
    auto signIn =
        Call("login/device", {{"titleId", "T"}, {"deviceId", "D"}, {"createAccount", true}});
    ASSERT_TRUE(signIn.Ok());
    EXPECT_EQ(signIn.reply["playerId"], "P1");
    EXPECT_FALSE(signIn.reply.contains("ticket")) << "the ticket stays inside the service";
    EXPECT_TRUE(service->HasTicket());

    auto info = Call("player/info", engine::Json::object());
    ASSERT_TRUE(info.Ok()) << info.error->message;
    EXPECT_EQ(info.reply["playerId"], "P1");
    // What reached the API, not what the service claims: the sign-in went without a ticket, and
    // the next call carried the one from the reply although the caller never saw it.
    const auto requests = api->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ticket, "");
    EXPECT_EQ(requests[1].ticket, "ticket-1");
    EXPECT_EQ(requests[1].operation, "player/info");
}

TEST_P(Contract, RefusalsCarryTheServersMessageAndCode) {
    struct Case {
        const char* op;
        engine::Json body;
        int status;
        const char* code;
        const char* message;
    };
    // No case signs in first, so the service has no ticket. That is why the unknown operation is
    // answered like a known one: the missing ticket is what gets reported.
    const Case cases[] = {
        {"login/email",
         {{"titleId", "T"}, {"email", "a@b"}, {"password", "x"}},
         401,
         "InvalidCredentials",
         "Wrong e-mail address or password"},
        {"player/info", engine::Json::object(), 401, "NotAuthenticated", "Please sign in again"},
        {"no/such", engine::Json::object(), 401, "NotAuthenticated", "Please sign in again"},
    };
    for (const auto& c : cases) {
        auto r = Call(c.op, c.body);
        // Fatal, because the lines below read the error, which a successful result does not have.
        ASSERT_FALSE(r.Ok()) << c.op;
        EXPECT_EQ(r.error->status, c.status) << c.op;
        EXPECT_EQ(r.error->code, c.code) << c.op;
        EXPECT_EQ(r.error->message, c.message) << c.op;
    }
}

TEST_P(Contract, ARefusedTicketIsForgotten) {
    ASSERT_TRUE(Call("login/device", {{"deviceId", "D"}}).Ok());
    ASSERT_TRUE(Call("login/device", {{"deviceId", "D"}}).Ok());  // the first ticket is now stale
    ASSERT_TRUE(service->HasTicket());
    ASSERT_TRUE(Call("player/info", engine::Json::object()).Ok());
    // The fake honours only its newest ticket; make the service send an old one.
    api->Handle({"login/device", "{}", "", "test"});
    // The direct login gave out a newer ticket that the service never saw, so the service sends
    // the one from its second sign-in and is refused.
    auto r = Call("player/info", engine::Json::object());
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.error->code, "NotAuthenticated");
    // The refusal itself clears the ticket, so the player has to sign in again and the stale
    // ticket is not sent a second time.
    EXPECT_FALSE(service->HasTicket());
}

TEST_P(Contract, CompletionsRunInTheOrderSent) {
    std::vector<std::string> order;
    // Three sends with no wait between them, and callbacks that ignore the result: only the order
    // counts, whether a request succeeds or is refused. One World step must then run all three.
    service->Send("login/device", {{"deviceId", "D"}},
                  [&](const BackendResult&) { order.push_back("a"); });
    service->Send("player/info", engine::Json::object(),
                  [&](const BackendResult&) { order.push_back("b"); });
    service->Send("login/email", engine::Json::object(),
                  [&](const BackendResult&) { order.push_back("c"); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(service->WaitIdle(5000));
    world.Step(0.016);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

// The names end up in the test names, so a failure says which way to the backend broke. They may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, Contract,
                         ::testing::Values(Kind::Embedded, Kind::EmbeddedWorker, Kind::Network),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::Embedded:
                                     return std::string("Embedded");
                                 case Kind::EmbeddedWorker:
                                     return std::string("EmbeddedWorker");
                                 case Kind::Network:
                                     return std::string("Network");
                             }
                             // Not reached for the three kinds above; it gives every path through
                             // the lambda a return value.
                             return std::string();
                         });

struct NetworkFailures : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};

    BackendResult CallAt(const std::string& url, int totalMillis = 2000) {
        // A service for this one call, so each test can set its own address and time limit. It
        // lives until after the World step, which has to run its completion.
        platform::net::HttpBackendService service(world, {url, 1000, totalMillis});
        std::optional<BackendResult> got;
        service.Send("login/device", {{"deviceId", "D"}}, [&](const BackendResult& r) { got = r; });
        // Waits far longer than the service's own limit of 2000 ms or less, so a slow server ends
        // as the service's timeout and not as a failed wait.
        EXPECT_TRUE(service.WaitIdle(10000));
        world.Step(0.016);
        EXPECT_TRUE(got);
        return got.value_or(BackendResult{});
    }
};

TEST_F(NetworkFailures, AServerThatIsNotThereIsNamedInTheMessage) {
    // Holds the port for the whole test, so no other program can start listening there and turn
    // the refusal into an answer.
    RefusingPort port;
    auto r = CallAt(port.Url());
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.error->message, "Cannot reach the game server at " + port.Url());
    // No HTTP answer came, so there is no status to report and it stays 0.
    EXPECT_EQ(r.error->status, 0);
}

TEST_F(NetworkFailures, AServerThatNeverAnswersTimesOut) {
    SilentPort port;
    // The connection itself succeeds through the system's backlog, so only the limit on the whole
    // call can end it; 300 ms keeps the test short.
    auto r = CallAt(port.Url(), 300);
    ASSERT_FALSE(r.Ok());
    EXPECT_NE(r.error->message.find(port.Url()), std::string::npos) << r.error->message;
    EXPECT_NE(r.error->message.find("in time"), std::string::npos) << r.error->message;
}

TEST_F(NetworkFailures, UnusableAddressesAreRefusedBeforeAnythingIsSent) {
    // In turn: nothing at all, another scheme, no host, no scheme, and a space in the host. An
    // empty result means the address cannot be used, while a good one comes back without its
    // trailing slash.
    for (const char* url : {"", "ftp://x", "http://", "localhost:80", "http://a b"})
        EXPECT_EQ(platform::net::HttpBackendService::NormalizeServerUrl(url), "") << url;
    EXPECT_EQ(platform::net::HttpBackendService::NormalizeServerUrl("https://game.example/"),
              "https://game.example");
    // An unusable address ends as the same failure as a missing one, through the normal completion
    // and not as an exception.
    auto r = CallAt("not a url");
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.error->message, "No game server address is set");
}

TEST(BackendAnswers, NonJsonSuccessAndBareErrorsGetPlainMessages) {
    // Passed by reference, since an answer may change the ticket. Neither of these does: an
    // unreadable success and a server error say nothing about the sign-in, so the player keeps it.
    std::string ticket = "kept";
    auto ok = platform::InterpretAnswer(200, "<html>", ticket);
    ASSERT_FALSE(ok.Ok());
    EXPECT_EQ(ok.error->message, "The game server sent an answer the game cannot read");
    auto bare = platform::InterpretAnswer(502, "Bad Gateway", ticket);
    ASSERT_FALSE(bare.Ok());
    EXPECT_EQ(bare.error->message, "The game server answered with an error (HTTP 502)");
    EXPECT_EQ(ticket, "kept");
}

}  // namespace

namespace {

TEST(EmbeddedBackend, TheRealtimeSecretIsMadeOnceAndOnlyItsOwnerReadsIt) {
    // The process id keeps test runs at the same time apart. The folder is removed before use as
    // well as after, because a run that failed an ASSERT never reaches the removal at the end.
    const auto folder =
        std::filesystem::temp_directory_path() / ("shortstud-secret-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::string error;
    const auto first = platform::local::EmbeddedBackendOptions(folder.string(), error);
    ASSERT_EQ(error, "");
    EXPECT_GE(first.realtimeSecret.size(), 32u);
    EXPECT_EQ(first.database, (folder / "backend.sqlite").string());
    EXPECT_EQ(first.socialProvider, "standin");  // the game's own test people stay on
    const auto secretFile = folder / "realtime-secret";
    // Masked with all so that only the permission bits count, then compared exactly: owner read
    // and write, with nothing for group or others.
    EXPECT_EQ(std::filesystem::status(secretFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The second call finds the stored secret and must return it unchanged, or tokens signed
    // before a restart would stop working.
    EXPECT_EQ(platform::local::EmbeddedBackendOptions(folder.string(), error).realtimeSecret,
              first.realtimeSecret);
    // A secret others could read may have leaked: it is replaced.
    std::filesystem::permissions(secretFile, std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    EXPECT_NE(platform::local::EmbeddedBackendOptions(folder.string(), error).realtimeSecret,
              first.realtimeSecret);
    std::filesystem::remove_all(folder);
}

}  // namespace
