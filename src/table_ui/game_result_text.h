#pragma once
// What the table says when a game is settled: who won, how much and, at a showdown, with what
// hand in words ("Alice wins 4,400 with One Pair, Kings").
#include <optional>
#include <string>
#include <vector>

#include "cards/poker_hand.h"
#include "table/player.h"
#include "table/pot_words.h"

namespace ZidoDizi {

struct SeatWin {
    std::string name;
    int chips = 0;
    Model::HandType handType = Model::HandType::None;  // None: nobody had to show
    std::optional<Model::PokerHand> hand;              // the winner's cards, when known
};

// "One Pair, Kings", "Full House, Nines over Kings", "Straight, Queen high".
std::string HandInWords(const Model::PokerHand& hand);
// One line for the winners of a game, in the order given; empty when there are none. `beforeHow`
// goes between who won and how ("with One Pair, Kings", "everybody else folded"): a space, or a
// line break for a narrow banner.
std::string GameResultText(const std::vector<SeatWin>& winners, const char* beforeHow = " ");
// The winners among these seats, from the results every client of the table receives.
std::vector<SeatWin> WinnersOf(const std::vector<engine::Ref<Player>>& seats);

}  // namespace ZidoDizi
