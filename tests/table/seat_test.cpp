/*
 * Checks a seat's money, cards, status and recorded move by acting on it directly instead of
 * playing whole games. The fixture supplies the world, the dealer and five seat places, and a test
 * adds the seats it needs. Where a game is wanted, Start comes first and the dealer's routines are
 * stopped straight after, so a seat's calls still reach the dealer's pot and current bet but no
 * turn order interferes. The later tests cover the coin wallet, the turn warning, reading hands,
 * text forms, remote calls and the account picture.
 */
#include "engine/log.h"
#include "table_fixture.h"

namespace tabletest {
namespace {

using Seat = TableFixture;

// Each case gives a new seat one move and reads back what it left. The edge is exact: 1000 out of
// 1000 is recorded as AllIn whether it came as a bet or a rise, while 999 stays a Bet and leaves
// 1.
TEST_F(Seat, BettingActionsGoAllInExactlyAtTheBalance) {
    struct Case {
        const char* name;
        std::function<void(Player&)> act;
        // The amount paid shows up in one of two places: total for an ordinary move, allIn for a
        // move that empties the seat. So betting 1000 expects 0 and 1000, and betting 999 expects
        // 999 and 0.
        int balance, total, allIn;
        TurnAction recorded;
    };
    // Balance 1000 each; no game has started, so the first call pays the dealer's opening
    // current bet of 500.
    const std::vector<Case> cases = {
        {"call", Call(), 500, 500, 0, {TurnActionType::Call, 500}},
        {"bet the balance", Bet(1000), 0, 0, 1000, {TurnActionType::AllIn, 1000}},
        {"bet one less", Bet(999), 1, 999, 0, {TurnActionType::Bet, 999}},
        {"rise the balance", Rise(1000), 0, 0, 1000, {TurnActionType::AllIn, 1000}},
        {"rise less", Rise(400), 600, 400, 0, {TurnActionType::Rise, 400}},
        {"fold", Fold(), 1000, 0, 0, {TurnActionType::Fold, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player* s = AddSeat(c.name, 1000);
        s->SetStatus(PlayerStatus::Playing);
        c.act(*s);
        EXPECT_EQ(s->PlayerBalance(), c.balance);
        EXPECT_EQ(s->PlayerTotalBet(), c.total);
        EXPECT_EQ(s->PlayerCurretBet(), c.allIn);
        EXPECT_EQ(s->LastTurnAction(), c.recorded);
        EXPECT_EQ(s->IsAllIn(), c.recorded.type == TurnActionType::AllIn);
        EXPECT_FALSE(s->Turning());
        // AddSeat takes its index from the size of this list, and the fixture has five adapters.
        // Without the clear, the sixth case would index past them.
        seats.clear();
    }
}

// One chip separates the two callers of a bet of 1000: the seat holding 1000 is all in, the seat
// holding 1001 makes a plain call and keeps 1. Both pay in full, so the pot is three times 1000.
TEST_F(Seat, CallGoesAllInWhenTheCurrentBetReachesTheBalance) {
    Player* bettor = AddSeat("bettor");
    Player* caller = AddSeat("caller", 1000);
    Player* other = AddSeat("other", 1001);
    Start();
    // The seats act by hand, out of any turn: the dealer's course (and the rules' with it) stops.
    dealer->StopAllRoutines();
    bettor->Bet(1000);
    ASSERT_EQ(dealer->CurrentBet(), 1000);
    caller->Call();
    other->Call();
    EXPECT_EQ(caller->LastTurnAction(), (TurnAction{TurnActionType::AllIn, 1000}));
    EXPECT_EQ(other->LastTurnAction(), (TurnAction{TurnActionType::Call, 1000}));
    EXPECT_EQ(other->PlayerBalance(), 1);
    EXPECT_EQ(dealer->TotalBet(), 3000);
}

// The pot adds up what was paid, while the current bet follows its own rule: a low bet leaves it
// at 100, a raise replaces it even downwards, and an all-in call for less does not touch it.
TEST_F(Seat, PotAndCurrentBetFollowTheActions) {
    Player* a = AddSeat("A", 5000);
    Player* b = AddSeat("B", 50);
    Player* c = AddSeat("C", 5000);
    // Start resets the seats, and a reset puts a seat holding less than the minimum bet out of the
    // game. B therefore starts with 5000 and drops to 50 only once the game is running.
    b->SetPlayerBalance(5000);
    Start();
    // The seats act by hand, out of any turn: the dealer's course (and the rules' with it) stops.
    dealer->StopAllRoutines();
    b->SetPlayerBalance(50);
    a->Bet(60);  // smaller than the current bet of 100
    EXPECT_EQ(dealer->CurrentBet(), 100);
    a->Rise(500);
    c->Rise(200);  // a raise sets the bet even when lower
    EXPECT_EQ(dealer->CurrentBet(), 200);
    b->Call();  // cannot cover it: all in with 50
    EXPECT_EQ(dealer->CurrentBet(), 200);
    EXPECT_EQ(dealer->TotalBet(), 60 + 500 + 200 + 50);
    EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::TurnOver);
}

TEST_F(Seat, StatusResetCardsAndTheLocalPlayersFirstCard) {
    Player* me = AddSeat("me");
    Player* other = AddSeat("other");
    me->SetLocalPlayer(true);
    Start();
    // The seats act by hand, out of any turn: the dealer's course (and the rules' with it) stops.
    dealer->StopAllRoutines();
    // Two cards each are enough to tell the views apart: the first is hidden for another player's
    // seat but open for the local one, the second is open, and the third view has no card and
    // stays inactive.
    for (auto* s : {me, other}) {
        s->AddCard(Model::Card(Model::CardSuit::Spades, Model::CardRank::Ace));
        s->AddCard(Model::Card(Model::CardSuit::Hearts, Model::CardRank::Nine));
    }
    auto views = [](Player* s) { return s->GetPlayerAdapter()->Cards(); };
    EXPECT_TRUE(views(me)[0]->FaceUp());
    EXPECT_FALSE(views(other)[0]->FaceUp());
    EXPECT_TRUE(views(other)[1]->FaceUp());
    EXPECT_TRUE(views(other)[1]->Active());
    EXPECT_FALSE(views(other)[2]->Active());

    me->SetStatus(PlayerStatus::Playing);  // unchanged: the cards stay
    EXPECT_TRUE(views(me)[0]->Active());
    // A real change of status clears the card views, unlike the repeated Playing above. Folding
    // does the same for the other seat.
    me->SetStatus(PlayerStatus::Available);
    EXPECT_FALSE(views(me)[0]->Active());

    other->Fold();
    EXPECT_FALSE(views(other)[1]->Active());

    other->SetPlayerBalance(50);  // below the minimum bet
    other->ResetForNextGame();
    EXPECT_EQ(other->Status(), PlayerStatus::GameOver);
    EXPECT_TRUE(other->Cards().empty());
    // The reset also forgets the fold recorded above, so the next game starts with no last action.
    EXPECT_FALSE(other->LastTurnAction());
    other->AddCard(Model::Card(Model::CardSuit::Spades, Model::CardRank::King));
    other->ResetForNextGame();  // a seat out of the table only loses its cards
    EXPECT_TRUE(other->Cards().empty());
    EXPECT_EQ(other->Status(), PlayerStatus::GameOver);
}

TEST_F(Seat, OnlyTheLocalSeatMovesTheCoinWalletAndResultsPayOnce) {
    Player* me = AddSeat("me");
    Player* other = AddSeat("other");
    me->SetLocalPlayer(true);  // takes the stake's chips without touching the wallet
    // Read after the seat became local, so the sums below count only what changes from here on.
    const int wallet = ResourceManager::Coins();
    EXPECT_EQ(me->PlayerBalance(), 5000);
    me->SetPlayerBalance(5500);
    other->SetPlayerBalance(5500);
    EXPECT_EQ(ResourceManager::Coins(), wallet + 500);

    // The second, identical result must add nothing: 5500 + 1200 = 6700, and the wallet stands 500
    // + 1200 = 1700 above where it began.
    me->ApplyResult({true, 1200, Model::HandType::TwoPairs});
    me->ApplyResult({true, 1200, Model::HandType::TwoPairs});
    EXPECT_EQ(me->PlayerBalance(), 6700);
    EXPECT_EQ(ResourceManager::Coins(), wallet + 1700);
    other->ApplyResult(PlayerGameResult::Loss());
    EXPECT_EQ(other->PlayerBalance(), 5500);
    EXPECT_EQ(other->PlayerGameResult(), PlayerGameResult::Loss());
    other->SetPlayerGameResult(std::nullopt);
    EXPECT_FALSE(other->PlayerGameResult());

    // Back at a held seat with what it had: the wallet counted that already.
    me->ComeBackWith(4000);
    EXPECT_EQ(me->PlayerBalance(), 4000);
    EXPECT_EQ(ResourceManager::Coins(), wallet + 1700);
    // Changes are now measured from the 4000 the seat came back with, so only 100 more reaches the
    // wallet, not the difference from the earlier 6700.
    me->SetPlayerBalance(4100);
    EXPECT_EQ(ResourceManager::Coins(), wallet + 1800);
}

TEST_F(Seat, TheTurnWarningSoundsJustBeforeTheTurnRunsOut) {
    Player* s = AddSeat("A");
    auto warning = std::make_shared<engine::AudioClip>();
    warning->name = "turn in";
    s->SetSounds({{Player::Sound::TurnIn, warning}});
    Start();
    dealer->StopAllRoutines();
    s->StartTurn();
    auto* audio = s->GetPlayerAdapter()->Audio();
    // The warning is due 1.7 seconds before the turn ends. This run stops 0.1 seconds short of
    // that moment and the next one ends 0.1 seconds past it, which pins the sound to a narrow
    // window.
    world.RunFor(GameDealer::TurnTime() - 1.7 - 0.1, 0.05);
    EXPECT_EQ(audio->PlayCount(), 0);
    world.RunFor(0.2, 0.05);
    EXPECT_EQ(audio->PlayCount(), 1);
    EXPECT_EQ(audio->LastPlayed(), "turn in");

    s->StartTurn();
    s->Call();  // acting first stops the warning
    // A whole turn's length passes the moment the warning was due, so a count still at 1 shows
    // that the call cancelled it.
    world.RunFor(GameDealer::TurnTime(), 0.05);
    EXPECT_EQ(audio->PlayCount(), 1);
}

TEST_F(Seat, AHandOfTheSeatsCardsIsNothingOutsideThem) {
    Player* s = AddSeat("S");
    EXPECT_FALSE(CodeExtensions::ToHand(*s)) << "no cards yet";
    s->SetCards(Deck("9c Ks Kh Qd"));
    struct Case {
        int start, count;
        const char* hand;  // the type, or nullptr for no hand
    };
    // The cards are 9c Ks Kh Qd, so start 1 with count 2 takes the two kings and start 3 with
    // count 1 the queen alone. A range that is empty, negative or runs past the fourth card gives
    // no hand. In the rows with 2147483647, start + count does not fit in an int, so a bounds
    // check must not rely on that sum.
    const Case cases[] = {
        {0, 4, "OnePair"}, {1, 2, "OnePair"}, {3, 1, "HighCard"},       {1, 0, nullptr},
        {0, 5, nullptr},   {4, 1, nullptr},   {3, 2, nullptr},          {-1, 2, nullptr},
        {1, -1, nullptr},  {5, 0, nullptr},   {2147483647, 1, nullptr}, {1, 2147483647, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count));
        const auto hand = CodeExtensions::ToHand(*s, c.start, c.count);
        // Must stop the test on a mismatch: going on could compare a type name with a null
        // pointer.
        ASSERT_EQ(hand.has_value(), c.hand != nullptr);
        if (hand) {
            EXPECT_EQ(Model::HandTypeName(hand->HandType()), c.hand);
        }
    }
    ASSERT_TRUE(CodeExtensions::ToHand(*s));
    EXPECT_EQ(CodeExtensions::ToHand(*s)->HandType(), Model::HandType::OnePair);
}

// The exact strings fix the enum numbers as part of the format: Straight is 5, Rise 2 and Check 5.
// Renumbering an enumerator breaks this test even though writing and reading back would still
// agree.
TEST(SeatTextForms, RecordsReadOnlyWhatTheyWrite) {
    const PlayerGameResult r{true, 1700, Model::HandType::Straight};
    EXPECT_EQ(r.ToJsonText(), R"({"isWin":true,"chips":1700,"handType":5})");
    EXPECT_EQ(PlayerGameResult::FromJsonText(r.ToJsonText()), r);
    const TurnAction a{TurnActionType::Rise, 500};
    EXPECT_EQ(a.ToJsonText(), R"({"type":2,"value":500})");
    EXPECT_EQ(TurnAction::FromJsonText(a.ToJsonText()), a);
    const TurnAction check{TurnActionType::Check, 0};
    EXPECT_EQ(check.ToJsonText(), R"({"type":5,"value":0})");
    EXPECT_EQ(TurnAction::FromJsonText(check.ToJsonText()), check);
    // Reading is strict: type 5 is accepted but 6 is not, and a missing key, a value of the wrong
    // kind or an extra key refuses the whole record.
    for (const char* bad : {"", "{", "[]", R"({"type":6,"value":0})", R"({"type":-1,"value":0})",
                            R"({"type":9,"value":1})", R"({"type":1})", R"({"type":1,"value":"x"})",
                            R"({"type":1,"value":1,"more":0})"})
        EXPECT_FALSE(TurnAction::FromJsonText(bad)) << bad;
    for (const char* bad : {R"({"isWin":1,"chips":1,"handType":1})",
                            R"({"isWin":true,"chips":1,"handType":11})", "null"})
        EXPECT_FALSE(PlayerGameResult::FromJsonText(bad)) << bad;
}

// The arguments fail in different ways: a rank out of range, text where a number belongs, a number
// that is no status, and an unknown call name. The seat must keep its cards, balance and status as
// they were.
TEST_F(Seat, RemoteCallsWithBadArgumentsAreDroppedNotTrusted) {
    Player* s = AddSeat("A");
    auto* view = s->GetComponent<platform::NetworkView>();
    engine::LogCapture log;
    view->Receive("SetCards", {std::string("{\"_cards\":[{\"_rank\":99,\"_suit\":0}]}")});
    view->Receive("SetPlayerBalance", {std::string("lots")});
    view->Receive("SetStatus", {42});
    view->Receive("NoSuchCall", {});
    EXPECT_TRUE(s->Cards().empty());
    EXPECT_EQ(s->PlayerBalance(), 5000);
    EXPECT_EQ(s->Status(), PlayerStatus::Available);
    EXPECT_TRUE(log.Contains("dropped"));
}

}  // namespace
}  // namespace tabletest

