#pragma once
// The hands the player took part in, as the history panel lists them, and the player's
// statistics as the profile shows them; read from the backend's replies, which come over the
// network: a malformed entry is left out, never trusted.
#include <optional>
#include <string>
#include <vector>

#include "engine/json.h"

namespace ZidoDizi::History {

struct Row {
    long long id = 0;
    std::string time;  // "2027-03-01 12:00", UTC
    std::string stake;
    std::string cards;  // the player's own, in dealt order: "As Kd 9h"
    long long net = 0;  // chips won (above 0) or lost
    bool won = false;
};

// The rows of a hand list's reply, newest first as it came.
std::vector<Row> RowsOf(const engine::Json& reply);
std::string TimeText(long long unixSeconds);
// "+120", "-40", "0".
std::string NetText(long long net);

// The statistics' lines: hands played and won, showdowns, the voluntary share, the biggest pot
// won and the net chips of each stake. None for a reply that is not statistics.
std::vector<std::string> StatLines(const engine::Json& stats);
// The lines as one text, or what failed.
std::string StatsText(const engine::Json& stats, const std::optional<std::string>& failure);

}  // namespace ZidoDizi::History
