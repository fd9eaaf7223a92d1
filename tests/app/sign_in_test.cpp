// A newcomer signs in from the menu by tapping, on the backend embedded in the game (as
// ./play.sh runs it with no server): as a guest, then links the stand-in social network by
// picking a person from its list. Pictures go to build/screenshots/ (signin_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "account/avatar_selection_panel.h"
#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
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
#include "platform/sdl/game_window.h"
#include "session/game_manager.h"
#include "social/messenger_manager.h"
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

}  // namespace
