// The dealer of a table on this device: each game goes through the table's rules, which say what
// happened and when it is due; the dealer plays that back on the World's clock through the seats,
// the pot and the labels, and hands the seats' moves and the time-outs back to the rules.
#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/pot_words.h"
#include "table/table_host.h"

namespace ZidoDizi {

namespace {

TurnAction SeatAction(const Rules::ActionTaken& e) {
    // The seat's recorded action numbers its moves as the rules do.
    return {static_cast<TurnActionType>(e.move), static_cast<int>(e.amount)};
}

int SeatOf(const Rules::CommandBody& move) {
    return std::visit(
        [](const auto& c) {
            if constexpr (requires { c.seat; })
                return c.seat;
            else
                return -1;
        },
        move);
}

}  // namespace

bool GameDealer::StartRulesGame() {
    const Rules::TableConfig config{
        .rules = RuleSet(),
        .minBet = MinBet(),
        .turnTime = std::llround(static_cast<double>(TurnTime()) * Rules::SECOND),
        .includeEight = _includeEight,
    };
    auto refuse = [](const std::string& why) {
        engine::Log("This game runs without the table's rules: " + why);
        return false;
    };
    if (auto why = Rules::CheckConfig(config)) return refuse(*why);
    for (auto* p : Players())
        if (p && p->Status() == PlayerStatus::Playing &&
            (p->Index() < 0 || p->Index() >= Rules::MAX_SEATS))
            return refuse(p->PlayerName() + " sits at no place of the table");
    Rules::TableState table = Rules::NewTable(config);
    const Rules::Micros now = GetWorld().NowMicros();
    std::vector<Rules::Event> events;
    Rules::GameRecord record;
    record.config = config;
    for (int s = 0; s < Rules::MAX_SEATS; ++s) {
        Player* p = AtSeat(s);
        if (!p || p->Status() != PlayerStatus::Playing) continue;
        // The rules sit out a seat short of the minimum bet; this game already dealt it in.
        if (p->PlayerBalance() < MinBet()) return refuse(p->PlayerName() + " is short of chips");
        const Rules::Join join{s, s + 1, p->PlayerName(), p->PlayerBalance()};
        if (auto refused = Rules::Apply(table, {now, join}, events)) return refuse(refused->reason);
        record.seats.push_back({join.seat, join.id, join.name, join.balance});
    }
    table.lastWinner = FirstPlayerIndex();
    const auto deck = CurrentGameCardsOrder();
    if (deck.size() > Rules::Deck::MAX_SIZE) return refuse("the deck is too long");
    events.clear();
    if (auto refused = Rules::Apply(table, {now, Rules::Deal{Rules::Deck(deck.Span())}}, events))
        return refuse(refused->reason);
    _rules = std::move(table);
    record.game = ++_rulesGames;
    record.lastWinner = _rules->lastWinner;
    record.dealAt = now;
    record.deck = Rules::Deck(deck.Span());
    _record = std::move(record);
    _due.assign(events.begin(), events.end());
    _shownEvents = 0;
    ShareTheGame();
    return true;
}

void GameDealer::ShareTheGame() {
    if (!TableHost::Of(GetWorld()).Online()) return;
    _sharedRecord.Set(_record ? Rules::RecordToText(*_record) : std::string());
    _sharedShown.Set(_shownEvents);
}

bool GameDealer::TakeOverRulesGame() {
    const std::string text = _sharedRecord.Get();
    if (text.empty()) return false;
    std::string error;
    auto record = Rules::RecordFromText(text, &error);
    std::optional<Rules::Replayed> replayed;
    if (record) replayed = Rules::Replay(*record, &error);
    if (!replayed) {
        engine::Log("The game the last master shared does not re-run: " + error);
        return false;
    }
    const auto& events = replayed->events;
    int shown = std::clamp(_sharedShown.Get(), 0, static_cast<int>(events.size()));
    // A settlement everybody was shown is shown once more for whoever missed the end of it: a
    // seat that has its result keeps it.
    if (shown > 0 && shown == static_cast<int>(events.size()) && !replayed->table.Running())
        --shown;
    // The last master's clock ran apart from this one. Where it had got to: the last event it
    // showed, or a turn it showed and the time that turn has run since.
    Rules::Micros theirs = record->dealAt;
    if (!record->commands.empty()) theirs = record->commands.back().at;
    int onTurn = -1;
    Rules::Micros turnFrom = 0;
    for (int i = 0; i < shown; ++i) {
        const auto& event = events[static_cast<std::size_t>(i)];
        theirs = std::max(theirs, Rules::EventTime(event));
        if (const auto* turn = std::get_if<Rules::TurnStarted>(&event)) {
            onTurn = turn->seat;
            turnFrom = turn->at;
        } else if (std::holds_alternative<Rules::ActionTaken>(event) ||
                   std::holds_alternative<Rules::GameSettled>(event) ||
                   (std::holds_alternative<Rules::SeatLeft>(event) &&
                    std::get<Rules::SeatLeft>(event).seat == onTurn)) {
            onTurn = -1;
        }
    }
    if (onTurn >= 0)
        theirs = std::max(theirs,
                          turnFrom + static_cast<Rules::Micros>(std::llround(
                                         static_cast<double>(TurnTimeElapsed()) * Rules::SECOND)));
    // The same game on this clock, after the pause a new master takes before it carries on (a
    // turn on show keeps the time it has run): every time moved by the same step, re-run.
    const Rules::Micros step = GetWorld().NowMicros() + Rules::OPENING_WAIT - theirs;
    record->dealAt += step;
    for (auto& command : record->commands) command.at += step;
    replayed = Rules::Replay(*record, &error);
    if (!replayed) {
        engine::Log("The game the last master shared does not re-run: " + error);
        return false;
    }
    _rules = std::move(replayed->table);
    _rulesGames = record->game;
    _record = std::move(record);
    _due.assign(replayed->events.begin() + shown, replayed->events.end());
    _shownEvents = shown;
    _shownTurn = onTurn;
    _turnDeadline = _rules->game.deadline;
    return true;
}

bool GameDealer::RunsRules() const {
    return _rules && (!_rules->Running() || IsRoutineRunning(_playback));
}

engine::Routine GameDealer::GamePlay() {
    while (true) {
        PlayDue();
        if (_due.empty() && !_rules->Running()) co_return;
        LeaveGoneSeats();
        if (_shownTurn >= 0) KeepTheTurn();
        co_await engine::NextFrame{};
    }
}

void GameDealer::LeaveGoneSeats() {
    // The game carries on without them; what they put in stays in the pot.
    for (int s = 0; s < Rules::MAX_SEATS && _rules->Running(); ++s)
        if (_rules->seats[s].InHand() && !AtSeat(s)) Submit(Rules::Leave{s});
}

void GameDealer::KeepTheTurn() {
    const int seat = _shownTurn;
    if (seat < 0) return;
    // Where the rules run elsewhere the turn runs out there.
    if (!_link && GetWorld().NowMicros() >= _turnDeadline) {
        Submit(Rules::TimeOut{seat});
        return;
    }
    // From the deadline, so that a turn a new master carries on runs on from where it was.
    const Rules::Micros left = std::max<Rules::Micros>(0, _turnDeadline - GetWorld().NowMicros());
    const float elapsed = TurnTime() - static_cast<float>(left) / Rules::SECOND;
    if (elapsed > TurnTimeElapsed()) _turnTimeElapsed.Set(elapsed);
}

void GameDealer::Act(int seat, const Rules::CommandBody& move) {
    if (!RunsRules() && !_link) return;
    if (seat != _shownTurn || SeatOf(move) != seat) {
        engine::Log("Seat " + std::to_string(seat) + " moved while its turn was not showing");
        return;
    }
    if (_link)
        _link->Ask(move);
    else
        Submit(move);
}

void GameDealer::Follow(TableLink* link, const std::vector<Player*>& players) {
    if (link && link == _link) {
        // The same table with other seats: the game on show goes on.
        _players.assign(players.begin(), players.end());
        return;
    }
    if (_playback) StopRoutine(_playback);
    if (_following) StopRoutine(_following);
    _playback = {};
    _following = {};
    _rules.reset();
    _record.reset();
    _due.clear();
    _shownTurn = -1;
    _link = link;
    _players.assign(players.begin(), players.end());
    if (link) _following = StartRoutine(FollowTheTable());
}

void GameDealer::Say(int seat, const std::string& text) {
    if (_link) _link->Ask(Rules::Chat{seat, text});
}

void GameDealer::Show(const Rules::Event& event) {
    if (!_link) return;
    std::visit([this](const auto& e) { Play(e); }, event);
}

engine::Routine GameDealer::FollowTheTable() {
    while (true) {
        KeepTheTurn();
        co_await engine::NextFrame{};
    }
}

void GameDealer::Play(const Rules::GameStarted& e) {
    // Where the rules run here StartGame has set the table up already.
    if (!_link) return;
    _winnerList.reset();
    for (int s = 0; s < Rules::MAX_SEATS; ++s) {
        Player* seat = AtSeat(s);
        if (!seat) continue;
        if (e.seats.Contains(s)) seat->StartPlaying();
        seat->SetIsDealer(s == e.dealer);
    }
    _round.Set(0);
    _totalBet.Set(0);
    _currentBet.Set(static_cast<int>(e.currentBet));
    _topCardIndex.Set(0);
    GameStarted();
}

void GameDealer::Submit(const Rules::CommandBody& command) {
    std::vector<Rules::Event> events;
    const Rules::Command given{GetWorld().NowMicros(), command};
    if (auto refused = Rules::Apply(*_rules, given, events)) {
        engine::Log("The table refused a move: " + refused->reason);
        return;
    }
    if (_record) _record->commands.push_back(given);
    _due.insert(_due.end(), events.begin(), events.end());
    ShareTheGame();
    PlayDue();
}

void GameDealer::PlayDue() {
    const Rules::Micros now = GetWorld().NowMicros();
    const int before = _shownEvents;
    while (!_due.empty() && Rules::EventTime(_due.front()) <= now) {
        const Rules::Event event = std::move(_due.front());
        _due.pop_front();
        ++_shownEvents;
        std::visit([this](const auto& e) { Play(e); }, event);
    }
    // After the events' own calls, so that whoever reads the count has been sent what it counts.
    if (_shownEvents != before && TableHost::Of(GetWorld()).Online())
        _sharedShown.Set(_shownEvents);
}

void GameDealer::Play(const Rules::SeatLeft& e) {
    // A seat gone on its turn ends the turn as a fold would; its chips stay in the pot.
    if (e.seat != _shownTurn) return;
    _shownTurn = -1;
    SetPlayStatus(GamePlayStatus::TurnOver);
}

void GameDealer::Play(const Rules::CardDealt& e) {
    SetPlayStatus(GamePlayStatus::CardSplit);
    _round.Set(e.round);
    if (auto* sound = _cardDealSound.Get()) sound->Play();
    if (Player* seat = AtSeat(e.seat)) seat->AddCard(e.card);
    _topCardIndex.Set(TopCardIndex() + 1);
}

void GameDealer::Play(const Rules::TableMessage& e) {
    ShowMessage(std::string(e.text));
}

void GameDealer::Play(const Rules::TurnStarted& e) {
    _currentRoundFirstPlayerRealIndex.Set(e.opener);
    SetPlayStatus(GamePlayStatus::TurnStarted);
    _currentPlayer.Set(e.seat);
    _toCall.Set(static_cast<int>(e.toCall));
    _minRaise.Set(static_cast<int>(e.minRaise));
    _shownTurn = e.seat;
    _turnDeadline = e.deadline;
    if (Player* seat = AtSeat(e.seat)) seat->StartTurn();
    _turnTimeElapsed.Set(0);
}

void GameDealer::Play(const Rules::ActionTaken& e) {
    _shownTurn = -1;
    SetPlayStatus(GamePlayStatus::TurnOver);
    if (Player* seat = AtSeat(e.seat)) seat->PlayTurnAction(SeatAction(e));
}

void GameDealer::Play(const Rules::PotChanged& e) {
    _totalBet.Set(static_cast<float>(e.pot));
    _currentBet.Set(static_cast<int>(e.currentBet));
}

void GameDealer::Play(const Rules::RoundOver& e) {
    _round.Set(e.round + 1);
    // The standard betting starts every round from nothing.
    if (RuleSet() == Rules::RuleSet::Standard) _currentBet.Set(0);
}

void GameDealer::Play(const Rules::CardsShown& e) {
    Player* seat = AtSeat(e.seat);
    if (!seat) return;
    // A table followed from elsewhere learns another seat's face-down card only now.
    if (!seat->Cards().empty() && !(seat->Cards()[0] == e.faceDown)) {
        std::vector<Model::Card> cards(seat->Cards().begin(), seat->Cards().end());
        cards[0] = e.faceDown;
        seat->SetCards(ZidoDizi::Cards(std::move(cards)));
    }
    seat->ShowAllCards();
}

void GameDealer::Play(const Rules::GameSettled& e) {
    _shownTurn = -1;
    _totalBet.Set(static_cast<float>(e.pot));
    for (int s = 0; s < Rules::MAX_SEATS; ++s) {
        const auto& result = e.results[static_cast<std::size_t>(s)];
        Player* seat = AtSeat(s);
        if (!seat || !result) continue;
        seat->ApplyResult({result->isWin, static_cast<int>(result->chips), result->handType});
    }
    ZidoDizi::WinnerList<Player*> winners;
    winners.winType = e.winType;
    for (int s : e.winners)
        if (Player* seat = AtSeat(s)) winners.winners.push_back(seat);
    std::vector<std::string> names;
    for (int s = 0; s < Rules::MAX_SEATS; ++s)
        names.push_back(AtSeat(s) ? AtSeat(s)->PlayerName() : std::string());
    if (const auto pots = SidePotsText(e, names); !pots.empty()) ShowMessage(pots);
    Finish(std::move(winners));
}

}  // namespace ZidoDizi
