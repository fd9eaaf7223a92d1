#pragma once
// The dealer's course of a game: the cards round by round, the betting rounds, the showdown and
// the settlement, at the dealer's pace. It runs on from one point where the table waits for a
// seat to the next (or to the settlement), appending what happens on the way.
#include <vector>

#include "table/rules/events.h"
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules::detail {

class Flow {
  public:
    Flow(TableState& table, std::vector<Event>& events) : _t(table), _out(events) {}

    // The game was just dealt at `at`: the face-down cards go round after the opening wait.
    void Begin(Micros at);
    // The seat on turn has acted, timed out or gone at `at`.
    void AfterTurn(Micros at);
    // A seat not on turn stood up at `at`.
    void AfterLeave(Micros at);

  private:
    // After the cards of a round went round, with `t` the time after the last one.
    void AfterDeal(Micros t);
    void NextRound(Micros t);
    Micros DealRound(Micros t);
    void StartTurn(int seat, Micros t);
    void Showdown(Micros t);
    void Settle(Micros t);
    // The seat that opens a betting round: the one whose newest card names it (see Opener in
    // flow.cpp).
    int Opener() const;

    TableState& _t;
    std::vector<Event>& _out;
};

}  // namespace ZidoDizi::Rules::detail
