// What a start of the game finds from the run before it.
#include <gtest/gtest.h>

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "app/game_start.h"
#include "engine/log.h"
#include "engine/world.h"
#include "session/game_manager.h"

namespace {

using namespace ZidoDizi;

// The preference is written before the world is prepared, so the product can only come from the
// cache.
TEST(StartUp, TheStoreCachedByAnEarlierRunReachesTheStore) {
    engine::LogSinks::SetStderr(false);
    engine::World world;
    engine::World::Scope scope(world);
    world.Prefs().SetString(
        "TitleData_Store",
        R"({"_chipProducts":[{"_productId":"cached.chips","_value":777,"_price":"1"}]})");
    // The glyph callback returns an empty mask, so neither a window nor a font is needed.
    app::PrepareWorld(
        world, [](const std::string&, int, bool) { return app::GlyphMask{}; }, MAIN_MENU_SCENE);
    world.Step(0.016);
    const auto products = ResourceManager::Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].ProductId(), "cached.chips");
    EXPECT_EQ(products[0].Value(), 777);
    engine::LogSinks::SetStderr(true);
}

}  // namespace

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/game_config.h"
#include "platform/backend_service.h"

namespace {

// Only a JSON object with a text under "server" yields an address. No file, a number, text that is
// not JSON and an array all give an empty one, without an error reaching the caller.
TEST(StartUp, TheConfigFileNamesTheServerAndABrokenOneIsIgnored) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("shortstud-config-" + std::to_string(::getpid()) + ".json");
    struct Case {
        const char* text;  // null: no file
        const char* server;
    };
    const Case cases[] = {{nullptr, ""},
                          {R"({"server": "http://127.0.0.1:8080"})", "http://127.0.0.1:8080"},
                          {R"({"server": 7})", ""},
                          {"not json", ""},
                          {"[]", ""}};
    for (const auto& c : cases) {
        // Removed before each case, so the one without text really finds no file.
        std::filesystem::remove(file);
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before it is read.
        if (c.text) std::ofstream(file) << c.text;
        EXPECT_EQ(app::ReadGameConfig(file.string()).server, c.server)
            << (c.text ? c.text : "none");
    }
    std::filesystem::remove(file);
}

TEST(StartUp, AServerAddressThatIsNotHttpLeavesTheGameWithoutOnlineServices) {
    engine::LogSinks::SetStderr(false);
    engine::World world;
    engine::World::Scope scope(world);
    const auto data = std::filesystem::temp_directory_path() /
                      ("shortstud-badserver-" + std::to_string(::getpid()));
    // Capturing starts before the services are connected, so the message about the address is
    // caught.
    engine::LogCapture log;
    app::ConnectServices(world, data.string(), "ftp://example.org");
    EXPECT_TRUE(log.Contains("is not an http:// or https:// address"));
    EXPECT_EQ(platform::BackendService::Of(world).Where(), "nowhere");
    // The device id is set even when the address is refused.
    EXPECT_EQ(world.App().DeviceUniqueIdentifier().size(), 32u);
    // Connecting again in the same world replaces the refused choice. Only the reported address is
    // checked; the test itself sends no request there.
    app::ConnectServices(world, data.string(), "http://127.0.0.1:9");
    EXPECT_EQ(platform::BackendService::Of(world).Where(), "http://127.0.0.1:9");
    std::filesystem::remove_all(data);
    engine::LogSinks::SetStderr(true);
}

}  // namespace
