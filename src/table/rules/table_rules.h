#pragma once
// The rules of a game as one function over a table value. It checks a command (whose turn it is,
// the amount, the balance, who sits where) and either refuses it with a reason, changing nothing,
// or applies it and appends the events it caused. No clock, no random draw, no World: the time
// and the shuffled deck come in with the commands.
#include <optional>
#include <string>
#include <vector>

#include "table/rules/commands.h"
#include "table/rules/events.h"
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules {

struct Refusal {
    std::string reason;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// Settings a table can run with; why not otherwise (they come from records, too).
std::optional<std::string> CheckConfig(const TableConfig& config);

// An empty table. Settings that CheckConfig refuses are a programming error.
TableState NewTable(const TableConfig& config);

// Applies `command` to `table` and appends what it caused to `events`; or refuses it, and then
// neither `table` nor `events` changes.
std::optional<Refusal> Apply(TableState& table, const Command& command, std::vector<Event>& events);

}  // namespace ZidoDizi::Rules
