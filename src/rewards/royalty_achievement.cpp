/*
 * Keeps the game's copy of the account's loyalty state and renews it through the backend. Refresh
 * and Collect both need a signed-in backend, send a request and pass a good reply to Apply, which
 * overwrites the copy. Between replies the copy may be out of date, and a failed request by itself
 * changes nothing in it. The reply handlers hold a Ref to this object: once it is gone, a late
 * reply neither touches the state nor runs the caller's callback.
 */
#include "rewards/royalty_achievement.h"

#include <algorithm>

#include "account/poker_backend_manager.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {

bool Flag(const engine::Json& o, const char* key) {
    return engine::JsonBool(o, key).value_or(false);
}

PokerBackendManager* SignedIn() {
    auto* backend = PokerBackendManager::Instance();
    return backend && backend->IsLogIn() ? backend : nullptr;
}

}  // namespace

// A status that is not an object leaves the copy as it was. Within an object a missing field
// becomes 0 or false, so a reply must carry the full status, not just what changed.
void RoyaltyAchievement::Apply(const engine::Json& status) {
    if (!status.is_object()) return;
    _todayCreditCoins = engine::JsonInt(status, "todayCreditCoins").value_or(0);
    _completedDays = engine::JsonInt(status, "completedDays").value_or(0);
    _progressDay = engine::JsonInt(status, "progressDay").value_or(0);
    _rewardCollectedDay = engine::JsonInt(status, "rewardCollectedDay").value_or(0);
    _rewardAvailableDay = engine::JsonInt(status, "rewardAvailableDay").value_or(0);
    _rewardAvailable = Flag(status, "rewardAvailable");
    // The panel looks for day n at index n - 1, so the entries must come in day order, starting
    // with day 1.
    _days.clear();
    if (status.contains("days") && status["days"].is_array())
        for (const auto& d : status["days"])
            if (d.is_object())
                _days.push_back({engine::JsonInt(d, "day").value_or(0),
                                 engine::JsonInt(d, "collectChips").value_or(0),
                                 engine::JsonInt(d, "rewardChips").value_or(0),
                                 Flag(d, "dayComplete"), Flag(d, "today"),
                                 Flag(d, "rewardAvailable")});
}

void RoyaltyAchievement::Refresh(bool startUp, std::function<void()> done) {
    auto* backend = SignedIn();
    if (!backend) {
        if (done) done();
        return;
    }
    engine::Ref<RoyaltyAchievement> self = this;
    backend->GetLoyalty(startUp, [self, done](const engine::Json& reply, auto error) {
        if (!self) return;
        if (error)
            engine::Log("Loyalty bonus: the backend did not answer: " + error->ErrorMessage);
        else
            self->Apply(reply);
        if (done) done();
    });
}

void RoyaltyAchievement::Collect(std::function<void(bool)> done) {
    auto* backend = SignedIn();
    if (!backend) {
        if (done) done(false);
        return;
    }
    engine::Ref<RoyaltyAchievement> self = this;
    backend->ClaimLoyalty([self, done](const engine::Json& reply, auto error) {
        if (!self) return;
        if (error) {
            engine::Log("Loyalty bonus: " + error->ErrorMessage);
            // The caller hears false only after this second request has ended, so it redraws from
            // the newer state if one came.
            self->Refresh(false, [done] {
                if (done) done(false);
            });
            return;
        }
        if (reply.contains("loyalty")) self->Apply(reply["loyalty"]);
        if (done) done(true);
    });
}

void RoyaltyAchievement::Update() {
    // Developer key: a credit to this device's own progress counter, which no server takes.
    if (!GetWorld().App().DeveloperMode() || !GetWorld().GetInput().GetKeyDown(engine::Key::S))
        return;
    // The sum is made in 64 bits and capped: 2,130,000,000 + 30,000,000 would pass the int limit,
    // so 2,147,483,647 is stored.
    _todayCreditCoins = static_cast<int>(
        std::min<long long>(static_cast<long long>(_todayCreditCoins) + DEBUG_CREDIT, INT32_MAX));
    engine::Log("Loyalty bonus: a developer credit on this device only");
}

}  // namespace ZidoDizi
