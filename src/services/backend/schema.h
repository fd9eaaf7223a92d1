#pragma once
// The schema as forward migrations: step i takes a database from version i to i + 1. A step is
// never edited once released; a change is a new step.
#include <cstdint>
#include <vector>

#include "services/backend/hand_history.h"

namespace services::backend {

const std::vector<const char*>& SqliteMigrations();
const std::vector<const char*>& PostgresMigrations();

// The top of a statistic with every statistic of each player on it, in one query: a row per
// (player, statistic), players in board order. Parameters: statistic, limit, offset; the same
// text for both engines but for the placeholders.
#define SHORTSTUD_LEADERBOARD_QUERY(P1, P2, P3)                                                \
    "WITH top AS (SELECT account_id, value, write_seq FROM player_statistics WHERE name = " P1 \
    " ORDER BY value DESC, write_seq ASC LIMIT " P2 " OFFSET " P3                              \
    ") "                                                                                       \
    "SELECT t.account_id, a.display_name, a.avatar_url, t.value, p.name, p.value, p.version "  \
    "FROM top t JOIN accounts a ON a.id = t.account_id "                                       \
    "JOIN player_statistics p ON p.account_id = t.account_id "                                 \
    "ORDER BY t.value DESC, t.write_seq ASC, p.name"
// One failed e-mail sign-in of an address whose row exists. Parameters: failures to lock, lock
// end, e-mail key, now; every right-hand side reads the row as it was before the update.
#define SHORTSTUD_LOGIN_FAILURE_QUERY(P1, P2, P3, P4)                                          \
    "UPDATE login_failures SET "                                                               \
    "locked_until = CASE WHEN (CASE WHEN locked_until <> 0 THEN 0 ELSE failed_count END) + 1 " \
    ">= " P1 " THEN " P2                                                                       \
    " ELSE 0 END, "                                                                            \
    "failed_count = CASE WHEN (CASE WHEN locked_until <> 0 THEN 0 ELSE failed_count END) + 1 " \
    ">= " P1                                                                                   \
    " THEN 0 ELSE (CASE WHEN locked_until <> 0 THEN 0 ELSE failed_count END) + 1 END, "        \
    "last_failed_at = " P4 " WHERE email_key = " P3 " RETURNING locked_until"
#define LOGIN_FAILURE_QUERY SHORTSTUD_LOGIN_FAILURE_QUERY("?1", "?2", "?3", "?4")
#define LOGIN_FAILURE_QUERY_PG SHORTSTUD_LOGIN_FAILURE_QUERY("$1", "$2", "$3", "$4")
#define LEADERBOARD_QUERY SHORTSTUD_LEADERBOARD_QUERY("?", "?", "?")
#define LEADERBOARD_QUERY_PG SHORTSTUD_LEADERBOARD_QUERY("$1", "$2", "$3")

// A hand's and a seat's flags as both engines store them (schema version 8).
inline int HandFlags(const HandRow& h) {
    return (h.eights ? 1 : 0) | (h.cancelled ? 2 : 0);
}
inline void ReadHandFlags(std::int64_t flags, HandRow& h) {
    h.eights = (flags & 1) != 0;
    h.cancelled = (flags & 2) != 0;
}
inline int SeatFlags(const HandSeatRow& s) {
    return (s.voluntary ? 1 : 0) | (s.showdown ? 2 : 0) | (s.won ? 4 : 0);
}
inline void ReadSeatFlags(std::int64_t flags, HandSeatRow& s) {
    s.voluntary = (flags & 1) != 0;
    s.showdown = (flags & 2) != 0;
    s.won = (flags & 4) != 0;
}

// A player's hand in its list, in the order ReadPlayerHand reads them.
#define PLAYER_HAND_COLUMNS                                                                     \
    "h.id, h.played_at, h.table_id, h.stake, h.rules, h.flags, h.pot, s.seat, s.net, s.flags, " \
    "s.cards"
// A player's settled hands added up by stake level. Parameter: the account.
// The parts of the account's hands, joined to their hands. Parameter: the account.
#define SHORTSTUD_PLAYER_HANDS(P1)                                                          \
    " FROM hand_seats s JOIN hands h ON h.id = s.hand_id WHERE s.player = (SELECT id FROM " \
    "hand_players WHERE account_id = " P1 ")"
#define SHORTSTUD_HAND_TOTALS_QUERY(P1)                             \
    "SELECT h.stake, COUNT(*), "                                    \
    "SUM(CASE WHEN s.flags & 4 <> 0 THEN 1 ELSE 0 END), "           \
    "SUM(CASE WHEN s.flags & 2 <> 0 THEN 1 ELSE 0 END), "           \
    "SUM(CASE WHEN s.flags & 6 = 6 THEN 1 ELSE 0 END), "            \
    "SUM(CASE WHEN s.flags & 1 <> 0 THEN 1 ELSE 0 END), "           \
    "COALESCE(MAX(CASE WHEN s.flags & 4 <> 0 THEN h.pot END), 0), " \
    "SUM(s.net)" SHORTSTUD_PLAYER_HANDS(                            \
        P1) " AND h.flags & 2 = 0 GROUP BY h.stake ORDER BY h.stake"
#define HAND_TOTALS_QUERY SHORTSTUD_HAND_TOTALS_QUERY("?")
#define HAND_TOTALS_QUERY_PG SHORTSTUD_HAND_TOTALS_QUERY("$1")

}  // namespace services::backend
