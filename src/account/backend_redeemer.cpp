/*
 * Sends store receipts to the backend and turns each answer into a Redemption. Every purchase
 * enters one queue, which is flushed at once when the session is signed in and otherwise at the
 * next LoggedIn event. The balance at the time of sending travels with the request, so Interpret
 * can add what the device won or spent before the answer came.
 */
#include "account/backend_redeemer.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/backend_service.h"

namespace ZidoDizi {
namespace {

using Redemption = Purchaser::Redemption;
using Done = std::function<void(Redemption)>;

// Refusals that no later attempt can change: the store should stop offering these receipts.
bool Final(const std::string& code) {
    return code == "InvalidReceipt" || code == "UnknownProduct" || code == "AlreadyRedeemed";
}

// Only the codes in Final give Refused; other errors give Unreachable, which leaves the purchase
// open. A successful reply counts as Credited even when it carries no chips or no Coins statistic:
// chips then stays 0 and balance stays empty.
Redemption Interpret(const platform::BackendResult& result, int balanceAtSend) {
    if (!result.Ok()) {
        const auto& e = *result.error;
        if (Final(e.code)) {
            engine::Log("The backend refused a purchase receipt (" + e.code + ")");
            return {Redemption::Result::Refused, 0, std::nullopt};
        }
        // Not reached, not signed in any more, or no purchases on that server: the store keeps
        // the purchase and offers it again at the next start.
        engine::Log("A purchase waits for the backend: " + e.message);
        return {Redemption::Result::Unreachable, 0, std::nullopt};
    }
    const auto& reply = result.reply;
    Redemption r{Redemption::Result::Credited, 0, std::nullopt};
    if (reply.contains("chips") && reply["chips"].is_number_integer())
        r.chips = reply["chips"].get<int>();
    if (reply.contains("statistics") && reply["statistics"].is_array())
        for (const auto& s : reply["statistics"])
            if (s.is_object() && s.value("name", "") == "Coins" && s.contains("value") &&
                s["value"].is_number_integer()) {
                const long long stored = s["value"].get<long long>();
                // With 1000 chips at sending, 1200 now and 6000 stored by the backend, moved is
                // 200 and the balance becomes 6200. The sum is made in long long and clamped
                // before the narrowing cast to int.
                const long long moved =
                    static_cast<long long>(ResourceManager::Coins()) - balanceAtSend;
                r.balance = static_cast<int>(
                    std::clamp<long long>(stored + moved, 0, std::numeric_limits<int>::max()));
            }
    return r;
}

struct Queue {
    struct Item {
        platform::Purchase purchase;
        Done done;
    };
    std::deque<Item> waiting;  // until the session is signed in
    engine::ScopedConnection loggedIn;

    static void Send(const platform::Purchase& purchase, Done done) {
        const int balance = ResourceManager::Coins();
        platform::BackendService::Of(engine::World::Current())
            .Send("purchase/redeem", {{"receipt", purchase.receipt}},
                  [done = std::move(done), balance](const platform::BackendResult& result) {
                      done(Interpret(result, balance));
                  });
    }
    void SendWaiting() {
        auto* backend = PokerBackendManager::Instance();
        if (!backend || !backend->IsLogIn()) return;
        // Taken out before sending, so a callback that queues another purchase does not change the
        // deque being looped over.
        auto items = std::move(waiting);
        waiting.clear();
        for (auto& item : items) Send(item.purchase, std::move(item.done));
    }
};

}  // namespace

Purchaser::Redeemer RedeemThroughBackend() {
    auto queue = std::make_shared<Queue>();
    // The queue owns the connection, so a strong pointer in its handler would form a cycle that
    // keeps both alive.
    std::weak_ptr<Queue> weak = queue;
    queue->loggedIn = PokerBackendManager::LoggedIn().Connect([weak] {
        if (auto q = weak.lock()) q->SendWaiting();
    });
    return [queue](const platform::Purchase& purchase, Done done) {
        queue->waiting.push_back({purchase, std::move(done)});
        queue->SendWaiting();
    };
}

}  // namespace ZidoDizi
