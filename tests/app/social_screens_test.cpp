// The leaderboard and the friends screens on the backend embedded in the game, driven by taps at
// the window's two common sizes. Other players are made through a second handle on the same
// database, as other installs would make them on a server. Pictures go to build/screenshots/
// (social_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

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
#include "menu/friends_panel.h"
#include "menu/leaders_board_panel.h"
#include "menu/sign_in_panels.h"
#include "platform/backend_service.h"
#include "platform/clipboard.h"
#include "platform/local/local_backend_service.h"
#include "platform/sdl/game_window.h"
#include "services/backend/backend.h"
#include "session/game_manager.h"
#include "ui/show_hidable.h"
#include "window_fixture.h"

namespace {

using namespace ZidoDizi;
using Json = nlohmann::json;

// A window size in pixels, the parameter of every test below. Picture names carry only the width,
// so two sizes with the same width would overwrite each other's pictures.
struct Size {
    int w, h;
};

// Two handles work on one database file: the game's own, wired in through the world, and `others`,
// on which the tests call operations directly as other players. The screens learn of what `others`
// does only when they ask the backend, so the tests wait with Until instead of checking at once.
class SocialScreens : public window_test::WindowTest<::testing::TestWithParam<Size>> {
  protected:
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share this path, which is why SetUp empties it first.
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("shortstud-social-" + std::to_string(::getpid()));
    std::unique_ptr<services::backend::Api> others;

    void SetUp() override {
        std::filesystem::remove_all(data);
        OpenWindow(GetParam().w, GetParam().h);
        // A fatal assertion inside OpenWindow returns only from OpenWindow, so without this check
        // the code below would go on to dereference a window that may not exist.
        if (HasFatalFailure()) return;
        app::ConnectServices(world, data.string(), "");
        app::PrepareWorld(world, *window, MAIN_MENU_SCENE);
        std::string error;
        auto options = platform::local::EmbeddedBackendOptions(data.string(), error);
        ASSERT_TRUE(error.empty()) << error;
        // This has to be the file the game's embedded backend uses: with any other, the players
        // made through `others` would never reach the screens.
        options.database = (data / "backend.sqlite").string();
        services::backend::BackendEnvironment env;
        env.log = [](const std::string&) {};
        others = services::backend::CreateBackend(options, std::move(env));
        Frames(3);
    }
    void TearDown() override {
        // Both users of the database go before its directory is deleted, and the base's TearDown
        // comes last because the first step still needs the world.
        platform::BackendService::Install(world, nullptr);
        others.reset();
        std::filesystem::remove_all(data);
        WindowTest::TearDown();
    }
    std::string Suffix() const { return std::to_string(GetParam().w); }

