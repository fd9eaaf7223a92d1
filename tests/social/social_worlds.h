#pragma once
// Signed-in players in one process: each a World with the game's own scenes (its seat played by
// the computer opponent's rules), all on one backend handler (a temporary SQLite file), one room
// relay and one chat service, the relay and the chat checking the backend's tokens and sessions
// as in the game (a sign-out closes the session's connections at once: everything here runs on
// the main thread already, so without the game's hop to it). The messenger is set up as the game
// sets it up, over the backend session. Fixed step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../support/worlds.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/scenes.h"
#include "engine/log.h"
#include "engine/world.h"
#include "menu/invitation_notification_panel.h"
#include "menu/shared_ui_manager.h"
#include "platform/local/local_backend_service.h"
#include "platform/local/local_chat.h"
#include "platform/local/local_relay.h"
#include "platform/local/local_room_client.h"
#include "services/backend/backend.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "social/invitation_manager.h"
#include "social/messenger_manager.h"
#include "social/session_messenger_backend.h"
#include "table/player.h"

namespace social_test {

using namespace ZidoDizi;
using Driver = ZidoDizi::MultiPlayer::LevelManager;
using Json = nlohmann::json;

// The backend, chat and relay must all be given this same value, or tokens issued by the first
// would be refused by the other two.
inline constexpr const char* SECRET = "the realtime secret of these tests, long enough";
using test_support::DT;
inline constexpr const char* STAKE = "bronze";

// The id stays empty until SignIn has seen the chat connection come up, so it is usable only on a
// client that SignIn returned.
struct Client : test_support::WorldClient {
    std::string name;
    std::string id;  // the backend's player id
};

class SocialWorlds : public test_support::Worlds<Client, 30> {
  protected:
    // The process id keeps test processes running side by side apart; tests within one process
    // reuse the path one after another.
    std::filesystem::path data = std::filesystem::temp_directory_path() /
                                 ("shortstud-social-worlds-" + std::to_string(::getpid()));
    std::shared_ptr<services::backend::Api> api;
    // The chat service receives this by reference, so it is declared before it and therefore
    // destroyed after it.
    std::unique_ptr<services::chat::FunctionFriends> friends;
    std::unique_ptr<platform::local::LocalChat> chat;
    std::unique_ptr<platform::local::LocalRelay> relay;

    void SetUp() override {
        Worlds::SetUp();
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data / "titledata");
        // No filler players: an empty seat stays empty until somebody is invited to it.
        std::ofstream(data / "titledata" / "FakeUsers.json") << R"({"users":[]})";
        std::ofstream(data / "titledata" / "GameSettings.json")
            << R"({"_playerTurnTime":6,"_dailyBonus":1000})";
        services::backend::BackendOptions options;
        options.database = (data / "backend.sqlite").string();
        options.titleDataFolder = (data / "titledata").string();
        options.realtimeSecret = SECRET;
        services::backend::BackendEnvironment env;
        env.log = [](const std::string&) {};
        api = services::backend::CreateBackend(options, std::move(env));
        friends = std::make_unique<services::chat::FunctionFriends>(
            [this](const std::string& id) { return api->FriendIds(id); });
        services::chat::ChatConfig chatConfig;
        chatConfig.tokenSecret = SECRET;
        chatConfig.sessions = platform::local::EmbeddedSessions(api);
        chatConfig.log = [](std::string_view) {};
        chat = std::make_unique<platform::local::LocalChat>(chatConfig, *friends);
        services::rooms::RelayConfig relayConfig;
        relayConfig.tokenSecret = SECRET;
        relayConfig.sessions = platform::local::EmbeddedSessions(api);
        relayConfig.log = [](std::string_view) {};
        relay = std::make_unique<platform::local::LocalRelay>(relayConfig);
        api->OnSessionEnded([this](const std::string&, const std::string& session) {
            if (relay) relay->Relay().EndSession(session);
            if (chat) chat->Service().EndSession(session);
        });
    }
    void TearDown() override {
        clients.clear();
        relay.reset();
        chat.reset();
        std::filesystem::remove_all(data);
        Worlds::TearDown();
    }

    // Sends one operation directly to the backend, without a world. A status other than 200 is
    // recorded as a failure but does not stop the call: the body is still parsed, and one that is
    // not JSON throws. The ticket stays empty for the login itself.
    Json Call(const std::string& op, const Json& body, const std::string& ticket = "") {
        auto reply = api->Handle({op, body.dump(), ticket, "local"});
        EXPECT_EQ(reply.status, 200) << op << ": " << reply.body;
        return Json::parse(reply.body);
    }
    // The account of a device as the game's guest sign-in makes it: its ticket and id.
    std::pair<std::string, std::string> Account(const std::string& name) {
        auto in = Call(
            "login/device",
            {{"titleId", "ShortStud"}, {"deviceId", "device-" + name}, {"createAccount", true}});
        const std::string ticket = in["ticket"];
        // The notices show this name to friends, as in "Ann is Invited to Bronze Table".
        Call("player/displayname", {{"displayName", name}}, ticket);
        return {ticket, in["playerId"]};
    }
    // The request carries the first player's ticket and the acceptance the second's, so both sides
    // act. Call it before either signs in, since a running messenger does not pick up new friends
    // by itself.
    void MakeFriends(const std::string& a, const std::string& b) {
        auto [ta, ia] = Account(a);
        auto [tb, ib] = Account(b);
        Call("friends/request", {{"to", ib}}, ta);
        Call("friends/answer", {{"from", ia}, {"accept", true}}, tb);
    }

