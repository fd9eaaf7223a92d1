// Push messages the way the game gets them: PushMessagingManager over the chat push client, the
// backend's push identity and a chat service; messages end as notifications. In-process (the
// embedded backend and the in-process chat, as ./play.sh runs it), and shortstud-server as a
// process with the operator's `shortstud-server publish`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "../../server/server_harness.h"
#include "../../server/server_process.h"
#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/local/local_backend_service.h"
#include "platform/local/local_chat.h"
#include "platform/net/http_backend_service.h"
#include "platform/net/net_chat_client.h"
#include "platform/notification_service.h"
#include "platform/push_service.h"
#include "platform/standin_social_sdk.h"
#include "rewards/notification_manager.h"
#include "rewards/push_messaging_manager.h"
#include "services/chat/chat_service.h"
#include "services/chat/push_identity.h"

namespace {

using namespace ZidoDizi;
using Shown = platform::RecordingNotificationService::Shown;

// Process id and counter make the name unique between processes and between calls; removing it
// first clears what an earlier process with the same id may have left.
std::filesystem::path TempFolder() {
    static int n = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("shortstud-push-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// The game's run-wide managers in a World whose backend and chat the test chooses.
struct Game {
    engine::World world;
    engine::World::Scope scope{world};
    // Pointers to objects the World's side owns. `notifications` stays null until the notification
    // manager asks for its service.
    platform::BackendService* service = nullptr;
    platform::RecordingNotificationService* notifications = nullptr;
    PokerBackendManager* manager = nullptr;

    using BackendMaker = std::function<std::unique_ptr<platform::BackendService>(engine::World&)>;
    Game(const BackendMaker& makeBackend, platform::ChatClientFactory chat,
         const std::string& storedToken = "") {
        auto backend = makeBackend(world);
        service = backend.get();
        platform::BackendService::Install(world, std::move(backend));
        world.App().SetDeviceUniqueIdentifier("device-of-the-push-test");
        platform::SocialSdk::Install(
            world, std::make_unique<platform::StandInSocialSdk>(world, "https://graph.invalid/"));
        // Plays the part of a token saved by an earlier start, so it has to be in place before the
        // managers are created.
        if (!storedToken.empty()) PushMessagingManager::SetToken(storedToken);
        NotificationManager::UseService(world, [this] {
            auto made = std::make_unique<platform::RecordingNotificationService>();
            notifications = made.get();
            return made;
        });
        // The client gets a function and not a copy of the token, so it can ask again after the
        // token has changed. "Short Stud" is the title for messages that bring none.
        PushMessagingManager::UseClient(world, [this, chat] {
            return std::make_unique<platform::ChatPushClient>(
                world, chat, [] { return PushMessagingManager::Token(); }, "Short Stud");
        });
        // The components come last, when the services they use have been installed.
        engine::GameObject* managers = world.CreateObject("Managers");
        manager = managers->AddComponent<PokerBackendManager>();
        managers->AddComponent<FacebookManager>();
        managers->AddComponent<ResourceManager>();
        managers->AddComponent<NotificationManager>();
        managers->AddComponent<PushMessagingManager>();
    }
    // Takes the backend out while the World and the other members still exist.
    ~Game() { platform::BackendService::Install(world, nullptr); }

    // The cast is valid only because the constructor installs a ChatPushClient; a Game with
    // another client type would need another accessor.
    auto* Client() {
        return static_cast<platform::ChatPushClient*>(PushMessagingManager::Instance()->Client());
    }
    // Frames until `done`, letting the backend (and a network peer) answer; bounded.
    bool Until(const std::function<bool()>& done, int frames = 2000) {
        for (int i = 0; i < frames && !done(); ++i) {
            service->WaitIdle(10000);
            world.Step(0.016);
            if (i > 20) std::this_thread::yield();
        }
        return done();
    }
    void SignIn() {
        bool done = false;
        manager->LogInAsGuest("Listener", [&](std::optional<BackendError> e) {
            EXPECT_FALSE(e) << e->ErrorMessage;
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done; }));
    }
    // Reads the token back from the account. A refused request gives "(failed)" and an account
    // without a token gives an empty string, so the two cannot be confused in a comparison.
    std::string UploadedToken() {
        std::optional<std::string> token;
        service->Send("player/info", engine::Json::object(), [&](const platform::BackendResult& r) {
            token =
                r.Ok() ? engine::JsonString(r.reply["userData"], "token").value_or("") : "(failed)";
        });
        EXPECT_TRUE(Until([&] { return token.has_value(); }));
        return token.value_or("");
    }
};

// The embedded backend and a chat service of this process that checks its tokens.
struct PushInProcess : ::testing::Test {
    std::filesystem::path data = TempFolder();
    // Declared before `chat`, which is built on a reference to it, so it is destroyed after it.
    std::unique_ptr<services::chat::FunctionFriends> friends =
        std::make_unique<services::chat::FunctionFriends>(nullptr);
    std::unique_ptr<platform::local::LocalChat> chat;

    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        std::string error;
        auto options = platform::local::EmbeddedBackendOptions(data.string(), error);
        ASSERT_TRUE(error.empty()) << error;
        services::chat::ChatConfig config;
        // The chat service checks tokens with the secret the embedded backend signs them with;
        // with a different one the game's client could not connect.
        config.tokenSecret = options.realtimeSecret;
        config.log = [](std::string_view) {};
        chat = std::make_unique<platform::local::LocalChat>(config, *friends);
    }
    void TearDown() override {
        std::filesystem::remove_all(data);
        engine::LogSinks::SetStderr(true);
    }
    // Each call opens the backend again over the same folder, while the chat service is shared by
    // all starts of a test. `storedToken` stands for what the device kept from the start before.
    std::unique_ptr<Game> Start(const std::string& storedToken = "") {
        return std::make_unique<Game>(
            [this](engine::World& world) -> std::unique_ptr<platform::BackendService> {
                std::string error;
                auto made = platform::local::OpenEmbeddedBackend(world, data.string(), error);
                EXPECT_TRUE(made) << error;
                return made;
            },
            chat->Factory(), storedToken);
    }
};

TEST_F(PushInProcess, TheDeviceGetsAPushTokenThatTheSignInUploadsAndKeepsItAtTheNextStart) {
    std::string token;
    {
        auto game = Start();
        ASSERT_TRUE(game->Until([&] { return !PushMessagingManager::Token().empty(); }));
        token = PushMessagingManager::Token();
        EXPECT_TRUE(services::chat::IsPushId(token)) << token;
        // Before the sign-in nothing was uploaded; the sign-in uploads the stored token.
        game->SignIn();
        // Each check sends a request and waits for its own reply, so far fewer rounds than the
        // default are allowed.
        EXPECT_TRUE(game->Until([&] { return game->UploadedToken() == token; }, 50));
    }
    {
        // A new World remembers nothing, so the token is handed in. Once the client is connected
        // it must still be the same, which shows that a known device is not given a second one.
        auto game = Start(token);
        ASSERT_TRUE(
            game->Until([&] { return game->Client()->State() == platform::ChatState::Connected; }));
        EXPECT_EQ(PushMessagingManager::Token(), token);
    }
}

TEST_F(PushInProcess, MessagesToAllBecomeNotificationsOnTheirChannel) {
    auto game = Start();
    // Once the subscription is in, a message reaches the device.
    bool reached = false;
    // Publish returns how many subscribers it reached, so 1 means the subscription is in. The flag
    // stops further probes: Until calls the condition again after success, and without the flag
    // that call would publish a second one.
    ASSERT_TRUE(game->Until([&] {
        reached = reached || chat->Service().Publish(PushMessagingManager::TOPIC_ALL, "probe") == 1;
        return reached;
    }));
    // The probe becomes a notification too. It has to arrive and be cleared here, or the first
    // case would find it in place of its own.
    ASSERT_TRUE(game->Until([&] { return game->notifications->shown.size() == 1; }));
    game->notifications->shown.clear();
    struct Case {
        const char* text;
        Shown shown;
    };
    // Covers the forms a message can take: plain text gets the default title and channel, JSON
    // with title and body keeps them, a channelId overrides the channel, and JSON without those
    // fields is shown as its raw text.
    const Case cases[] = {
        {"Double chips tonight", {"Short Stud", "Double chips tonight", "ImportantNotifications"}},
        {R"({"title":"Tournament","body":"Starts at 8"})",
         {"Tournament", "Starts at 8", "ImportantNotifications"}},
        {R"({"title":"Quiet","body":"news","channelId":"DefaultNotifications"})",
         {"Quiet", "news", "DefaultNotifications"}},
        {R"({"no":"notification in it"})",
         {"Short Stud", R"({"no":"notification in it"})", "ImportantNotifications"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chat->Service().Publish(PushMessagingManager::TOPIC_ALL, c.text), 1u);
        ASSERT_TRUE(game->Until([&] { return !game->notifications->shown.empty(); })) << c.text;
        EXPECT_EQ(game->notifications->shown.back(), c.shown) << c.text;
        // The wait above ends as soon as the list is not empty, so each case has to start from an
        // empty one.
        game->notifications->shown.clear();
    }
}

// The manager's own rules, on a client the test drives.
struct ScriptedClient final : platform::PushClient {
    void CheckAndFixDependenciesAsync(
        std::function<void(platform::PushDependencyStatus)> done) override {
        done(platform::PushDependencyStatus::Unavailable);
    }
    void Subscribe(const std::string& topic) override { topics.push_back(topic); }
    void Service(double) override {}
    std::vector<std::string> topics;
};

TEST_F(PushInProcess, TokensReplaceEachOtherAnEmptyOneChangesNothingAndOneWhileSignedInIsUploaded) {
    ScriptedClient* client = nullptr;
    engine::World world;
    engine::World::Scope scope(world);
    std::string error;
    platform::BackendService::Install(
        world, platform::local::OpenEmbeddedBackend(world, data.string(), error));
    // The manager owns the client it asks for; the test keeps only a pointer, which is null until
    // then and is checked after the first step.
    PushMessagingManager::UseClient(world, [&client] {
        auto made = std::make_unique<ScriptedClient>();
        client = made.get();
        return made;
    });
    world.App().SetDeviceUniqueIdentifier("device-of-the-token-test");
    engine::GameObject* managers = world.CreateObject("Managers");
    auto* manager = managers->AddComponent<PokerBackendManager>();
    managers->AddComponent<ResourceManager>();
    managers->AddComponent<PushMessagingManager>();
    auto step = [&] {
        platform::BackendService::Of(world).WaitIdle(10000);
        world.Step(0.016);
    };
    step();
    ASSERT_NE(client, nullptr);
    // The subscription does not wait for the (failed) dependency check.
    EXPECT_EQ(client->topics, std::vector<std::string>{"/topics/all"});

    client->TokenReceived("push-first");
    EXPECT_EQ(PushMessagingManager::Token(), "push-first");
    // An empty token must not wipe the stored one, so the value from the line before is expected
    // again.
    client->TokenReceived("");
    EXPECT_EQ(PushMessagingManager::Token(), "push-first");
    client->TokenReceived("push-second");
    EXPECT_EQ(PushMessagingManager::Token(), "push-second");

    bool signedIn = false;
    // A failed sign-in leaves the flag false, so the loop runs out and the assertion below reports
    // it.
    manager->LogInAsGuest("Sam", [&](auto e) { signedIn = !e; });
    for (int i = 0; i < 200 && !signedIn; ++i) step();
    ASSERT_TRUE(signedIn);
    // Arrives after the sign-in, so the sign-in's own upload cannot account for it; the manager
    // has to send it by itself.
    client->TokenReceived("push-third");
    std::optional<std::string> uploaded;
    // Gives the upload time to reach the backend before the account is read back.
    for (int i = 0; i < 5; ++i) step();
    platform::BackendService::Of(world).Send(
        "player/info", engine::Json::object(), [&](const platform::BackendResult& r) {
            uploaded = engine::JsonString(r.reply["userData"], "token").value_or("");
        });
    for (int i = 0; i < 20 && !uploaded; ++i) step();
    // Comparing the optional itself also fails when no reply came within the 20 steps.
    EXPECT_EQ(uploaded, "push-third");

    // Disabled, the manager hears nothing.
    managers->SetActive(false);
    client->TokenReceived("push-fourth");
    EXPECT_EQ(PushMessagingManager::Token(), "push-third");
    // There is no Game here whose destructor would do this, so the backend is taken out by hand
    // before the World goes.
    platform::BackendService::Install(world, nullptr);
}

// shortstud-server as a process: the game's push client connects over the network, and the
// operator's command reaches it. Waits are bounded.
TEST(PushProcess, TheOperatorsPublishCommandReachesAConnectedGameAsANotification) {
    const std::string key = "the operator key of this test, 32 bytes or more";
    const auto data = TempFolder();
    engine::LogSinks::SetStderr(false);
    // The operator key travels in the environment and not among the arguments. The checks further
    // down require that it appears in neither process's log.
    server::testing::ServerProcess server(
        {"--listen", "127.0.0.1:0", "--data", data.string(), "--threads", "2"},
        {"SHORTSTUD_CHAT_OPERATOR_KEY=" + key});
    auto port = server.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(server.WaitForLine("database open"));
    const std::string url = "http://127.0.0.1:" + std::to_string(*port);
    Game game(
        [url](engine::World& world) -> std::unique_ptr<platform::BackendService> {
            return std::make_unique<platform::net::HttpBackendService>(
                world, platform::net::HttpBackendOptions{url});
        },
        platform::net::NetChatClientFactory({"127.0.0.1", std::to_string(*port), "/chat"}));
    // Ten times the usual number of frames, because the answers come from another process over the
    // network and the limit counts frames, not time.
    ASSERT_TRUE(game.Until([&] { return game.Client()->State() == platform::ChatState::Connected; },
                           20000));

    // Runs the same program with the "publish" command and returns its exit code. A command that
    // has not ended after 20 seconds gives -1, which matches none of the expected codes.
    auto publish = [&](std::vector<std::string> args, std::vector<std::string> env) {
        args.insert(args.begin(), "publish");
        server::testing::ServerProcess command(std::move(args), std::move(env));
        auto status = command.WaitForExit(std::chrono::seconds(20));
        for (const auto& line : command.Log()) EXPECT_EQ(line.find(key), std::string::npos);
        return status.value_or(-1);
    };
    const std::string to = "127.0.0.1:" + std::to_string(*port);
    // A wrong key and a missing key end with different codes, 1 and 2, so a script can tell a
    // refusal from a command that was not set up.
    EXPECT_EQ(publish({"--to", to, "anything"}, {"SHORTSTUD_CHAT_OPERATOR_KEY=not the key"}), 1);
    EXPECT_EQ(publish({"--to", to, "anything"}, {}), 2);  // no key at all
    // The subscription may still be on its way: the first publish can reach nobody.
    int frames = 0;
    ASSERT_TRUE(game.Until(
        [&] {
            if (!game.notifications->shown.empty()) return true;
            // Publishes on the first check and then on each 200th after it (checks 1, 201, 401),
            // so a message sent before the subscription was in is followed by another. More than
            // one may therefore arrive, and only the first is compared.
            if (frames++ % 200 == 0) {
                EXPECT_EQ(publish({"--to", to, "--title", "Tonight", "Double chips at 8"},
                                  {"SHORTSTUD_CHAT_OPERATOR_KEY=" + key}),
                          0);
            }
            return false;
        },
        20000));
    EXPECT_EQ(game.notifications->shown.front(),
              (Shown{"Tonight", "Double chips at 8", "ImportantNotifications"}));
    for (const auto& line : server.Log()) EXPECT_EQ(line.find(key), std::string::npos);
    // The device's registration is counted under its own name.
    server::testing::Client http(*port);
    auto metrics = http.Request1(boost::beast::http::verb::get, "/metrics", "");
    ASSERT_TRUE(metrics);
    // Only the presence of the route's label is checked; the count depends on how often the client
    // registered.
    EXPECT_NE(metrics->body.find("route=\"api/push/register\""), std::string::npos);
    std::filesystem::remove_all(data);
    engine::LogSinks::SetStderr(true);
}

}  // namespace
