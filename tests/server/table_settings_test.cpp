// The dealt tables take their stakes and turn time from the title data, and the hold from the
// configuration.
#include "server/table_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server_harness.h"

namespace server::testing {
namespace {

using services::tables::SECOND;

// Applies the settings twice to one service config, first from the built-in title data and then
// from three files. The second pass shows that lists are replaced and not added to: five stakes
// become one and ten fillers become one.
TEST(TableSettings, StakesTurnTimeAndFillersAreTheTitleDataOnes) {
    auto folder = TempFolder("table-settings");
    ServerConfig config = TestConfig(folder);
    config.tableHold = std::chrono::seconds(45);
    services::tables::TableServiceConfig service;
    // Emptied so that the five stakes counted below can only have come from ApplyTableSettings.
    service.stakes.clear();
    ApplyTableSettings(config, service);  // no files: the built-in title data
    ASSERT_EQ(service.stakes.size(), 5u);
    EXPECT_EQ(service.stakes[2].id, "silver");
    EXPECT_EQ(service.stakes[2].chips, 25000);
    EXPECT_EQ(service.stakes[2].minBet, 500);
    EXPECT_EQ(service.turnTime, 20 * SECOND);
    EXPECT_EQ(service.holdTime, 45 * SECOND);
    ASSERT_EQ(service.fillers.size(), 10u);
    EXPECT_EQ(service.fillers[1].name, "Dusan");
    EXPECT_EQ(service.fillers[1].avatarUrl, "local/1");

    // An ofstream does not create a missing folder, and its writes would fail without a sign.
    std::filesystem::create_directories(config.titleData);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before ApplyTableSettings reads it.
    std::ofstream(std::filesystem::path(config.titleData) / "RoomInfos.json")
        << R"({"_roomInfos":[{"_id":"copper","_name":"Copper","_chips":800,"_minBet":40}]})";
    std::ofstream(std::filesystem::path(config.titleData) / "GameSettings.json")
        << R"({"_playerTurnTime":12.5,"_dailyBonus":1000})";
    std::ofstream(std::filesystem::path(config.titleData) / "FakeUsers.json")
        << R"({"users":[{"_id":"f1","_name":"Rhea","_avatarUrl":"https://pictures.test/r.png"},)"
        << R"({"_id":"f2","_name":"","_avatarUrl":"local/2"}]})";
    ApplyTableSettings(config, service);
    ASSERT_EQ(service.stakes.size(), 1u);
    EXPECT_EQ(service.stakes[0].id, "copper");
    EXPECT_EQ(service.stakes[0].chips, 800);
    EXPECT_EQ(service.stakes[0].minBet, 40);
    // 12.5 seconds in the file: the half second is kept, not cut to 12.
    EXPECT_EQ(service.turnTime, 12 * SECOND + SECOND / 2);
    // The nameless one is left out.
    ASSERT_EQ(service.fillers.size(), 1u);
    EXPECT_EQ(service.fillers[0].name, "Rhea");
    EXPECT_EQ(service.fillers[0].avatarUrl, "https://pictures.test/r.png");
}

// Each text breaks one rule: no rooms at all, a minimum bet of zero, 10 chips against a minimum
// bet of 40, and a room without an id.
TEST(TableSettings, RoomsNobodyCouldPlayAtStopTheStart) {
    const char* rooms[] = {
        R"({"_roomInfos":[]})",
        R"({"_roomInfos":[{"_id":"free","_chips":800,"_minBet":0}]})",
        R"({"_roomInfos":[{"_id":"poor","_chips":10,"_minBet":40}]})",
        R"({"_roomInfos":[{"_chips":800,"_minBet":40}]})",
    };
    for (const char* text : rooms) {
        auto folder = TempFolder("table-settings-bad");
        ServerConfig config = TestConfig(folder);
        std::filesystem::create_directories(config.titleData);
        std::ofstream(std::filesystem::path(config.titleData) / "RoomInfos.json") << text;
        services::tables::TableServiceConfig service;
        EXPECT_THROW(ApplyTableSettings(config, service), std::runtime_error) << text;
    }
}

}  // namespace
}  // namespace server::testing
