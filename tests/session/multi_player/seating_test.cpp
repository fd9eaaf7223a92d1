// The seating and handover cases of an online table, one line each where they share a set-up.
#include <set>

#include "online_tables.h"
#include "session/room_properties.h"

namespace online_test {
namespace {

// A view is the real seat turned by the client's own seat: real = (view + offset) % 5. For b, at
// seat 2, views 0 to 4 stand for seats 2, 3, 4, 0 and 1, and seat 4 reads as -1 because nobody
// sits there. View 0 is thus the client itself on every screen.
TEST_F(OnlineTables, EachClientSeesItsOwnSeatInViewZeroAndTheOthersTurned) {
    Client& a = Open(Online());
    // The filler must sit before b opens: the offsets 2 and 3 expected for b and c rest on seat 1
    // being taken already.
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));  // a filler at 1
    Client& b = Open(Online());
    Client& c = Open(Online());
    ASSERT_TRUE(Until([&] { return AllSeated() && SeatObjects(a).size() == 4; }, 20));
    Frames(3);
    struct Case {
        Client* client;
        int offset;
        std::vector<int> realInView;  // -1: empty
    };
    for (const Case& k : {Case{&a, 0, {0, 1, 2, 3, -1}}, Case{&b, 2, {2, 3, -1, 0, 1}},
                          Case{&c, 3, {3, -1, 0, 1, 2}}}) {
        SCOPED_TRACE(k.client->user);
        engine::World::Scope scope(*k.client->world);
        auto* d = dynamic_cast<Driver*>(LevelManager::Instance());
        EXPECT_EQ(d->MyOffset(), k.offset);
        const auto seats = d->Seats();
        ASSERT_EQ(seats.size(), 5u);
        for (int v = 0; v < 5; ++v)
            EXPECT_EQ(seats[v] ? seats[v]->Index() : -1, k.realInView[v]) << "view " << v;
        EXPECT_TRUE(seats[0]->LocalPlayer());
    }
}

TEST_F(OnlineTables, TheTableTellsWhenThePlayerSitsDownAndWhenThePlayerLeaves) {
    Client& a = Open(Online());
    std::vector<bool> told;
    a.In([&] {
        return Driver::AtTableChanged().Subscribe([&](bool atTable) { told.push_back(atTable); });
    });
    ASSERT_TRUE(Until([&] { return Connection(a) == ConnectionState::Connected; }, 10));
    EXPECT_EQ(told, std::vector<bool>{true});
    a.In([] { return (GameManager::LoadTheMainMenu(), 0); });
    Frames(2);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// The cases build on one another, since no client leaves between them. With the master at 0 and
// the filler at 1, the wish for 3 is met, the wish for 1 then gets 2, and the last client takes 4,
// the one seat left. Reordering the cases would change the expected seats.
TEST_F(OnlineTables, AnInvitationsSeatIsHonouredWhenFreeAndZeroIsNoWish) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));  // a filler at 1
    const std::string room = RoomOf(a);
    struct Case {
        std::optional<int> wish;
        int seat;
    };
    // Free: honoured. Taken (the filler's): the first free seat from the master's. Zero: no wish.
    for (const Case& k : {Case{3, 3}, Case{1, 2}, Case{0, 4}}) {
        SCOPED_TRACE("wish " + std::to_string(k.wish.value_or(-1)));
        Client& n = Open(Online(room, k.wish));
        ASSERT_TRUE(Until([&] { return Connection(n) == ConnectionState::Connected; }, 10));
        EXPECT_EQ(RoomOf(n), room);
        EXPECT_EQ(Mine(n)->Index(), k.seat);
        EXPECT_EQ(DriverOf(n)->MyOffset(), k.seat);
    }
    Frames(3);
    ExpectAgreement(All());
}

