#pragma once
// Where a table's people's chips come from and go back to, and where its hands are written down.
// The table service asks it before it gives a seat and tells it when a seat stands up and when a
// hand is settled; what it keeps them in (the backend's ledger on a server, the embedded backend in
// the game, a record in tests) is its own business, so the service stays free of storage.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table/rules/game_record.h"
#include "table/rules/rules_types.h"

namespace services::tables {

using ZidoDizi::Rules::Chips;

// One person's stay at one seat, from the buy-in to the cash-out. The id is unique within one
// service ("<table>:<n>"); a bank that outlives the service adds what makes it unique beyond.
struct SeatStay {
    std::string id;
    std::string account;
    bool singlePlayer = false;  // a single player's own table
    bool operator==(const SeatStay&) const = default;
};

// A seat stood up with these chips: a person's go back to its account. A filler's are reported
// too (with no stay), so that every chip leaving a table is seen; they belong to nobody.
struct SeatClosed {
    std::string table;
    std::string account;  // empty for a filler
    bool filler = false;
    Chips chips = 0;
    SeatStay stay;  // a person's
};

// A person's seat after a settled hand: its balance now, and the chips it moved in that hand
// (its bets plus its winnings, each counted as a size).
struct SettledSeat {
    SeatStay stay;
    Chips balance = 0;
    Chips moved = 0;
};

// A person's part in one played hand (fillers have none: nobody looks back at their hands).
struct HandSeat {
    std::string account;
    int seat = 0;
    Chips net = 0;           // what the hand left it with, less what it was dealt in with
    bool voluntary = false;  // put chips in of its own accord (nothing here is forced)
    bool showdown = false;   // still in the hand when the cards were shown
    bool won = false;
    std::string cards;  // what it held as the hand ended, "AsKd..." in dealt order
    bool operator==(const HandSeat&) const = default;
};

// One hand as it was played, from the deal to its end: enough to deal it again and to say who
// won what without dealing it again. A cancelled hand (the table closed under it) gave every
// bet back: nobody won or lost.
struct PlayedHand {
    std::string table;
    std::string stake;
    ZidoDizi::Rules::RuleSet rules = ZidoDizi::Rules::RuleSet::Seed;
    bool eights = true;
    bool singlePlayer = false;
    bool cancelled = false;
    Chips pot = 0;
    ZidoDizi::Rules::GameRecord record;
    std::vector<HandSeat> seats;
};

// Cards as the history writes them: "As" each, one after the other.
std::string CardsText(std::span<const ZidoDizi::Model::Card> cards);

class Bank {
  public:
    virtual ~Bank() = default;
    // Takes the seat's chips from the account before the seat is given; why not, when refused.
    virtual std::optional<std::string> BuyIn(const SeatStay& stay, Chips chips) = 0;
    // The seat's chips go back to its account; called once per stay (and for fillers).
    virtual void CashOut(const SeatClosed& closed) = 0;
    // The balances of every person's seat of one table after its hand settled, seats that stood
    // up during that hand with what they left with.
    virtual void HandSettled(const std::string& table, const std::vector<SettledSeat>& seats) = 0;
    // Every hand that ended, settled or cancelled, once its chips are banked: for the history.
    virtual void HandPlayed(const PlayedHand& hand) = 0;
};

}  // namespace services::tables
