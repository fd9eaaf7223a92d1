#pragma once
// What the service sends, one JSON object per frame with its kind in "type". Every frame is
// written for one viewer: a face-down card goes only to its own seat, everybody else learns that
// a card was dealt face down and nothing more. Times travel as milliseconds left, never as the
// server's clock, because the clients' clocks are their own.
#include <string>
#include <string_view>

#include "services/tables/shown_table.h"
#include "table/rules/events.h"
#include "table/rules/rules_types.h"

namespace services::tables {

// The viewer of a frame: its seat at the table, or NO_SEAT for someone who only watches.
inline constexpr int NO_SEAT = -1;

// What a client is told of a seat's connection.
inline constexpr std::string_view STATUS_CONNECTED = "Connected";
inline constexpr std::string_view STATUS_DISCONNECTED = "Disconnected";

// Where the table stands between games.
enum class TablePhase { Waiting, Starting, Playing };

struct TableFacts {
    std::string id;
    std::string stake;
    bool eights = true;
    ZidoDizi::Rules::RuleSet rules = ZidoDizi::Rules::RuleSet::Seed;
    ZidoDizi::Rules::Chips minBet = 0;
    ZidoDizi::Rules::Micros turnTime = 0;
};

// avatarUrl: a joining seat's picture (the rules know seats by name only).
std::string EventFrame(const ZidoDizi::Rules::Event& event, int viewer, ZidoDizi::Rules::Micros now,
                       std::string_view avatarUrl = {});
std::string SnapshotFrame(const TableFacts& facts, const ShownTable& shown, int viewer,
                          TablePhase phase, ZidoDizi::Rules::Micros msLeft,
                          ZidoDizi::Rules::Micros now);
std::string PhaseFrame(TablePhase phase, ZidoDizi::Rules::Micros msLeft);
std::string SeatStatusFrame(int seat, std::string_view status);
std::string ErrorFrame(std::string_view request, std::string_view reason);
// A single player's own table is over: the person cannot go on, or has nobody left to play
// against. Its seat stood up with `balance`.
std::string GameOverFrame(ZidoDizi::Rules::Chips balance);
// The table closed under its seat (the server stops): the seat left with these chips.
std::string TableClosedFrame(std::string_view reason, ZidoDizi::Rules::Chips balance);

}  // namespace services::tables
