#pragma once
// What a client asks of the table service, one JSON object per frame with its kind in "type"
// ({"type":"bet","amount":200}). The decoder reads text from outside: it never throws, and refuses
// what is too big, not JSON, of an unknown kind, or has a member missing, extra or of the wrong
// type. A command names no seat: the service acts for the seat of the client that sent it.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "table/rules/rules_types.h"

namespace services::tables {

struct Sit {
    std::string stake;  // a stake level's id
    bool eights = true;
    ZidoDizi::Rules::RuleSet rules = ZidoDizi::Rules::RuleSet::Seed;
    // A private table of its own against the computer opponents, never shared ("single":true).
    bool single = false;
};
// Sit at this table (an invitation), when it has a free seat.
struct JoinTable {
    std::string table;
    int seat = -1;  // the seat the invitation offered, taken when it is free; -1: any
};
struct LeaveTable {};
struct BetChips {
    ZidoDizi::Rules::Chips amount = 0;
};
struct CallBet {};
struct RiseBet {
    ZidoDizi::Rules::Chips amount = 0;
};
struct GoAllIn {};
struct FoldHand {};
struct ChatLine {
    std::string text;
};

using ClientMessage = std::variant<Sit, JoinTable, LeaveTable, BetChips, CallBet, RiseBet, GoAllIn,
                                   FoldHand, ChatLine>;

struct DecodeError {
    std::string request;  // the kind, when one could be read
    std::string reason;
};

using Decoded = std::variant<ClientMessage, DecodeError>;

// The kind a message is sent as ("sit", "bet", ...).
std::string_view KindName(const ClientMessage& message);

Decoded DecodeClientMessage(std::string_view text, std::size_t maxBytes);

}  // namespace services::tables
