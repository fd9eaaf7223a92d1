/*
 * Applies commands to a table and reports what happened as events. Apply settles the command's
 * time and hands its body to an Applier, whose overload for that command either returns a refusal
 * or changes the table and appends events. Moves by the seat on turn meet in Take, which pays the
 * chips and then lets Flow carry the game on. The table's clock ties the calls together: it moves
 * only when a command is accepted, and never backwards.
 */
#include "table/rules/table_rules.h"

#include <algorithm>
#include <stdexcept>

#include "table/rules/betting.h"
#include "table/rules/flow.h"

namespace ZidoDizi::Rules {
namespace {

using detail::Ask;

std::string SeatName(int seat) {
    return "seat " + std::to_string(seat);
}

bool ValidSeat(int seat) {
    return seat >= 0 && seat < MAX_SEATS;
}

// One visitor per command: each first checks everything, then changes the table.
class Applier {
  public:
    Applier(TableState& table, std::vector<Event>& events, Micros at)
        : _t(table), _out(events), _at(at) {}

    std::optional<Refusal> operator()(const Join& c) {
        if (!ValidSeat(c.seat)) return No("there is no " + SeatName(c.seat));
        if (_t.seats[c.seat].occupied) return No(SeatName(c.seat) + " is taken");
        if (c.name.empty()) return No("a seat needs a name");
        if (c.name.size() > MAX_NAME_BYTES)
            return No("a name is at most " + std::to_string(MAX_NAME_BYTES) + " bytes");
        if (c.balance < 0 || c.balance > MAX_BALANCE)
            return No("a balance runs from 0 to " + std::to_string(MAX_BALANCE));
        // A player who left during the running game still occupies a place until it is cleared, so
        // the same id cannot sit down elsewhere before then.
        for (const auto& seat : _t.seats)
            if (seat.occupied && seat.id == c.id)
                return No("player " + std::to_string(c.id) + " already sits at this table");
        Seat& seat = _t.seats[c.seat];
        seat = Seat{};
        seat.occupied = true;
        seat.id = c.id;
        seat.name = c.name;
        seat.balance = c.balance;
        _out.push_back(SeatJoined{_at, c.seat, c.id, c.name, c.balance});
        return std::nullopt;
    }

    std::optional<Refusal> operator()(const Leave& c) {
        if (!ValidSeat(c.seat)) return No("there is no " + SeatName(c.seat));
        Seat& seat = _t.seats[c.seat];
        if (!seat.occupied) return No("nobody sits in " + SeatName(c.seat));
        if (seat.left) return No(SeatName(c.seat) + " has already left");
        // Goes out before the seat is cleared, while its balance can still be read.
        _out.push_back(SeatLeft{_at, c.seat, seat.balance});
        if (!_t.Running() || !seat.inGame) {
            seat = Seat{};
            return std::nullopt;
        }
        // Dealt into the running game: its chips stay in the pot, and its place stays taken until
        // the settlement so that the pot's accounts stay whole.
        const bool inHand = seat.InHand();
        seat.left = true;
        // A seat already out of the hand changes nothing for the others, so the game's flow is
        // left alone.
        if (!inHand) return std::nullopt;
        detail::Flow flow(_t, _out);
        // A leaver on turn ends that turn, so play moves on as after a move; otherwise the turn
        // belongs to somebody else and only the departure is handled.
        if (_t.game.current == c.seat)
            flow.AfterTurn(_at);
        else
            flow.AfterLeave(_at);
        return std::nullopt;
    }

