#pragma once
// The seven days of the loyalty bonus: chips to move on each day and the reward for it.
#include <optional>
#include <vector>

#include "engine/json.h"

namespace ZidoDizi {

struct RoyaltyTargetAndRewardChip {
    int collectChips = 0;
    int rewardChips = 0;
    friend bool operator==(const RoyaltyTargetAndRewardChip&,
                           const RoyaltyTargetAndRewardChip&) = default;
};

struct RoyaltyBonusJson {
    std::vector<RoyaltyTargetAndRewardChip> _targetAndRewardChips;
    auto begin() const { return _targetAndRewardChips.begin(); }
    auto end() const { return _targetAndRewardChips.end(); }
    static std::optional<RoyaltyBonusJson> FromJson(const engine::Json& json);
};

class RoyaltyBonus {
  public:
    static constexpr std::size_t DAYS = 7;
    // The "RoyaltyBonus" title data when it reads, else the built-in table; read anew each time.
    static RoyaltyBonusJson Default();
    static RoyaltyBonusJson BuiltIn();
};

}  // namespace ZidoDizi
