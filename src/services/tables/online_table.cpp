/*
 * Runs one online table: commands go to the rules, chips through the bank, and the resulting
 * events to the clients when their times come. The rules are ahead of what people see: _rules
 * holds what is decided, _shown what clients have been told, and _pending the events between the
 * two. Run fills that queue and Deliver empties it. Advance drives the table by stepping to each
 * moment NextDue names, and SitPerson and Act call it first, so that they work on the table as it
 * stands at now.
 */
#include "services/tables/online_table.h"

#include <algorithm>
#include <stdexcept>

#include "table/rules/table_rules.h"

namespace services::tables {

using namespace ZidoDizi::Rules;

OnlineTable::OnlineTable(std::string id, TableKind kind, const TableServiceConfig& config,
                         DeckSource& decks, Chance& chance, const TableOutputs& out, Micros now)
    : _facts{std::move(id), kind.stake->id,     kind.eights,
             kind.rules,    kind.stake->minBet, config.turnTime},
      _kind(kind),
      _config(config),
      _decks(decks),
      _chance(chance),
      _out(out),
      _rules(NewTable({kind.rules, kind.stake->minBet, config.turnTime, kind.eights})),
      _phaseSince(now),
      _time(now) {}

// Both tests are needed: after a sitter has gone, the rules can still hold its seat as occupied,
// marked left.
bool OnlineTable::HasFreeSeat() const {
    for (int s = 0; s < MAX_SEATS; ++s)
        if (!_sitters[s] && !_rules.seats[s].occupied) return true;
    return false;
}

int OnlineTable::SeatOf(const std::string& account) const {
    for (int s = 0; s < MAX_SEATS; ++s)
        if (_sitters[s] && !_sitters[s]->filler && _sitters[s]->account == account) return s;
    return NO_SEAT;
}

ClientId OnlineTable::ClientAt(int seat) const {
    return _sitters[seat] ? _sitters[seat]->client : 0;
}

// For commands the table makes itself, such as a deal, a time-out or a leave. A refusal here means
// the table and its rules disagree, so it throws instead of going on.
void OnlineTable::Apply(const Command& command) {
    if (auto refused = Run(command))
        throw std::logic_error("the table refused its own command: " + refused->reason);
}

// The one way commands reach the rules. A refused command returns before anything is queued or
// recorded.
std::optional<Refusal> OnlineTable::Run(const Command& command) {
    // Read before the command is applied, for two reasons: a Deal is not added to the record's
    // commands, as its deck went to BeginRecord, and a game that ran before but not after was
    // ended by this very command.
    const bool running = _rules.Running();
    std::vector<Event> events;
    if (auto refused = ZidoDizi::Rules::Apply(_rules, command, events)) return refused;
    _pending.insert(_pending.end(), events.begin(), events.end());
    // Chat is no part of the hand; what the seats said stays out of its history.
    if (running && _record && !std::holds_alternative<Chat>(command.body))
        _record->commands.push_back(command);
    // The rules settle a game before its clients are shown it: the chips are decided now.
    if (running && !_rules.Running()) Settled();
    return std::nullopt;
}

void OnlineTable::Settled() {
    // Everybody's balance of this table in one write, the seats that stood up during the game
    // with it, before those stays end: a crash in between finds one whole settled hand.
    std::vector<SettledSeat> seats;
    for (int s = 0; s < MAX_SEATS; ++s) {
        const Seat& seat = _rules.seats[s];
        // Bets of 200 and a result of 500 make 700 moved; without a result only the 200 count.
        if (_sitters[s] && !_sitters[s]->filler)
            seats.push_back({_sitters[s]->stay, seat.balance,
                             seat.committed + (seat.result ? seat.result->chips : 0)});
        if (_leftDuringGame[s] && !_leftDuringGame[s]->filler)
            seats.push_back({_leftDuringGame[s]->stay, _leftDuringGame[s]->leftWith,
                             _leftDuringGame[s]->leftBets});
    }
    if (!seats.empty()) _out.bank->HandSettled(_facts.id, seats);
    HandOver(false);
    for (auto& left : _leftDuringGame) {
        if (left) CashOut(*left, left->leftWith);
        // Cleared so that a stay is cashed out once and the next game starts with none left over.
        left.reset();
    }
}

void OnlineTable::CashOut(const Sitter& sitter, Chips chips) {
    _out.bank->CashOut({_facts.id, sitter.account, sitter.filler, chips, sitter.stay});
}

// Gives the client a seat number, or the reason it got none. The chips are taken before the rules
// are asked, so a refused buy-in leaves the table as it was, and a refused join pays them back.
std::variant<int, std::string> OnlineTable::SitPerson(ClientId client, const Account& account,
                                                      Micros now, int preferred) {
    // Catching up first lets a held seat whose time has run out become free.
    Advance(now);
    auto free = [&](int s) { return !_sitters[s] && !_rules.seats[s].occupied; };
    int seat = NO_SEAT;
    // Counting down leaves the lowest free seat: with 1, 2 and 4 free it ends on 1. A free
    // preferred seat then replaces it.
    for (int s = MAX_SEATS - 1; s >= 0; --s)
        if (free(s)) seat = s;
    if (preferred >= 0 && preferred < MAX_SEATS && free(preferred)) seat = preferred;
    if (seat == NO_SEAT) return std::string("the table is full");
    if (_kind.singlePlayer && People() > 0) return std::string("the table is private");
    const std::string name = _kind.singlePlayer ? std::string(PRIVATE_PERSON_NAME) : account.name;
    const SeatStay stay{_out.stayId(_facts.id), account.id, _kind.singlePlayer};
    if (auto refused = _out.bank->BuyIn(stay, _kind.stake->chips)) return *refused;
    if (auto refused = Run({now, Join{seat, _nextId, name, _kind.stake->chips}})) {
        // The seat was free a moment ago; whatever the rules found, the chips go back.
        Sitter buyer;
        buyer.account = account.id;
        buyer.stay = stay;
        CashOut(buyer, _kind.stake->chips);
        return refused->reason;
    }
    // Kept under the join's id until Deliver shows the SeatJoined event, so it must be stored
    // before the events go out.
    _avatars[_nextId] = account.avatarUrl;
    ++_nextId;
    _sitters[seat] = Sitter{};
    _sitters[seat]->account = account.id;
    _sitters[seat]->client = client;
    _sitters[seat]->stay = stay;
    // A newcomer restarts the wait for a filler, as any seat placed at a waiting table does.
    if (_phase == Phase::Waiting) _phaseSince = now;
    if (_kind.singlePlayer) SeatOpponents(now, account.avatarUrl);
    // The snapshot goes before the Advance that delivers what is still queued, so the client has a
    // table to apply those events to.
    SendSnapshot(seat, client, now);
    Advance(now);
    return seat;
}

// The seat must have a sitter. The others are told only if the seat was held, since only then had
// they been told it was disconnected.
void OnlineTable::Attach(int seat, ClientId client, Micros now) {
    Sitter& sitter = *_sitters[seat];
    const bool wasHeld = sitter.client == 0;
    sitter.client = client;
    _shown.seats[seat].connected = true;
    SendSnapshot(seat, client, now);
    if (wasHeld) SendAll(SeatStatusFrame(seat, STATUS_CONNECTED), seat);
}

// The sitter keeps its seat until heldUntil, when Step stands it up. Attach needs no reset of that
// time, because it counts only while the client is 0.
void OnlineTable::Drop(int seat, Micros now) {
    Sitter& sitter = *_sitters[seat];
    sitter.client = 0;
    sitter.heldUntil = now + _config.holdTime;
    _shown.seats[seat].connected = false;
    SendAll(SeatStatusFrame(seat, STATUS_DISCONNECTED), seat);
}

// Ends a sitter's stay. Outside a game it is cashed out here; from a running game it waits in
// _leftDuringGame, and Settled reports and pays it with the rest of the hand.
void OnlineTable::StandUp(int seat, Micros now) {
    Sitter sitter = *_sitters[seat];
    const Seat& rules = _rules.seats[seat];
    const bool inGame = _rules.Running() && rules.inGame;
    if (inGame) {
        sitter.leftWith = rules.balance;
        sitter.leftBets = rules.committed;
        sitter.leftCards = CardsText(rules.Cards());
        // Stored before the Leave below, which may settle the game at once and then needs it. The
        // sitter is removed before the Leave too, or Settled would count the stay twice.
        _leftDuringGame[seat] = sitter;
    }
    // Copied now, since rules refers to the live seat that the Leave changes.
    const Chips chips = rules.balance;
    _sitters[seat].reset();
    if (sitter.client != 0) _out.detached(sitter.client);
    // The last hand against it may settle with this leave, and ends its stay then.
    Apply({now, Leave{seat}});
    if (!inGame) CashOut(sitter, chips);
    Deliver(now, now);
}

// Chat is let through at any time; another command needs a running game and a turn that has been
// shown to this seat. Returns the reason when refused.
std::optional<std::string> OnlineTable::Act(int seat, const CommandBody& command, Micros now) {
    Advance(now);
    const bool chat = std::holds_alternative<Chat>(command);
    if (!chat) {
        if (!_rules.Running()) return "no game is running";
        // The rules already know whose turn comes next; a seat acts only once it has been told.
        if (!_pending.empty() || !_shown.turn || _shown.turn->seat != seat)
            return "it is not your turn";
    }
    if (auto refused = Run({now, command})) return refused->reason;
    Advance(now);
    return std::nullopt;
}

// Shows the queued events timed up to until, oldest first, and stops at the first later one. The
// two times differ when the table catches up: until is the step's moment, while now is passed on
// to the frames.
void OnlineTable::Deliver(Micros until, Micros now) {
    while (!_pending.empty() && EventTime(_pending.front()) <= until) {
        const Event event = std::move(_pending.front());
        _pending.pop_front();
        _shown.Show(event);
        std::string avatar;
        if (const auto* joined = std::get_if<SeatJoined>(&event)) {
            avatar = std::move(_avatars[joined->id]);
            _avatars.erase(joined->id);
            _shown.seats[joined->seat].avatarUrl = avatar;
        }
        // Each seat gets a frame of its own, as what it may see of an event depends on where it
        // sits.
        for (int s = 0; s < MAX_SEATS; ++s)
            if (_sitters[s] && _sitters[s]->client != 0)
                _out.send(_sitters[s]->client, EventFrame(event, s, now, avatar));
        if (const auto* turn = std::get_if<TurnStarted>(&event)) {
            // A new turn drops the last filler's planned move. The thinking time runs from the
            // turn's start as shown, not from when the rules decided it.
            _fillerMoveAt.reset();
            if (_sitters[turn->seat] && _sitters[turn->seat]->filler)
                _fillerMoveAt = turn->at + ComputerThinkingTime(_config.turnTime, _chance);
        }
    }
}

// Seats that can pay the minimum bet, fillers included; a shared table needs two to start.
int OnlineTable::Able() const {
    int able = 0;
    for (const auto& seat : _rules.seats)
        able += seat.occupied && !seat.left && seat.balance >= _rules.config.minBet ? 1 : 0;
    return able;
}

// Held seats count as well, so a person who lost the connection still keeps the table alive.
int OnlineTable::People() const {
    int people = 0;
    for (const auto& sitter : _sitters) people += sitter && !sitter->filler ? 1 : 0;
    return people;
}

bool OnlineTable::Abandoned() const {
    // A single player's table is played for its person only: without it nothing is left to show.
    if (_kind.singlePlayer) return People() == 0;
    // A shared table left to its fillers first finishes the game and the events still queued.
    return People() == 0 && !_rules.Running() && _pending.empty();
}

// The chips on the table now. Who left during the game is counted by leftWith, and its seat is
// skipped so as not to count twice: a pot of 300, seats of 900 and 700 and a leaver's 400 make
// 2300.
Chips OnlineTable::ChipsHeld() const {
    Chips chips = _rules.Running() ? _rules.game.pot : 0;
    for (const auto& seat : _rules.seats)
        if (seat.occupied && !seat.left) chips += seat.balance;
    for (const auto& left : _leftDuringGame)
        if (left) chips += left->leftWith;
    return chips;
}

// The earliest moment at which something is to happen, or none. Whatever is considered here must
// be acted on by Step under the same condition; otherwise Advance would find the same moment due
// again and never end.
std::optional<Micros> OnlineTable::NextDue() const {
    std::optional<Micros> due;
    auto consider = [&](Micros t) { due = due ? std::min(*due, t) : t; };
    if (!_pending.empty()) consider(EventTime(_pending.front()));
    for (const auto& sitter : _sitters) {
        if (sitter && !sitter->filler && sitter->client == 0) consider(sitter->heldUntil);
        if (sitter && sitter->leaveAt) consider(*sitter->leaveAt);
    }
    // Turn times count only when the queue is empty, which means the turn itself has been shown.
    if (_rules.Running() && _pending.empty()) {
        consider(_rules.game.deadline);
        if (_fillerMoveAt) consider(*_fillerMoveAt);
    }
    switch (_phase) {
        case Phase::Waiting:
            // The table's own time means at once, without a further wait.
            if (Able() >= 2)
                consider(_time);
            else if (People() > 0 && HasFreeSeat() && !_config.fillers.empty())
                consider(_phaseSince + _config.fillerWait);
            break;
        case Phase::Starting:
            // A shared table stops counting down at once without two seats able to play; a
            // single player's counts down to its end all the same.
            consider(Able() < 2 && !_kind.singlePlayer ? _time : _phaseUntil);
            break;
        case Phase::Playing:
            if (!_rules.Running() && _pending.empty()) consider(_time);
            break;
        case Phase::Over:
            break;
        // Pauses such as Dealing, AfterGame and Cooling end at _phaseUntil.
        default:
            consider(_phaseUntil);
            break;
    }
    return due;
}

// Works through the due moments in order and asks again after each step, as a step can bring new
// ones. With now at 10 and moments at 4 and 7, it steps at 4, then at 7, and leaves the time at
// 10.
void OnlineTable::Advance(Micros now) {
    while (auto due = NextDue()) {
        if (*due > now) break;
        // A moment may lie before the time already reached; the table's time never goes back.
        _time = std::max(_time, *due);
        Step(_time, now);
    }
    _time = std::max(_time, now);
}

// One moment of the table, in a fixed order: show events, stand up those whose time is over, play
// the turn, then move the phase. Each part relies on what the one before it left.
void OnlineTable::Step(Micros t, Micros now) {
    Deliver(t, now);
    for (int s = 0; s < MAX_SEATS; ++s) {
        if (!_sitters[s]) continue;
        const Sitter& sitter = *_sitters[s];
        const bool holdOver = !sitter.filler && sitter.client == 0 && sitter.heldUntil <= t;
        if (holdOver || (sitter.leaveAt && *sitter.leaveAt <= t)) StandUp(s, t);
    }
    // Tested after the seats were stood up, since a leave can end the game or queue events that
    // must be shown first.
    if (_rules.Running() && _pending.empty()) {
        // The deadline comes before a filler's move, and the command carries the deadline's own
        // time, so a late wake-up does not shift the game.
        if (_rules.game.deadline <= t)
            Apply({_rules.game.deadline, TimeOut{_rules.game.current}});
        else if (_fillerMoveAt && *_fillerMoveAt <= t)
            FillerMove(*_fillerMoveAt);
        Deliver(t, now);
    }
    // The phases below are for shared tables only; a single player's table is paced apart.
    if (_kind.singlePlayer) return PrivatePace(t, now);
    switch (_phase) {
        case Phase::Waiting:
            if (Able() >= 2) {
                SetPhase(Phase::Starting, t, _config.countdown);
            } else if (People() > 0 && HasFreeSeat() && !_config.fillers.empty() &&
                       _phaseSince + _config.fillerWait <= t) {
                AddFiller(t);
                // Restarting the wait brings fillers one at a time, a full fillerWait apart.
                _phaseSince = t;
            }
            break;
        case Phase::Starting:
            if (Able() < 2) {
                SetPhase(Phase::Waiting, t, 0);
            } else if (_phaseUntil <= t) {
                ResetSeats(t);
                // Set directly and not through SetPhase, so no phase frame is sent for this pause.
                _phase = Phase::Dealing;
                _phaseUntil = t + _config.resetPause;
            }
            break;
        case Phase::Dealing:
            if (_phaseUntil > t) break;
            // Asked again because a seat may have stood up during the pause.
            if (Able() < 2) {
                SetPhase(Phase::Waiting, t, 0);
                break;
            }
            DealNext(t, now);
            break;
        case Phase::Playing:
            // The rules can be done while clients still watch the end, so the phase waits for the
            // queue to empty as well.
            if (!_rules.Running() && _pending.empty()) {
                _phase = Phase::AfterGame;
                _phaseUntil = t + _config.afterGame;
            }
            break;
        case Phase::AfterGame:
            if (_phaseUntil > t) break;
            ResetSeats(t);
            _phase = Phase::Cooling;
            _phaseUntil = t + _config.resetPause;
            break;
        case Phase::Cooling:
            // Back to Waiting, from where two able seats start a fresh countdown.
            if (_phaseUntil <= t) SetPhase(Phase::Waiting, t, 0);
            break;
        case Phase::Over:
            break;
    }
}

void OnlineTable::DealNext(Micros t, Micros now) {
    _phase = Phase::Playing;
    const Deck deck = _decks.Next(_kind.eights);
    // The record gets the same deck as the rules, and exists before the first command that Run
    // adds to it.
    BeginRecord(deck, t);
    Apply({t, Deal{deck}});
    Deliver(t, now);
}

// Clients are sent the phase's length, not its end. Waiting is given 0, as it has no end of its
// own.
void OnlineTable::SetPhase(Phase phase, Micros t, Micros length) {
    _phase = phase;
    _phaseSince = t;
    _phaseUntil = t + length;
    SendAll(PhaseFrame(ClientPhase(), length));
}

TablePhase OnlineTable::ClientPhase() const {
    switch (_phase) {
        case Phase::Waiting:
            return TablePhase::Waiting;
        case Phase::Starting:
            return TablePhase::Starting;
        default:
            return TablePhase::Playing;
    }
}

void OnlineTable::ResetSeats(Micros t) {
    // A filler that can no longer pay the minimum bet goes, a little later, as a person would.
    for (int s = 0; s < MAX_SEATS; ++s) {
        auto& sitter = _sitters[s];
        // A leaving time already set is kept, so another reset does not put it off.
        if (sitter && sitter->filler && !sitter->leaveAt &&
            _rules.seats[s].balance < _rules.config.minBet)
            sitter->leaveAt = t + _config.fillerBrokeLeave;
    }
}

void OnlineTable::AddFiller(Micros t) {
    // Each filler once at a table until all have sat; then the first again, and the round
    // restarts.
    const auto& fillers = _config.fillers;
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < fillers.size(); ++i)
        if (std::find(_usedFillers.begin(), _usedFillers.end(), i) == _usedFillers.end())
            free.push_back(i);
    std::size_t chosen = 0;
    if (!free.empty()) {
        // With four fillers and 0 and 2 used, the free ones are 1 and 3, and a draw of 1 picks
        // filler 3.
        chosen = free[static_cast<std::size_t>(_chance.Below(static_cast<int>(free.size())))];
        _usedFillers.push_back(chosen);
    } else {
        // With 2, 0 and 1 used out of three, filler 2 comes again and the list restarts with it
        // alone.
        chosen = _usedFillers.front();
        _usedFillers = {chosen};
    }
    const FillerUser& filler = fillers[chosen];
    // The caller must have seen a free seat, as Step does: the number found is used as an index
    // without a check.
    int seat = NO_SEAT;
    for (int s = MAX_SEATS - 1; s >= 0; --s)
        if (!_sitters[s] && !_rules.seats[s].occupied) seat = s;
    _avatars[_nextId] = filler.avatarUrl;
    Apply({t, Join{seat, _nextId++, filler.name, _kind.stake->chips}});
    _sitters[seat] = Sitter{};
    _sitters[seat]->filler = true;
}

