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

// The preference is written before PrepareWorld runs, because the test is about what a start finds
// already there. The cached text holds one product, so exactly one must come out, with the cached
// id and its value of 777.
TEST(StartUp, TheStoreCachedByAnEarlierRunReachesTheStore) {
    engine::LogSinks::SetStderr(false);
    engine::World world;
    engine::World::Scope scope(world);
    world.Prefs().SetString(
        "TitleData_Store",
        R"({"_chipProducts":[{"_productId":"cached.chips","_value":777,"_price":"1"}]})");
    app::PrepareWorld(
        world, [](const std::string&, int, bool) { return app::GlyphMask{}; }, MAIN_MENU_SCENE);
    world.Step(0.016);
    const auto products = ResourceManager::Products();
    // This must stop the test, since the checks below index the first product.
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].ProductId(), "cached.chips");
    EXPECT_EQ(products[0].Value(), 777);
    engine::LogSinks::SetStderr(true);
}

}  // namespace

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/embedded_rooms.h"
#include "app/game_config.h"
#include "platform/backend_service.h"
#include "platform/local/local_table_client.h"
#include "platform/net/net_table_client.h"

namespace {

TEST(StartUp, TheConfigFileNamesTheServerAndABrokenOneIsIgnored) {
    // The process id in the name keeps test processes running side by side from writing each
    // other's file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("shortstud-config-" + std::to_string(::getpid()) + ".json");
    struct Case {
        const char* text;  // null: no file
        const char* server;
    };
    // A server that is a number, text that is not JSON and JSON that is not an object must all
    // give the same result as having no file.
    const Case cases[] = {{nullptr, ""},
                          {R"({"server": "http://127.0.0.1:8080"})", "http://127.0.0.1:8080"},
                          {R"({"server": 7})", ""},
                          {"not json", ""},
                          {"[]", ""}};
    for (const auto& c : cases) {
        // Removing the file first leaves the null case with nothing to read, whatever the case
        // before it or an earlier run left behind.
        std::filesystem::remove(file);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before ReadGameConfig opens the file.
        if (c.text) std::ofstream(file) << c.text;
        EXPECT_EQ(app::ReadGameConfig(file.string()).server, c.server)
            << (c.text ? c.text : "none");
    }
    std::filesystem::remove(file);
}

// One world is connected twice. The ftp address is refused with a log message and leaves no
// backend address, and the http address that follows is taken, so a refusal does not stick.
TEST(StartUp, AServerAddressThatIsNotHttpLeavesTheGameWithoutOnlineServices) {
    engine::LogSinks::SetStderr(false);
    engine::World world;
    engine::World::Scope scope(world);
    const auto data = std::filesystem::temp_directory_path() /
                      ("shortstud-badserver-" + std::to_string(::getpid()));
    engine::LogCapture log;
    app::ConnectServices(world, data.string(), "ftp://example.org");
    EXPECT_TRUE(log.Contains("is not an http:// or https:// address"));
    EXPECT_EQ(platform::BackendService::Of(world).Where(), "nowhere");
    // The device still gets its 32-character identifier when the server address was refused.
    EXPECT_EQ(world.App().DeviceUniqueIdentifier().size(), 32u);
    app::ConnectServices(world, data.string(), "http://127.0.0.1:9");
    EXPECT_EQ(platform::BackendService::Of(world).Where(), "http://127.0.0.1:9");
    std::filesystem::remove_all(data);
    engine::LogSinks::SetStderr(true);
}

// Records how a table connection went.
struct TableHeard : platform::TableClientListener {
    // The three callbacks write to one list in order of arrival, so a test can check both how many
    // events came and which came first. Frames are kept as they are, while a closing carries its
    // reason after a prefix.
    void OnTableOpened() override { heard.push_back("opened"); }
    void OnTableFrame(const std::string& frame) override { heard.push_back(frame); }
    void OnTableClosed(const std::string& reason) override { heard.push_back("closed: " + reason); }
    std::vector<std::string> heard;
};

TEST(StartUp, TheTablesAreTheServersWhenOneIsSetElseTheEmbeddedOnes) {
    engine::LogSinks::SetStderr(false);
    const auto data =
        std::filesystem::temp_directory_path() / ("shortstud-tables-" + std::to_string(::getpid()));
    // An empty mask for every glyph lets the scene be prepared without a font.
    auto glyphs = [](const std::string&, int, bool) { return app::GlyphMask{}; };
    {
        engine::World world;
        engine::World::Scope scope(world);
        app::ConnectServices(world, data.string(), "");
        app::PrepareWorld(world, glyphs, MAIN_MENU_SCENE);
        auto& client = platform::TableClient::Of(world);
        // The pointer form of dynamic_cast gives null for another type of client, so this tells
        // the embedded tables from the networked ones.
        ASSERT_NE(dynamic_cast<platform::local::LocalTableClient*>(&client), nullptr);
        // The tokens the embedded backend hands out get in; others do not.
        TableHeard tables;
        client.SetListener(&tables);
        client.Connect("device-a", app::EmbeddedRoomToken("device-a"));
        world.Step(0.016);
        // The same device now comes with the token made for another one, so a well-formed token is
        // not enough: it must belong to the device that shows it.
        client.Connect("device-a", app::EmbeddedRoomToken("device-b"));
        world.Step(0.016);
        // One event for each Connect. The count also guards the two indexes below.
        ASSERT_EQ(tables.heard.size(), 2u);
        EXPECT_EQ(tables.heard[0], "opened");
        EXPECT_NE(tables.heard[1].find("sign-in refused"), std::string::npos) << tables.heard[1];
        // The listener is declared after the world and so is destroyed before it. Detaching it
        // here keeps the client from holding a pointer to a dead object.
        client.SetListener(nullptr);
        platform::BackendService::Install(world, nullptr);
    }
    {
        engine::World world;
        engine::World::Scope scope(world);
        app::ConnectServices(world, data.string(), "http://127.0.0.1:9");
        app::PrepareWorld(world, glyphs, MAIN_MENU_SCENE);
        // Only the type of client is checked here, so no server has to answer at that address.
        EXPECT_NE(dynamic_cast<platform::net::NetTableClient*>(&platform::TableClient::Of(world)),
                  nullptr);
    }
    std::filesystem::remove_all(data);
    engine::LogSinks::SetStderr(true);
}

}  // namespace