    // Sends one operation straight to the backend and returns the parsed reply. `ticket` says
    // which player is calling; the login is the one call made without it. The status check is an
    // EXPECT because gtest's fatal assertions need a function that returns void, so after a
    // failure the reply is still parsed.
    Json Other(const std::string& op, const Json& body, const std::string& ticket = "") {
        auto reply = others->Handle({op, body.dump(), ticket, "local"});
        EXPECT_EQ(reply.status, 200) << op << ": " << reply.body;
        return Json::parse(reply.body);
    }
    // Another player with a name and chips; its ticket and id.
    std::pair<std::string, std::string> Player(const std::string& name, int coins) {
        // The device id is built from the name, so different names sign in from different devices.
        // The ticket in the reply then makes the following calls act for this player.
        auto in =
            Other("login/device",
                  {{"titleId", "T"}, {"deviceId", "device-" + name}, {"createAccount", true}});
        const std::string ticket = in["ticket"];
        Other("player/displayname", {{"displayName", name}}, ticket);
        Other("player/avatar", {{"avatarUrl", "local/" + std::to_string(coins % 5)}}, ticket);
        Other("player/deviceBalance", {{"coins", coins}}, ticket);
        return {ticket, in["playerId"]};
    }
    void SignInAsGuest(const std::string& name) {
        auto* backend = PokerBackendManager::Instance();
        ASSERT_NE(backend, nullptr);
        // The sign-in calls the backend manager directly instead of tapping through this panel, so
        // the panel has to be put away by hand.
        Named("LogInGroupPanel")->GetComponent<Menu::LogInGroupPanel>()->Hide(false, nullptr);
        backend->LogInAsGuest(name, nullptr);
        ASSERT_TRUE(Until([&] { return backend->IsLogIn(); }));
        ASSERT_TRUE(Until([&] { return !Named("ProgressPanel")->ActiveSelf(); }, 4));
        // The day's first sign-in offers the daily reward over the menu once the backend says
        // so; put it away.
        ASSERT_TRUE(Until([&] { return platform::BackendService::Of(world).WaitIdle(0); }));
        // With the backend idle its answer is in, but the panel may need a few frames to appear;
        // looking for it at once could miss it and leave it covering the menu that the tests tap.
        Frames(5);
        if (auto* daily = Named("DailyRewardPanel"); daily && daily->ActiveSelf())
            daily->GetComponent<ZidoDizi::ShowHidable>()->Hide(false, nullptr);
        Frames(5);
    }
};

TEST_P(SocialScreens, TheLeaderboardListsThePlayersWithTheOwnRowMarked) {
    // In order of rank. The longest name has the fewest chips, so it ends up at index 11, on the
    // second page, and that page's picture shows how a long name fits.
    const char* names[] = {"Ada",
                           "Basil",
                           "Cleo",
                           "Dmitri",
                           "Esther",
                           "Farouk",
                           "Gwen",
                           "Hiroshi",
                           "Ines",
                           "Jules",
                           "Kwame Mensah-Oduya"};
    // The chips run 90000, 83000, 76000, 69000, 62000 and so on down to 20000. The own 65000 falls
    // between Dmitri's 69000 and Esther's 62000, which is index 4.
    for (int i = 0; i < 11; ++i) Player(names[i], 90000 - 7000 * i);
    // The own chips between the others, taken over from the device: the 5th place.
    ResourceManager::SetCoins(65000);
    // The device's coins are set before this call, because signing in is what takes them over.
    SignInAsGuest("Sam");
    auto* backend = PokerBackendManager::Instance();
    ASSERT_TRUE(Until([&] { return platform::BackendService::Of(world).WaitIdle(0); }));

    Tap(Named("MainMenuPanel")->FindChild("Leaders"));
    auto* board = Named("LeadersBoardPanel")->GetComponent<Menu::LeadersBoardPanel>();
    // Eleven made players and Sam.
    ASSERT_TRUE(Until([&] { return board->Tiles().size() == 12; }));
    Frames(15);  // the show animation and the pictures
    const auto tiles = board->Tiles();
    EXPECT_EQ(tiles[0]->MViewModel().User.Name(), "Ada");
    // Stays -1 when no row is marked, and the loop keeps the last marked one, so a missing mark or
    // a second one further down both fail the comparison with 4.
    int mine = -1;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i]->MViewModel().IsMine) mine = static_cast<int>(i);
    EXPECT_EQ(mine, 4);
    EXPECT_EQ(tiles[4]->MViewModel().User.Id(), backend->PlayerId());
    // A page of eight: the own row's page is shown, the next one waits behind ">".
    EXPECT_TRUE(tiles[4]->GetGameObject().ActiveSelf());
    // Indexes 0 to 7 fill the first page, so 8 is the first row of the second. After the tap both
    // rows are checked again, since the new page must replace the old one and not add to it.
    EXPECT_FALSE(tiles[8]->GetGameObject().ActiveSelf());
    Picture("social_leaders_" + Suffix() + ".png");
    Tap(In("LeadersBoardPanel", "Pages")->FindChild(">"));
    Frames(2);
    EXPECT_TRUE(tiles[8]->GetGameObject().ActiveSelf());
    EXPECT_FALSE(tiles[4]->GetGameObject().ActiveSelf());
    Picture("social_leaders_page2_" + Suffix() + ".png");
}

