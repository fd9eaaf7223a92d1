/*
 * Turns title configuration text and stored reward records into loyalty and daily reward changes,
 * and into JSON that describes them. The step makers return closures that hold the time and any
 * table they need. Called with records, a closure works on its own copy of the loyalty state and
 * returns a change, or nullopt when there is nothing to do. The steps write nothing to the records
 * themselves.
 */
#include "services/backend/reward_claims.h"

namespace services::backend {
namespace {

using Json = nlohmann::json;

// A missing key, a string, null or a fraction such as 2.5 gives def instead of throwing.
std::int64_t IntegerOr(const Json& object, const char* name, std::int64_t def) {
    auto it = object.find(name);
    return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : def;
}

}  // namespace

std::vector<LoyaltyDay> LoyaltyTable(const std::string& titleText) {
    std::vector<LoyaltyDay> table;
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // the table comes back empty.
    const Json json = Json::parse(titleText, nullptr, false);
    if (!json.is_object() || !json.contains("_targetAndRewardChips")) return table;
    // Entries that are not objects are dropped and later ones move up: an object, a 5 and an
    // object give two rows.
    for (const auto& e : json["_targetAndRewardChips"])
        if (e.is_object())
            table.push_back({IntegerOr(e, "collectChips", 0), IntegerOr(e, "rewardChips", 0)});
    return table;
}

std::int64_t DailyBonus(const std::string& titleText) {
    const Json json = Json::parse(titleText, nullptr, false);
    // A negative bonus is raised to 0, so -50 and a missing key both give 0.
    return json.is_object() ? std::max<std::int64_t>(IntegerOr(json, "_dailyBonus", 0), 0) : 0;
}

LoyaltyState CurrentLoyalty(const RewardRecords& records, std::int64_t now) {
    return records.loyalty.value_or(FreshLoyalty(now));
}

// Prefers the state the step produced; without one, the records still hold the current state.
LoyaltyState LoyaltyAfter(const RewardUpdate& update, std::int64_t now) {
    if (update.change && update.change->loyalty) return *update.change->loyalty;
    return CurrentLoyalty(update.records, now);
}

RewardStep LoyaltyStatusStep(std::int64_t now, bool startUp) {
    return [now, startUp](const RewardRecords& records) -> std::optional<RewardChange> {
        if (!startUp) return std::nullopt;
        LoyaltyState state = CurrentLoyalty(records, now);
        LoyaltyStartUp(state, now);
        // No chips and an empty reference: only the state changes.
        return RewardChange{state, std::nullopt, ChipReason::LoyaltyBonus, ""};
    };
}

RewardStep LoyaltyCreditStep(std::int64_t moved, std::int64_t now, std::vector<LoyaltyDay> table) {
    return [moved, now, table = std::move(table)](const RewardRecords& records) {
        LoyaltyState state = CurrentLoyalty(records, now);
        CreditLoyalty(state, moved, now, table);
        // The optional is spelled out because this lambda has no declared return type to convert
        // to.
        return std::optional<RewardChange>(
            RewardChange{state, std::nullopt, ChipReason::LoyaltyBonus, ""});
    };
}

RewardStep LoyaltyClaimStep(std::int64_t now, std::vector<LoyaltyDay> table) {
    return [now,
            table = std::move(table)](const RewardRecords& records) -> std::optional<RewardChange> {
        LoyaltyState state = CurrentLoyalty(records, now);
        // The schedule and how far it was collected name the collection: a second claim on the
        // same state names the same row.
        const std::string reference = "schedule " + std::to_string(state.firstDayComplete) +
                                      " collected " + std::to_string(state.lastDayCollect);
        // The reference is built before this call, so it keeps the values as loaded even if
        // collecting changes the state.
        const auto chips = CollectLoyalty(state, now, table);
        if (!chips) return std::nullopt;
        // The collected chips count as loyalty credit too.
        CreditLoyalty(state, *chips, now, table);
        return RewardChange{state, *chips, ChipReason::LoyaltyBonus, reference};
    };
}

RewardStep DailyClaimStep(std::int64_t chips, std::int64_t now, std::vector<LoyaltyDay> table) {
    return [chips, now,
            table = std::move(table)](const RewardRecords& records) -> std::optional<RewardChange> {
        const auto& last = records.lastDailyReward;
        if (!DailyRewardDue(last ? std::optional(last->time) : std::nullopt, now))
            return std::nullopt;
        LoyaltyState state = CurrentLoyalty(records, now);
        // The daily chips are also credited towards loyalty, so one change carries both the payout
        // and the new state.
        CreditLoyalty(state, chips, now, table);
        // The row this claim follows: claims racing on the same state name the same one.
        const std::string reference = last ? "after " + std::to_string(last->id) : "first";
        return RewardChange{state, chips, ChipReason::DailyReward, reference};
    };
}

Json LoyaltyJson(const LoyaltyState& state, const std::vector<LoyaltyDay>& table) {
    const LoyaltyView view = ViewLoyalty(state, table);
    // Starting from an array makes an empty table come out as [] and not null.
    Json days = Json::array();
    for (const auto& t : view.tiles)
        days.push_back({{"day", t.day},
                        {"collectChips", t.collectChips},
                        {"rewardChips", t.rewardChips},
                        {"dayComplete", t.dayComplete},
                        {"today", t.today},
                        {"rewardAvailable", t.rewardAvailable}});
    return {{"todayCreditCoins", state.todayCreditCoins},
            {"completedDays", view.completedDays},
            {"progressDay", view.progressDay},
            {"rewardCollectedDay", view.rewardCollectedDay},
            {"rewardAvailableDay", view.rewardAvailableDay},
            {"rewardAvailable", view.rewardAvailable},
            {"days", days}};
}

// Uses the same due check as DailyClaimStep, so display and claim agree for the same records and
// time. nextAt is null before the first claim.
Json DailyJson(const RewardRecords& records, std::int64_t chips, std::int64_t now) {
    const auto& last = records.lastDailyReward;
    return {{"due", DailyRewardDue(last ? std::optional(last->time) : std::nullopt, now)},
            {"chips", chips},
            {"nextAt", last ? Json(last->time + SECONDS_PER_DAY) : Json(nullptr)}};
}

}  // namespace services::backend
