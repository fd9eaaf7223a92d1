#include "app/game_start.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "account/resource_manager.h"
#include "app/embedded_rooms.h"
#include "app/game_art.h"
#include "app/scenes.h"
#include "engine/log.h"
#include "menu/main_menu_panel.h"
#include "platform/credential_store.h"
#include "platform/curl/curl_web_downloader.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/game_window.h"
#include "platform/web_download.h"
#include "session/game_manager.h"
#include "ui/screen_shot_manager.h"

namespace app {
namespace {

GlyphSource GlyphsOf(platform::sdl::FontLibrary& fonts) {
    return [&fonts](const std::string& text, int px, bool bold) {
        auto m = fonts.RenderMask(text, px, bold);
        return GlyphMask{m.width, m.height, std::move(m.alpha)};
    };
}

std::string DataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg     ? std::filesystem::path(xdg)
                                 : home && *home ? std::filesystem::path(home) / ".local" / "share"
                                                 : std::filesystem::path(".");
    return (base / "shortstud").string();
}

// Every label, button and amount is text: without a font the game cannot be played or shown.
bool FontsReady(platform::sdl::GameWindow& window) {
    if (window.Fonts().Available()) return true;
    std::cerr << "shortstud: no font to draw texts with; install DejaVu Sans (Debian: "
                 "fonts-dejavu-core) or any sans-serif font\n";
    return false;
}

}  // namespace

void PrepareWorld(engine::World& world, const GlyphSource& glyphs, const std::string& firstScene) {
    engine::World::Scope scope(world);
    GameArt& art = Art(world);
    art.pictures = GeneratePictures(glyphs);
    art.sounds = GenerateSounds();
    {
        engine::World::BuildScope build(world);
        engine::GameObject* managers = world.CreateObject("Managers");
        auto* resources = managers->AddComponent<ZidoDizi::ResourceManager>();
        resources->SetAvatars(art.pictures.avatars);
        std::vector<ZidoDizi::CardSuitCardSprites> faces;
        for (int s = 0; s < 4; ++s)
            faces.push_back({static_cast<ZidoDizi::Model::CardSuit>(s), art.pictures.cardFaces[s]});
        resources->SetCardSprites(std::move(faces), art.pictures.cardBack);
        managers->AddComponent<ZidoDizi::GameManager>();
        managers->AddComponent<ZidoDizi::ScreenShotManager>();
    }
    // No server is configured: online tables are played on the relay inside the game.
    UseEmbeddedRooms(world);
    Menu::MainMenuPanel::SetGuestTablesOpen(true);
    RegisterScenes(world, {.autoplay = false, .embeddedFakeUsers = true});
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

bool ParseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    try {
        std::size_t used = 0;
        const int w = std::stoi(text.substr(0, x), &used);
        if (used != x) return false;
        const std::string rest = text.substr(x + 1);
        const int h = std::stoi(rest, &used);
        if (used != rest.size()) return false;
        if (w < 64 || h < 64 || w > 8192 || h > 8192) return false;
        width = w;
        height = h;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int RunWindow() {
    std::string error;
    auto window = platform::sdl::GameWindow::Open({}, error);
    if (!window) {
        std::cerr << "shortstud: cannot open a window (" << error
                  << "); run `shortstud simulate` to play a table without a display\n";
        return 1;
    }
    if (!FontsReady(*window)) return 1;
    engine::World world(static_cast<std::uint64_t>(std::time(nullptr)));
    const std::string data = DataFolder();
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    world.App().SetPersistentDataPath(data);
    world.SetPrefs(std::make_unique<engine::SqlitePrefStore>(data + "/prefs.sqlite"));
    platform::CredentialStore::Install(
        world, std::make_unique<platform::FileCredentialStore>(data + "/credentials.json"));
    platform::WebPictures::SetDownloader(world,
                                         std::make_shared<platform::curl::CurlWebDownloader>());
    window->Attach(world);
    PrepareWorld(world, *window, ZidoDizi::MAIN_MENU_SCENE);
    window->Run(world);
    return 0;
}

int RunScreenshot(const ScreenshotOptions& options) {
    std::string error;
    auto window = platform::sdl::GameWindow::Open(
        {"Short Stud", options.width, options.height, true, false}, error);
    if (!window) {
        std::cerr << "shortstud: cannot draw off-screen (" << error << ")\n";
        return 1;
    }
    if (!FontsReady(*window)) return 1;
    // Fixed seed, memory preferences and no web: the same picture on every run.
    engine::World world(1);
    window->Attach(world);
    PrepareWorld(world, *window, options.scene);
    // Only the last frame is drawn; the ones before it only step the game.
    constexpr double STEP = 1.0 / 60.0;
    const long long frames = std::max(2LL, std::llround(std::max(0.0, options.after) / STEP));
    window->SetDrawing(world, false);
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
