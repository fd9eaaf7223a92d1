#include "account/purchaser.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "account/resource_manager.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/purchase_service.h"

namespace {

using namespace ZidoDizi;
using Outcome = platform::StandInStore::Outcome;

// The stand-in store with its decisions queued by the test, as the player's dialog would give
// them, and its pending purchases kept in a string that outlives one run.
struct GameRun {
    engine::World world;
    // Members are destroyed in reverse order, so the purchaser goes first and the scope ends
    // before the World it refers to.
    engine::World::Scope scope{world};
    // One entry for each question the store asked, in order. Entries stay after being answered, so
    // an index keeps its meaning through a test.
    std::vector<std::pair<std::string, std::function<void(Outcome)>>> asked;
    // Not owned: the purchaser holds the store, so this is valid only while the purchaser lives.
    platform::StandInStore* store = nullptr;
    std::unique_ptr<Purchaser> purchaser;
    std::vector<int> credits;  // what the redeemer credited, waited for or not

    // The store's lambdas keep the pointer, so the string must outlive the run.
    explicit GameRun(std::string* pendingFile, Purchaser::Redeemer redeemer = {}) {
        auto service = std::make_unique<platform::StandInStore>(
            world, "install secret",
            [this](const std::string& id, std::function<void(Outcome)> answer) {
                asked.emplace_back(id, std::move(answer));
            },
            std::map<std::string, std::string>{{"chips_a", "$0.99"}, {"chips_b", "$4.99"}},
            platform::StandInStore::PendingStore{
                [pendingFile] { return *pendingFile; },
                [pendingFile](const std::string& text) { *pendingFile = text; }});
        // Taken before the move below, which leaves `service` empty.
        store = service.get();
        purchaser = std::make_unique<Purchaser>(std::vector<std::string>{"chips_a", "chips_b"},
                                                std::vector<std::string>{}, std::move(service));
        // Credit and the redeemer are in place before the first step, because a purchase left from
        // an earlier run is settled by the time the constructor returns.
        purchaser->Credit = [this](const Purchaser::Redemption& r) { credits.push_back(r.chips); };
        if (redeemer) purchaser->SetRedeemer(std::move(redeemer));
        // One frame delivers what was posted during setup; tests read Initialized() and credits
        // right after construction.
        world.Step(0.02);
    }
    // Gives the decision for the i-th question and runs the frame in which the buyer hears of it.
    // at() throws if the store never asked that many questions.
    void Answer(std::size_t i, Outcome o) {
        asked.at(i).second(o);
        world.Step(0.02);
    }
};

TEST(Purchaser, EachOutcomeOfTheStoreReachesTheWaitingPurchase) {
    struct Case {
        Outcome outcome;
        bool success;
        std::size_t leftPending;
    };
    // In the last row `success` is not compared with the callback, which stays silent; it only
    // says that no purchase trace is expected in the log.
    const Case cases[] = {{Outcome::Approve, true, 0},
                          {Outcome::Decline, false, 0},
                          {Outcome::Cancel, false, 0},
                          {Outcome::ApproveWhileClosed, false, 1}};
    for (const auto& c : cases) {
        // A new string and run for each case, so a purchase left pending by one cannot show up in
        // another.
        std::string pending;
        GameRun run(&pending);
        ASSERT_TRUE(run.purchaser->Initialized());
        engine::LogCapture log;
        // Empty means the callback has not run, which a plain bool could not tell from a failure.
        std::optional<bool> result;
        run.purchaser->BuyProduct("chips_a", [&](bool ok) { result = ok; });
        EXPECT_FALSE(result.has_value());  // a purchase completes in a later frame
        run.Answer(0, c.outcome);
        if (c.outcome == Outcome::ApproveWhileClosed)
            EXPECT_FALSE(result.has_value());  // the game went away before hearing
        else
            EXPECT_EQ(result, c.success);
        EXPECT_EQ(run.store->PendingPurchases().size(), c.leftPending);
        // The store's trace is a developer's: never on a player's terminal without --verbose.
        EXPECT_EQ(log.Contains("Purchased Product:chips_a", engine::LogLevel::Debug), c.success);
        EXPECT_FALSE(log.Contains("Purchased Product:", engine::LogLevel::Info));
    }
}

TEST(Purchaser, PurchasesInFlightGetTheOutcomeOfTheirOwnProduct) {
    std::string pending;
    GameRun run(&pending);
    std::vector<std::string> heard;
    run.purchaser->BuyProduct("chips_a",
                              [&](bool ok) { heard.push_back(ok ? "a1 yes" : "a1 no"); });
    run.purchaser->BuyProduct("chips_b", [&](bool ok) { heard.push_back(ok ? "b yes" : "b no"); });
    run.purchaser->BuyProduct("chips_a",
                              [&](bool ok) { heard.push_back(ok ? "a2 yes" : "a2 no"); });
    // Two purchases of one product are not merged: the store asks three times, with a1 at 0, b at
    // 1 and a2 at 2.
    ASSERT_EQ(run.asked.size(), 3u);
    run.Answer(1, Outcome::Decline);  // b
    EXPECT_EQ(heard, (std::vector<std::string>{"b no"}));
    run.Answer(0, Outcome::Approve);  // the first a: both waits for a end with it
    EXPECT_EQ(heard, (std::vector<std::string>{"b no", "a1 yes", "a2 yes"}));
    // The second purchase of a is approved too: nobody waits any more, so it is only confirmed.
    run.Answer(2, Outcome::Approve);
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_TRUE(run.store->PendingPurchases().empty());
    // No redeemer was given to this run, so approval alone credits nothing.
    EXPECT_TRUE(run.credits.empty());
    // The waits have taken their handlers off the event; one left behind could be called again by
    // a later purchase.
    EXPECT_EQ(run.purchaser->OnItemPurchased.Count(), 0u);
}

TEST(Purchaser, UnknownProductsAndAStoreNotReadyFailAtOnceAndInitialisationIsRetried) {
    // A store that answers only when the test says so.
    struct Manual : platform::PurchaseService, platform::StoreController {
        int initializations = 0;
        platform::StoreListener* listener = nullptr;
        // Keeps the listener and answers nothing, so the purchaser stays uninitialised until the
        // test calls the listener itself. The counter is how a retry is seen.
        void Initialize(platform::StoreListener* l,
                        std::vector<platform::ProductDefinition>) override {
            listener = l;
            ++initializations;
        }
        // Covers three cases: known with its flag off ("gone"), on sale at $1 (chips_a), and
        // unknown. The first and last must both fail a purchase.
        std::optional<platform::StoreProduct> WithID(const std::string& id) const override {
            if (id == "gone") return platform::StoreProduct{id, false, ""};
            if (id == "chips_a") return platform::StoreProduct{id, true, "$1"};
            return std::nullopt;
        }
        void InitiatePurchase(const std::string&) override {}
        void ConfirmPendingPurchase(const std::string&) override {}
    };
    engine::World world;
    engine::World::Scope scope(world);
    auto service = std::make_unique<Manual>();
    Manual* manual = service.get();
    Purchaser purchaser({"chips_a"}, {}, std::move(service));
    EXPECT_EQ(manual->initializations, 1);
    EXPECT_EQ(purchaser.GetPrice("chips_a"), std::nullopt);
    std::optional<bool> result;
    purchaser.BuyProduct("chips_a", [&](bool ok) { result = ok; });
    // No frame has been stepped, so the callback ran inside BuyProduct. The same call also asked
    // the store to initialise again, which takes the count from 1 to 2.
    EXPECT_EQ(result, false);
    EXPECT_EQ(manual->initializations, 2);
    manual->listener->OnInitializeFailed(platform::InitializationFailureReason::AppNotKnown);
    EXPECT_FALSE(purchaser.Initialized());

    platform::ExtensionProvider extensions;
    // A failure is not final: the same listener can still be told of success afterwards.
    manual->listener->OnInitialized(manual, &extensions);
    ASSERT_TRUE(purchaser.Initialized());
    EXPECT_EQ(purchaser.GetPrice("chips_a"), "$1");
    EXPECT_EQ(purchaser.GetPrice("nothing"), std::nullopt);
    for (const char* id : {"gone", "nothing"}) {
        // Cleared so that the `false` of an earlier purchase cannot satisfy the check.
        result.reset();
        purchaser.BuyProduct(id, [&](bool ok) { result = ok; });
        EXPECT_EQ(result, false) << id;
    }
    purchaser.Init();  // ready: nothing to do
    EXPECT_EQ(manual->initializations, 2);
}

// Follows one paid purchase over several starts: left pending, kept while the backend is out of
// reach, credited once, then gone.
TEST(Purchaser, APurchaseApprovedWhileTheGameWasClosedIsCreditedOnceAtTheNextStart) {
    std::string pending;
    {
        GameRun first(&pending);
        first.purchaser->BuyProduct("chips_b", nullptr);
        first.Answer(0, Outcome::ApproveWhileClosed);
    }
    ASSERT_NE(pending.find("chips_b"), std::string::npos);

    // Without a backend to check the receipt the left-over purchase is confirmed, chips none.
    {
        // Works on a copy because this run confirms the purchase and so empties its string; the
        // runs below still need the original.
        std::string copy = pending;
        GameRun plain(&copy);
        EXPECT_TRUE(plain.credits.empty());
        EXPECT_TRUE(plain.store->PendingPurchases().empty());
    }

    // The backend not reached: it stays with the store for the start after.
    std::vector<std::string> receipts;
    // Makes a redeemer that notes the receipt and answers at once with a fixed result. `result` is
    // captured by value, since the returned lambda outlives this call.
    auto redeemer = [&](Purchaser::Redemption::Result result) {
        return [&receipts, result](const platform::Purchase& p,
                                   std::function<void(Purchaser::Redemption)> done) {
            receipts.push_back(p.receipt);
            done({result, result == Purchaser::Redemption::Result::Credited ? 50000 : 0,
                  std::nullopt});
        };
    };
    {
        GameRun offline(&pending, redeemer(Purchaser::Redemption::Result::Unreachable));
        EXPECT_TRUE(offline.credits.empty());
        EXPECT_EQ(offline.store->PendingPurchases().size(), 1u);
    }
    {
        GameRun online(&pending, redeemer(Purchaser::Redemption::Result::Credited));
        // Nobody called BuyProduct in this run, so the chips can only arrive through Credit.
        EXPECT_EQ(online.credits, std::vector<int>{50000});
        EXPECT_TRUE(online.store->PendingPurchases().empty());
    }
    {
        // This redeemer would credit again if asked. Empty credits here and two receipts in all
        // show that it was not.
        GameRun later(&pending, redeemer(Purchaser::Redemption::Result::Credited));
        EXPECT_TRUE(later.credits.empty());
    }
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(receipts[0], receipts[1]);  // the same receipt both times: the backend says once
}

TEST(Purchaser, ARefusedReceiptFailsTheWaitingPurchaseAndIsNotOfferedAgain) {
    std::string pending;
    GameRun run(&pending,
                [](const platform::Purchase&, std::function<void(Purchaser::Redemption)> done) {
                    done({Purchaser::Redemption::Result::Refused, 0, std::nullopt});
                });
    std::optional<bool> result;
    run.purchaser->BuyProduct("chips_a", [&](bool ok) { result = ok; });
    // The store approves, yet the buyer hears `false`: with a redeemer set, its verdict decides.
    run.Answer(0, Outcome::Approve);
    EXPECT_EQ(result, false);
    // A refusal settles the purchase with the store, unlike Unreachable, which keeps it for
    // another start.
    EXPECT_TRUE(run.store->PendingPurchases().empty());
}

TEST(StandInStore, ReceiptsAreSignedWithTheInstallSecretAndAnUnreadablePendingFileIsNothing) {
    const auto a = engine::ParseJson(platform::StandInStore::SignReceipt("one", "t1", "chips_a"));
    const auto b = engine::ParseJson(platform::StandInStore::SignReceipt("two", "t1", "chips_a"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["productId"], "chips_a");
    EXPECT_EQ((*a)["signature"].get<std::string>().size(), 64u);
    // Transaction and product are the same in both, so the secret alone makes the signatures
    // differ.
    EXPECT_NE((*a)["signature"], (*b)["signature"]);
    EXPECT_EQ(platform::StandInStore::SignReceipt("one", "t1", "chips_a"),
              platform::StandInStore::SignReceipt("one", "t1", "chips_a"));

    // Broken JSON, a list whose entries are a number and an object with an empty product id, and
    // valid JSON that is not a list. `file` is a copy because the run may write to it.
    for (std::string file : {"{broken", "[1, {\"productId\": \"\"}]", "{}"}) {
        GameRun run(&file);
        EXPECT_TRUE(run.store->PendingPurchases().empty()) << file;
    }
}

}  // namespace
