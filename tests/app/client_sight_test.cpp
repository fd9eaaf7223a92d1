// The checker of what a dealt table's client was shown, on games written out by hand: a whole
// game played by the rules passes, and each way a frame could give away a card (or lose a chip)
// is caught and named. The process tests lean on it, so it must fail where it should.
#include "client_sight.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using app::testing::ClientSight;
using engine::Json;

// A card in the form the frames carry it. The checker goes by these member names too: a loose
// "_rank" in a turnStarted frame is expected to be a fault.
Json Card(int rank, int suit) {
    return {{"_rank", rank}, {"_suit", suit}};
}

// Round 0 is the face-down card, so faceUp follows from the round. Without a card the member is
// left out altogether, not set to null: that is how seat 0 hears of another seat's face-down card.
Json Dealt(int seat, int round, std::optional<Json> card) {
    Json j{{"type", "cardDealt"}, {"seat", seat}, {"round", round}, {"faceUp", round > 0}};
    if (card) j["card"] = *card;
    return j;
}

// Ends a round's betting. A deal of round N + 1 is in order only after this frame for round N, so
// Game() sends Over(0) before the round 1 cards.
Json Over(int round) {
    return {{"type", "roundOver"}, {"round", round}};
}

// One seat's face-down card turned up at the showdown; in a good game it comes after Over(4), and
// only for seats that have not folded.
Json Shown(int seat, Json card) {
    return {{"type", "cardsShown"}, {"seat", seat}, {"card", std::move(card)}};
}

// The committed chips are fixed at 0, so a snapshot's chips lie in the balances and the pot alone.
// With the default cards the seat has been dealt nothing yet.
Json Seat(int seat, long long balance, Json cards = Json::array(), bool inGame = false,
          bool folded = false) {
    return {{"seat", seat},          {"name", "P" + std::to_string(seat)},
            {"balance", balance},    {"committed", 0},
            {"inGame", inGame},      {"folded", folded},
            {"status", "Connected"}, {"cards", std::move(cards)}};
}

// Seat 0 is the client in every snapshot built here, and the phase stays "playing" even for a
// table after its showdown. A null turn means nobody is to act; passing one says the betting still
// goes on.
Json Snapshot(int round, Json seats, long long pot = 0, Json turn = nullptr) {
    return {
        {"type", "snapshot"},     {"table", "t1"}, {"stake", "bronze"}, {"eights", true},
        {"rules", "seed"},        {"minBet", 100}, {"turnMs", 20000},   {"you", 0},
        {"phase", "playing"},     {"msLeft", 0},   {"game", 1},         {"dealer", 0},
        {"round", round},         {"pot", pot},    {"currentBet", 0},   {"seats", std::move(seats)},
        {"turn", std::move(turn)}};
}

// Seat 0 (this client), 1 and 2 sit down; 2 folds in the first betting round, 0 and 1 go to the
// showdown, where 1 wins the pot.
std::vector<Json> Game() {
    // The order matters to the cases below, some of which go by position: frame 1 is gameStarted,
    // frames 2 to 4 deal round 0, 6 to 8 deal round 1, and 9 is the turn. A frame added here
    // shifts them.
    std::vector<Json> g = {
        Snapshot(0, {Seat(0, 5000), Seat(1, 5000), Seat(2, 5000)}),
        {{"type", "gameStarted"},
         {"game", 1},
         {"dealer", 0},
         {"seats", {0, 1, 2}},
         {"currentBet", 100}},
        Dealt(0, 0, Card(14, 3)),
        Dealt(1, 0, std::nullopt),
        Dealt(2, 0, std::nullopt),
        Over(0),
        Dealt(0, 1, Card(13, 3)),
        Dealt(1, 1, Card(13, 2)),
        Dealt(2, 1, Card(12, 2)),
        {{"type", "turnStarted"},
         {"seat", 0},
         {"round", 1},
         {"msLeft", 20000},
         {"toCall", 0},
         {"opener", 0},
         {"minRaise", 0}},
        {{"type", "actionTaken"},
         {"seat", 0},
         {"move", "bet"},
         {"amount", 100},
         {"timedOut", false}},
        {{"type", "pot"},
         {"pot", 100},
         {"currentBet", 100},
         {"seat", 0},
         {"balance", 4900},
         {"committed", 100}},
        {{"type", "actionTaken"},
         {"seat", 1},
         {"move", "call"},
         {"amount", 100},
         {"timedOut", false}},
        {{"type", "pot"},
         {"pot", 200},
         {"currentBet", 100},
         {"seat", 1},
         {"balance", 4900},
         {"committed", 100}},
        {{"type", "actionTaken"}, {"seat", 2}, {"move", "fold"}, {"amount", 0}, {"timedOut", true}},
        Over(1),
    };
    // One row for each of rounds 2 to 4, holding seat 0's card and then seat 1's. Seat 2 has
    // folded and gets no more cards.
    const Json later[3][2] = {
        {Card(12, 3), Card(11, 2)}, {Card(11, 3), Card(10, 2)}, {Card(10, 3), Card(9, 2)}};
    for (int round = 2; round <= 4; ++round) {
        g.push_back(Dealt(0, round, later[round - 2][0]));
        g.push_back(Dealt(1, round, later[round - 2][1]));
        g.push_back(Over(round));
    }
    // Seat 0 has to turn up the very card it was dealt in round 0, or the checker reports it as
    // shown as another. Seat 1's card is seen here for the first time.
    g.push_back(Shown(0, Card(14, 3)));
    g.push_back(Shown(1, Card(14, 2)));
    // This stays the last frame: cases reach it with back() or insert just before it. The 200
    // chips paid include seat 1's own bet of 100.
    g.push_back(
        {{"type", "settled"},
         {"showdown", true},
         {"winners", {1}},
         {"winType", 2},
         {"pot", 200},
         {"pots", {{{"amount", 200}, {"eligible", {0, 1}}, {"winners", {1}}, {"winType", 2}}}},
         {"results",
          {{{"seat", 0}, {"isWin", false}, {"chips", 0}, {"handType", 1}},
           {{"seat", 1}, {"isWin", true}, {"chips", 200}, {"handType", 2}}}}});
    return g;
}

