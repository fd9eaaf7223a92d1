// The game's side of accounts against the real backend: in-process (embedded, as ./play.sh runs
// it) and shortstud-server on loopback, the same tests for both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "account/data_provider.h"
#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/local/local_backend_service.h"
#include "platform/net/http_backend_service.h"
#include "platform/standin_social_sdk.h"
#include "server/server_app.h"
#include "services/backend/api.h"

namespace {

using platform::BackendResult;
using namespace ZidoDizi;

// Runs account operations through a BackendService installed in a World, with the parameter
// choosing which kind of service SetUp builds. RealBackend owns the data folder, the World and,
// for the server case, the ServerApp; Signed adds the game's managers on top. Requests finish
// through callbacks, so the helpers Call, Until and Run alternate between waiting for the service
// and stepping the World until the answer has arrived. A test that replaces the service must also
// update the fixture's raw pointer, since those helpers go through it.
enum class Where { Embedded, Server };

// Joins the process id and a counter, so both parallel processes and repeated calls get their own
// folder: the first call in process 4711 with "data" gives shortstud-real-data-4711-1. Whatever an
// earlier process with the same id left there is deleted first.
std::filesystem::path TempFolder(const std::string& what) {
    static int n = 0;
    auto p =
        std::filesystem::temp_directory_path() /
        ("shortstud-real-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

struct RealBackend : ::testing::TestWithParam<Where> {
    std::filesystem::path data = TempFolder("data");
    engine::World world;
    // Declared after the World so that it ends before the World is destroyed.
    engine::World::Scope scope{world};
    std::unique_ptr<server::ServerApp> app;
    // Does not own the service: the World is handed the owning pointer in SetUp.
    platform::BackendService* service = nullptr;

    // Builds one of the two services, then installs it the same way for both. A failed ASSERT
    // leaves only this function, so a derived SetUp has to check for it before going on.
    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        std::unique_ptr<platform::BackendService> made;
        if (GetParam() == Where::Embedded) {
            std::string error;
            made = platform::local::OpenEmbeddedBackend(world, data.string(), error);
            ASSERT_TRUE(made) << error;
        } else {
            // The test people of the stand-in network, as the embedded backend has them.
            auto loaded = server::LoadConfig(
                {"shortstud-server", "--listen", "127.0.0.1:0", "--data", data.string(),
                 "--threads", "2"},
                [](const char* name) -> const char* {
                    // Answers one variable and gives null for every other name, so the lookup does
                    // not depend on the environment the tests are run in.
                    return std::string(name) == "SHORTSTUD_SOCIAL_PROVIDER" ? "standin" : nullptr;
                });
            ASSERT_TRUE(loaded.config) << loaded.message;
            app = std::make_unique<server::ServerApp>(
                *loaded.config,
                [](const services::backend::BackendOptions& o) {
                    return services::backend::CreateBackend(o);
                },
                [](const std::string&) {});
            app->Start();
            // The server listens on port 0, so the real port is read from Endpoint() only once it
            // has started and its backend is ready.
            ASSERT_TRUE(app->WaitForBackend(std::chrono::seconds(20)));
            made = std::make_unique<platform::net::HttpBackendService>(
                world, platform::net::HttpBackendOptions{"http://127.0.0.1:" +
                                                         std::to_string(app->Endpoint().port())});
        }
        // Taken before the move below, which leaves made empty.
        service = made.get();
        platform::BackendService::Install(world, std::move(made));
    }
    // Undoes SetUp from the outside in: the service goes while its server still runs, the server
    // is stopped and waited for, and only then is the folder deleted. GoogleTest calls this even
    // when SetUp failed, and app is also null in the embedded case, hence the check.
    void TearDown() override {
        platform::BackendService::Install(world, nullptr);
        if (app) {
            app->Stop();
            app->Wait();
        }
        std::filesystem::remove_all(data);
        engine::LogSinks::SetStderr(true);
    }

    // Turns one request into a plain call. The completion must not run inside Send; it is expected
    // in the World step that follows the wait. One step has to be enough, so use Until for work
    // that takes several requests.
    BackendResult Call(const std::string& op, const engine::Json& body) {
        std::optional<BackendResult> got;
        service->Send(op, body, [&](const BackendResult& r) { got = r; });
        EXPECT_FALSE(got) << "a completion ran inside Send";
        EXPECT_TRUE(service->WaitIdle(10000));
        world.Step(0.016);
        EXPECT_TRUE(got);
        // Without an answer the caller gets a failure with status 0 instead of an empty optional
        // to dereference, and the test has already failed above.
        return got.value_or(BackendResult{platform::BackendFailure{"no answer", "", 0}, {}});
    }

    // Steps the World until `done`, waiting for the backend between frames; bounded.
    bool Until(const std::function<bool()>& done) {
        // At most 400 steps of 0.016, which is 6.4 seconds of World time. The condition is asked
        // once more after the loop, so one met by the last step still counts; it may therefore run
        // again after it has held and should have no side effects.
        for (int i = 0; i < 400 && !done(); ++i) {
            service->WaitIdle(10000);
            world.Step(0.016);
        }
        return done();
    }
};

TEST_P(RealBackend, TheServiceKeepsTheTicketAndRefusalsCarryTheMessage) {
    // Asked before any sign-in, to show the refusal that the same request no longer gets further
    // down.
    auto info = Call("player/info", engine::Json::object());
    ASSERT_FALSE(info.Ok());
    EXPECT_EQ(info.error->code, "NotAuthenticated");
    EXPECT_EQ(info.error->status, 401);

    auto signIn =
        Call("login/device", {{"titleId", "T"}, {"deviceId", "dev-1"}, {"createAccount", true}});
    ASSERT_TRUE(signIn.Ok()) << signIn.error->message;
    EXPECT_TRUE(service->HasTicket());
    // The ticket stays inside the service and is kept out of the reply. The next request passes no
    // credentials, so its success shows that the service adds the ticket itself.
    EXPECT_FALSE(signIn.reply.contains("ticket"));
    info = Call("player/info", engine::Json::object());
    ASSERT_TRUE(info.Ok()) << info.error->message;
    EXPECT_EQ(info.reply["playerId"], signIn.reply["playerId"]);

    auto wrong =
        Call("login/email",
             {{"titleId", "T"}, {"email", "nobody@example.org"}, {"password", "whatever"}});
    ASSERT_FALSE(wrong.Ok());
    EXPECT_EQ(wrong.error->code, "InvalidCredentials");
    // Only the code is compared exactly; the message just has to exist, so its wording may change.
    EXPECT_FALSE(wrong.error->message.empty());

    // Sent after the sign-in with text where a list belongs, so the 400 is about the body and not
    // about a missing ticket.
    auto bad = Call("player/statistics", {{"statistics", "not a list"}});
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.error->status, 400);
}

struct Signed : RealBackend {
    PokerBackendManager* manager = nullptr;
    void SetUp() override {
        RealBackend::SetUp();
        // An ASSERT that fails in the base SetUp returns only from there. Without this check the
        // managers would be built on a World that has no service.
        if (HasFatalFailure()) return;
        world.App().SetDeviceUniqueIdentifier("device-of-this-test");
        platform::SocialSdk::Install(
            world, std::make_unique<platform::StandInSocialSdk>(world, "https://graph.invalid/"));
        engine::GameObject* managers = world.CreateObject("Managers");
        manager = managers->AddComponent<PokerBackendManager>();
        managers->AddComponent<FacebookManager>();
        managers->AddComponent<ResourceManager>();
    }
    // Starts an operation that reports through a completion and steps the World until it does. An
    // empty result means success; it is also what a timeout returns, but then the EXPECT has
    // already failed the test.
    std::optional<BackendError> Run(
        const std::function<void(PokerBackendManager::Completion)>& start) {
        bool done = false;
        std::optional<BackendError> error;
        start([&](std::optional<BackendError> e) {
            done = true;
            error = e;
        });
        EXPECT_TRUE(Until([&] { return done; }));
        return error;
    }
};

TEST_P(Signed, AGuestSignsInAndTheDeviceBalanceAndNameReachTheAccount) {
    // Set before the sign-in, because the new account takes its opening balance from the device.
    ResourceManager::SetCoins(12500);
    int raised = 0;
    auto c = PokerBackendManager::LoggedIn().Connect([&] { ++raised; });
    auto error = Run([&](auto done) { manager->LogInAsGuest("Sam", done); });
    ASSERT_FALSE(error) << error->ErrorMessage;
    EXPECT_TRUE(manager->IsLogIn());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(manager->PlayerName(), "Sam");
    EXPECT_EQ(manager->GetPlayerStats().Coins, 12500);
    EXPECT_TRUE(ResourceManager::IsLocalUrl(manager->AvatarUrl()));
    EXPECT_FALSE(DataProvider::GetValue("RoomInfos", "").empty());  // title data cached

    // A change on the device stays there: the backend's balance, and its leaderboard, keep the
    // chips it took over.
    ResourceManager::EarnCoins(-2500);
    // WaitIdle(0) serves as the condition here, so the step ends once the service has nothing
    // outstanding and the leaderboard is not read too early.
    ASSERT_TRUE(Until([&] { return platform::BackendService::Of(world).WaitIdle(0); }));
    // 12500 - 2500 = 10000 on the device, while the leaderboard below must still show 12500.
    EXPECT_EQ(ResourceManager::Coins(), 10000);
    std::vector<User> board;
    bool boardDone = false;
    manager->GetLeadersBoard("Coins", [&](std::vector<User> users, auto e) {
        EXPECT_FALSE(e);
        board = std::move(users);
        boardDone = true;
    });
    ASSERT_TRUE(Until([&] { return boardDone; }));
    // The data folder is new for each test, so this guest is the only account that can be listed.
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].Name(), "Sam");
    EXPECT_EQ(board[0].Stats()->Coins, 12500);

    // The same device again: the account keeps its name, and the device shows its balance.
    manager->LogOut();
    error = Run([&](auto done) { manager->LogInAsGuest("Other", done); });
    ASSERT_FALSE(error);
    EXPECT_EQ(manager->PlayerName(), "Sam");
    // The sign-in replaced the device's 10000 with the account's 12500, the reverse of the first
    // sign-in, where the device's balance went to the account.
    EXPECT_EQ(ResourceManager::Coins(), 12500);
}

