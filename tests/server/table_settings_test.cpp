// The dealt tables take their stakes and turn time from the title data, and the hold from the
// configuration.
#include "server/table_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server_harness.h"

namespace server::testing {
namespace {

using services::tables::SECOND;

TEST(TableSettings, StakesAndTurnTimeAreTheTitleDataOnes) {
    auto folder = TempFolder("table-settings");
    ServerConfig config = TestConfig(folder);
    config.tableHold = std::chrono::seconds(45);
    services::tables::TableServiceConfig service;
    service.stakes.clear();
    ApplyTableSettings(config, service);  // no files: the built-in title data
    ASSERT_EQ(service.stakes.size(), 5u);
    EXPECT_EQ(service.stakes[2].id, "silver");
    EXPECT_EQ(service.stakes[2].chips, 25000);
    EXPECT_EQ(service.stakes[2].minBet, 500);
    EXPECT_EQ(service.turnTime, 20 * SECOND);
    EXPECT_EQ(service.holdTime, 45 * SECOND);

    std::filesystem::create_directories(config.titleData);
    std::ofstream(std::filesystem::path(config.titleData) / "RoomInfos.json")
        << R"({"_roomInfos":[{"_id":"copper","_name":"Copper","_chips":800,"_minBet":40}]})";
    std::ofstream(std::filesystem::path(config.titleData) / "GameSettings.json")
        << R"({"_playerTurnTime":12.5,"_dailyBonus":1000})";
    ApplyTableSettings(config, service);
    ASSERT_EQ(service.stakes.size(), 1u);
    EXPECT_EQ(service.stakes[0].id, "copper");
    EXPECT_EQ(service.stakes[0].chips, 800);
    EXPECT_EQ(service.stakes[0].minBet, 40);
    EXPECT_EQ(service.turnTime, 12 * SECOND + SECOND / 2);
}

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