    // A player in the menu, signed in as a guest on the device "device-<name>", with chips, its
    // messenger connected.
    Client& SignIn(const std::string& name, int coins = 20000) {
        // The client is held by pointer, so the returned reference stays valid when further
        // players are added.
        auto& c = *clients.emplace_back(std::make_unique<Client>());
        c.name = name;
        // The size is read after the insertion, so the first player's world gets 301 and the
        // second's 302.
        c.world = std::make_unique<engine::World>(300 + clients.size());
        c.In([&] {
            engine::World& w = *c.world;
            // Has to match the device id in Account and be set before the guest login, or the
            // player would end up on another account without the friendships.
            w.App().SetDeviceUniqueIdentifier("device-" + name);
            platform::BackendService::Install(
                w, std::make_unique<platform::local::LocalBackendService>(
                       w, api, platform::local::LocalBackendService::Mode::Inline));
            platform::RoomService::Install(
                w, std::make_unique<platform::local::LocalRoomClient>(*relay, w));
            // The messenger starts on the login event, so its chat factory and backend must be in
            // place before LogInAsGuest.
            MessengerManager::Configure(chat->Factory(),
                                        std::make_shared<SessionMessengerBackend>());
            // Turning off the embedded fake users goes with the empty FakeUsers.json above: both
            // sources of filler players have to be empty.
            app::RegisterScenes(w, {.autoplay = true, .embeddedFakeUsers = false});
            PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
            w.LoadScene(MAIN_MENU_SCENE);
            w.Step(DT);
            PokerBackendManager::Instance()->LogInAsGuest(name, nullptr);
            return 0;
        });
        // The null checks matter because the chat client does not exist until the login and the
        // friends request have gone through.
        EXPECT_TRUE(Until(
            [&] {
                return c.In([] {
                    auto* m = MessengerManager::Instance();
                    return m && m->ChatClient() &&
                           m->ChatClient()->State() == platform::ChatState::Connected;
                });
            },
            10))
            << name << " is not on chat";
        c.In([&] {
            // Read after the wait because the login must have finished by then; setting the chips
            // here replaces whatever the new account started with.
            c.id = PokerBackendManager::Instance()->PlayerId();
            ResourceManager::SetCoins(coins);
            return 0;
        });
        return c;
    }

    static Driver* DriverOf(Client& c) {
        return c.In([] { return dynamic_cast<Driver*>(LevelManager::Instance()); });
    }
    static bool Seated(Client& c) {
        return c.In([] {
            auto* d = dynamic_cast<Driver*>(LevelManager::Instance());
            return d && d->GetConnectionState() == ConnectionState::Connected && d->MyPlayer();
        });
    }
    static int MySeat(Client& c) {
        return c.In([] {
            auto* d = LevelManager::Instance();
            return d && d->MyPlayer() ? d->MyPlayer()->Index() : -1;
        });
    }
    // The pop-up's title and message while it shows, else empty.
    static std::pair<std::string, std::string> PopUp(Client& c) {
        return c.In([] {
            auto* popUp = Menu::SharedUIManager::PopUpPanel();
            if (!popUp || !popUp->Showing()) return std::pair<std::string, std::string>();
            return std::pair(popUp->MViewModel().Title, popUp->MViewModel().Message);
        });
    }
    static platform::ChatClient* ChatOf(Client& c) {
        return c.In([] {
            auto* m = MessengerManager::Instance();
            return m ? m->ChatClient() : nullptr;
        });
    }
    static std::string RoomOf(Client& c) {
        return c.In([&] {
            auto* room = platform::RoomService::Of(*c.world).CurrentRoom();
            return room ? room->name : std::string();
        });
    }
    static InvitationNotificationPanel* Notice(Client& c) {
        return c.In([] {
            auto* shared = Menu::SharedUIManager::Instance();
            return shared ? shared->InvitationNotificationPanel() : nullptr;
        });
    }
    // The notice's text while it shows, else empty.
    static std::string NoticeText(Client& c) {
        auto* n = Notice(c);
        return n && n->Showing() && n->NoticeText() ? n->NoticeText()->GetText() : std::string();
    }
    static int StatusOf(Client& viewer, const std::string& id) {
        return viewer.In([&] {
            auto* u = MessengerManager::GetUserById(id);
            return u ? static_cast<int>(u->Status()) : -1;
        });
    }
    // Opens an online table of the stake and waits until the player sits at it.
    void OpenTable(Client& c, const std::string& stake = STAKE) {
        c.In([&] {
            GameManager::LoadTheGame(LoadGameData{true, stake, std::nullopt, std::nullopt});
            return 0;
        });
        ASSERT_TRUE(Until([&] { return Seated(c); }, 10)) << c.name << " is not seated";
    }
};

}  // namespace social_test
