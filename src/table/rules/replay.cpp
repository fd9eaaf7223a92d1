/*
 * Rebuilds a finished or partly played game by feeding its record through Apply: first the seats,
 * then the deal, then the commands in order. The first refusal ends the replay, and the half-built
 * table is dropped with it.
 */
#include "table/rules/game_record.h"
#include "table/rules/table_rules.h"

namespace ZidoDizi::Rules {
namespace {

std::optional<Replayed> Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

std::string Describe(const Command& c) {
    // Indexed by the variant's position, so the words must keep the order of the types in
    // CommandBody.
    static constexpr const char* KINDS[] = {"join", "leave",  "deal", "bet",      "call",
                                            "rise", "all in", "fold", "time-out", "chat"};
    return std::string(KINDS[c.body.index()]) + " at " + std::to_string(c.at) + " microseconds";
}

}  // namespace

std::optional<Replayed> Replay(const GameRecord& record, std::string* error) {
    if (auto why = CheckConfig(record.config)) return Fail(error, "the record's table: " + *why);
    if (record.game < 1) return Fail(error, "a record's game number is 1 or more");
    if (record.lastWinner < -1 || record.lastWinner >= MAX_SEATS)
        return Fail(error, "the record's last winner is no seat");

    Replayed out;
    out.table = NewTable(record.config);
    // The deal adds one to the number, so a record of game 7 starts from 6.
    out.table.game.number = record.game - 1;
    out.table.lastWinner = record.lastWinner;
    // The joins' events are collected apart and dropped, which leaves the deal's as the first in
    // the result.
    std::vector<Event> seating;
    for (std::size_t i = 0; i < record.seats.size(); ++i) {
        const auto& s = record.seats[i];
        const Command join{record.dealAt, Join{s.seat, s.id, s.name, s.balance}};
        if (auto refused = Apply(out.table, join, seating))
            return Fail(error, "seat entry " + std::to_string(i) + ": " + refused->reason);
    }
    if (auto refused = Apply(out.table, {record.dealAt, Deal{record.deck}}, out.events))
        return Fail(error, "the deal: " + refused->reason);
    for (std::size_t i = 0; i < record.commands.size(); ++i) {
        const Command& c = record.commands[i];
        // Once the game is settled, Apply could accept a second deal and start another game, so it
        // is refused here.
        if (std::holds_alternative<Deal>(c.body))
            return Fail(error, "command " + std::to_string(i) + " is another deal");
        if (auto refused = Apply(out.table, c, out.events))
            return Fail(error, "command " + std::to_string(i) + " (" + Describe(c) +
                                   "): " + refused->reason);
    }
    return out;
}

}  // namespace ZidoDizi::Rules