// The index of the first frame of `type` (and seat, when given) in a game.
std::size_t Find(const std::vector<Json>& g, const std::string& type, int seat = -1,
                 int round = -1) {
    // A negative seat or round matches anything. The default of -1 in value() keeps a frame
    // without that member from matching a real seat or round.
    for (std::size_t i = 0; i < g.size(); ++i)
        if (g[i]["type"] == type && (seat < 0 || g[i].value("seat", -1) == seat) &&
            (round < 0 || g[i].value("round", -1) == round))
            return i;
    // ADD_FAILURE does not stop the test, so a valid index is still returned and the caller's edit
    // lands on frame 0 of a test that has already failed.
    ADD_FAILURE() << "no " << type << " frame";
    return 0;
}

// One checker reads all the frames in order, since it judges each by what came before, and it gets
// them as text, as a client would.
ClientSight Read(const std::vector<Json>& frames) {
    ClientSight sight;
    for (const auto& f : frames) sight.Read(f.dump());
    return sight;
}

TEST(ClientSight, AGamePlayedByTheRulesShowsNothingItShouldNot) {
    // The nine face-up cards are three in round 1 and two in each of rounds 2 to 4. Seat 0's own
    // first card counts twice, when dealt and when turned up.
    const ClientSight sight = Read(Game());
    EXPECT_TRUE(sight.Faults().empty()) << ::testing::PrintToString(sight.Faults());
    EXPECT_EQ(sight.Settled(), 1);
    EXPECT_EQ(sight.Showdowns(), 1);
    // Its own face-down card, nine face up, the two turned up at the showdown.
    EXPECT_EQ(sight.CardsSeen(), 12);
    // 5000 - 100 bet + 200 won = 5100. With 4900 at seat 0 and 5000 at seat 2, that makes the
    // 15000 that sat down.
    EXPECT_EQ(sight.Seats()[1].balance, 5100);
    EXPECT_EQ(sight.OnTable(), 15000);
}

// One way to spoil a good game: the change edits a fresh copy of Game(), and the fault is a piece
// of the first line the checker must then report.
struct Case {
    // Also becomes the test's name, so it must stay unique once its punctuation is replaced.
    const char* what;
    std::function<void(std::vector<Json>&)> change;
    const char* fault;
};

class GivenAway : public ::testing::TestWithParam<Case> {};

TEST_P(GivenAway, IsCaughtAndNamed) {
    auto game = Game();
    GetParam().change(game);
    const ClientSight sight = Read(game);
    // An assertion that ends the test, because front() below must not be called on an empty list.
    // Only the first fault is compared, as one bad frame may bring on others.
    ASSERT_FALSE(sight.Faults().empty()) << GetParam().what;
    EXPECT_NE(sight.Faults().front().find(GetParam().fault), std::string::npos)
        << GetParam().what << ": " << sight.Faults().front();
}

// No frame of Game() holds this card, so only its timing can be wrong.
const Json SEEN_LATER = Card(9, 3);