    std::optional<Refusal> operator()(const Deal& c) {
        if (_t.Running()) return No("a game is running");
        if (auto why = c.deck.Check(_t.config.includeEight)) return No(*why);
        int able = 0;
        // Counted before anything is reset, so a refused deal leaves the last game's state
        // readable.
        for (const auto& seat : _t.seats) able += CanPlay(seat) ? 1 : 0;
        if (able < 2) return No("fewer than two seats can play");

        Game& g = _t.game;
        // Saved first because the reset below wipes the number along with the rest of the game.
        const int number = g.number + 1;
        g = Game{};
        g.number = number;
        g.deck = c.deck;
        // With a minimum bet of 10, the seed rules open with 10 as the current bet and the
        // standard rules with 0.
        g.currentBet = _t.config.rules == RuleSet::Seed ? _t.config.minBet : 0;
        g.minRaise = _t.config.minBet;
        g.phase = GamePhase::Turn;
        SeatList dealtIn;
        for (int s = 0; s < MAX_SEATS; ++s) {
            Seat& seat = _t.seats[s];
            // Must be asked before the reset, which clears the occupancy and balance it looks at.
            const bool plays = CanPlay(seat);
            // Only who sits here and the balance carry over; cards, bets, folds and results of the
            // last game go.
            const Seat kept = seat;
            seat = Seat{};
            seat.occupied = kept.occupied;
            seat.id = kept.id;
            seat.name = kept.name;
            seat.balance = kept.balance;
            seat.inGame = plays;
            if (plays) dealtIn.Add(s);
        }
        // The dealer is the first seat in the game after the last game's last winner.
        for (int step = 1; step <= MAX_SEATS; ++step) {
            // With last winner 3 and only seats 1 and 3 playing, the steps try 4, 0 and then 1,
            // which deals. The fifth step comes back to the winner's own seat. A last winner of -1
            // starts the search at seat 0.
            const int s = (_t.lastWinner + step + MAX_SEATS) % MAX_SEATS;
            if (_t.seats[s].inGame) {
                g.dealer = s;
                break;
            }
        }
        // Appended before Begin runs on the same list, so it precedes whatever the opening adds.
        _out.push_back(GameStarted{_at, g.number, g.dealer, dealtIn, g.currentBet});
        detail::Flow(_t, _out).Begin(_at);
        return std::nullopt;
    }

    std::optional<Refusal> operator()(const Bet& c) { return Act(c.seat, Ask::Bet, c.amount); }
    std::optional<Refusal> operator()(const Call& c) { return Act(c.seat, Ask::Call, 0); }
    std::optional<Refusal> operator()(const Rise& c) { return Act(c.seat, Ask::Rise, c.amount); }
    std::optional<Refusal> operator()(const AllIn& c) { return Act(c.seat, Ask::AllIn, 0); }
    std::optional<Refusal> operator()(const Fold& c) { return Act(c.seat, Ask::Fold, 0); }

    std::optional<Refusal> operator()(const TimeOut& c) {
        if (auto why = CheckTurn(c.seat)) return why;
        // At exactly the deadline a time-out is accepted while Act refuses a move, so the two
        // never both apply at one moment.
        if (_at < _t.game.deadline) return No(SeatName(c.seat) + "'s turn has time left");
        // The fold counts from the moment the time ran out.
        Take(c.seat, {Move::Fold, 0}, _t.game.deadline, true);
        return std::nullopt;
    }

    // Needs no running game and no turn: a folded seat may still talk, but one that has left may
    // not, even while its place is held.
    std::optional<Refusal> operator()(const Chat& c) {
        if (!ValidSeat(c.seat)) return No("there is no " + SeatName(c.seat));
        const Seat& seat = _t.seats[c.seat];
        if (!seat.occupied || seat.left) return No("nobody sits in " + SeatName(c.seat));
        if (c.text.empty()) return No("a chat line needs some text");
        if (c.text.size() > MAX_CHAT_BYTES)
            return No("a chat line is at most " + std::to_string(MAX_CHAT_BYTES) + " bytes");
        _out.push_back(ChatSent{_at, c.seat, c.text});
        return std::nullopt;
    }

  private:
    static std::optional<Refusal> No(std::string reason) { return Refusal{std::move(reason)}; }

    bool CanPlay(const Seat& seat) const {
        return seat.occupied && !seat.left && seat.balance >= _t.config.minBet;
    }

