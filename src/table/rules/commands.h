#pragma once
// What can be asked of a table. Each command says when it was given; a command given before
// something the table already did counts from then (time never runs back).
#include <string>
#include <variant>

#include "table/rules/deck.h"
#include "table/rules/rules_types.h"

namespace ZidoDizi::Rules {

struct Join {
    int seat = 0;
    int id = 0;
    std::string name;
    Chips balance = 0;
    friend bool operator==(const Join&, const Join&) = default;
};
struct Leave {
    int seat = 0;
    friend bool operator==(const Leave&, const Leave&) = default;
};
// Starts a game with this order of cards.
struct Deal {
    Deck deck;
    friend bool operator==(const Deal&, const Deal&) = default;
};
// The seat actions carry the chips they put in, as the seat's recorded action does.
struct Bet {
    int seat = 0;
    Chips amount = 0;
    friend bool operator==(const Bet&, const Bet&) = default;
};
struct Call {
    int seat = 0;
    friend bool operator==(const Call&, const Call&) = default;
};
struct Rise {
    int seat = 0;
    Chips amount = 0;
    friend bool operator==(const Rise&, const Rise&) = default;
};
struct AllIn {
    int seat = 0;
    friend bool operator==(const AllIn&, const AllIn&) = default;
};
struct Fold {
    int seat = 0;
    friend bool operator==(const Fold&, const Fold&) = default;
};
// The seat on turn ran out of time: it folds.
struct TimeOut {
    int seat = 0;
    friend bool operator==(const TimeOut&, const TimeOut&) = default;
};
struct Chat {
    int seat = 0;
    std::string text;
    friend bool operator==(const Chat&, const Chat&) = default;
};

using CommandBody = std::variant<Join, Leave, Deal, Bet, Call, Rise, AllIn, Fold, TimeOut, Chat>;

struct Command {
    Micros at = 0;
    CommandBody body;
    friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace ZidoDizi::Rules
