#pragma once
// A storage of one engine on a fresh database, with what every ledger test asks of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engines.h"
#include "services/backend/storage.h"

namespace backend_test {

class LedgerFixture : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        _database = FreshDatabase(GetParam());
        _storage = services::backend::OpenStorage(_database);
    }

    services::backend::Storage& S() { return *_storage; }

    std::string NewAccount(const std::string& device) {
        return S().DeviceAccount(device, true, "acct-" + device, 100)->accountId;
    }

    // The balance as the profile and the leaderboard read it: the chips statistic (none: 0).
    std::int64_t Balance(const std::string& accountId) {
        for (const auto& s : S().Statistics(accountId))
            if (s.name == services::backend::CHIPS_STATISTIC) return s.value;
        return 0;
    }

    // Every row starts from the balance the one before left, the rows come oldest first, and
    // they add up to the balance.
    void ExpectRowsAddUp(const std::string& accountId) {
        std::int64_t sum = 0, lastId = 0;
        for (const auto& row : S().Ledger(accountId)) {
            sum += row.amount;
            EXPECT_EQ(row.balance, sum) << "row " << row.id;
            EXPECT_GT(row.id, lastId);
            EXPECT_EQ(row.accountId, accountId);
            lastId = row.id;
        }
        EXPECT_EQ(Balance(accountId), sum);
    }

    std::string _database;
    std::unique_ptr<services::backend::Storage> _storage;
};

inline std::string EngineParamName(const ::testing::TestParamInfo<Engine>& info) {
    return EngineName(info.param);
}

}  // namespace backend_test
