/*
 * Builds a World that is ready to play and runs it, either live in a window or off-screen for one
 * picture. Both runs open the window, check for a font, configure the World, attach the window to
 * it and then call PrepareWorld, which makes the art, the managers, the room and table clients and
 * the first scene. The windowed run installs preferences, credentials, backend and store
 * beforehand, because PrepareWorld chooses its clients by the backend it finds. The screenshot run
 * skips those and steps the World itself.
 */
#include "app/game_start.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "account/backend_redeemer.h"
#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/embedded_rooms.h"
#include "app/game_art.h"
#include "app/game_config.h"
#include "app/game_push.h"
#include "app/game_store.h"
#include "app/history_parts.h"
#include "app/scenes.h"
#include "engine/log.h"
#include "menu/main_menu_panel.h"
#include "menu/shared_ui_manager.h"
#include "platform/backend_service.h"
#include "platform/credential_store.h"
#include "platform/curl/curl_web_downloader.h"
#include "platform/net/net_room_client.h"
#include "platform/net/net_table_client.h"
#include "platform/notify/libnotify_service.h"
#include "platform/purchase_service.h"
#include "platform/room_service.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/game_window.h"
#include "platform/secret_service_store.h"
#include "platform/table_client.h"
#include "platform/web_download.h"
#include "rewards/notification_manager.h"
#include "rewards/push_messaging_manager.h"
#include "rewards/stand_in_store_dialog.h"
#include "session/game_manager.h"
#include "social/messenger_manager.h"
#include "ui/screen_shot_manager.h"
#include "ui/show_hidable.h"

