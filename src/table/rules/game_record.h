#pragma once
// A game written down: its rules, its seats as they sat down to it, its deck and the commands
// given during it. That is all there is to a game: re-running the commands gives every event
// again. The text form is versioned JSON (docs/game-record.md).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json.h"
#include "table/rules/commands.h"
#include "table/rules/events.h"
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules {

struct RecordedSeat {
    int seat = 0;
    int id = 0;
    std::string name;
    Chips balance = 0;
    friend bool operator==(const RecordedSeat&, const RecordedSeat&) = default;
};

struct GameRecord {
    // Written into every record; a reader refuses records of a later version.
    static constexpr int VERSION = 1;

    TableConfig config;
    int game = 1;         // the table's game number
    int lastWinner = -1;  // the previous game's last winner: the deal starts after it
    std::vector<RecordedSeat> seats;
    Micros dealAt = 0;
    Deck deck;
    // Everything after the deal, in the order given; never another deal.
    std::vector<Command> commands;

    friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

engine::Json RecordToJson(const GameRecord& record);
std::string RecordToText(const GameRecord& record);
// Reads a record from outside (a file, a peer). Anything that is not a record of a version this
// game reads is refused: nothing is returned and `error` says why.
std::optional<GameRecord> RecordFromJson(const engine::Json& json, std::string* error = nullptr);
std::optional<GameRecord> RecordFromText(std::string_view text, std::string* error = nullptr);

struct Replayed {
    TableState table;           // as the game left it
    std::vector<Event> events;  // from the deal on
};

// Re-runs a record. A record whose seats or commands the rules refuse does not replay: nothing,
// and `error` names the refused entry and why.
std::optional<Replayed> Replay(const GameRecord& record, std::string* error = nullptr);

}  // namespace ZidoDizi::Rules
