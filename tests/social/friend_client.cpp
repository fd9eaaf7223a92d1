// A headless player for the process tests of friends and invitations: it starts as the game
// starts with `--server` (backend over HTTP, room relay and chat over WebSocket), signs in as the
// guest of the device "device-<name>", and then runs the real messenger, invitation manager,
// invitation notice and table driver. It prints what happens as JSON lines on standard output
// and takes commands, one a line, on standard input:
//
//   table                   open an online table of the "bronze" stake
//   invite ID SEAT          invite the friend ID to seat SEAT of this table
//   accept | reject         answer the invitation on the notice
//   send ID TEXT...         a private message as it is, for messages the game would never send
//   quit
//
// Events: {"event":"signedIn","id"}, {"event":"chat","state":"connected"},
// {"event":"status","user","status"}, {"event":"message","sender","text"},
// {"event":"notice","state","text","seat"}, {"event":"seated","room","seat"}.
//
// `--speed N` runs the game clock N times faster than the wall clock, so that the notice's
// time-outs pass quickly; the network is as fast as it is.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "app/game_config.h"
#include "app/game_start.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"
#include "menu/invitation_notification_panel.h"
#include "menu/shared_ui_manager.h"
#include "platform/room_service.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "social/invitation_manager.h"
#include "social/messenger_manager.h"
#include "table/player.h"

using namespace ZidoDizi;

namespace {

void Print(const engine::Json& event) {
    std::cout << engine::ToJsonText(event) << std::endl;
}

class Commands {
  public:
    Commands() {
        _reader = std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) Push(line);
            Push("quit");
        });
        _reader.detach();  // blocked in a read until the process ends
    }
    std::optional<std::string> Next() {
        std::lock_guard lock(_mutex);
        if (_lines.empty()) return std::nullopt;
        auto line = std::move(_lines.front());
        _lines.pop_front();
        return line;
    }

  private:
    void Push(std::string line) {
        std::lock_guard lock(_mutex);
        _lines.push_back(std::move(line));
    }
    std::mutex _mutex;
    std::deque<std::string> _lines;
    std::thread _reader;
};

}  // namespace

int main(int argc, char** argv) {
    std::string server, name;
    double speed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--server") server = value;
        if (key == "--name") name = value;
        if (key == "--speed") speed = std::stod(value);
    }
    if (server.empty() || name.empty()) {
        std::cerr << "usage: friend_client --server URL --name NAME [--speed N]\n";
        return 2;
    }
    engine::LogSinks::SetStderr(std::getenv("FRIEND_CLIENT_VERBOSE") != nullptr);
    const auto data = std::filesystem::temp_directory_path() /
                      ("shortstud-friend-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);

    int code = 0;
    {
        engine::World world(7);
        engine::World::Scope scope(world);
        app::ConnectServices(world, data.string(), server);
        world.App().SetDeviceUniqueIdentifier("device-" + name);
        app::PrepareWorld(
            world, [](const std::string&, int, bool) { return app::GlyphMask{}; }, MAIN_MENU_SCENE);
        Commands commands;
        auto connection =
            MessengerManager::GotMessage().Connect([](std::string sender, std::string text) {
                Print({{"event", "message"}, {"sender", sender}, {"text", text}});
            });
        std::map<std::string, int> seen;
        bool signingIn = false, signedIn = false, onChat = false, seated = false;
        std::string lastNotice;
        ShowState noticeState = ShowState::Hide;
        auto last = std::chrono::steady_clock::now();
        for (bool running = true; running;) {
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            world.Step(std::min(dt, 0.1) * speed);

            auto* backend = PokerBackendManager::Instance();
            if (backend && !signingIn && world.ActiveScene() == MAIN_MENU_SCENE) {
                signingIn = true;
                backend->LogInAsGuest(name, [](std::optional<BackendError> error) {
                    if (error) Print({{"event", "error"}, {"message", error->ErrorMessage}});
                });
            }
            if (backend && backend->IsLogIn() && !signedIn) {
                signedIn = true;
                ResourceManager::SetCoins(20000);
                Print({{"event", "signedIn"}, {"id", backend->PlayerId()}});
            }
            auto* messenger = MessengerManager::Instance();
            const bool connected =
                messenger && messenger->ChatClient() &&
                messenger->ChatClient()->State() == platform::ChatState::Connected;
            if (connected != onChat) {
                onChat = connected;
                Print({{"event", "chat"}, {"state", connected ? "connected" : "disconnected"}});
            }
            for (const auto& u : MessengerManager::Users()) {
                const int status = static_cast<int>(u.Status());
                auto it = seen.find(u.Id());
                if (it != seen.end() && it->second == status) continue;
                seen[u.Id()] = status;
                Print({{"event", "status"}, {"user", u.Id()}, {"status", status}});
            }
            auto* notice = Menu::SharedUIManager::Instance()
                               ? Menu::SharedUIManager::Instance()->InvitationNotificationPanel()
                               : nullptr;
            // A notice counts as new when it starts to show (the next one may follow the last
            // without a frame between them) or its text changes.
            const bool opening = notice && notice->CurrentShowState() != noticeState &&
                                 (notice->CurrentShowState() == ShowState::ShowAnimation ||
                                  notice->CurrentShowState() == ShowState::Show) &&
                                 noticeState != ShowState::ShowAnimation;
            if (notice) noticeState = notice->CurrentShowState();
            const bool shown = notice && (noticeState == ShowState::ShowAnimation ||
                                          noticeState == ShowState::Show);
            const std::string text =
                shown && notice->NoticeText() ? notice->NoticeText()->GetText() : std::string();
            if (text != lastNotice || opening) {
                lastNotice = text;
                if (!text.empty())
                    Print({{"event", "notice"},
                           {"state", static_cast<int>(notice->Invitation().state)},
                           {"text", text},
                           {"seat", notice->Invitation().inviteIndex}});
            }
            auto* driver = LevelManager::Instance();
            const bool atTable = driver &&
                                 driver->GetConnectionState() == ConnectionState::Connected &&
                                 driver->MyPlayer();
            if (atTable && !seated) {
                Print({{"event", "seated"},
                       {"room", driver->InvitationTable()},
                       {"seat", driver->MyPlayer()->Index()}});
            }
            seated = atTable;

            while (auto line = commands.Next()) {
                std::istringstream in(*line);
                std::string command;
                in >> command;
                if (command == "quit") {
                    running = false;
                } else if (command == "table") {
                    GameManager::LoadTheGame(
                        LoadGameData{true, "bronze", std::nullopt, std::nullopt});
                } else if (command == "invite" && driver) {
                    Invitation inv;
                    int seat = 0;
                    in >> inv.friendId >> seat;
                    inv.inviteIndex = seat;
                    inv.roomId = driver->InvitationTable();
                    inv.roomInfoId = driver->RoomInfo() ? driver->RoomInfo()->Id() : "";
                    InvitationManager::InviteFriend(inv);
                } else if (command == "accept" && notice && notice->Showing()) {
                    notice->Accept();
                } else if (command == "reject" && notice && notice->Showing()) {
                    notice->Reject();
                } else if (command == "send") {
                    std::string to, rest;
                    in >> to;
                    std::getline(in >> std::ws, rest);
                    MessengerManager::SendMessage(to, rest);
                } else {
                    Print({{"event", "error"}, {"message", "cannot " + *line}});
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        platform::BackendService::Of(world).WaitIdle(2000);
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return code;
}