TEST_F(OnlineTables, AnInvitationThatCannotBeJoinedSaysWhyAndLeadsBackToTheMenu) {
    fakeUsers.clear();
    Client& a = Open(Online());
    // The first client has to be in its room before the others open, or they might not gather
    // there; the count of five below depends on it.
    ASSERT_TRUE(Until([&] { return a.rooms->InRoom(); }, 5));
    for (int i = 0; i < 4; ++i) Open(Online());
    ASSERT_TRUE(Until([&] { return AllSeated(); }, 20));
    ASSERT_EQ(a.rooms->CurrentRoom()->PlayerCount(), 5);
    struct Case {
        std::string room;
        const char* message;
    };
    for (const Case& k : {Case{"room-gone", Driver::ROOM_GONE_MESSAGE},
                          Case{RoomOf(a), Driver::TABLE_FULL_MESSAGE}}) {
        SCOPED_TRACE(k.room);
        Client& n = Open(Online(k.room, 2));
        ASSERT_TRUE(Until([&] { return PopUpShowing(n, "Table Unavailable"); }, 10));
        Seconds(1);  // the connecting panel's hiding has played
        // Checked a second time, because the message must outlast the hiding of the connecting
        // panel.
        ASSERT_TRUE(PopUpShowing(n, "Table Unavailable"));
        n.In([&] {
            auto* popUp = Menu::SharedUIManager::PopUpPanel();
            EXPECT_EQ(popUp->MViewModel().Message, k.message);
            auto* connecting = n.world->Find("ConnectingPanel", true);
            EXPECT_TRUE(!connecting || !connecting->GetComponent<ShowHidable>()->Showing());
            popUp->MViewModel().Buttons.at(0).Action();
            return 0;
        });
        Frames(2);
        EXPECT_EQ(SceneOf(n), MAIN_MENU_SCENE);
        EXPECT_FALSE(n.rooms->InRoom());
    }
    EXPECT_EQ(a.rooms->CurrentRoom()->PlayerCount(), 5);
}

// Each case writes the list of used names into the room, adds one filler and reads the list back.
// With A and C used, B is drawn and appended, giving A,C,B. Once all three are used, the list
// starts over with A alone, whichever order the names stood in. An empty list allows any of the
// three.
TEST_F(OnlineTables, FillersAreDrawnFromTheUnusedFakeUsersThenStartOver) {
    fakeUsers = {"A", "B", "C"};
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return Connection(a) == ConnectionState::Connected; }, 5));
    struct Case {
        std::string used;
        std::string filler;  // empty: any
        std::string usedAfter;
    };
    std::set<int> ids{Mine(a)->Id()};
    for (const Case& k : {Case{"A,C", "B", "A,C,B"}, Case{"A,B,C", "A", "A"},
                          Case{"A,C,B", "A", "A"}, Case{"", "", ""}}) {
        SCOPED_TRACE("used " + k.used);
        Player* made = a.In([&] {
            RoomProperties::SetString(RoomKeys::ROOM_FAKE_USERS, k.used);
            auto* d = DriverOf(a);
            d->CreateFakePlayer();
            auto fillers = d->FakePlayers();
            return fillers.empty() ? nullptr : fillers.back();
        });
        ASSERT_NE(made, nullptr);
        const std::string name = made->PlayerName();
        const std::string used =
            a.In([] { return RoomProperties::GetString(RoomKeys::ROOM_FAKE_USERS, "?"); });
        if (k.filler.empty()) {
            // The fake users have one-letter names, so the last character of "Filler B" is the B
            // that the list must hold.
            EXPECT_EQ(used, name.substr(name.size() - 1));  // one of them, alone in the list
        } else {
            EXPECT_EQ(name, "Filler " + k.filler);
            EXPECT_EQ(used, k.usedAfter);
        }
        // The same fake user twice is still two seats apart.
        EXPECT_LT(made->Id(), 0);
        // insert().second is false for an id already in the set, so a repeated id fails here.
        EXPECT_TRUE(ids.insert(made->Id()).second);
        Frames(2);
    }
    EXPECT_EQ(SeatObjects(a).size(), 5u);
    // The table is full: one more filler finds no seat and nothing breaks.
    a.In([&] { return (DriverOf(a)->CreateFakePlayer(), 0); });
    EXPECT_EQ(SeatObjects(a).size(), 5u);
    ASSERT_TRUE(Until([&] { return GameCountOf(a) == 1 && Settled(a); }, 300));
}

TEST_F(OnlineTables, WithoutFakeUsersNoFillerEverSits) {
    fakeUsers.clear();
    Client& a = Open(Online());
    // Twelve seconds outlast the ten within which other tests expect a filler, so an empty table
    // here is not a matter of waiting too briefly.
    Seconds(12);
    EXPECT_EQ(Connection(a), ConnectionState::Connected);
    EXPECT_EQ(SeatObjects(a).size(), 1u);
    EXPECT_EQ(StateOf(a), LevelManager::State::Waiting);
}

