#include <gtest/gtest.h>

#include "account/resource_manager.h"
#include "account/title_models.h"
#include "engine/world.h"
#include "rewards/stand_in_store_dialog.h"
#include "rewards/store_panel.h"

namespace {

using namespace ZidoDizi;
using Outcome = platform::StandInStore::Outcome;

// The store panel over the stand-in store, answered through its dialog as a player would.
struct StoreScene : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};
    // Takes the place of the pending purchases file: the store loads and saves its text through
    // the lambdas in SetUp, so tests can read it directly.
    std::string pendingFile;
    StandInStoreDialog* dialog = nullptr;
    StorePanel* store = nullptr;
    StoreTileUI* tile = nullptr;
    engine::Text* price = nullptr;

    void SetUp() override {
        // The factory is registered before ResourceManager is created below. Its lambdas capture
        // the fixture, so `dialog` is looked up when a question is asked; it is still null at this
        // point.
        ResourceManager::UsePurchaseService(world, [this] {
            return std::make_unique<platform::StandInStore>(
                world, "secret",
                [this](const std::string& id, std::function<void(Outcome)> answer) {
                    dialog->Ask(id, std::move(answer));
                },
                std::map<std::string, std::string>{
                    {Store::Default().front().ProductId(), "4,99 EUR"}},
                platform::StandInStore::PendingStore{
                    [this] { return pendingFile; },
                    [this](const std::string& text) { pendingFile = text; }});
        });
        engine::World::BuildScope build(world);
        world.CreateObject("Resources")->AddComponent<ResourceManager>();
        engine::GameObject* d = world.CreateObject("Dialog");
        dialog = d->AddComponent<StandInStoreDialog>();
        dialog->Wire(world.CreateObject("Message", d)->AddComponent<engine::Text>());
        d->SetActive(false);
        engine::GameObject* s = world.CreateObject("Store");
        store = s->AddComponent<StorePanel>();
        engine::GameObject* t = world.CreateObject("Tile", s);
        tile = t->AddComponent<StoreTileUI>();
        price = world.CreateObject("Price", t)->AddComponent<engine::Text>();
        tile->Wire(0, price, world.CreateObject("Chips", t)->AddComponent<engine::Text>());
        store->Wire({tile});
    }
};

TEST_F(StoreScene, TheStorePriceReplacesTheTitleDataPriceFromTheNextActivation) {
    const auto product = ResourceManager::Products().front();
    EXPECT_EQ(price->GetText(), product.Price());  // the store has not answered yet
    world.Step(0.02);
    EXPECT_EQ(price->GetText(), product.Price());
    // The store's price is in by now, but the label is refreshed on activation, so the tile has to
    // be switched off and on to show it.
    tile->GetGameObject().SetActive(false);
    tile->GetGameObject().SetActive(true);
    EXPECT_EQ(price->GetText(), "4,99 EUR");
}

TEST_F(StoreScene, ATapAsksThePlayerAndOnlyAnApprovalCreditsTheChips) {
    world.Step(0.02);
    const int chips = ResourceManager::Products().front().Value();
    struct Case {
        Outcome outcome;
        int credited;
    };
    // ApproveWhileClosed pays no chips during this run; the purchase is recorded as pending
    // instead, which the check after the loop looks for.
    const Case cases[] = {{Outcome::Decline, 0},
                          {Outcome::Cancel, 0},
                          {Outcome::Approve, chips},
                          {Outcome::ApproveWhileClosed, 0}};
    for (const auto& c : cases) {
        const int before = ResourceManager::Coins();
        tile->Clicked(tile);
        ASSERT_TRUE(dialog->Showing());
        dialog->Choose(c.outcome);
        // Gives the answer time to come back from the store before the balance is compared.
        world.RunFor(0.5, 0.02);
        EXPECT_EQ(ResourceManager::Coins(), before + c.credited);
        EXPECT_FALSE(dialog->Showing());
    }
    EXPECT_NE(pendingFile.find(ResourceManager::Products().front().ProductId()),
              std::string::npos);
}

TEST_F(StoreScene, QuestionsWaitTheirTurnAndClosingTheDialogCancelsThem) {
    world.Step(0.02);
    std::vector<Outcome> heard;
    dialog->Ask("a", [&](Outcome o) { heard.push_back(o); });
    dialog->Ask("b", [&](Outcome o) { heard.push_back(o); });
    dialog->Ask("c", [&](Outcome o) { heard.push_back(o); });
    // Answers "a", the oldest question. "b" then takes its turn, which is why the dialog is still
    // showing.
    dialog->Choose(Outcome::Approve);
    EXPECT_TRUE(dialog->Showing());
    // Hiding answers both the open question and the one still queued with Cancel, in the order
    // they were asked, so no caller is left without a reply.
    dialog->Hide(false, nullptr);
    EXPECT_EQ(heard, (std::vector<Outcome>{Outcome::Approve, Outcome::Cancel, Outcome::Cancel}));
}

}  // namespace
