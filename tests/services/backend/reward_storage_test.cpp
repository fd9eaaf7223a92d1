// The storage's reward update on both engines: the loyalty state and the credit are kept
// together or not at all, and a credit's reference moves chips once.
#include <gtest/gtest.h>

#include "ledger_fixture.h"

using namespace services::backend;
using namespace backend_test;

namespace {

class RewardStorageTest : public LedgerFixture {
  protected:
    // A step that ignores the records: it keeps `kept` and credits `chips` under `reference`.
    static RewardStep Credit(LoyaltyState kept, std::int64_t chips, std::string reference) {
        return [=](const RewardRecords&) {
            return std::optional<RewardChange>(
                RewardChange{kept, chips, ChipReason::DailyReward, reference});
        };
    }
    static LoyaltyState State(std::int64_t credit) { return {credit, 10, 20, 30, 40}; }
};

TEST_P(RewardStorageTest, ARefusedCreditKeepsNeitherItsRowNorItsLoyaltyState) {
    const std::string id = NewAccount("d1");
    auto first = S().UpdateRewards(id, 100, Credit(State(1), 1000, "first"));
    ASSERT_EQ(first.move, (ChipMove{ChipMoveOutcome::Moved, 1000}));
    struct Case {
        const char* what;
        std::int64_t chips;
        const char* reference;
        ChipMoveOutcome outcome;
    };
    const Case cases[] = {
        {"the same reference again", 1000, "first", ChipMoveOutcome::AlreadyRecorded},
        {"over the most an account holds", MAX_CHIPS, "second", ChipMoveOutcome::OverLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = S().Ledger(id);
        auto refused = S().UpdateRewards(id, 200, Credit(State(2), c.chips, c.reference));
        EXPECT_EQ(refused.move, (ChipMove{c.outcome, 1000}));
        EXPECT_EQ(S().Ledger(id), rows);
        // The next update sees what the first one kept.
        auto seen = S().UpdateRewards(id, 300, [](const RewardRecords&) { return std::nullopt; });
        EXPECT_EQ(seen.records.loyalty, State(1));
        ASSERT_TRUE(seen.records.lastDailyReward);
        EXPECT_EQ(seen.records.lastDailyReward->reference, "first");
    }
    ExpectRowsAddUp(id);
    // An unknown account: the step never runs.
    bool ran = false;
    auto unknown = S().UpdateRewards("nobody", 100, [&](const RewardRecords&) {
        ran = true;
        return std::optional<RewardChange>();
    });
    EXPECT_EQ(unknown.move.outcome, ChipMoveOutcome::UnknownAccount);
    EXPECT_FALSE(ran);
}

INSTANTIATE_TEST_SUITE_P(Engines, RewardStorageTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineParamName);

}  // namespace
