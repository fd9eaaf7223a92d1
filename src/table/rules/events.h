#pragma once
// What a table did. Every event says when it is due: one command can cause a whole stretch of the
// game (a deal causes the cards of two rounds and the first turn), so events are often due later
// than the command that caused them, at the dealer's pace.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cards/card.h"
#include "cards/hand_type.h"
#include "table/rules/seat_list.h"
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules {

inline constexpr std::string_view LAST_CARD_MESSAGE = "Last Card Shared!";

struct SeatJoined {
    Micros at = 0;
    int seat = 0;
    int id = 0;
    std::string name;
    Chips balance = 0;
    friend bool operator==(const SeatJoined&, const SeatJoined&) = default;
};
// The seat stood up and took its balance with it.
struct SeatLeft {
    Micros at = 0;
    int seat = 0;
    Chips balance = 0;
    friend bool operator==(const SeatLeft&, const SeatLeft&) = default;
};
struct ChatSent {
    Micros at = 0;
    int seat = 0;
    std::string text;
    friend bool operator==(const ChatSent&, const ChatSent&) = default;
};
struct GameStarted {
    Micros at = 0;
    int game = 0;
    int dealer = 0;
    SeatList seats;  // dealt in; seats short of the minimum bet sit this game out
    Chips currentBet = 0;
    friend bool operator==(const GameStarted&, const GameStarted&) = default;
};
// The first card of a seat is dealt face down: only that seat may see it.
struct CardDealt {
    Micros at = 0;
    int seat = 0;
    Model::Card card;
    bool faceUp = false;
    int round = 0;
    friend bool operator==(const CardDealt&, const CardDealt&) = default;
};
// A line for everybody at the table ("Last Card Shared!").
struct TableMessage {
    Micros at = 0;
    std::string_view text;
    friend bool operator==(const TableMessage&, const TableMessage&) = default;
};
struct TurnStarted {
    Micros at = 0;
    int seat = 0;
    Micros deadline = 0;  // the seat folds when it has not acted by then
    int round = 0;
    Chips toCall = 0;
    int opener = -1;     // opened this betting round
    Chips minRaise = 0;  // standard: what a raise must add at least
    friend bool operator==(const TurnStarted&, const TurnStarted&) = default;
};
struct ActionTaken {
    Micros at = 0;
    int seat = 0;
    Move move = Move::Call;
    Chips amount = 0;  // the chips the action put in
    bool timedOut = false;
    friend bool operator==(const ActionTaken&, const ActionTaken&) = default;
};
// The pot and the bets after chips moved.
struct PotChanged {
    Micros at = 0;
    Chips pot = 0;
    Chips currentBet = 0;
    int seat = 0;
    Chips balance = 0;    // the seat's, after paying
    Chips committed = 0;  // the seat's chips in the pot
    friend bool operator==(const PotChanged&, const PotChanged&) = default;
};
struct RoundOver {
    Micros at = 0;
    int round = 0;
    friend bool operator==(const RoundOver&, const RoundOver&) = default;
};
// At the showdown a seat in the hand turns its face-down card up.
struct CardsShown {
    Micros at = 0;
    int seat = 0;
    Model::Card faceDown;
    friend bool operator==(const CardsShown&, const CardsShown&) = default;
};
struct PotShare {
    Chips amount = 0;
    SeatList eligible;
    // Best suit order first.
    SeatList winners;
    Model::HandType winType = Model::HandType::None;
    friend bool operator==(const PotShare&, const PotShare&) = default;
};
struct GameSettled {
    Micros at = 0;
    bool showdown = false;
    // The main pot's: the best hand among all seats still in the hand, best suit order first
    // (the last of them seats the next dealer). None when nobody had to show.
    SeatList winners;
    Model::HandType winType = Model::HandType::None;
    Chips pot = 0;
    // One pot under the seed rules; under the standard rules the main pot, then the side pots.
    std::array<PotShare, MAX_SEATS> pots{};
    int potCount = 0;
    // Seats in the hand at the end: their result; everybody else none.
    std::array<std::optional<SeatResult>, MAX_SEATS> results{};
    friend bool operator==(const GameSettled&, const GameSettled&) = default;
};

using Event =
    std::variant<SeatJoined, SeatLeft, ChatSent, GameStarted, CardDealt, TableMessage, TurnStarted,
                 ActionTaken, PotChanged, RoundOver, CardsShown, GameSettled>;

// When the event is due.
Micros EventTime(const Event& event);

}  // namespace ZidoDizi::Rules
