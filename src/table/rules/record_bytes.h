#pragma once
// A game record packed tight for storage: the same members as the text form, each number as a
// variable-length integer, each card as one byte and each command's time as the step from the
// one before. A typical hand takes under two hundred bytes where its text takes over a thousand.
#include <optional>
#include <string>
#include <string_view>

#include "table/rules/game_record.h"

namespace ZidoDizi::Rules {

std::string RecordToBytes(const GameRecord& record);
// Anything that is not a whole packed record of this version gives nothing; `Replay` judges the
// rest, as it does for a record read from text.
std::optional<GameRecord> RecordFromBytes(std::string_view bytes);

}  // namespace ZidoDizi::Rules
