// The packed form of a game record: every game a computer table plays packs and reads back to
// the same record, smaller than its text; bytes that are not a whole record read as nothing.
#include "table/rules/record_bytes.h"

#include <gtest/gtest.h>

#include "table/rules/computer_table.h"

namespace ZidoDizi::Rules {
namespace {

std::vector<GameRecord> PlayedRecords() {
    std::vector<GameRecord> records;
    for (const TableConfig config : {TableConfig{RuleSet::Seed, 100, 20 * SECOND, false},
                                     TableConfig{RuleSet::Standard, 500, 15 * SECOND, true}}) {
        ComputerTable table({config, {"You", "AI - 1", "AI - 2", "AI - 3", "AI - 4"}, 5000, 3});
        PlayedGame game;
        for (int i = 0; i < 20 && table.NextGame(game); ++i) records.push_back(game.record);
    }
    return records;
}

TEST(RecordBytes, EveryPlayedGameReadsBackAsItWasAndSmallerThanItsText) {
    auto records = PlayedRecords();
    ASSERT_GE(records.size(), 30u);
    // Commands the computer tables never give, packed all the same.
    records.front().commands.push_back(
        {records.front().dealAt + 90 * SECOND, Join{4, 77, "Zoë", 123456}});
    records.front().commands.push_back({records.front().dealAt + 91 * SECOND, Leave{2}});
    records.front().commands.push_back({records.front().dealAt + 92 * SECOND, Chat{1, "gg"}});
    for (const auto& record : records) {
        const std::string bytes = RecordToBytes(record);
        const auto read = RecordFromBytes(bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, record);
        EXPECT_LT(bytes.size() * 4, RecordToText(record).size());
    }
}

TEST(RecordBytes, BytesThatAreNoWholeRecordReadAsNothing) {
    const std::string bytes = RecordToBytes(PlayedRecords().front());
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(RecordFromBytes(bytes.substr(0, size))) << size;
    struct Case {
        const char* what;
        std::size_t at;
        char value;
    };
    const Case cases[] = {
        {"a later version", 0, 2},
        {"unknown flags", 1, 9},
    };
    for (const auto& c : cases) {
        std::string changed = bytes;
        changed[c.at] = c.value;
        EXPECT_FALSE(RecordFromBytes(changed)) << c.what;
    }
    EXPECT_FALSE(RecordFromBytes(bytes + "x")) << "trailing bytes";
}

}  // namespace
}  // namespace ZidoDizi::Rules