TEST_F(OnlineTables, ANewMasterGoesOnWithTheCountdownFromTheTimeLeft) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));  // and a filler
    Client& b = Seated(Online());
    ASSERT_EQ(RoomOf(b), RoomOf(a));
    // The master leaves in mid-countdown with at most 2.4 s to go, which the bounds below take as
    // the time left.
    ASSERT_TRUE(Until(
        [&] {
            return StateOf(a) == LevelManager::State::Starting &&
                   a.In([] { return LevelManager::Instance()->TimeLeftToRestart(); }) <= 2.4f;
        },
        10));
    Leave(a);
    // The moment of a's departure on b's clock, not a time remaining; the elapsed time is measured
    // from here.
    const double left = b.world->TimeSinceStart();
    ASSERT_TRUE(Until([&] { return b.rooms->IsMasterClient(); }, 1));
    // The game starts when the 2.4 s have run out (then 0.5 s of reset).
    ASSERT_TRUE(Until([&] { return GameCountOf(b) == 1; }, 10));
    const double started = b.world->TimeSinceStart() - left;
    // The bounds are 2.85 s and 3.1 s. The lower one catches a game started at once on the
    // handover, the upper one a countdown begun again from a longer time.
    EXPECT_GT(started, 2.4 + 0.5 - 0.05);
    EXPECT_LT(started, 2.4 + 0.5 + 0.2);
    EXPECT_EQ(StateOf(b), LevelManager::State::Playing);
}

TEST_F(OnlineTables, ANewMasterDealsWithTheRoomsEights) {
    Client& a = Open(Online(), /*includeEight=*/true);
    ASSERT_TRUE(Until([&] { return Connection(a) == ConnectionState::Connected; }, 5));
    // Invited into the room although its own setting leaves the eights out.
    Client& b = Open(Online(RoomOf(a)), /*includeEight=*/false);
    ASSERT_TRUE(Until([&] { return Connection(b) == ConnectionState::Connected; }, 5));
    // The two settings still differ while a is master, so the change seen in b afterwards comes
    // from the handover.
    EXPECT_TRUE(a.In([] { return GameDealer::Instance()->IncludeEight(); }));
    EXPECT_FALSE(b.In([] { return GameDealer::Instance()->IncludeEight(); }));
    Leave(a);
    ASSERT_TRUE(Until([&] { return b.rooms->IsMasterClient(); }, 1));
    Frames(2);
    EXPECT_TRUE(b.In([] { return GameDealer::Instance()->IncludeEight(); }));
    ASSERT_TRUE(Until([&] { return GameCountOf(b) >= 1 && Settled(b); }, 300));
    const auto deck = b.In([] { return GameDealer::Instance()->CurrentGameCardsOrder(); });
    EXPECT_EQ(deck.size(), 28u);
}

// A room says which betting it plays, and the random join asks for the player's own: a player of
// the seed's betting and one of the standard betting sit at different tables, two of the standard
// betting at one.
TEST_F(OnlineTables, OnlyPlayersOfTheSameBettingMeet) {
    Client& seed = Seated(Online());
    Client& standard = Seated(Online(), false, Settings::STANDARD_RULES);
    Client& another = Seated(Online(), false, Settings::STANDARD_RULES);
    EXPECT_NE(RoomOf(standard), RoomOf(seed));
    EXPECT_EQ(RoomOf(another), RoomOf(standard));
    auto rules = [](Client& c) {
        return c.In([] { return RoomProperties::GetString(RoomKeys::RULE_SET, "none"); });
    };
    EXPECT_EQ(rules(seed), "seed");
    EXPECT_EQ(rules(standard), "standard");
    EXPECT_EQ(rules(another), "standard");
    // The master of each room deals with its room's rules.
    EXPECT_EQ(seed.In([] { return GameDealer::Instance()->RuleSet(); }), Rules::RuleSet::Seed);
    EXPECT_EQ(standard.In([] { return GameDealer::Instance()->RuleSet(); }),
              Rules::RuleSet::Standard);
}

