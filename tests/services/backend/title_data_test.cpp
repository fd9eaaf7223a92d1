// The operator's title-data files: used when valid, refused at start when not.
#include "services/backend/title_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engines.h"
#include "services/backend/backend.h"

using namespace services::backend;
using backend_test::TempFolder;

namespace {

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// test loads the folder. Binary mode keeps line ends as given.
void Write(const TempFolder& folder, const std::string& name, const std::string& text) {
    std::ofstream(folder.Path() / name, std::ios::binary) << text;
}

TEST(TitleDataTest, BuiltInTextsAreValidAndHoldTheGamesDefaults) {
    // An empty folder name means no operator files, so only the built-in texts are loaded.
    auto data = TitleData::Load("");
    ASSERT_EQ(data.Texts().size(), 5u);
    for (const auto& [key, text] : data.Texts()) EXPECT_NO_THROW(TitleData::Validate(key, text));
    auto rooms = nlohmann::json::parse(data.Texts().at("RoomInfos"));
    EXPECT_EQ(rooms["_roomInfos"][0]["_id"], "practice");
    auto store = nlohmann::json::parse(data.Texts().at("Store"));
    EXPECT_EQ(store["_chipProducts"].size(), 4u);
    auto bonus = nlohmann::json::parse(data.Texts().at("RoyaltyBonus"));
    // Seven is also the length that validation demands of this list, as the last invalid case
    // below shows.
    EXPECT_EQ(bonus["_targetAndRewardChips"].size(), 7u);
    EXPECT_FALSE(nlohmann::json::parse(data.Texts().at("FakeUsers"))["users"].empty());
}

TEST(TitleDataTest, OperatorFilesReplaceTheirKeyOnly) {
    TempFolder folder;
    Write(folder, "GameSettings.json", "{\n  \"_playerTurnTime\": 12.5\n}\n");
    auto data = TitleData::Load(folder.Path().string());
    // The text is kept in compact form, without the file's spaces and line breaks, so the
    // comparison is with the compact JSON.
    EXPECT_EQ(data.Texts().at("GameSettings"), R"({"_playerTurnTime":12.5})");
    EXPECT_EQ(data.Texts().at("Store"), TitleData::Load("").Texts().at("Store"));
}

TEST(TitleDataTest, InvalidFilesStopTheStartWithTheirNameAndFault) {
    // Each fault is only a part of the expected message. List entries are counted from 1, so a
    // fault in the first room reads "entry 1". The whole-number message also covers 99999999999,
    // which has no fraction but is refused.
    struct Case {
        const char* file;
        const char* text;
        const char* fault;
    } cases[] = {
        {"GameSettings.json", "{\"_playerTurnTime\": 20,", "not valid JSON"},
        {"GameSettings.json", "[1, 2]", "must be a JSON object"},
        {"GameSettings.json", "{\"_dailyBonus\": \"1000\"}",
         "\"_dailyBonus\" must be a whole number"},
        {"GameSettings.json", "{\"_playerTurnTime\": 0}", "above 0"},
        {"RoomInfos.json", "{\"_roomInfos\": {}}", "must be a list"},
        {"RoomInfos.json", "{\"_roomInfos\": [{\"_id\": \"a\", \"_chips\": 1.5}]}", "entry 1"},
        {"Store.json", "{\"_chipProducts\": [3]}", "must be an object"},
        {"FakeUsers.json", "{\"users\": [{\"_name\": 7}]}", "\"_name\" must be a text"},
        {"RoyaltyBonus.json", "{\"_targetAndRewardChips\": [{\"rewardChips\": 99999999999}]}",
         "whole number"},
        {"RoyaltyBonus.json",
         "{\"_targetAndRewardChips\": [{\"collectChips\": 10, \"rewardChips\": 2}]}",
         "Chips Length Should be 7"},
    };
    // Every case has its own folder, so a bad file from one case cannot cause the refusal in the
    // next. The other options are valid, which leaves the title data as the only reason to fail.
    for (const auto& c : cases) {
        TempFolder folder;
        Write(folder, c.file, c.text);
        BackendOptions options;
        options.database = ":memory:";
        options.titleDataFolder = folder.Path().string();
        options.realtimeSecret = std::string(32, 's');
        try {
            CreateBackend(options);
            // Unlike FAIL, this does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << c.file << " " << c.text << " was accepted";
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            // Both the file's name and the fault must be in the message, so that the operator
            // knows which file to correct and how.
            EXPECT_NE(what.find(c.file), std::string::npos) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
}

TEST(TitleDataTest, BackendRefusesAShortRealtimeSecretAndAnUnknownProvider) {
    BackendOptions options;
    options.database = ":memory:";
    options.realtimeSecret = "short";
    EXPECT_THROW(CreateBackend(options), std::runtime_error);
    // The options are reused, and each step mends the last fault before adding the next. Otherwise
    // the earlier fault could cause the throw and hide that the new one was accepted.
    options.realtimeSecret = std::string(32, 's');
    options.socialProvider = "myspace";
    EXPECT_THROW(CreateBackend(options), std::runtime_error);
    options.socialProvider = "standin";
    // The folder does not exist, and SQLite creates a missing database file but not the folders
    // above it.
    options.database = "/nonexistent-folder/x/y.sqlite";
    EXPECT_THROW(CreateBackend(options), std::runtime_error);
}

}  // namespace