INSTANTIATE_TEST_SUITE_P(
    Frames, GivenAway,
    ::testing::Values(
        Case{"another seat's face-down card in its deal",
             [](auto& g) { g[Find(g, "cardDealt", 1)]["card"] = Card(14, 2); },
             "seat 1's face-down card sent to seat 0"},
        Case{"a face-down card dealt face up",
             [](auto& g) {
                 // The frame now also carries another seat's card, as in the case above, yet the
                 // face-up deal is the fault to be named first.
                 auto& f = g[Find(g, "cardDealt", 1)];
                 f["faceUp"] = true;
                 f["card"] = Card(14, 2);
             },
             "the first card dealt face up"},
        Case{"a card of the next round before the betting is over",
             [](auto& g) { g.insert(g.begin() + 9, Dealt(0, 2, SEEN_LATER)); },
             "a card of round 2 before round 1 is over"},
        Case{"a hand turned up before the last round is over",
             [](auto& g) {
                 // Seat 1 is still in the hand and all its cards are dealt; only the end of round
                 // 4 has yet to come.
                 g.insert(g.begin() + Find(g, "roundOver", -1, 4), Shown(1, Card(14, 2)));
             },
             "before the showdown"},
        Case{"a folded seat's face-down card at the showdown",
             [](auto& g) { g.insert(g.end() - 1, Shown(2, Card(8, 0))); }, "not in the hand"},
        Case{"the own face-down card turned up as another",
             [](auto& g) { g[Find(g, "cardsShown", 0)]["card"] = Card(8, 1); }, "shown as another"},
        Case{"the hands in the result",
             [](auto& g) { g.back()["results"][1]["cards"] = Json::array({Card(14, 2)}); },
             "a \"cards\" member where a settled frame"},
        Case{"the deck with the deal", [](auto& g) { g[1]["deck"] = Json::array({Card(8, 2)}); },
             "a \"deck\" member where a gameStarted frame"},
        Case{"a card tucked into a turn",
             [](auto& g) {
                 // The member's own name gives nothing away, so the checker has to look inside
                 // nested objects to find the card.
                 g[Find(g, "turnStarted")]["next"] = {{"_rank", 8}, {"_suit", 3}};
             },
             "a \"_rank\" member where a turnStarted frame"},
        Case{"a kind of frame nobody wrote down",
             [](auto& g) {
                 // The frame holds no card at all: being of an unknown kind is enough.
                 g.insert(g.begin() + 3, Json{{"type", "peek"}, {"seat", 1}});
             },
             "a kind this checker does not know"},
        Case{"chips out of nowhere", [](auto& g) { g[Find(g, "pot", 0)]["balance"] = 5000; },
             "are not those that sat down"},
        Case{"a snapshot with another seat's face-down card",
             [](auto& g) {
                 // At round 1 a seat has two cards, one each for rounds 0 and 1, so the count is
                 // right. Seat 0 may see its own face-down card; the same form at seat 1 is the
                 // fault.
                 g[0] = Snapshot(1, {Seat(0, 5000,
                                          {{{"faceUp", false}, {"card", Card(14, 3)}},
                                           {{"faceUp", true}, {"card", Card(13, 3)}}},
                                          true),
                                     Seat(1, 5000,
                                          {{{"faceUp", false}, {"card", Card(14, 2)}},
                                           {{"faceUp", true}, {"card", Card(13, 2)}}},
                                          true)});
                 // The rest of the game does not follow from this snapshot, so it is dropped.
                 g.resize(1);
             },
             "seat 1's face-down card shown to seat 0"},
        Case{"a snapshot with a card of a round to come",
             [](auto& g) {
                 // Three cards at round 1, where two have been dealt: the third belongs to round
                 // 2.
                 g[0] = Snapshot(1, {Seat(0, 5000,
                                          {{{"faceUp", false}, {"card", Card(14, 3)}},
                                           {{"faceUp", true}, {"card", Card(13, 3)}},
                                           {{"faceUp", true}, {"card", Card(12, 3)}}},
                                          true)});
                 g.resize(1);
             },
             "more cards than have been dealt by round 1"},
        Case{"a snapshot turning a hand up while the betting goes on",
             [](auto& g) {
                 Json cards = Json::array();
                 for (int i = 0; i < 5; ++i)
                     cards.push_back({{"faceUp", true}, {"card", Card(14 - i, 2)}});
                 // All five cards are face up, the first included, while the turn given last shows
                 // that seat 0 is still to act.
                 g[0] = Snapshot(4, {Seat(0, 5000, cards, true), Seat(1, 5000, cards, true)}, 0,
                                 {{"seat", 0}, {"msLeft", 1000}, {"toCall", 0}});
                 g.resize(1);
             },
             "shown face up before the showdown"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest takes only letters, digits and underscores here, so "chips out of nowhere"
        // becomes "chips_out_of_nowhere".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Coming back after the showdown: the hands that were turned up are on the table for all.
TEST(ClientSight, ASnapshotAfterTheShowdownShowsTheHandsTurnedUp) {
    auto hand = [](int suit) {
        Json cards = Json::array();
        for (int i = 0; i < 5; ++i)
            cards.push_back({{"faceUp", true}, {"card", Card(14 - i, suit)}});
        return cards;
    };
    // Folded in round 1 with two cards: the face-down one stays without its card even after the
    // showdown.
    Json folded = Json::array({{{"faceUp", false}}, {{"faceUp", true}, {"card", Card(8, 0)}}});
    ClientSight sight;
    // No turn is passed, which sets this apart from the case above where face-up hands at round 4
    // are a fault.
    sight.Read(Snapshot(4, {Seat(0, 5000, hand(3), true), Seat(1, 5200, hand(2), true),
                            Seat(2, 4800, folded, true, true)})
                   .dump());
    EXPECT_TRUE(sight.Faults().empty()) << ::testing::PrintToString(sight.Faults());
    // Learned from the snapshot alone, with no cardsShown frame read.
    EXPECT_TRUE(sight.Seats()[1].shown);
    // 5000 + 5200 + 4800: the chips present when the client came count as sat down.
    EXPECT_EQ(sight.SatDown(), 15000);
}

}  // namespace