#include "../account/recording_backend.h"
#include "account/poker_backend_manager.h"

namespace tabletest {
namespace {

// The picture is chosen when the seat becomes local, so the order matters: one seat does so before
// any backend exists, the other after the login has finished. Both set a picture of their own
// first, to show whether it is kept or replaced.
TEST_F(Seat, TheLocalSeatShowsTheSignedInAccountsPictureOrKeepsItsOwn) {
    Player* before = AddSeat("before");
    before->SetAvatarUrl("local/3");
    before->SetLocalPlayer(true);  // no session: the seat keeps its picture
    EXPECT_EQ(before->AvatarUrl(), "local/3");

    auto service = std::make_unique<RecordingBackend>(world);
    service->account.exists = true;
    service->account.displayName = "Sam";
    service->account.avatarUrl = "https://pictures.example/sam.png";
    platform::BackendService::Install(world, std::move(service));
    auto* backend = world.CreateObject("Backend")->AddComponent<ZidoDizi::PokerBackendManager>();
    bool done = false;
    backend->LogInAsGuest("Sam", [&](auto) { done = true; });
    // The login answers through a callback, so the world has to run until it arrives, for at most
    // 2 seconds.
    ASSERT_TRUE(world.RunUntil([&] { return done; }, 2));
    ASSERT_TRUE(backend->IsLogIn());
    Player* me = AddSeat("me");
    me->SetAvatarUrl("local/3");
    me->SetLocalPlayer(true);
    EXPECT_EQ(me->AvatarUrl(), "https://pictures.example/sam.png");
}

}  // namespace
}  // namespace tabletest
