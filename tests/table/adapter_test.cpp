/*
 * Checks how a PlayerAdapter moves chips and reacts when its seat leaves, by stepping simulated
 * time and looking at tagged objects, flags and event counts between steps. The fixture gives the
 * first adapter a chip start, a target and a template to spawn; the tests then drive it directly
 * or through the seats and dealer of TableFixture. The expectations depend on elapsed world time,
 * so changing one run length shifts the moment of the checks after it.
 */
#include "engine/rect_transform.h"
#include "table_fixture.h"

namespace tabletest {
namespace {

struct Adapter : TableFixture {
    PlayerAdapter* view = nullptr;
    void SetUp() override {
        TableFixture::SetUp();
        // The name has to match the "Chip" given to Wire below.
        world.RegisterTemplate("Chip", [](engine::World& w, engine::GameObject* parent) {
            engine::GameObject* o = w.CreateObject("Chip", parent);
            o->AddComponent<engine::RectTransform>();
            return o;
        });
        view = adapters[0];
        auto* point = world.CreateObject("point", &view->GetGameObject())
                          ->AddComponent<engine::RectTransform>();
        auto* target = world.CreateObject("target", &view->GetGameObject())
                           ->AddComponent<engine::RectTransform>();
        point->SetPosition({100, 600});
        target->SetPosition({500, 300});
        view->Wire(view->Cards(), point, target, view->Audio(), "Chip", nullptr);
        view->SetActive(true);
    }
    // Hides the Chips() of TableFixture, which the dealer tests compare before and after a game;
    // this one counts objects by tag, so a tagged pot marker would count too.
    std::size_t Chips() { return world.FindGameObjectsWithTag(PlayerAdapter::CHIP_TAG).size(); }
};

TEST_F(Adapter, ChipsFlyToThePotOneAfterAnotherAndOneStaysThere) {
    view->MoveChips(3);
    EXPECT_EQ(Chips(), 1u);
    world.RunFor(0.2, 0.05);
    EXPECT_EQ(Chips(), 2u);
    world.RunFor(0.4, 0.05);
    EXPECT_EQ(Chips(), 4u);  // three flying, one placed at the target when the first arrived
    // This ends 4.0 s after the launch with all four chips present; 0.2 s later only the placed
    // one may remain.
    world.RunFor(3.4, 0.05);
    EXPECT_EQ(Chips(), 4u);
    world.RunFor(0.2, 0.05);
    ASSERT_EQ(Chips(), 1u);
    auto* left = world.FindWithTag(PlayerAdapter::CHIP_TAG)->GetComponent<engine::RectTransform>();
    EXPECT_FLOAT_EQ(left->Position().x, 500);
    EXPECT_FLOAT_EQ(left->Position().y, 300);
}

TEST_F(Adapter, TheWinnerCollectsEveryChipButThePotMarker) {
    engine::GameObject* marker = world.CreateObject(PlayerAdapter::POT_CHIP_NAME);
    marker->SetTag(PlayerAdapter::CHIP_TAG);
    view->MoveChips(2);
    world.RunFor(1, 0.05);
    // Start and target are both the first view's target, so the winner's place lies where the pot
    // chip was left.
    adapters[1]->Wire({}, view->ChipTarget(), view->ChipTarget(), nullptr, "Chip", nullptr);
    adapters[1]->SetActive(true);
    adapters[1]->MoveChipsToWinner();
    world.RunFor(2.1, 0.05);
    const auto left = world.FindGameObjectsWithTag(PlayerAdapter::CHIP_TAG);
    // The marker, and the one chip the winner's place keeps; the collected ones are gone.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(std::find(left.begin(), left.end(), marker), left.end());
    EXPECT_EQ(marker->Parent(), nullptr);
}

TEST_F(Adapter, AViewWhoseSeatGoesHidesItsCardsAndThenItself) {
    Player* seat = AddSeat("A");
    int connected = 0, disconnected = 0;
    view->PlayerConnected.Subscribe([&] { ++connected; });
    view->PlayerDisconnected.Subscribe([&] { ++disconnected; });
    seat->SetStatus(PlayerStatus::Playing);
    seat->AddCard(Model::Card(Model::CardSuit::Spades, Model::CardRank::Ace));
    ASSERT_TRUE(view->Cards()[0]->Active());
    world.Destroy(&seat->GetGameObject());
    world.Step(0.05);
    world.Step(0.05);
    EXPECT_TRUE(view->Disconnected());
    EXPECT_FALSE(view->Cards()[0]->Active());
    EXPECT_EQ(disconnected, 1);
    // Two steps of 0.05 s have already passed, so the view must still show at 4.6 s after the loss
    // and be hidden by 5.2 s.
    world.RunFor(4.5, 0.05);
    EXPECT_TRUE(view->Active());
    world.RunFor(0.6, 0.05);
    EXPECT_FALSE(view->Active());
    EXPECT_FALSE(view->Disconnected());

    view->SetActive(true);
    world.Step(0.05);
    EXPECT_TRUE(view->Disconnected());
    // The list still holds the destroyed player; emptying it also lets B take the first place.
    seats.clear();
    AddSeat("B");  // seated on the same view
    EXPECT_FALSE(view->Disconnected());
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(disconnected, 2);
}

TEST_F(Adapter, AGameIsSettledOnceWhenTheLastOpponentLeavesDuringATurn) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Script(b).script = {Call()};
    dealer->stacked =
        Deck("9c 9d Ks Kh Qs Qh Js Jh Ts Th 9h 9s Tc Td Jc Jd Qd Kc Kd Ah Ad As Ac Qc Tc");
    Start();
    ASSERT_TRUE(world.RunUntil([&] { return a->Turning(); }, 30, DT));
    // A has no script, so its turn is still open when B goes.
    world.Destroy(&b->GetGameObject());
    seats.pop_back();
    ASSERT_TRUE(PlayToTheEnd(10));
    // Time for a second settlement to show up in the count.
    world.RunFor(5, DT);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(a->PlayerGameResult()->isWin);
}

}  // namespace
}  // namespace tabletest
