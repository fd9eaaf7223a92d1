// A kept hand written as text reads back to the same actions, amounts and dealt cards as the game
// it came from, for every seat's view of it, and says what a hand-picked hand should.
#include "history/hand_text.h"

#include <gtest/gtest.h>

#include "cards/card_notation.h"
#include "hand_text_reader.h"
#include "services/tables/hand_view.h"
#include "table/rules/computer_table.h"
#include "table/rules/record_bytes.h"

namespace history {
namespace {

using namespace ZidoDizi::Rules;
using engine::Json;
using testing::ReadAction;
using testing::ReadCard;

// Rounds 0 and 1, the face-down card and the first open one, are both dealt before any betting and
// share street 2. After that a round is one behind its street: round 2 is 3rd street, round 4 is
// 5th.
int Street(int round) {
    return round < 1 ? 2 : round + 1;
}

// Uses the same words as ReadHandText, so the two action lists can be compared directly. "?" is
// none of the reader's words, so a move not listed here would fail the comparison.
std::string MoveWord(Move move) {
    switch (move) {
        case Move::Call:
            return "call";
        case Move::Bet:
            return "bet";
        case Move::Rise:
            return "rise";
        case Move::Fold:
            return "fold";
        case Move::AllIn:
            return "allIn";
        case Move::Check:
            return "check";
    }
    return "?";
}

// The backend's reply for the hand as `viewer` asks for it, its steps made as the backend makes
// them.
Json Reply(const PlayedGame& game, int viewer, long long id) {
    Json reply = {{"id", id},
                  {"time", 1798000000},
                  {"table", "t-1"},
                  {"stake", "100"},
                  {"rules", game.record.config.rules == RuleSet::Seed ? "seed" : "standard"},
                  {"eights", game.record.config.includeEight},
                  {"pot", game.settled.pot},
                  {"cancelled", false},
                  {"seat", viewer},
                  {"net", 0}};
    const auto steps = services::tables::HandSteps(RecordToBytes(game.record), viewer);
    EXPECT_TRUE(steps);
    const Json seen = Json::parse(*steps);
    // Merged last, so a key that HandSteps also gives replaces the one set above.
    for (const auto& [key, value] : seen.items()) reply[key] = value;
    return reply;
}

TEST(HandText, ThousandPlayedGamesReadBackToTheirActionsAndTheCardsTheViewerSaw) {
    int games = 0;
    for (std::uint64_t seed = 1; games < 1000; ++seed) {
        // Odd seeds play the seed rules without eights, even seeds the standard rules with them.
        const TableConfig config = seed % 2
                                       ? TableConfig{RuleSet::Seed, 100, 20 * SECOND, false}
                                       : TableConfig{RuleSet::Standard, 500, 15 * SECOND, true};
        ComputerTable table({config, {"You", "AI - 1", "AI - 2", "AI - 3", "AI - 4"}, 5000, seed});
        PlayedGame game;
        // A table gives at most 50 games and fewer if NextGame returns false; the next seed then
        // carries on. `games` counts across tables and is checked before NextGame, so no game
        // beyond the thousandth is played.
        for (int i = 0; i < 50 && games < 1000 && table.NextGame(game); ++i, ++games) {
            // The viewer moves along the seats as the games go by, so the hidden cards differ:
            // game 7 at a table of five is seen from the seat at index 2.
            const int viewer =
                game.record.seats[static_cast<std::size_t>(games) % game.record.seats.size()].seat;
            std::vector<ReadAction> actions;
            std::vector<ReadCard> cards;
            std::map<int, Chips> committed;
            std::map<int, std::string> results;
            // A starting value for every seat in the record, replaced below by a fold or a settled
            // result.
            for (const auto& s : game.record.seats) results[s.seat] = "sat out";
            for (const auto& event : game.events) {
                // Overwritten and not added up: the event carries the seat's total so far, and the
                // last one is the amount in "lost N".
                if (const auto* p = std::get_if<PotChanged>(&event))
                    committed[p->seat] = p->committed;
                if (const auto* a = std::get_if<ActionTaken>(&event)) {
                    // An action's street is the last card round dealt before it.
                    actions.push_back({cards.empty() ? 2 : cards.back().street, a->seat,
                                       MoveWord(a->move), a->amount});
                    // Indexed by street, which starts at 2, so the first two entries are fillers.
                    static const char* NAMES[] = {"", "", "2nd", "3rd", "4th", "5th"};
                    if (a->move == Move::Fold)
                        results[a->seat] =
                            std::string("folded on ") + NAMES[actions.back().street] + " street";
                } else if (const auto* c = std::get_if<CardDealt>(&event)) {
                    cards.push_back({Street(c->round), c->seat,
                                     c->faceUp || c->seat == viewer
                                         ? ZidoDizi::Model::CardNotation(c->card)
                                         : "??"});
                }
            }
            // Comes after the events, so that a settled result replaces what they left. A seat
            // without a result keeps "sat out" or its fold.
            for (int seat = 0; seat < MAX_SEATS; ++seat)
                if (const auto& r = game.settled.results[static_cast<std::size_t>(seat)])
                    results[seat] = r->isWin ? "won " + std::to_string(r->chips)
                                             : "lost " + std::to_string(committed[seat]);
            // Ids start at 1 and follow the game count.
            const std::string text = HandText(Reply(game, viewer, games + 1));
            const auto read = testing::ReadHandText(text);
            // ASSERT stops the test at the first game that differs, so the output holds one hand's
            // text and not hundreds.
            ASSERT_EQ(read.actions, actions) << text;
            ASSERT_EQ(read.cards, cards) << text;
            ASSERT_EQ(read.results, results) << text;
            // The message is built only when the check fails, so front() is not called on an empty
            // list.
            ASSERT_TRUE(read.unread.empty()) << read.unread.front() << "\n" << text;
        }
    }
}

// The time is 0 for every step, so these hands are told apart by the order of their steps alone.
Json Step(Json frame) {
    return {{"at", 0}, {"frame", std::move(frame)}};
}

Json Dealt(int seat, int round, std::optional<Json> card) {
    Json f = {{"type", "cardDealt"}, {"seat", seat}, {"round", round}, {"faceUp", round > 0}};
    if (card) f["card"] = *card;
    return Step(f);
}

Json Action(int seat, const char* move, long long amount) {
    return Step({{"type", "actionTaken"},
                 {"seat", seat},
                 {"move", move},
                 {"amount", amount},
                 {"timedOut", false}});
}

// Suits 0 to 3 come out as c, h, d and s: C(13, 0) is Kc, C(9, 1) is 9h, C(10, 2) is Td and C(14,
// 3) is As.
Json C(int rank, int suit) {
    return {{"_rank", rank}, {"_suit", suit}};
}

TEST(HandText, HandPickedHandsSayWhatHappened) {
    // Seat 1 is left empty on purpose of the numbering check: seats 0 and 2 must be written as
    // "Seat 1" and "Seat 3", not as 1 and 2.
    const Json twoSeats = Json::array({{{"seat", 0}, {"name", "Ann"}, {"balance", 1000}},
                                       {{"seat", 2}, {"name", "Bob"}, {"balance", 300}}});
    const Json firstStreet = Json::array({Dealt(0, 0, C(14, 3)), Dealt(2, 0, std::nullopt),
                                          Dealt(0, 1, C(9, 1)), Dealt(2, 1, C(13, 0))});
    // Works on a copy of the first deal, so every case starts from the same four cards.
    auto steps = [&](std::vector<Json> more) {
        Json all = firstStreet;
        for (auto& s : more) all.push_back(std::move(s));
        return all;
    };
    // Both have put in 300, Ann as 100 + 200 and Bob as his whole balance, so the pot is 600.
    // Ann's chips are what she gained, 300, and not the pot.
    const Json settledAnn = {
        {"type", "settled"},
        {"showdown", true},
        {"pot", 600},
        {"results", Json::array({{{"seat", 0}, {"isWin", true}, {"chips", 300}, {"handType", 8}},
                                 {{"seat", 2}, {"isWin", false}, {"chips", 0}, {"handType", 0}}})}};
    struct Case {
        const char* what;
        Json steps;
        bool cancelled;
        std::vector<std::string> lines;
    };
    // In the first case the pot is three bets of 100; Ann put in 200 of it herself, so she won
    // 100. No hand type may follow that amount, since there was no showdown, while the second case
    // does name it.
    const std::vector<Case> cases = {
        {"a fold on 3rd street",
         steps({Action(0, "bet", 100), Action(2, "call", 100), Dealt(0, 2, C(10, 2)),
                Dealt(2, 2, C(8, 3)), Action(0, "bet", 100), Action(2, "fold", 0),
                Step({{"type", "settled"},
                      {"showdown", false},
                      {"pot", 300},
                      {"results",
                       Json::array(
                           {{{"seat", 0}, {"isWin", true}, {"chips", 100}, {"handType", 10}}})}})}),
         false,
         {"*** 3rd STREET ***", "Dealt to Ann [Td]", "Bob: folds", "Total pot 300",
          "Seat 1: Ann won 100", "Seat 3: Bob folded on 3rd street"}},
        {"an all-in and a showdown",
         steps({Action(0, "bet", 100), Action(2, "allIn", 300),
                Step({{"type", "pot"}, {"seat", 2}, {"pot", 400}, {"committed", 300}}),
                Action(0, "call", 200),
                Step({{"type", "cardsShown"}, {"seat", 2}, {"card", C(12, 2)}}),
                Step({{"type", "cardsShown"}, {"seat", 0}, {"card", C(14, 3)}}), Step(settledAnn)}),
         false,
         {"Dealt to Ann [As 9h]", "Dealt to Bob [?? Kc]", "Bob: is all-in with 300",
          "*** SHOW DOWN ***", "Bob: shows [Qd]", "Seat 1: Ann won 300 with OnePair",
          "Seat 3: Bob lost 300"}},
        {"a cancelled hand",
         steps({Action(0, "bet", 100)}),
         true,
         {"Ann: bets 100", "*** SUMMARY ***", "Hand cancelled: every bet was given back"}},
    };
    for (const auto& c : cases) {
        // The pot here is 0 even where "Total pot 300" is expected, so that total has to come from
        // the steps.
        const Json hand = {{"id", 42},        {"time", 1798000000},       {"table", "t-9"},
                           {"stake", "100"},  {"rules", "seed"},          {"eights", false},
                           {"pot", 0},        {"cancelled", c.cancelled}, {"seats", twoSeats},
                           {"steps", c.steps}};
        const std::string text = HandText(hand);
        // The heading is the same for all the cases, cancelled or not. With eights off the deck is
        // described as nines to aces.
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  "Short Stud Hand #42: 5 Card Stud (nines to aces, seed rules) (100) - "
                  "2026/12/23 04:26:40 UTC")
            << c.what;
        for (const auto& line : c.lines)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << c.what << ": " << line << "\n"
                                                                 << text;
    }
}

}  // namespace
}  // namespace history
