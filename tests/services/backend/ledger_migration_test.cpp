// The ledger on databases made before it, and the operator's openings that leave a database
// as they find it: on both engines.
#include <gtest/gtest.h>

#include <filesystem>

#include "ledger_fixture.h"

using namespace services::backend;
using namespace backend_test;

namespace {

class LedgerMigrationTest : public LedgerFixture {};

// The last schema without the ledger.
constexpr int BEFORE_THE_LEDGER = 4;

TEST_P(LedgerMigrationTest, ADatabaseMadeBeforeTheLedgerGetsOneOpeningRowPerAccount) {
    const auto database = DatabaseAtVersion(GetParam(), BEFORE_THE_LEDGER);
    // What the previous server left: balances written in the order of their write numbers (b
    // reached 300 before c), an account without chips, one with none left, and the record of
    // the chips' changes.
    ExecSql(GetParam(), database,
            "INSERT INTO accounts (id, created_at) VALUES ('a', 1), ('b', 1), ('c', 1), ('d', 1), "
            "('e', 1);"
            "INSERT INTO player_statistics (account_id, name, value, version, write_seq) VALUES "
            "('a', 'Coins', 12500, 0, 7), ('b', 'Coins', 300, 0, 2), ('c', 'Coins', 300, 0, 5), "
            "('d', 'Wins', 3, 0, 4), ('e', 'Coins', 0, 0, 9);"
            "INSERT INTO statistic_changes (account_id, name, old_value, new_value, changed_at, "
            "source) VALUES ('a', 'Coins', 2500, 12500, 50, 'purchase standin t-1');");
    auto storage = OpenStorage(database);
    EXPECT_EQ(storage->SchemaVersion(), SCHEMA_VERSION);
    const std::pair<std::string, std::int64_t> balances[] = {
        {"a", 12500}, {"b", 300}, {"c", 300}, {"e", 0}};
    for (const auto& [id, balance] : balances) {
        SCOPED_TRACE(id);
        const auto rows = storage->Ledger(id);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].reason, "opening");
        EXPECT_EQ(rows[0].amount, balance);
        EXPECT_EQ(rows[0].balance, balance);
        EXPECT_EQ(rows[0].reference, "");
    }
    EXPECT_TRUE(storage->Ledger("d").empty());
    // The history before the ledger stays readable.
    const auto history = storage->StatisticChanges("a");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].source, "purchase standin t-1");

    // Equal balances keep their places, and what moves after the migration comes after.
    ASSERT_EQ(storage->MoveChips("e", 300, ChipReason::Grant, "after", 2).outcome,
              ChipMoveOutcome::Moved);
    std::vector<std::string> board;
    for (const auto& row : storage->Leaderboard(CHIPS_STATISTIC, 0, 10))
        board.push_back(row.accountId);
    EXPECT_EQ(board, (std::vector<std::string>{"a", "b", "c", "e"}));
    const auto later = storage->Ledger("e");
    ASSERT_EQ(later.size(), 2u);
    for (const auto& [id, balance] : balances) EXPECT_GT(later[1].id, storage->Ledger(id)[0].id);
}

TEST_P(LedgerMigrationTest, TheReadOnlyOpeningReadsAndNeverWrites) {
    const auto id = NewAccount("reader");
    ASSERT_EQ(S().MoveChips(id, 700, ChipReason::Grant, "start", 5).outcome,
              ChipMoveOutcome::Moved);
    const auto rows = S().Ledger(id);
    _storage.reset();  // no server beside it: the database is found closed
    auto reader = OpenStorage(_database, StorageAccess::ReadOnly);
    EXPECT_EQ(reader->Ledger(id), rows);
    EXPECT_THROW(reader->MoveChips(id, 1, ChipReason::Grant, "more", 6), std::runtime_error);
    EXPECT_THROW(reader->UpdateStatistics(id, {{"Wins", 1}}, 6), std::runtime_error);
    EXPECT_EQ(reader->Ledger(id), rows);
    EXPECT_EQ(reader->Statistics(id).size(), 1u);
    // The operator's writing opening writes, and the reader sees it.
    auto writer = OpenStorage(_database, StorageAccess::Operator);
    EXPECT_EQ(writer->MoveChips(id, 1, ChipReason::Grant, "more", 6),
              (ChipMove{ChipMoveOutcome::Moved, 701}));
    EXPECT_EQ(reader->Ledger(id).size(), 2u);
}

TEST_P(LedgerMigrationTest, TheOperatorsOpeningsNeitherMakeNorMigrateADatabase) {
    const auto older = DatabaseAtVersion(GetParam(), SCHEMA_VERSION - 1);
    struct Case {
        const char* what;
        std::string database;
        const char* message;
    };
    const Case cases[] = {
        {"an older schema", older, "migrate"},
        {"no database yet", FreshDatabase(GetParam()),
         GetParam() == Engine::Sqlite ? "unable to open" : "no accounts of this game"},
    };
    for (const auto access : {StorageAccess::ReadOnly, StorageAccess::Operator})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            try {
                OpenStorage(c.database, access);
                ADD_FAILURE() << "opened";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            if (GetParam() == Engine::Sqlite && c.database != older) {
                EXPECT_FALSE(std::filesystem::exists(c.database)) << "a database file was made";
            }
        }
    // Untouched: the server's opening still finds the older schema and migrates it.
    EXPECT_EQ(OpenStorage(older)->SchemaVersion(), SCHEMA_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Engines, LedgerMigrationTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineParamName);

}  // namespace
