#pragma once
// The hands the tables played, as the backend keeps them: the record itself is the tables'
// business (packed bytes the backend never reads), the rest is what the history list and the
// statistics are answered from without dealing a hand again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace services::backend {

// A person's part in a hand.
struct HandSeatRow {
    std::string accountId;
    int seat = 0;
    std::int64_t net = 0;
    bool voluntary = false;
    bool showdown = false;
    bool won = false;
    // The cards it held as the hand ended, "AsKd..." in dealt order.
    std::string cards;
};

struct HandRow {
    std::int64_t id = 0;  // given by the storage
    std::int64_t time = 0;
    std::string table;
    std::string stake;
    std::string rules;  // "seed" or "standard"
    bool eights = true;
    bool cancelled = false;
    std::int64_t pot = 0;
    std::string record;  // packed; read by the tables only
    std::vector<HandSeatRow> seats;
};

// One of a player's hands in its list: the hand, and that player's part in it.
struct PlayerHand {
    HandRow hand;  // without record or seats
    HandSeatRow seat;
};

// What the backend computes of a player's hands.
struct HandStakeTotals {
    std::string stake;
    std::int64_t hands = 0;
    std::int64_t won = 0;
    std::int64_t showdowns = 0;
    std::int64_t showdownsWon = 0;
    std::int64_t voluntary = 0;
    std::int64_t biggestPotWon = 0;
    std::int64_t net = 0;
};

// A hand seen from one of its seats, as the tables deal it again: a JSON object's text with its
// "seats" and "steps", or nothing when the record cannot be dealt again.
using HandViewer = std::function<std::optional<std::string>(const std::string& record, int seat)>;

// Kept this long unless the server says otherwise.
inline constexpr int DEFAULT_HAND_HISTORY_DAYS = 90;
// The oldest moment a hand kept `days` is still kept from, at `now` (Unix seconds).
constexpr std::int64_t HandsKeptFrom(std::int64_t now, int days) {
    return now - std::int64_t{days} * 24 * 60 * 60;
}

}  // namespace services::backend