TEST_P(Signed, RegistrationThenEmailSignInAndAWrongPassword) {
    auto error = Run([&](auto done) {
        manager->RegisterBackendUser("Ann", "ann@example.org", "secret-pw", done);
    });
    ASSERT_FALSE(error) << error->ErrorMessage;
    EXPECT_EQ(manager->PlayerName(), "Ann");
    manager->LogOut();
    error = Run([&](auto done) { manager->LogInBackendUser("ANN@example.org", "wrong-pw", done); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->ErrorMessage.empty());
    // After the log-out and the refused attempt no method may be remembered.
    EXPECT_EQ(PokerBackendManager::LastLogInMethod(), PokerBackendManager::LoginMethod::None);
    error =
        Run([&](auto done) { manager->LogInBackendUser("ann@example.org", "secret-pw", done); });
    ASSERT_FALSE(error) << error->ErrorMessage;
    EXPECT_EQ(manager->PlayerName(), "Ann");
}

TEST_P(Signed, TheStandInNetworkOffersItsPeopleAndSignsInAsThePickedOne) {
    std::vector<platform::StandInIdentity> offered;
    // The picker stands in for the person at the screen: it receives the people on offer and
    // answers through chosen, here at once.
    platform::StandInSocialSdk::SetPicker(
        world, [&](const std::vector<platform::StandInIdentity>& identities, auto chosen) {
            offered = identities;
            chosen(std::string("alice"));
        });
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // error. Waiting on the outer one lets a failure end the wait as well.
    std::optional<std::optional<std::runtime_error>> got;
    manager->LogInWithFacebook([&](std::optional<std::runtime_error> e) { got = e; });
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    ASSERT_FALSE(*got) << (*got)->what();
    ASSERT_GE(offered.size(), 2u);
    EXPECT_TRUE(manager->IsLogIn());
    EXPECT_EQ(manager->MLoginMethod(), PokerBackendManager::LoginMethod::Facebook);
    // The fallback "?" turns a missing name into a failed comparison instead of an exception. The
    // next check but one rules out two empty names that happen to match.
    EXPECT_EQ(manager->PlayerName(), FacebookManager::Instance()->FullName().value_or("?"));
    EXPECT_FALSE(manager->PlayerName().empty());

    // A guest links the network: the same account then signs in with it.
    manager->LogOut();
    // The network has its own sign-in, ended separately from the manager's, so that alice is not
    // still signed in there when bob is picked.
    platform::SocialSdk::Of(world).LogOut();
    // A different device id, so that the guest gets an account of its own.
    world.App().SetDeviceUniqueIdentifier("another-device");
    ASSERT_FALSE(Run([&](auto done) { manager->LogInAsGuest("Guest Bob", done); }));
    const std::string guestId = manager->PlayerId();
    platform::StandInSocialSdk::SetPicker(
        world, [&](const auto&, auto chosen) { chosen(std::string("bob")); });
    std::optional<bool> linked;
    manager->ConnectToFacebook([&](bool ok) { linked = ok; });
    ASSERT_TRUE(Until([&] { return linked.has_value(); }));
    EXPECT_TRUE(*linked);
    // Linking must add the network to the guest's account and not switch to another one, so the id
    // stays the same while the login method changes.
    EXPECT_EQ(manager->PlayerId(), guestId);
    EXPECT_EQ(manager->MLoginMethod(), PokerBackendManager::LoginMethod::Facebook);

    // alice is bob's friend on the network, and so in the game.
    std::optional<std::vector<User>> friends;
    manager->GetFriends([&](std::vector<User> users, auto e) {
        EXPECT_FALSE(e);
        friends = std::move(users);
    });
    ASSERT_TRUE(Until([&] { return friends.has_value(); }));
    // This test's folder holds two accounts, alice's and the linked guest's, so a list of one also
    // means the player is not counted as a friend.
    ASSERT_EQ(friends->size(), 1u);
}

// Supplies the last part of the test name, as in Backends/Signed.SomeTest/Embedded. GoogleTest
// accepts only letters, digits and underscores here.
const auto NAME = [](const auto& info) {
    return std::string(info.param == Where::Embedded ? "Embedded" : "Server");
};
INSTANTIATE_TEST_SUITE_P(Backends, RealBackend, ::testing::Values(Where::Embedded, Where::Server),
                         NAME);
// Signed needs its own line: deriving from RealBackend does not pass on that suite's parameters.
INSTANTIATE_TEST_SUITE_P(Backends, Signed, ::testing::Values(Where::Embedded, Where::Server), NAME);

}  // namespace