TEST_F(OnlineTables, ANewMasterDealsWithTheRoomsRules) {
    Client& a = Seated(Online(), false, Settings::STANDARD_RULES);
    // Invited into the room although its own setting is the seed's betting: its table shows the
    // room's.
    Client& b = Seated(Online(RoomOf(a)));
    ASSERT_EQ(RoomOf(b), RoomOf(a));
    EXPECT_EQ(b.In([] { return GameDealer::Instance()->RuleSet(); }), Rules::RuleSet::Standard);
    Leave(a);
    ASSERT_TRUE(Until([&] { return b.rooms->IsMasterClient(); }, 1));
    Frames(2);
    EXPECT_EQ(b.In([] { return GameDealer::Instance()->RuleSet(); }), Rules::RuleSet::Standard);
}

TEST_F(OnlineTables, AFillerThatIsOutOfChipsLeavesEveryTableFiveSecondsLater) {
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 2; }, 10));
    Client& b = Seated(Online());
    ASSERT_EQ(RoomOf(b), RoomOf(a));
    ASSERT_TRUE(Until([&] { return StateOf(a) == LevelManager::State::Starting; }, 10));
    Player* filler = a.In([&] { return DriverOf(a)->FakePlayers().at(0); });
    // The id is kept by value because the filler's object goes away during the test; the pointer
    // is not used once the removal is due.
    const int id = filler->Id();
    a.In([&] { return (filler->SetPlayerBalance(50), 0); });  // below the table's bet of 100
    ASSERT_TRUE(Until([&] { return filler->Status() == PlayerStatus::GameOver; }, 10));
    // Looks the filler up by id among one client's seats, since a and b hold separate objects for
    // the same player.
    const auto present = [&](Client& c) {
        for (auto* p : SeatObjects(c))
            if (p->Id() == id) return true;
        return false;
    };
    // A stopped countdown stops the driver's routines, but not the filler's removal.
    Frames(2);
    a.In([&] { return (DriverOf(a)->StopGameStarterCounter(), 0); });
    // Two frames have already gone by, so this ends 4.5 s after the filler was seen out of chips,
    // and the next wait reaches 5.3 s. The removal at five seconds must fall between the two
    // checks, on both clients.
    Seconds(4.5 - 2 * DT);
    EXPECT_TRUE(present(a));
    EXPECT_TRUE(present(b));
    Seconds(0.8);
    EXPECT_FALSE(present(a));
    EXPECT_FALSE(present(b));
    // The two people play on.
    ASSERT_TRUE(Until([&] { return GameCountOf(a) >= 1 && Settled(a); }, 300));
}

TEST_F(OnlineTables, ASeatPromisedToSomebodyWhoLeftBeforeSittingIsFreeAgain) {
    fakeUsers.clear();
    Client& a = Open(Online());
    ASSERT_TRUE(Until([&] { return Connection(a) == ConnectionState::Connected; }, 5));
    Client& b = Open(Online());
    ASSERT_TRUE(Until([&] { return b.rooms->InRoom(); }, 5));
    b.rooms->Disconnect();  // before its seat was made
    Seconds(1);
    EXPECT_EQ(SeatObjects(a).size(), 1u);
    EXPECT_EQ(a.In([&] { return DriverOf(a)->WaitingPlacements(); }), 0);
    Client& c = Open(Online());
    ASSERT_TRUE(Until([&] { return Connection(c) == ConnectionState::Connected; }, 5));
    // The seat next after the master's is given out again; a promise still standing would have
    // sent c on to 2.
    EXPECT_EQ(Mine(c)->Index(), 1);
}

TEST_F(OnlineTables, ANewcomerWhoseMasterLeftBeforeSeatingItSeatsItself) {
    Client& a = Seated(Online());
    Client& b = Open(Online());
    // Only the newcomer moves: it joins the room, and the master drops before it hears of it.
    for (int i = 0; i < 10 && !b.rooms->InRoom(); ++i) b.In([&] { return (b.world->Step(DT), 0); });
    // b was stepped by itself, ten frames at most, so a has processed nothing since b joined.
    // Stepping both could let a seat it, and the case would be lost.
    ASSERT_TRUE(b.rooms->InRoom());
    a.rooms->Disconnect();
    ASSERT_TRUE(Until([&] { return Connection(b) == ConnectionState::Connected; }, 5));
    EXPECT_TRUE(b.rooms->IsMasterClient());
    // Seat 0 went free with a, and b as the new master takes it without waiting for a placement.
    EXPECT_EQ(Mine(b)->Index(), 0);
    ASSERT_TRUE(Until([&] { return GameCountOf(b) == 1 && Settled(b); }, 300));  // with a filler
}

}  // namespace
}  // namespace online_test
