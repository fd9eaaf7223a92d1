/*
 * Supplies the loyalty schedule, from title data when there is some and from a fixed table
 * otherwise.
 */
#include "rewards/royalty_bonus.h"

#include "account/data_provider.h"

namespace ZidoDizi {

std::optional<RoyaltyBonusJson> RoyaltyBonusJson::FromJson(const engine::Json& j) {
    if (!j.is_object()) return std::nullopt;
    RoyaltyBonusJson table;
    auto it = j.find("_targetAndRewardChips");
    if (it == j.end() || !it->is_array()) return table;
    // Entries that are not objects are skipped, so later rows move up a day. A missing number
    // reads as 0, and a target of 0 is met by any coin event that day.
    for (const auto& e : *it)
        if (e.is_object())
            table._targetAndRewardChips.push_back({engine::JsonInt(e, "collectChips").value_or(0),
                                                   engine::JsonInt(e, "rewardChips").value_or(0)});
    return table;
}

// Needs exactly DAYS rows, or StartUpCheck throws.
RoyaltyBonusJson RoyaltyBonus::BuiltIn() {
    // Each day asks a little more play and pays a little more; the seventh day pays best.
    return {{{5000, 500},
             {7500, 750},
             {10000, 1000},
             {15000, 1500},
             {20000, 2000},
             {30000, 3000},
             {50000, 7500}}};
}

RoyaltyBonusJson RoyaltyBonus::Default() {
    if (auto cached = DataProvider::GetValue<RoyaltyBonusJson>("RoyaltyBonus")) return *cached;
    return BuiltIn();
}

}  // namespace ZidoDizi
