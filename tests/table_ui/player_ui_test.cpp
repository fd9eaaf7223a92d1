/*
 * Checks that a seat display finds its player through the single adapter on its own object, even
 * when the player is attached after the display, and that adding a display beside two adapters
 * throws.
 */
#include "table_ui/player_ui.h"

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

}  // namespace
