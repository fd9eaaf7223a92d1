#pragma once
// The words every part of the table rules shares: chips, game time, the two rule sets, the moves
// a seat makes and the dealer's pace.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ZidoDizi::Rules {

// Chips as the rules count them: wide enough that the pot of five full balances never overflows.
using Chips = std::int64_t;
// Game time in microseconds. The rules never read a clock: every command says when it happened and
// every event says when it is due.
using Micros = std::int64_t;

inline constexpr Micros SECOND = 1'000'000;
inline constexpr int MAX_SEATS = 5;
// One face-down card, then four face-up ones; a betting round follows each face-up card.
inline constexpr int MAX_CARDS = 5;
inline constexpr int LAST_ROUND = 4;

// A seat sits down with a balance the game's 32-bit chips can hold.
inline constexpr Chips MAX_BALANCE = 2'147'483'647;
inline constexpr std::size_t MAX_NAME_BYTES = 64;
inline constexpr std::size_t MAX_CHAT_BYTES = 200;

// The dealer's pace, the same for both rule sets: a pause before the first card, half a second
// per card, a second between rounds nobody bets in, half a second after each turn, three seconds
// to look at the turned-up hands.
inline constexpr Micros OPENING_WAIT = 2 * SECOND;
inline constexpr Micros DEAL_INTERVAL = SECOND / 2;
inline constexpr Micros PAUSE_WITHOUT_BETTING = SECOND;
inline constexpr Micros AFTER_TURN = SECOND / 2;
inline constexpr Micros SHOWDOWN_WAIT = 3 * SECOND;

// "seed": the table's own betting, one turn per seat per round and one pot. "standard": a raise
// reopens the betting, side pots for seats all in, a check when there is nothing to call.
enum class RuleSet : std::int32_t { Seed = 0, Standard = 1 };
std::string_view RuleSetName(RuleSet rules);
std::optional<RuleSet> RuleSetNamed(std::string_view name);

// What a seat did with its turn. The first five keep the numbers of the seat's recorded action;
// a check is a call of nothing, which only the standard rules have.
enum class Move : std::int32_t { Call = 0, Bet = 1, Rise = 2, Fold = 3, AllIn = 4, Check = 5 };

}  // namespace ZidoDizi::Rules
