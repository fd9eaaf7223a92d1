// One account on two devices, and a sign-out, in one process: the second device is told it sits
// at the table already, takes the chat over (the first says so and stays off), and signing out
// ends the session's table and chat connections and its tokens.
#include "menu/main_menu_panel.h"
#include "social_worlds.h"

namespace social_test {
namespace {

using Devices = SocialWorlds;

TEST_F(Devices, TheSecondDeviceAtTheSameStakeIsToldItSitsThereAlready) {
    Client& first = SignIn("Ann");
    OpenTable(first);
    Client& second = SignIn("Ann");
    ASSERT_EQ(second.id, first.id);
    second.In([] {
        GameManager::LoadTheGame(LoadGameData{true, STAKE, std::nullopt, std::nullopt});
        return 0;
    });
    ASSERT_TRUE(Until([&] { return !PopUp(second).first.empty(); }, 10));
    EXPECT_EQ(PopUp(second), std::pair(std::string("Table Unavailable"),
                                       std::string(Driver::ALREADY_SEATED_MESSAGE)));
    EXPECT_FALSE(Seated(second));
    EXPECT_TRUE(Seated(first));
    // Its one button goes back to the menu; the first device plays on.
    second.In([] {
        Menu::SharedUIManager::PopUpPanel()->MViewModel().Buttons.at(0).Action();
        return 0;
    });
    EXPECT_TRUE(Until(
        [&] { return second.In([&] { return second.world->ActiveScene(); }) == MAIN_MENU_SCENE; },
        5));
    Seconds(2);
    EXPECT_TRUE(Seated(first));
}

TEST_F(Devices, TheSecondDeviceTakesTheChatOverAndTheFirstSaysSoAndStaysOff) {
    MakeFriends("Ann", "Bob");
    Client& bob = SignIn("Bob");
    Client& first = SignIn("Ann");
    EXPECT_TRUE(Until([&] { return StatusOf(bob, first.id) == 2; }, 2));
    Client& second = SignIn("Ann");

    ASSERT_TRUE(Until([&] { return !PopUp(first).first.empty(); }, 2));
    EXPECT_EQ(PopUp(first).first, Menu::SharedUIManager::SIGNED_IN_ELSEWHERE_TITLE);
    EXPECT_EQ(ChatOf(first)->DisconnectedCause(), platform::ChatDisconnectCause::SignedInElsewhere);
    EXPECT_TRUE(PopUp(second).first.empty());
    // Past the longest backoff: the first device never takes the chat back.
    Seconds(70);
    EXPECT_EQ(ChatOf(first)->State(), platform::ChatState::Disconnected);
    EXPECT_EQ(ChatOf(second)->State(), platform::ChatState::Connected);
    EXPECT_EQ(StatusOf(bob, first.id), 2);

    // Bob's invitation reaches Ann where she is now.
    OpenTable(bob);
    bob.In([&] {
        Invitation invitation;
        invitation.roomId = platform::RoomService::Of(*bob.world).CurrentRoom()->name;
        invitation.roomInfoId = STAKE;
        invitation.friendId = first.id;
        invitation.inviteIndex = 2;
        InvitationManager::InviteFriend(invitation);
        return 0;
    });
    EXPECT_TRUE(Until([&] { return !NoticeText(second).empty(); }, 2));
    EXPECT_TRUE(NoticeText(first).empty());
}

TEST_F(Devices, SigningOutEndsTheSessionsConnectionsAndTokensAndOpensTheSignInChoice) {
    MakeFriends("Ann", "Bob");
    Client& bob = SignIn("Bob");
    Client& ann = SignIn("Ann");
    EXPECT_TRUE(Until([&] { return StatusOf(bob, ann.id) == 2; }, 2));
    // What the session's tokens open, held by something that is not the game: a room client.
    std::string token;
    ann.In([&] {
        platform::BackendService::Of(*ann.world)
            .Send("realtime/token", {{"appId", "rooms"}},
                  [&](const platform::BackendResult& r) { token = r.reply.value("token", ""); });
        return 0;
    });
    ASSERT_TRUE(Until([&] { return !token.empty(); }, 1));
    struct Recorder : platform::RoomCallbacks {
        std::vector<std::string> disconnected;
        void OnDisconnected(const std::string& cause) override { disconnected.push_back(cause); }
    };
    Client& holder = *clients.emplace_back(std::make_unique<Client>());
    holder.world = std::make_unique<engine::World>(9);
    platform::local::LocalRoomClient* rooms = nullptr;
    Recorder* heard = nullptr;
    auto connect = [&] {
        holder.In([&] {
            auto client = std::make_unique<platform::local::LocalRoomClient>(*relay, *holder.world);
            rooms = client.get();
            platform::RoomService::Install(*holder.world, std::move(client));
            heard = holder.world->CreateObject("heard")->AddComponent<Recorder>();
            rooms->SetAuthValues({ann.id, ann.id, token});
            rooms->Connect("2.0");
            return 0;
        });
    };
    connect();
    ASSERT_TRUE(Until([&] { return rooms->InLobby(); }, 1));

    ann.In([] {
        auto* main = engine::World::Current().Find("MainMenuPanel", true);
        main->GetComponent<Menu::MainMenuPanel>()->OnClickSignOut();
        return 0;
    });
    Frames(2);
    ann.In([&] {
        EXPECT_FALSE(PokerBackendManager::Instance()->IsLogIn());
        EXPECT_EQ(PokerBackendManager::LastLogInMethod(), PokerBackendManager::LoginMethod::None);
        EXPECT_TRUE(ann.world->Find("LogInGroupPanel", true)->ActiveSelf());
        EXPECT_FALSE(ann.world->Find("Profile", true)->ActiveSelf());
        EXPECT_EQ(MessengerManager::Instance()->ChatClient(), nullptr);
        return 0;
    });
    EXPECT_TRUE(Until([&] { return StatusOf(bob, ann.id) == 0; }, 1));
    EXPECT_TRUE(Until([&] { return !heard->disconnected.empty(); }, 1));
    EXPECT_EQ(heard->disconnected, std::vector<std::string>{"signed out"});
    EXPECT_EQ(chat->Service().ConnectionCount(), 1u);  // Bob's

    // The token lets nobody in any more.
    holder.In([&] { return (holder.world->Destroy(&heard->GetGameObject()), 0); });
    Frames(1);
    connect();
    EXPECT_TRUE(Until([&] { return !heard->disconnected.empty(); }, 1));
    EXPECT_EQ(heard->disconnected, std::vector<std::string>{"token of a session that ended"});
}

}  // namespace
}  // namespace social_test
