#pragma once
// A kept hand dealt again for one of its seats: what a client sitting there was sent, frame by
// frame, in order, each with its game time since the deal, so that a player can step through it
// without running the rules. The frames are the table's own (table_frames.h), so another seat's
// face-down card shows only where the table showed it.
#include <optional>
#include <string>
#include <string_view>

namespace services::tables {

// A JSON object's text: "seats" as dealt (seat, name, balance) and "steps" ({"at": ms, "frame"}).
// Nothing when the record is not one or does not deal again.
std::optional<std::string> HandSteps(std::string_view record, int seat);

}  // namespace services::tables
