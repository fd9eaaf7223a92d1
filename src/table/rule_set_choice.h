#pragma once
// Which rules a table on this device plays: the player's choice in the settings, or what a room
// says it plays.
#include <string_view>

#include "table/rules/rules_types.h"

namespace ZidoDizi {

// The rule set of that name; a name the table does not know (a newer game's, a damaged
// preference) plays the seed's betting, with a log line.
Rules::RuleSet RuleSetOrSeed(std::string_view name);
// The rule set the player chose in the settings.
Rules::RuleSet ChosenRuleSet();

}  // namespace ZidoDizi