TEST_P(SocialScreens, FriendsAreAddedByNameAndRequestsAnsweredFromTheMenu) {
    auto [annTicket, annId] = Player("Ann", 500);
    auto [bobTicket, bobId] = Player("Bob", 400);
    auto [cleoTicket, cleoId] = Player("Cleo", 300);
    // Sam has to exist before the requests below, which find the player by this name.
    SignInAsGuest("Sam");
    auto* backend = PokerBackendManager::Instance();
    // The profile shows the own id whole, and copies it.
    engine::GameObject* profile = Named("MainMenuPanel")->FindChild("Profile");
    EXPECT_EQ(profile->FindChild("Id")->GetComponent<engine::Text>()->GetText(),
              "ID " + backend->PlayerId());
    Tap(profile->FindChild("Copy"));
    // The clipboard gets the bare id, without the "ID " that the label puts before it.
    EXPECT_EQ(platform::Clipboard::Of(world).GetText(), backend->PlayerId());
    Frames(1);
    EXPECT_EQ(
        profile->FindChild("Copy")->FindChild("Label")->GetComponent<engine::Text>()->GetText(),
        "Copied");
    Picture("social_menu_copied_" + Suffix() + ".png");

    // Ann and Bob ask Sam by name; the menu sees it at its next look.
    Other("friends/request", {{"to", "Sam"}}, annTicket);
    Other("friends/request", {{"to", "Sam"}}, bobTicket);
    engine::GameObject* badge = profile->FindChild("Friends")->FindChild("Badge");
    // The requests went in through the other handle, so nothing tells the menu about them. The
    // long limit leaves room for its next periodic look.
    ASSERT_TRUE(Until([&] { return badge->ActiveSelf(); }, 35));
    Frames(1);
    EXPECT_EQ(badge->FindChild("Count")->GetComponent<engine::Text>()->GetText(), "2");
    engine::GameObject* notice = Named("FriendNotice");
    ASSERT_TRUE(notice->ActiveSelf());
    EXPECT_EQ(notice->GetComponentInChildren<engine::Text>()->GetText(),
              "2 players want to be your friend");
    Picture("social_menu_" + Suffix() + ".png");
    Tap(profile->FindChild("Friends"));
    auto* panel = Named("FriendsPanel")->GetComponent<Menu::FriendsPanel>();
    ASSERT_TRUE(Until([&] { return panel->Tiles().size() == 2; }));
    Frames(15);
    Picture("social_friends_requests_" + Suffix() + ".png");

    // Accept Ann, decline Bob, ask Cleo by name.
    auto tileOf = [&](const std::string& name) -> Menu::FriendTileUI* {
        // Searches the panel's current tiles at every call, so that no tile pointer is kept across
        // frames in which the list may change. Gives null when nobody of that name is listed,
        // which the waits below check for.
        for (auto* t : panel->Tiles())
            if (t->GetUser().Name() == name) return t;
        return nullptr;
    };
    ASSERT_NE(tileOf("Ann"), nullptr);
    Tap(&tileOf("Ann")->AcceptButton()->GetGameObject());
    ASSERT_TRUE(Until([&] {
        auto* t = tileOf("Ann");
        return t && t->GetKind() == Menu::FriendTileUI::Kind::Friend;
    }));
    Tap(&tileOf("Bob")->DeclineButton()->GetGameObject());
    // Only Ann is left: a declined request leaves the list, while an accepted one stays as a
    // friend.
    ASSERT_TRUE(Until([&] { return panel->Tiles().size() == 1; }));
    // Nobody offline shows otherwise; nothing waits for an answer any more.
    EXPECT_EQ(
        tileOf("Ann")->GetGameObject().FindChild("State")->GetComponent<engine::Text>()->GetText(),
        "Offline");
    EXPECT_FALSE(badge->ActiveSelf());
    In("FriendsPanel", "AddFriend")->GetComponent<engine::InputField>()->SetText("Cleo");
    Tap(In("FriendsPanel", "Add Friend"));
    // Ann, and the request to Cleo that is still open.
    ASSERT_TRUE(Until([&] { return panel->Tiles().size() == 2; }));
    Frames(15);
    EXPECT_FALSE(panel->StatusIsError());
    EXPECT_EQ(In("FriendsPanel", "Status")->GetComponent<engine::Text>()->GetText(),
              "Request sent to Cleo");
    EXPECT_EQ(tileOf("Cleo")->GetKind(), Menu::FriendTileUI::Kind::Outgoing);
    // Only the player who was asked can accept, so the sender's tile offers no such button.
    EXPECT_FALSE(tileOf("Cleo")->AcceptButton()->GetGameObject().ActiveSelf());

    // Cleo accepts on her own screen: the open list shows her as a friend within seconds.
    Other("friends/answer", {{"from", backend->PlayerId()}, {"accept", true}}, cleoTicket);
    ASSERT_TRUE(Until(
        [&] {
            auto* t = tileOf("Cleo");
            return t && t->GetKind() == Menu::FriendTileUI::Kind::Friend;
        },
        10));
    EXPECT_EQ(notice->GetComponentInChildren<engine::Text>()->GetText(),
              "Cleo accepted your friend request");
    EXPECT_EQ(In("FriendsPanel", "Status")->GetComponent<engine::Text>()->GetText(),
              "Cleo accepted your friend request");
    Frames(15);
    Picture("social_friends_" + Suffix() + ".png");

    // A name nobody has: the backend's reason, in red.
    In("FriendsPanel", "AddFriend")->GetComponent<engine::InputField>()->SetText("Nobody");
    Tap(In("FriendsPanel", "Add Friend"));
    // The flag was false after the request to Cleo, so its turning true belongs to this attempt.
    ASSERT_TRUE(Until([&] { return panel->StatusIsError(); }));
    Frames(2);
    EXPECT_EQ(In("FriendsPanel", "Status")->GetComponent<engine::Text>()->GetText(),
              "No player has this id or name.");
    Picture("social_friends_error_" + Suffix() + ".png");

    // The backend kept it all: Ann lists Sam, Bob does not.
    auto annFriends = Other("friends", {{"includeSocialFriends", false}}, annTicket);
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(annFriends["friends"].size(), 1u);
    EXPECT_EQ(annFriends["friends"][0]["playerId"], backend->PlayerId());
    EXPECT_TRUE(Other("friends", {{"includeSocialFriends", false}}, bobTicket)["friends"].empty());
    // And the game's friends list has Ann and Cleo.
    std::vector<User> listed;
    // The list arrives through the callback in a later frame. `listed` is captured by reference
    // and has to stay alive until the wait below is over; an empty answer would run that wait into
    // its limit and fail.
    backend->GetFriends([&](std::vector<User> users, auto) { listed = std::move(users); });
    ASSERT_TRUE(Until([&] { return !listed.empty(); }));
    std::vector<std::string> ids;
    for (const auto& u : listed) ids.push_back(u.Id());
    // The backend makes the ids, so their order cannot be known beforehand; sorting both sides
    // compares them as sets.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> want{annId, cleoId};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ids, want);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SocialScreens, ::testing::Values(Size{1280, 720}, Size{960, 540}),
                         [](const auto& info) {
                             // Names the cases "1280x720" and "960x540". gtest allows only
                             // letters, digits and underscores here, hence the plain "x".
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

}  // namespace
