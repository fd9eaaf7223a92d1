#pragma once
// A table as its clients have been shown it: built from the events the service has sent, not from
// the rules' state, which runs ahead of them (a deal already holds the cards of rounds still to be
// dealt). A snapshot is this, seen from one seat.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cards/card.h"
#include "table/rules/events.h"

namespace services::tables {

struct ShownCard {
    ZidoDizi::Model::Card card;
    bool faceUp = false;
};

struct ShownSeat {
    bool occupied = false;
    std::string name;
    std::string avatarUrl;  // the table service's, not the rules': they know seats by name only
    ZidoDizi::Rules::Chips balance = 0;
    ZidoDizi::Rules::Chips committed = 0;
    bool inGame = false;
    bool folded = false;
    bool connected = true;
    std::vector<ShownCard> cards;  // the face-down one turns face up at the showdown
};

struct ShownTurn {
    int seat = -1;
    ZidoDizi::Rules::Micros deadline = 0;
    ZidoDizi::Rules::Chips toCall = 0;
};

struct ShownTable {
    std::array<ShownSeat, ZidoDizi::Rules::MAX_SEATS> seats;
    int game = 0;
    int dealer = -1;
    int round = 0;
    bool playing = false;
    ZidoDizi::Rules::Chips pot = 0;
    ZidoDizi::Rules::Chips currentBet = 0;
    std::optional<ShownTurn> turn;

    void Show(const ZidoDizi::Rules::Event& event);
};

}  // namespace services::tables
