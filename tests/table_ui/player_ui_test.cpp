#include "table_ui/player_ui.h"

#include <memory>
#include <optional>

#include "account/resource_manager.h"
#include "table/table_fixture.h"

namespace {

using namespace tabletest;

using SeatDisplay = TableFixture;

TEST_F(SeatDisplay, BindsTheOneSeatPlaceOnItsObjectAndRefusesTwo) {
    engine::GameObject* place = world.CreateObject("Place");
    auto* adapter = place->AddComponent<PlayerAdapter>();
    auto* display = place->AddComponent<PlayerUI>();
    Player* seat = world.CreateObject("Seat")->AddComponent<Player>();
    seat->SetPlayerAdapter(adapter);
    EXPECT_EQ(display->GetPlayer(), seat);

    engine::GameObject* two = world.CreateObject("Two places");
    two->AddComponent<PlayerAdapter>();
    two->AddComponent<PlayerAdapter>();
    EXPECT_THROW(two->AddComponent<PlayerUI>(), engine::InvalidOperation);
}

// A player's default face and a filler's can be the same built-in picture; at the table the
// second seat to show it keeps a picture nobody else shows.
TEST_F(SeatDisplay, TwoSeatsNeverShowTheSameFace) {
    std::vector<engine::SpriteRef> faces;
    for (int i = 0; i < 6; ++i) {
        engine::Sprite face;
        face.name = "face " + std::to_string(i);
        faces.push_back(std::make_shared<engine::Sprite>(face));
    }
    ResourceManager::Instance()->SetAvatars(faces);
    std::vector<PlayerUI*> displays;
    for (auto* adapter : adapters) {
        engine::GameObject& place = adapter->GetGameObject();
        auto* photo = world.CreateObject("Photo", &place)->AddComponent<engine::Image>();
        auto* display = place.AddComponent<PlayerUI>();
        display->Wire(
            {nullptr, nullptr, nullptr, nullptr, photo, nullptr, nullptr, nullptr, faces, nullptr});
        displays.push_back(display);
    }
    const struct Case {
        const char* avatar;
        const char* face;  // what its place shows
    } cases[] = {
        {"local/2", "face 2"}, {"local/2", "face 0"},  // taken: the first face nobody shows
        {"local/0", "face 1"},                         // its own is taken by now too
        {"local/4", "face 4"}, {"", "face 3"},  // no picture of its own: a placeholder nobody shows
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Player* seat = AddSeat("S" + std::to_string(i));
        seat->SetAvatarUrl(cases[i].avatar);
        // Shown again now that the seat has its picture.
        displays[i]->SetPlayer(nullptr);
        displays[i]->SetPlayer(seat);
        world.Step(DT);
        ASSERT_TRUE(displays[i]->Photo()->GetSprite());
        EXPECT_EQ(displays[i]->Photo()->GetSprite()->name, cases[i].face);
    }
}

// The seat's bet on the felt: its chips in the game, and the word for a check, which puts none in.
TEST_F(SeatDisplay, TheBetLabelSaysCheckForACheck) {
    auto* place = &adapters[0]->GetGameObject();
    auto* bet = world.CreateObject("Bet", place)->AddComponent<engine::Text>();
    auto* display = place->AddComponent<PlayerUI>();
    display->Wire(
        {nullptr, nullptr, nullptr, bet, nullptr, nullptr, nullptr, nullptr, {}, nullptr});
    Player* seat = AddSeat("A");
    const struct Case {
        int totalBet;
        std::optional<TurnAction> last;
        const char* shown;
    } cases[] = {
        {0, std::nullopt, ""},
        {0, TurnAction{TurnActionType::Check, 0}, "Check"},
        {300, TurnAction{TurnActionType::Check, 0}, "300 Check"},
        {300, TurnAction{TurnActionType::Call, 300}, "300"},
        {500, TurnAction{TurnActionType::Bet, 200}, "500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        seat->SetPlayerTotalBet(c.totalBet);
        seat->SetLastTurnAction(c.last);
        world.Step(DT);
        EXPECT_EQ(bet->GetText(), c.shown);
    }
}

}  // namespace
