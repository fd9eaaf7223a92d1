// Whole online games: clients and fillers play on while clients come, go and lose their
// connection, and every client ends each game seeing the same table.
#include "online_tables.h"

namespace online_test {
namespace {

TEST_F(OnlineTables, ThreeClientsAndAFillerPlayWholeGamesAndAgree) {
    Client& a = Open(Online());
    // Alone at the table: a filler sits down after a little more than three seconds.
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));
    Open(Online());
    Open(Online());
    ASSERT_TRUE(Until([&] { return AllSeated(); }, 20));
    for (auto& c : clients) EXPECT_EQ(c->rooms->CurrentRoom()->name, a.rooms->CurrentRoom()->name);
    for (int game = 1; game <= 3; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        ASSERT_TRUE(Until([&] { return GameCountOf(a) == game && Settled(a); }, 300));
        Frames(3);  // the last calls reach everybody
        ExpectAgreement(All());
        ASSERT_TRUE(Until([&] { return BetweenGames(a) && !Settled(a); }, 30));
        Frames(3);
        ExpectAgreement(All());
        EXPECT_EQ(SeatObjects(a).size(), 4u);
        // Nothing is made or lost but a split pot's odd chips.
        EXPECT_LE(Chips(a), 4 * CHIPS);
        EXPECT_GT(Chips(a), 4 * CHIPS - 3 * game);
    }
}

TEST_F(OnlineTables, TheMasterLeavesDuringATurnAndTheOthersFinishTheGame) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));
    Client& b = Open(Online());
    Client& c = Open(Online());
    ASSERT_TRUE(Until([&] { return AllSeated(); }, 20));
    ASSERT_TRUE(Until(
        [&] { return GameCountOf(a) == 1 && PlayStatusOf(a) == GamePlayStatus::TurnStarted; }, 60));
    Seconds(1);  // in the middle of the turn
    ASSERT_EQ(PlayStatusOf(a), GamePlayStatus::TurnStarted);
    const int leaving = Mine(a)->PlayerBalance();
    Leave(a);
    ASSERT_TRUE(Until([&] { return b.rooms->IsMasterClient(); }, 2));
    ASSERT_TRUE(Until([&] { return Settled(b); }, 120));
    Frames(3);
    ExpectAgreement({&b, &c});
    EXPECT_EQ(SeatObjects(b).size(), 3u);
    EXPECT_LE(Chips(b) + leaving, 4 * CHIPS);
    EXPECT_GT(Chips(b) + leaving, 4 * CHIPS - 3);
    // The filler the old master made plays on for the new one, game after game.
    ASSERT_EQ(b.In([&] { return DriverOf(b)->FakePlayers().size(); }), 1u);
    ASSERT_TRUE(Until([&] { return GameCountOf(b) == 2 && Settled(b); }, 300));
    Frames(3);
    ExpectAgreement({&b, &c});
    Player* filler = b.In([&] { return DriverOf(b)->FakePlayers().front(); });
    ASSERT_NE(filler, nullptr);
    EXPECT_TRUE(filler->PlayerGameResult().has_value());
    EXPECT_EQ(SceneOf(a), MAIN_MENU_SCENE);
}

TEST_F(OnlineTables, ALateJoinerWaitsOutTheGameAndPlaysTheNext) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until(
        [&] { return GameCountOf(a) == 1 && PlayStatusOf(a) == GamePlayStatus::TurnStarted; }, 30));
    Client& d = Open(Online());
    ASSERT_TRUE(Until([&] { return Connection(d) == ConnectionState::Connected; }, 10));
    Frames(3);
    ExpectTurnedView(d);
    EXPECT_EQ(SeatObjects(d).size(), 3u);
    EXPECT_EQ(Mine(d)->Status(), PlayerStatus::Available);  // not dealt into a running game
    EXPECT_TRUE(Mine(d)->Cards().empty());
    ASSERT_TRUE(Until([&] { return GameCountOf(a) == 2 && Settled(a); }, 300));
    Frames(3);
    ExpectAgreement(All());
    // Dealt in this time (it may have folded on the way).
    EXPECT_EQ(Mine(d)->Status(), PlayerStatus::Playing);
    EXPECT_GE(Mine(d)->Cards().size(), 2u);
}