    // Whether `seat` is the seat on turn of a running game; why not otherwise.
    std::optional<Refusal> CheckTurn(int seat) const {
        if (_t.game.phase == GamePhase::None) return No("no game is running");
        if (_t.game.phase == GamePhase::Settled) return No("the game is settled");
        // Has to come before the seat is looked up, since the number indexes the array below.
        if (!ValidSeat(seat)) return No("there is no " + SeatName(seat));
        const Seat& s = _t.seats[seat];
        if (!s.occupied) return No("nobody sits in " + SeatName(seat));
        if (!s.inGame) return No(SeatName(seat) + " is not in this game");
        if (s.left) return No(SeatName(seat) + " has left the game");
        if (s.folded) return No(SeatName(seat) + " has folded");
        // Asked last, so that a seat that folded or left hears that reason rather than merely that
        // it is not its turn.
        if (_t.game.current != seat) return No("it is not " + SeatName(seat) + "'s turn");
        return std::nullopt;
    }

    std::optional<Refusal> Act(int seat, Ask ask, Chips amount) {
        if (auto why = CheckTurn(seat)) return why;
        if (_at >= _t.game.deadline) return No(SeatName(seat) + "'s turn has run out");
        // Gives either the reason for a refusal or the move with its final amount. Nothing on the
        // table has changed up to here; Take makes the first change.
        auto resolved = detail::Resolve(_t, seat, ask, amount);
        if (auto* why = std::get_if<std::string>(&resolved)) return No(std::move(*why));
        Take(seat, std::get<detail::Resolved>(resolved), _at, false);
        return std::nullopt;
    }

    // The seat on turn makes its move: the chips go in and the game goes on.
    void Take(int seat, const detail::Resolved& move, Micros at, bool timedOut) {
        // Paying comes first so that the events below report the pot, balance and commitment after
        // the move. The flow comes last, so that its events follow the move that caused them.
        detail::Pay(_t, seat, move);
        _out.push_back(ActionTaken{at, seat, move.move, move.amount, timedOut});
        // A move that puts in no chips, such as a fold, leaves the pot as it was and sends no pot
        // event.
        if (move.amount > 0) {
            const Seat& s = _t.seats[seat];
            _out.push_back(
                PotChanged{at, _t.game.pot, _t.game.currentBet, seat, s.balance, s.committed});
        }
        detail::Flow(_t, _out).AfterTurn(at);
    }

    TableState& _t;
    std::vector<Event>& _out;
    Micros _at;
};

}  // namespace

std::optional<std::string> CheckConfig(const TableConfig& config) {
    // An empty name is how RuleSetName marks a value outside the enumeration.
    if (RuleSetName(config.rules).empty()) return "unknown rule set";
    if (config.minBet < 1 || config.minBet > MAX_BALANCE)
        return "the minimum bet runs from 1 to " + std::to_string(MAX_BALANCE);
    if (config.turnTime < SECOND || config.turnTime > 3600 * SECOND)
        return "a turn lasts from one second to an hour";
    return std::nullopt;
}

// Throws on a bad configuration; a caller holding outside data asks CheckConfig first, as Replay
// does, to get the reason without an exception.
TableState NewTable(const TableConfig& config) {
    if (auto why = CheckConfig(config)) throw std::invalid_argument(*why);
    TableState table;
    table.config = config;
    return table;
}

std::optional<Refusal> Apply(TableState& table, const Command& command,
                             std::vector<Event>& events) {
    const std::size_t before = events.size();
    // A late command is moved up to the clock: one stamped 5 on a table at 8 happens at 8. Turn
    // deadlines are judged by this time, not by the stamp.
    const Micros at = std::max(command.at, table.clock);
    auto refusal = std::visit(Applier(table, events, at), command.body);
    if (refusal) return refusal;
    table.clock = at;
    // Events can be due after the command: if it came at 10 and the last event is due at 12, the
    // clock goes to 12 and the next command cannot fall before it. The maximum matters for a
    // time-out, whose fold is dated back to the deadline.
    if (events.size() > before) table.clock = std::max(at, EventTime(events.back()));
    return std::nullopt;
}

// Works for the whole variant because its event types share a member called at; a new type needs
// one too.
Micros EventTime(const Event& event) {
    return std::visit([](const auto& e) { return e.at; }, event);
}

}  // namespace ZidoDizi::Rules
