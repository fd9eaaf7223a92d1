/*
 * Checks where the loyalty table comes from, and what a store tile does when no purchase service
 * has been set up. The table follows the stored title data at the time of the call, so rewriting
 * the preference changes the next result. The store part wires a tile to the first product, then
 * taps it and compares balances.
 */
#include <gtest/gtest.h>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/world.h"
#include "rewards/royalty_bonus.h"
#include "rewards/store_panel.h"

namespace {

using namespace ZidoDizi;

TEST(RoyaltyBonus, SevenBuiltInDaysUnlessTheTitleDataHasATable) {
    engine::World world;
    engine::World::Scope scope(world);
    EXPECT_EQ(RoyaltyBonus::Default()._targetAndRewardChips.size(), RoyaltyBonus::DAYS);
    world.CreateObject("Backend")->AddComponent<PokerBackendManager>();
    PrefManager::SetString("TitleData_RoyaltyBonus",
                           R"({"_targetAndRewardChips":[{"collectChips":10,"rewardChips":2}]})");
    // A stored table replaces the built-in one whole: one row gives one day, with no filling up to
    // seven.
    EXPECT_EQ(RoyaltyBonus::Default()._targetAndRewardChips,
              (std::vector<RoyaltyTargetAndRewardChip>{{10, 2}}));
    // Text that does not parse brings back the built-in days, not the table read just before.
    PrefManager::SetString("TitleData_RoyaltyBonus", "[not a table");
    EXPECT_EQ(RoyaltyBonus::Default()._targetAndRewardChips,
              RoyaltyBonus::BuiltIn()._targetAndRewardChips);
}

TEST(Store, TilesShowTheirProductAndAFailedPurchaseCreditsNothing) {
    engine::World world;
    engine::World::Scope scope(world);
    world.CreateObject("Resources")->AddComponent<ResourceManager>();
    engine::Text* price = nullptr;
    engine::Text* chips = nullptr;
    StoreTileUI* tile = nullptr;
    {
        engine::World::BuildScope build(world);  // wired first, woken after
        auto* store = world.CreateObject("Store")->AddComponent<StorePanel>();
        price = world.CreateObject("Price")->AddComponent<engine::Text>();
        chips = world.CreateObject("Chips")->AddComponent<engine::Text>();
        tile = world.CreateObject("Tile")->AddComponent<StoreTileUI>();
        tile->Wire(0, price, chips);
        store->Wire({tile});
    }
    // The tile was wired with index 0, so it stands for the first product.
    const auto product = ResourceManager::Products().front();
    EXPECT_EQ(price->GetText(), product.Price());  // no store prices on this device
    EXPECT_FALSE(chips->GetText().empty());
    const int coins = ResourceManager::Coins();
    tile->Clicked(tile);
    EXPECT_EQ(ResourceManager::Coins(), coins);
}

}  // namespace