namespace app {
namespace {

// The returned function holds a reference to `fonts`, so the library must outlive every copy of
// it.
GlyphSource GlyphsOf(platform::sdl::FontLibrary& fonts) {
    return [&fonts](const std::string& text, int px, bool bold) {
        auto m = fonts.RenderMask(text, px, bold);
        return GlyphMask{m.width, m.height, std::move(m.alpha)};
    };
}

// Every label, button and amount is text: without a font the game cannot be played or shown.
bool FontsReady(platform::sdl::GameWindow& window) {
    if (window.Fonts().Available()) return true;
    std::cerr << "shortstud: no font to draw texts with; install DejaVu Sans (Debian: "
                 "fonts-dejavu-core) or any sans-serif font\n";
    return false;
}

// A screenshot has no chat: the friends' panels show made-up friends, one of each presence, and
// the notice an invitation from the first.
void ShowSampleFriends(const std::string& panelName) {
    auto* messenger = ZidoDizi::MessengerManager::Instance();
    // Samples go only into an untouched messenger; one that is initialized or already has users
    // keeps what it has.
    if (!messenger || messenger->Initialized() || !ZidoDizi::MessengerManager::Users().empty())
        return;
    const auto avatars = ZidoDizi::ResourceManager::AvatarUrls();
    // The modulo keeps the index valid for a short list: with two avatars, index 3 gives the
    // second one. An empty list gives an empty address.
    auto avatar = [&](std::size_t i) { return avatars.empty() ? "" : avatars[i % avatars.size()]; };
    std::vector<ZidoDizi::User> friends{{"sample-1", "Mira Kovalenko", avatar(1)},
                                        {"sample-2", "Dario", avatar(2)},
                                        {"sample-3", "Lena", avatar(3)}};
    messenger->Init({"sample-me", "Guest", avatar(0)}, friends, "");
    // Init starts everyone offline until the chat says otherwise; say it here.
    messenger->OnStatusUpdate("sample-1", static_cast<int>(ZidoDizi::UserStatus::Available), false,
                              "");
    // sample-3 gets no update and so keeps the offline state from Init, which makes the third
    // presence.
    messenger->OnStatusUpdate("sample-2", static_cast<int>(ZidoDizi::UserStatus::Playing), false,
                              "");
    if (panelName != "InvitationNotificationPanel") return;
    auto* shared = Menu::SharedUIManager::Instance();
    if (auto* notice = shared ? shared->InvitationNotificationPanel() : nullptr)
        notice->OnReceiveInvitation({"sample-1", "sample-room", "bronze", "sample-1", "sample-me",
                                     2, ZidoDizi::InvitationState::Waiting});
}

// Closes what the start opened and opens the asked panel, instantly.
bool OpenPanel(engine::World& world, const std::string& name) {
    engine::World::Scope scope(world);
    if (name == "InvitationPanel" || name == "InvitationNotificationPanel") ShowSampleFriends(name);
    if (name == "HandHistoryPanel" || name == "HandReplayPanel") ShowSampleHands(world);
    // The result is false both when no object has this name and when the object found carries no
    // ShowHidable; in either case no other panel has been hidden yet.
    engine::GameObject* target = world.Find(name, true);
    auto* panel = target ? target->GetComponent<ZidoDizi::ShowHidable>() : nullptr;
    if (!panel) return false;
    // MainMenuPanel is spared even when another panel is asked for, so it stays showing along with
    // that one.
    for (auto* other : world.FindObjectsOfType<ZidoDizi::ShowHidable>(true))
        if (other != panel && other->Showing() && other->GetGameObject().Name() != "MainMenuPanel")
            other->Hide(false, nullptr);
    // The store dialog needs a product to ask about, so it opens through Ask instead of Show: with
    // the first product's id, or with "chips" while the product list is empty.
    if (panel->Showing()) {
        // Opened by what it shows (the notice, by its invitation).
    } else if (auto* dialog = dynamic_cast<ZidoDizi::StandInStoreDialog*>(panel))
        dialog->Ask(ZidoDizi::ResourceManager::Products().empty()
                        ? std::string("chips")
                        : ZidoDizi::ResourceManager::Products().front().ProductId(),
                    nullptr);
    else
        panel->Show(false, nullptr);
    return true;
}

}  // namespace

// The steps build on each other: the art exists before the resource manager takes its avatars and
// cards, the managers exist before the purchaser gets its redeemer, and the scenes are registered
// before one is loaded.
void PrepareWorld(engine::World& world, const GlyphSource& glyphs, const std::string& firstScene) {
    engine::World::Scope scope(world);
    GameArt& art = Art(world);
    art.pictures = GeneratePictures(glyphs);
    art.sounds = GenerateSounds();
    {
        // The enclosing block ends the build scope before ResourceManager::Instance() is asked for
        // further down.
        engine::World::BuildScope build(world);
        engine::GameObject* managers = world.CreateObject("Managers");
        // The backend manager wakes first: the resource manager's start-up reads the title data
        // cached by an earlier run (the store's products) through it.
        managers->AddComponent<ZidoDizi::PokerBackendManager>();
        managers->AddComponent<ZidoDizi::FacebookManager>();
        auto* resources = managers->AddComponent<ZidoDizi::ResourceManager>();
        resources->SetAvatars(art.pictures.avatars);
        std::vector<ZidoDizi::CardSuitCardSprites> faces;
        // `s` serves both as the CardSuit value and as the row in cardFaces, so the two suit
        // orders must agree: 3 pairs CardSuit 3 with the Spades row.
        for (int s = 0; s < 4; ++s)
            faces.push_back({static_cast<ZidoDizi::Model::CardSuit>(s), art.pictures.cardFaces[s]});
        resources->SetCardSprites(std::move(faces), art.pictures.cardBack);
        managers->AddComponent<ZidoDizi::GameManager>();
        managers->AddComponent<ZidoDizi::NotificationManager>();
        managers->AddComponent<ZidoDizi::PushMessagingManager>();
        managers->AddComponent<ZidoDizi::ScreenShotManager>();
    }
    // Purchases are credited by the backend from their receipts, once, whichever backend it is.
    if (auto* resources = ZidoDizi::ResourceManager::Instance();
        resources && resources->Purchaser())
        resources->Purchaser()->SetRedeemer(ZidoDizi::RedeemThroughBackend());
    // Online tables are played where the backend is: on the server's relay and table service,
    // which let in only the accounts the server signed in, or on those inside the game.
    const std::string backendAt = platform::BackendService::Of(world).Where();
    if (backendAt.rfind("http", 0) == 0) {
        platform::RoomService::Install(world,
                                       std::make_unique<platform::net::NetRoomClient>(
                                           world, platform::net::NetRoomOptions{.url = backendAt}));
        platform::TableClient::Install(
            world, std::make_unique<platform::net::NetTableClient>(
                       world, platform::net::NetTableOptions{.url = backendAt}));
        // Both branches set this flag, so it follows the backend found here and not an earlier
        // setting.
        Menu::MainMenuPanel::SetGuestTablesOpen(false);
    } else {
        UseEmbeddedRooms(world);
        UseEmbeddedTables(world);
        Menu::MainMenuPanel::SetGuestTablesOpen(true);
    }
    RegisterScenes(world, {.autoplay = false, .embeddedFakeUsers = true});
    // A single-player table uses the first level; an online one uses the second, or the first when
    // there is no other. With levels A, B and C, online play loads B; with A alone, it loads A.
    const auto levels = ZidoDizi::ResourceManager::RoomInfos();
    if (firstScene == ZidoDizi::TABLE_SCENE && !levels.empty())
        ZidoDizi::GameManager::LoadTheGame(levels.front().Id());
    else if (firstScene == ONLINE_TABLE_SCENE && !levels.empty())
        ZidoDizi::GameManager::LoadTheGame(ZidoDizi::LoadGameData{
            true, levels[levels.size() > 1 ? 1 : 0].Id(), std::nullopt, std::nullopt});
    else
        world.LoadScene(firstScene);
}

void PrepareWorld(engine::World& world, platform::sdl::GameWindow& window,
                  const std::string& firstScene) {
    PrepareWorld(world, GlyphsOf(window.Fonts()), firstScene);
}

// `width` and `height` are written only on success, so after a false result the caller still has
// its own values.
bool ParseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    // stoi throws when there are no digits, as in "x720", and when the number does not fit an int,
    // as in "99999999999x720"; both end in the catch.
    try {
        std::size_t used = 0;
        const int w = std::stoi(text.substr(0, x), &used);
        // stoi stops quietly at the first character that is no digit, so the count must reach the
        // separator: "12a0x720" reads 12 with 2 characters used, but the x is at 4.
        if (used != x) return false;
        const std::string rest = text.substr(x + 1);
        const int h = std::stoi(rest, &used);
        // The same check for the height: "1280x720x2" leaves "720x2", of which 3 of 5 characters
        // are used, and is refused.
        if (used != rest.size()) return false;
        if (w < 64 || h < 64 || w > 8192 || h > 8192) return false;
        width = w;
        height = h;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int RunWindow(const std::string& server, int width, int height, bool developer) {
    std::string error;
    platform::sdl::WindowOptions options;
    options.width = width;
    options.height = height;
    // Declared before the World, so it is destroyed after the World it gets attached to.
    auto window = platform::sdl::GameWindow::Open(options, error);
    if (!window) {
        std::cerr << "shortstud: cannot open a window (" << error
                  << "); run `shortstud simulate` to play a table without a display\n";
        return 1;
    }
    if (!FontsReady(*window)) return 1;
    engine::World world(static_cast<std::uint64_t>(std::time(nullptr)));
    world.App().SetDeveloperMode(developer);
    const std::string data = DataFolder();
    std::error_code ec;
    // The folder has to be there before the preferences open: SQLite creates a missing database
    // file but not the folders above it.
    std::filesystem::create_directories(data, ec);
    world.App().SetPersistentDataPath(data);
    world.SetPrefs(std::make_unique<engine::SqlitePrefStore>(data + "/prefs.sqlite"));
    // Needed before ConnectServices and UseStandInStore, since the store's signing secret is
    // looked up in this credential store.
    platform::CredentialStore::Install(world, platform::OpenDeviceCredentialStore(data));
    // An address from the caller wins, and the config file is not even read then. If both are
    // empty, the backend is the embedded one.
    ConnectServices(
        world, data,
        server.empty() ? ReadGameConfig(ConfigFolder() + "/config.json").server : server);
    platform::WebPictures::SetDownloader(world,
                                         std::make_shared<platform::curl::CurlWebDownloader>());
    UseStandInStore(world, data, StandInStoreSecret(world));
    // Has to follow ConnectServices, because the push client is chosen by the installed backend.
    UsePushMessaging(world);
    // This passes a factory, so the desktop notification service is opened when the factory is
    // called, not at this point.
    ZidoDizi::NotificationManager::UseService(
        world, []() -> std::unique_ptr<platform::NotificationService> {
            return platform::notify::LibNotifyService::Open("Short Stud");
        });
    window->Attach(world);
    PrepareWorld(world, *window, ZidoDizi::MAIN_MENU_SCENE);
    window->Run(world);
    return 0;
}

// Returns 2 when the asked panel is not found, and 1 when the window, the font or the PNG file
// fails, so a script can tell a wrong name from a failed run.
int RunScreenshot(const ScreenshotOptions& options) {
    std::string error;
    auto window = platform::sdl::GameWindow::Open(
        {"Short Stud", options.width, options.height, true, false}, error);
    if (!window) {
        std::cerr << "shortstud: cannot draw off-screen (" << error << ")\n";
        return 1;
    }
    if (!FontsReady(*window)) return 1;
    // Fixed seed, memory preferences, a fixed local clock (noon, 1 March 2027) and no web: the
    // same picture on every run.
    engine::World world(1);
    // The day count starts at 1 January of year 1: 2026 full years make 739981 days, January and
    // February add 59, which gives 740040. Half a day more is noon. The clock is set before
    // PrepareWorld so that the managers and the first scene already run on it.
    ZidoDizi::SetLocalClock(
        world, [] { return 740040LL * ZidoDizi::TICKS_PER_DAY + ZidoDizi::TICKS_PER_DAY / 2; });
    window->Attach(world);
    PrepareWorld(world, *window, options.scene);
    // Only the last frame is drawn; the ones before it only step the game.
    constexpr double STEP = 1.0 / 60.0;
    // With `after` at 2 this gives 120 frames, 119 undrawn and one drawn. Zero or a negative time
    // gives the minimum of 2, one of each. The five steps taken for a panel come on top of this
    // count.
    const long long frames = std::max(2LL, std::llround(std::max(0.0, options.after) / STEP));
    window->SetDrawing(world, false);
    if (!options.panel.empty()) {
        // The scene loads in the first frame and opens its own panels in the next ones.
        for (int i = 0; i < 5; ++i) world.Step(STEP);
        if (!OpenPanel(world, options.panel)) {
            std::cerr << "shortstud: no panel named " << options.panel << " in that scene\n";
            return 2;
        }
    }
    // Counting from 1 leaves one step over, the drawn one below, which must come after drawing is
    // switched back on and before the picture is saved.
    for (long long i = 1; i < frames; ++i) world.Step(STEP);
    window->SetDrawing(world, true);
    world.Step(STEP);
    if (!window->SavePng(options.file, 1, &error)) {
        std::cerr << "shortstud: screenshot not written: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace app
