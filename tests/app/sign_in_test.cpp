// A newcomer signs in from the menu by tapping, on the backend embedded in the game (as
// ./play.sh runs it with no server): as a guest, then links the stand-in social network by
// picking a person from its list. Pictures go to build/screenshots/ (signin_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "account/avatar_selection_panel.h"
#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/chat_start.h"
#include "app/embedded_rooms.h"
#include "app/game_config.h"
#include "app/game_start.h"
#include "engine/button.h"
#include "engine/input_field.h"
#include "engine/log.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/ui_events.h"
#include "menu/social_identity_panel.h"
#include "platform/backend_service.h"
#include "platform/local/local_room_client.h"
#include "platform/room_callbacks.h"
#include "platform/sdl/game_window.h"
#include "session/game_manager.h"
#include "social/messenger_manager.h"
#include "ui/show_hidable.h"
#include "window_fixture.h"

namespace {

using namespace ZidoDizi;

class SignIn : public window_test::WindowTest<> {
  protected:
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("shortstud-signin-" + std::to_string(::getpid()));

    void SetUp() override {
        std::filesystem::remove_all(data);
        OpenWindow();
        if (HasFatalFailure()) return;
        app::ConnectServices(world, data.string(), "");
        app::PrepareWorld(world, *window, MAIN_MENU_SCENE);
        Frames(3);
    }
    void TearDown() override {
        platform::BackendService::Install(world, nullptr);
        std::filesystem::remove_all(data);
        WindowTest::TearDown();
    }
    // One press of the keys together, through the input layer as the window queues them.
    void Press(std::vector<engine::Key> keys) {
        for (auto k : keys) world.GetInput().QueueKeyDown(k);
        Frames(1);
        for (auto k : keys) world.GetInput().QueueKeyUp(k);
        Frames(1);
    }
    void Type(const std::string& text) {
        world.GetInput().QueueText(text);
        Frames(1);
    }
    engine::InputField* Field(const char* panel, const char* name) {
        auto* o = In(panel, name);
        return o ? o->GetComponent<engine::InputField>() : nullptr;
    }
    std::string ProfileName() {
        auto* main = Named("MainMenuPanel");
        auto* name = main ? main->FindChild("Profile")->FindChild("Name") : nullptr;
        return name ? name->GetComponent<engine::Text>()->GetText() : "";
    }
};

TEST_F(SignIn, ANewcomerSignsInAsAGuestAndLinksTheSocialNetwork) {
    auto* backend = PokerBackendManager::Instance();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(platform::BackendService::Of(world).Where(), "embedded");
    EXPECT_EQ(world.App().DeviceUniqueIdentifier().size(), 32u);

    // The first launch opens the choice; the guest screen asks for a name.
    ASSERT_TRUE(Named("LogInGroupPanel")->ActiveSelf());
    Tap(In("LogInGroupPanel", "As Guest"));
    ASSERT_TRUE(Until([&] { return Named("LogInAsGuestPanel")->ActiveSelf(); }, 2));
    In("LogInAsGuestPanel", "Name")->GetComponent<engine::InputField>()->SetText("Sam");
    Tap(In("LogInAsGuestPanel", "Play"));
    ASSERT_TRUE(Until([&] { return backend->IsLogIn(); }));
    Frames(2);
    EXPECT_EQ(In("LogInAsGuestPanel", "Status")->GetComponent<engine::Text>()->GetText(),
              "Logged In Successfully!");
    Picture("signin_guest_done.png");
    ASSERT_TRUE(Until([&] { return !Named("LogInAsGuestPanel")->ActiveSelf(); }, 3));
    ASSERT_TRUE(Until([&] { return !Named("ProgressPanel")->ActiveSelf(); }, 3));
    EXPECT_EQ(ProfileName(), "Sam");
    EXPECT_FALSE(Named("MainMenuPanel")->FindChild("Sign In")->ActiveSelf());
    // Signed in, the messenger is on the chat inside the game as this account, and Available.
    EXPECT_TRUE(Until(
        [&] {
            auto* m = MessengerManager::Instance();
            return m && m->ChatClient() && m->ChatClient()->UserId() == backend->PlayerId() &&
                   MessengerManager::User()->Status() == UserStatus::Available;
        },
        2));

    // The day's first sign-in offers the daily reward over the menu; collecting it uncovers it.
    ASSERT_TRUE(Until([&] { return Named("DailyRewardPanel")->ActiveSelf(); }, 3));
    const int wallet = ResourceManager::Coins();
    Tap(In("DailyRewardPanel", "Collect"));
    ASSERT_TRUE(Until([&] { return !Named("DailyRewardPanel")->ActiveSelf(); }, 3));
    EXPECT_GT(ResourceManager::Coins(), wallet);
    Picture("signin_profile.png");

    // Linking: the stand-in network lists its people; picking one links it to this account.
    auto* connect = Named("MainMenuPanel")->FindChild("Profile")->FindChild("Connect Facebook");
    ASSERT_TRUE(connect->ActiveInHierarchy());
    Tap(connect);
    auto* identities = Named("SocialIdentityPanel")->GetComponent<Menu::SocialIdentityPanel>();
    ASSERT_TRUE(Until(
        [&] { return identities->GetGameObject().ActiveSelf() && !identities->Rows().empty(); }));
    Frames(10);
    Picture("signin_social_list.png");
    ASSERT_GE(identities->Rows().size(), 2u);
    Menu::IdentityRow* alice = nullptr;
    for (auto* row : identities->Rows())
        if (row->Name()->GetText().find("Alice") != std::string::npos) alice = row;
    ASSERT_NE(alice, nullptr);
    Tap(&alice->GetGameObject());
    ASSERT_TRUE(Until(
        [&] { return backend->MLoginMethod() == PokerBackendManager::LoginMethod::Facebook; }));
    Frames(10);
    EXPECT_FALSE(connect->ActiveInHierarchy());
    EXPECT_EQ(ProfileName(), "Alice Archer");
    EXPECT_TRUE(Until([&] { return !Named("ProgressPanel")->ActiveSelf(); }, 3));
    Picture("signin_linked.png");

    // The avatar choice now offers the network's picture first; picking it makes it the avatar.
    Tap(Named("MainMenuPanel")->FindChild("Avatar"));
    auto* avatars = Named("AvatarSelectionPanel")->GetComponent<AvatarSelectionPanel>();
    ASSERT_TRUE(Until([&] { return avatars->Showing() && !avatars->Tiles().empty(); }, 2));
    const std::string social = FacebookManager::Instance()->AvatarUrl();
    ASSERT_FALSE(social.empty());
    EXPECT_EQ(avatars->Tiles().front()->Url(), social);
    EXPECT_EQ(avatars->Tiles().size(), ResourceManager::AvatarUrls().size() + 1);
    Frames(10);
    Picture("signin_avatars_social.png");
    // Eleven tiles still fit the box.
    const engine::Rect box = In("AvatarSelectionPanel", "X")
                                 ->Parent()
                                 ->GetComponent<engine::RectTransform>()
                                 ->WorldRect();
    for (auto* tile : avatars->Tiles()) {
        const engine::Rect r =
            tile->GetGameObject().GetComponent<engine::RectTransform>()->WorldRect();
        EXPECT_TRUE(box.Contains({r.x, r.y}) && box.Contains({r.x + r.width, r.y + r.height}))
            << tile->Url();
    }
    const engine::Vec2 at = avatars->Tiles()
                                .front()
                                ->GetGameObject()
                                .GetComponent<engine::RectTransform>()
                                ->WorldRect()
                                .Center();
    world.GetInput().QueueClick(at);
    ASSERT_TRUE(Until([&] { return !avatars->Showing(); }, 2));
    EXPECT_EQ(ResourceManager::AvatarUrl(), social);
}

// The whole registration from the keyboard: typing goes where the screen puts it, Tab moves
// on, the registration takes over the address and password, Enter sends it; the passwords show as
// stars only. Escape then closes what is open and, over the bare menu, asks before leaving.
TEST_F(SignIn, ANewcomerRegistersFromTheKeyboardAndEscapeClosesWhatIsOpen) {
    auto* backend = PokerBackendManager::Instance();
    ASSERT_TRUE(Named("LogInGroupPanel")->ActiveSelf());
    Tap(In("LogInGroupPanel", "With E-mail"));
    ASSERT_TRUE(Until([&] { return Field("LogInEmailPanel", "Email")->IsFocused(); }, 2));
    Type("kim@example.org");
    Press({engine::Key::Tab});
    EXPECT_TRUE(Field("LogInEmailPanel", "Password")->IsFocused());
    const std::string password = "Secret-Words-42";
    Type(password);
    const std::string stars(password.size(), '*');
    EXPECT_EQ(Field("LogInEmailPanel", "Password")->DisplayText(), stars);
    Picture("signin_email_typed.png");

    Tap(In("LogInEmailPanel", "Register"));
    ASSERT_TRUE(Until([&] { return Field("RegisterPanel", "Name")->IsFocused(); }, 2));
    EXPECT_FALSE(Named("LogInEmailPanel")->ActiveSelf());
    EXPECT_EQ(Field("RegisterPanel", "Email")->GetText(), "kim@example.org");
    EXPECT_EQ(Field("RegisterPanel", "Password")->GetText(), password);
    EXPECT_EQ(Field("RegisterPanel", "Password")->DisplayText(), stars);
    Type("Kim");
    Picture("signin_register_typed.png");
    Press({engine::Key::Return});
    ASSERT_TRUE(Until([&] { return backend->IsLogIn(); }));
    Frames(2);
    EXPECT_EQ(In("RegisterPanel", "Status")->GetComponent<engine::Text>()->GetText(),
              "Registered Successfully!");
    ASSERT_TRUE(Until([&] { return !Named("RegisterPanel")->ActiveSelf(); }, 3));
    ASSERT_TRUE(Until([&] { return !Named("ProgressPanel")->ActiveSelf(); }, 3));
    EXPECT_EQ(ProfileName(), "Kim");

    // The daily reward opened over the menu: Escape closes it, and only it.
    ASSERT_TRUE(Until([&] { return Named("DailyRewardPanel")->ActiveSelf(); }, 3));
    Press({engine::Key::Escape});
    ASSERT_TRUE(Until([&] { return !Named("DailyRewardPanel")->ActiveSelf(); }, 2));
    EXPECT_FALSE(Named("PopUpPanel")->ActiveSelf());
    // Over the bare menu it asks; asked, the key waits for the answer.
    Press({engine::Key::Escape});
    ASSERT_TRUE(Until([&] { return Named("PopUpPanel")->ActiveSelf(); }, 2));
    Frames(10);
    EXPECT_EQ(In("PopUpPanel", "Title")->GetComponent<engine::Text>()->GetText(), "Exit?");
    Press({engine::Key::Escape});
    Frames(10);
    EXPECT_TRUE(Named("PopUpPanel")->ActiveSelf());
    Tap(In("PopUpPanel", "Button"));  // "No"
    ASSERT_TRUE(Until([&] { return !Named("PopUpPanel")->ActiveSelf(); }, 2));
    EXPECT_FALSE(world.App().QuitRequested());
}

// Signing out ends the session in the backend inside the game and in its relay and chat: a
// connection made with the session's token is closed, the token opens nothing any more, and the
// device is its own guest at the tables again. The remembered password is forgotten.
TEST_F(SignIn, SigningOutEndsTheSessionEverywhereInTheGameAndOpensTheChoice) {
    auto* backend = PokerBackendManager::Instance();
    Tap(In("LogInGroupPanel", "X"));
    backend->RegisterBackendUser("Sam", "sam@example.org", "a good password", nullptr);
    ASSERT_TRUE(Until([&] { return backend->IsLogIn(); }));
    ASSERT_EQ(PrefManager::GetRememberedPassword(), "a good password");
    ASSERT_TRUE(Until([&] {
        auto* m = MessengerManager::Instance();
        return m && m->ChatClient() && m->ChatClient()->State() == platform::ChatState::Connected;
    }));
    for (auto* panel : world.FindObjectsOfType<ShowHidable>(true))
        if (panel->Showing() && panel->GetGameObject().Name() != "MainMenuPanel")
            panel->Hide(false, nullptr);
    Frames(2);
    Picture("signin_profile_sign_out.png");

    // The session's tokens, in a room client and a chat client of another World.
    std::map<std::string, std::string> tokens;
    for (const char* app : {"rooms", "chat"})
        platform::BackendService::Of(world).Send("realtime/token", {{"appId", app}},
                                                 [&tokens, app](const platform::BackendResult& r) {
                                                     tokens[app] = r.reply.value("token", "");
                                                 });
    ASSERT_TRUE(Until([&] { return tokens.size() == 2; }));
    struct Heard : platform::RoomCallbacks {
        std::vector<std::string> disconnected;
        void OnDisconnected(const std::string& cause) override { disconnected.push_back(cause); }
    };
    struct Quiet : platform::IChatClientListener {
        void DebugReturn(platform::ChatDebugLevel, const std::string&) override {}
        void OnDisconnected() override {}
        void OnConnected() override {}
        void OnChatStateChange(platform::ChatState) override {}
        void OnGetMessages(const std::string&, const std::vector<std::string>&,
                           const std::vector<std::string>&) override {}
        void OnPrivateMessage(const std::string&, const std::string&, const std::string&) override {
        }
        void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
        void OnUnsubscribed(const std::vector<std::string>&) override {}
        void OnStatusUpdate(const std::string&, int, bool, const std::string&) override {}
        void OnUserSubscribed(const std::string&, const std::string&) override {}
        void OnUserUnsubscribed(const std::string&, const std::string&) override {}
    } quiet;
    const std::string id = backend->PlayerId();
    engine::World other(6);
    Heard* heard = nullptr;
    platform::local::LocalRoomClient* holder = nullptr;
    auto connect = [&] {
        engine::World::Scope in(other);
        if (heard) other.Destroy(&heard->GetGameObject());
        heard = other.CreateObject("Heard")->AddComponent<Heard>();
        auto client =
            std::make_unique<platform::local::LocalRoomClient>(app::EmbeddedRelay(), other);
        holder = client.get();
        platform::RoomService::Install(other, std::move(client));
        holder->SetAuthValues({id, id, tokens["rooms"]});
        holder->Connect("2.0");
    };
    // Both Worlds' frames, the backend's worker done before each, until `done` (two seconds).
    auto both = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 60 && !done(); ++i) {
            platform::BackendService::Of(world).WaitIdle(10000);
            Frames(1);
            engine::World::Scope in(other);
            other.Step(window_test::DT);
        }
        return done();
    };
    connect();
    ASSERT_TRUE(both([&] { return holder->InLobby(); })) << ::testing::PrintToString(heard->disconnected);

    Tap(Named("MainMenuPanel")->FindChild("Profile")->FindChild("Sign Out"));
    EXPECT_TRUE(both([&] { return !heard->disconnected.empty(); }));
    EXPECT_FALSE(backend->IsLogIn());
    EXPECT_TRUE(Named("LogInGroupPanel")->ActiveSelf());
    EXPECT_FALSE(Named("MainMenuPanel")->FindChild("Profile")->ActiveSelf());
    EXPECT_TRUE(Named("MainMenuPanel")->FindChild("Sign In")->ActiveSelf());
    EXPECT_EQ(PrefManager::GetRememberedPassword(), "");
    EXPECT_EQ(PokerBackendManager::LastLogInMethod(), PokerBackendManager::LoginMethod::None);
    EXPECT_EQ(MessengerManager::Instance()->ChatClient(), nullptr);
    EXPECT_EQ(heard->disconnected, std::vector<std::string>{"signed out"});

    connect();
    EXPECT_TRUE(both([&] { return !heard->disconnected.empty(); }));
    EXPECT_EQ(heard->disconnected, std::vector<std::string>{"token of a session that ended"});
    auto chat = app::EmbeddedChatFactory()(quiet);
    platform::ChatAuthValues auth;
    auth.UserId = id;
    auth.AddAuthParameter("token", tokens["chat"]);
    chat->Connect("chat", "2.0", auth);
    chat->Service();
    EXPECT_EQ(chat->DisconnectedCause(), platform::ChatDisconnectCause::AuthenticationRefused);

    // Signed out, the device plays its guest tables as itself.
    auto& rooms = platform::RoomService::Of(world);
    rooms.Connect("2.0");
    ASSERT_TRUE(Until([&] { return rooms.InLobby(); }, 2));
    EXPECT_EQ(rooms.LocalPlayer().userId, "device-" + world.App().DeviceUniqueIdentifier());
}

}  // namespace
