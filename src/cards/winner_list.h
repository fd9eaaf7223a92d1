#pragma once
// The outcome of a showdown: every seat whose hand ties for best, and the type of that hand.
#include <utility>
#include <vector>

#include "cards/hand_type.h"

namespace ZidoDizi {

// TSeat is whatever the table uses to name a seat; the ranking code never looks inside it.
template <class TSeat>
struct WinnerList {
    // Best suit order first; the last one seats the next game's dealer.
    std::vector<TSeat> winners;
    // None when the game ended without a showdown.
    Model::HandType winType = Model::HandType::None;

    WinnerList() = default;
    WinnerList(std::vector<TSeat> newWinners, Model::HandType newHandType)
        : winners(std::move(newWinners)), winType(newHandType) {}

    auto begin() const { return winners.begin(); }
    auto end() const { return winners.end(); }
};

}  // namespace ZidoDizi
