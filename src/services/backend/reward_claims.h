#pragma once
// The backend's reward operations as storage steps: each reads an account's reward records and
// decides, by the rules and the server's clock alone, what to write. A claim's ledger reference
// is made from the records the claim saw, so that two claims racing on the same state name the
// same row and the ledger's unique index lets only one of them credit.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/backend/reward_rules.h"
#include "services/backend/storage.h"

namespace services::backend {

// The seven days of the "RoyaltyBonus" title data text (checked when the title data loads).
std::vector<LoyaltyDay> LoyaltyTable(const std::string& titleText);
// The daily reward of the "GameSettings" title data text; 0 when it names none.
std::int64_t DailyBonus(const std::string& titleText);

// The loyalty state a request starts from: the stored one, or a schedule starting now.
LoyaltyState CurrentLoyalty(const RewardRecords& records, std::int64_t now);
// The loyalty state after an update: what it wrote, else what it found.
LoyaltyState LoyaltyAfter(const RewardUpdate& update, std::int64_t now);

// Reads the state; with startUp, the start-up check runs on it and is kept.
RewardStep LoyaltyStatusStep(std::int64_t now, bool startUp);
// Chips moved at a table or credited by the backend count toward the day's target.
RewardStep LoyaltyCreditStep(std::int64_t moved, std::int64_t now, std::vector<LoyaltyDay> table);
// Collects every collectable day (none: nothing changes); the chips paid count as moved too.
RewardStep LoyaltyClaimStep(std::int64_t now, std::vector<LoyaltyDay> table);
// Credits the daily reward when it is due (else nothing changes); it counts as moved too.
RewardStep DailyClaimStep(std::int64_t chips, std::int64_t now, std::vector<LoyaltyDay> table);

// The replies' parts.
nlohmann::json LoyaltyJson(const LoyaltyState& state, const std::vector<LoyaltyDay>& table);
nlohmann::json DailyJson(const RewardRecords& records, std::int64_t chips, std::int64_t now);

}  // namespace services::backend
