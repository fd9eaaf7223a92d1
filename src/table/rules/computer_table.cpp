/*
 * Plays whole games by feeding commands to the same Apply that rules any table, and keeps each
 * game as a replayable record beside its events. The constructor seats the players; every NextGame
 * call then continues from the balances, clock and last winner the previous game left in _table.
 * Shuffles, thinking times and decisions share one random stream, so adding, dropping or
 * reordering a draw changes everything dealt and chosen afterwards.
 */
#include "table/rules/computer_table.h"

#include <stdexcept>

#include "cards/deck.h"
#include "table/rules/table_rules.h"

namespace ZidoDizi::Rules {

ComputerTable::ComputerTable(const ComputerTableOptions& options)
    : _table(NewTable(options.config)), _random(options.seed) {
    if (options.names.size() > MAX_SEATS) throw std::invalid_argument("a table has five seats");
    std::vector<Event> ignored;
    for (std::size_t i = 0; i < options.names.size(); ++i) {
        const int seat = static_cast<int>(i);
        // Seat i gets id i + 1, and all joins happen at time 0. Their events are dropped, since a
        // played game's events start at its deal.
        if (auto refused = Apply(
                _table, {0, Join{seat, seat + 1, options.names[i], options.balance}}, ignored))
            throw std::invalid_argument("seat " + std::to_string(i) + ": " + refused->reason);
    }
}

bool ComputerTable::NextGame(PlayedGame& game) {
    const auto& seats = _table.seats;
    if (_table.game.phase == GamePhase::Settled) {
        // After a game the table goes on while its own player and someone else have chips.
        int withChips = 0;
        for (const auto& seat : seats) withChips += seat.occupied && seat.balance > 0 ? 1 : 0;
        if (seats[0].balance <= 0 || withChips <= 1) return false;
    }
    // Having chips is not enough to be dealt in. With a minimum bet of 10 and balances of 5000 and
    // 8, two seats have chips but only one is able, so no game starts.
    int able = 0;
    for (const auto& seat : seats) able += seat.occupied && seat.balance >= _table.config.minBet;
    if (able < 2) return false;

    // The record is filled before the deal is applied, so it holds the balances and last winner
    // the game starts from; the number is one ahead for the same reason.
    GameRecord& r = game.record;
    r.config = _table.config;
    r.game = _table.game.number + 1;
    r.lastWinner = _table.lastWinner;
    r.seats.clear();
    for (int s = 0; s < MAX_SEATS; ++s)
        if (seats[s].occupied) r.seats.push_back({s, seats[s].id, seats[s].name, seats[s].balance});
    r.dealAt = _table.clock;
    // The shuffle comes after both early returns, so a call that plays nothing draws nothing from
    // the stream.
    r.deck = Deck(ShuffledDeck(_table.config.includeEight, _random).Span());
    r.commands.clear();
    game.events.clear();
    if (auto refused = Apply(_table, {r.dealAt, Deal{r.deck}}, game.events))
        throw std::logic_error("the computer's table refused its own deal: " + refused->reason);

    while (_table.Running()) {
        const Game& g = _table.game;
        const int seat = g.current;
        // The thinking time is drawn when the turn starts, the decision's chance when it is made.
        const Micros at = g.turnStarted + ComputerThinkingTime(_table.config.turnTime, _chance);
        // A move due at the deadline or later becomes a time-out stamped with the deadline, and no
        // decision is drawn for it.
        if (at >= g.deadline) {
            Do(game, {g.deadline, TimeOut{seat}});
            continue;
        }
        const SeatView view(_table, seat);
        Do(game, {at, ComputerCommand(view, DecideComputerMove(view, _chance))});
    }
    for (const auto& e : game.events)
        if (const auto* settled = std::get_if<GameSettled>(&e)) game.settled = *settled;
    return true;
}

// A command is recorded only once the table has accepted it. The deal does not pass through here,
// because the record keeps its deck separately.
void ComputerTable::Do(PlayedGame& game, Command command) {
    if (auto refused = Apply(_table, command, game.events))
        throw std::logic_error("the computer's table refused its own move: " + refused->reason);
    game.record.commands.push_back(std::move(command));
}

}  // namespace ZidoDizi::Rules