TEST_F(OnlineTables, AClientWhoseConnectionDropsSeesThePopUpAndLandsInTheMenu) {
    Client& a = Seated(Online());
    Client& b = Seated(Online());
    ASSERT_EQ(b.rooms->CurrentRoom()->name, a.rooms->CurrentRoom()->name);
    ASSERT_TRUE(Until([&] { return GameCountOf(a) == 1; }, 30));
    b.rooms->Disconnect();
    Frames(2);
    EXPECT_TRUE(PopUpShowing(b, "Network Error"));
    EXPECT_EQ(b.In([] { return Menu::SharedUIManager::PopUpPanel()->MViewModel().Message; }),
              "Connection Disconnected!");
    EXPECT_EQ(SceneOf(b), MAIN_MENU_SCENE);
    // The table goes on without it.
    ASSERT_TRUE(Until([&] { return GameCountOf(a) == 2; }, 300));
    EXPECT_EQ(SceneOf(a), TABLE_SCENE);
    EXPECT_FALSE(PopUpShowing(a, "Network Error"));
}

TEST_F(OnlineTables, ANewcomerToAFullTableIsToldSoAndTheTablePlaysOn) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));
    for (int i = 0; i < 3; ++i) Open(Online());
    ASSERT_TRUE(Until([&] { return AllSeated() && SeatObjects(a).size() == 5; }, 20));
    const int games = GameCountOf(a);
    Client& e = Open(Online());
    ASSERT_TRUE(Until([&] { return PopUpShowing(e, "Table Unavailable"); }, 10));
    EXPECT_EQ(e.In([] { return Menu::SharedUIManager::PopUpPanel()->MViewModel().Message; }),
              Driver::TABLE_FULL_MESSAGE);
    EXPECT_EQ(SeatObjects(a).size(), 5u);
    EXPECT_NE(Connection(e), ConnectionState::Connected);
    // The way back to the menu.
    e.In([] {
        return (Menu::SharedUIManager::PopUpPanel()->MViewModel().Buttons.at(0).Action(), 0);
    });
    Frames(2);
    EXPECT_EQ(SceneOf(e), MAIN_MENU_SCENE);
    ASSERT_TRUE(Until([&] { return GameCountOf(a) >= games + 1 && Settled(a); }, 300));
    Frames(3);
    std::vector<Client*> seated(clients.size() - 1);
    for (std::size_t i = 0; i + 1 < clients.size(); ++i) seated[i] = clients[i].get();
    ExpectAgreement(seated);
}

TEST_F(OnlineTables, APlayerWhoLeftForTheMenuComesBackToTheTableWithoutReconnecting) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));
    Client& b = Seated(Online());
    Leave(b);
    ASSERT_TRUE(
        Until([&] { return SceneOf(b) == MAIN_MENU_SCENE && SeatObjects(a).size() == 2; }, 5));
    EXPECT_TRUE(b.rooms->InLobby());  // still connected
    b.In([] { return (GameManager::LoadTheGame(Online()), 0); });
    // Straight to the join: seated within a few frames, at the seat it left.
    Frames(8);
    EXPECT_EQ(Connection(b), ConnectionState::Connected);
    EXPECT_EQ(RoomOf(b), RoomOf(a));
    EXPECT_EQ(Mine(b)->Index(), 2);
    ASSERT_TRUE(
        Until([&] { return Settled(a) && Mine(b)->Status() == PlayerStatus::Playing; }, 300));
    Frames(3);
    ExpectAgreement(All());
}

}  // namespace
}  // namespace online_test