namespace {

// Runs for both backends although it stands below the instantiation, because GoogleTest combines
// tests and parameters when it starts up. Signs in once through the picker, replaces what a
// restart would lose, and then expects TryAutoLogIn to reach the same account.
TEST_P(Signed, TheNextRunSignsInWithTheSameSocialPersonWithoutAsking) {
    platform::StandInSocialSdk::SetPicker(
        world, [&](const auto&, auto chosen) { chosen(std::string("carol")); });
    std::optional<std::optional<std::runtime_error>> got;
    manager->LogInWithFacebook([&](std::optional<std::runtime_error> e) { got = e; });
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    ASSERT_FALSE(*got);
    // Copied now, since the manager is logged out before the comparison at the end.
    const std::string player = manager->PlayerId();

    // A new run: the backend (embedded: its tokens gone with it) and the network start afresh;
    // only the credential store and the preferences remain.
    manager->LogOut();
    if (GetParam() == Where::Embedded) {
        // The old backend is let go before the same folder is opened again, so that two of them do
        // not hold the data at once. In the server case the server and its service simply keep
        // running.
        platform::BackendService::Install(world, nullptr);
        std::string error;
        auto reopened = platform::local::OpenEmbeddedBackend(world, data.string(), error);
        ASSERT_TRUE(reopened) << error;
        // Until waits through this pointer, which would otherwise still point to the service just
        // replaced.
        service = reopened.get();
        platform::BackendService::Install(world, std::move(reopened));
    }
    platform::SocialSdk::Install(
        world, std::make_unique<platform::StandInSocialSdk>(world, "https://graph.invalid/"));
    bool asked = false;
    // Notes that it was called and then declines, so a sign-in that does ask cannot succeed by way
    // of the picker.
    platform::StandInSocialSdk::SetPicker(world, [&](const auto&, auto chosen) {
        asked = true;
        chosen(std::nullopt);
    });
    // Empty until the callback runs, so a false result ends the wait and is reported by the check
    // below it, not as a timeout.
    std::optional<bool> signedIn;
    manager->TryAutoLogIn([&](bool ok) { signedIn = ok; });
    ASSERT_TRUE(Until([&] { return signedIn.has_value(); }));
    EXPECT_TRUE(*signedIn);
    EXPECT_FALSE(asked);
    EXPECT_EQ(manager->PlayerId(), player);
}

}  // namespace