void OnlineTable::FillerMove(Micros t) {
    // Cleared first, so that the same move is not due again.
    _fillerMoveAt.reset();
    const SeatView view(_rules, _rules.game.current);
    Apply({t, ComputerCommand(view, DecideComputerMove(view, _chance))});
}

// Everyone leaves as if by choice: bets in a running game are not handed back, unlike in Cancel.
void OnlineTable::Close(Micros now) {
    for (int s = 0; s < MAX_SEATS; ++s)
        if (_sitters[s]) StandUp(s, now);
}

// Closes the table at once and returns the bets of a game still running, also to those who left
// during it. No Leave is applied, so the rules do not settle that game.
void OnlineTable::Cancel(std::string_view reason) {
    // The rules may already have settled a game its clients are still being shown: then it is
    // paid, and only a game the rules still run has bets to hand back.
    const bool running = _rules.Running();
    if (running) HandOver(true);
    for (int s = 0; s < MAX_SEATS; ++s) {
        const Seat& seat = _rules.seats[s];
        const Chips bets = running && seat.inGame ? seat.committed : 0;
        if (_sitters[s]) {
            const Sitter sitter = *_sitters[s];
            // A balance of 700 with 300 bet in a running game gives back 1000.
            const Chips chips = seat.balance + bets;
            _sitters[s].reset();
            if (sitter.client != 0) {
                _out.send(sitter.client, TableClosedFrame(reason, chips));
                _out.detached(sitter.client);
            }
            CashOut(sitter, chips);
        } else if (_leftDuringGame[s]) {
            // The rules still run the game it stood up from (else its stay ended with it).
            CashOut(*_leftDuringGame[s],
                    _leftDuringGame[s]->leftWith + _leftDuringGame[s]->leftBets);
        }
        _leftDuringGame[s].reset();
    }
    // What was still to be shown is dropped, and fresh rules with the same settings hold no seats
    // or chips.
    _pending.clear();
    _rules = NewTable(_rules.config);
}

int OnlineTable::HeldSeats() const {
    int held = 0;
    for (const auto& sitter : _sitters)
        held += sitter && !sitter->filler && sitter->client == 0 ? 1 : 0;
    return held;
}

void OnlineTable::SendAll(const std::string& frame, int except) {
    for (int s = 0; s < MAX_SEATS; ++s)
        if (s != except && _sitters[s] && _sitters[s]->client != 0)
            _out.send(_sitters[s]->client, frame);
}

// Built from what has been shown, not from the rules, so that a client joining late does not learn
// a result before the others.
void OnlineTable::SendSnapshot(int seat, ClientId client, Micros now) {
    // Only a countdown has time left: ending at 12 with now at 9 gives 3, and with now at 13 gives
    // 0.
    const Micros left = _phase == Phase::Starting ? std::max<Micros>(0, _phaseUntil - now) : 0;
    _out.send(client, SnapshotFrame(_facts, _shown, seat, ClientPhase(), left, now));
}

}  // namespace services::tables
