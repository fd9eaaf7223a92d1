// The dealer of a table on this device: each game goes through the table's rules, which say what
// happened and when it is due; the dealer plays that back on the World's clock through the seats,
// the pot and the labels, and hands the seats' moves and the time-outs back to the rules.
#include <cmath>

#include "engine/log.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/pot_words.h"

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
        .rules = _ruleSet,
        .minBet = MinBet(),
        .turnTime = std::llround(static_cast<double>(TurnTime()) * Rules::SECOND),
        .includeEight = _includeEight,
    };
    auto refuse = [](const std::string& why) {
        engine::Log("This game runs without the table's rules: " + why);
        return false;
    };
    if (auto why = Rules::CheckConfig(config)) return refuse(*why);
    Rules::TableState table = Rules::NewTable(config);
    const Rules::Micros now = GetWorld().NowMicros();
    std::vector<Rules::Event> events;
    Rules::GameRecord record;
    record.config = config;
    for (int position = 0; position < Count(); ++position) {
        Player* p = At(position);
        if (!p || p->Status() != PlayerStatus::Playing) continue;
        // The rules number the seats as the table does; this table's first place is seat 0.
        if (p->Index() != position) return refuse("the seats are not in their places");
        // The rules sit out a seat short of the minimum bet; this game already dealt it in.
        if (p->PlayerBalance() < MinBet()) return refuse(p->PlayerName() + " is short of chips");
        const Rules::Join join{position, position + 1, p->PlayerName(), p->PlayerBalance()};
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
    return true;
}

bool GameDealer::RunsRules() const {
    return _rules && (!_rules->Running() || IsRoutineRunning(_playback));
}

engine::Routine GameDealer::PlayRules() {
    while (true) {
        PlayDue();
        if (_due.empty() && !_rules->Running()) co_return;
        if (_shownTurn >= 0) KeepTheTurn();
        co_await engine::NextFrame{};
    }
}

void GameDealer::KeepTheTurn() {
    const int seat = _shownTurn;
    if (!At(seat)) {
        // The seat on turn has gone: it leaves the game, and the game carries on without it.
        Submit(Rules::Leave{seat});
        return;
    }
    if (GetWorld().NowMicros() >= _rules->game.deadline) {
        Submit(Rules::TimeOut{seat});
        return;
    }
    _turnTimeElapsed.Set(TurnTimeElapsed() + GetWorld().DeltaTime());
}

void GameDealer::Act(int seat, const Rules::CommandBody& move) {
    if (!RunsRules()) return;
    if (seat != _shownTurn || SeatOf(move) != seat) {
        engine::Log("Seat " + std::to_string(seat) + " moved while its turn was not showing");
        return;
    }
    Submit(move);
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
    PlayDue();
}

void GameDealer::PlayDue() {
    const Rules::Micros now = GetWorld().NowMicros();
    while (!_due.empty() && Rules::EventTime(_due.front()) <= now) {
        const Rules::Event event = std::move(_due.front());
        _due.pop_front();
        std::visit([this](const auto& e) { Play(e); }, event);
    }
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
    if (Player* seat = At(e.seat)) seat->AddCard(e.card);
    _topCardIndex.Set(TopCardIndex() + 1);
}

void GameDealer::Play(const Rules::TableMessage& e) {
    ShowMessage(std::string(e.text));
}

void GameDealer::Play(const Rules::TurnStarted& e) {
    _currentRoundFirstPlayerRealIndex.Set(_rules->game.opener);
    SetPlayStatus(GamePlayStatus::TurnStarted);
    _currentPlayer.Set(e.seat);
    _toCall.Set(static_cast<int>(e.toCall));
    _shownTurn = e.seat;
    if (Player* seat = At(e.seat)) seat->StartTurn();
    _turnTimeElapsed.Set(0);
}

void GameDealer::Play(const Rules::ActionTaken& e) {
    _shownTurn = -1;
    SetPlayStatus(GamePlayStatus::TurnOver);
    if (Player* seat = At(e.seat)) seat->PlayTurnAction(SeatAction(e));
}

void GameDealer::Play(const Rules::PotChanged& e) {
    _totalBet.Set(static_cast<float>(e.pot));
    _currentBet.Set(static_cast<int>(e.currentBet));
}

void GameDealer::Play(const Rules::RoundOver& e) {
    _round.Set(e.round + 1);
    // The standard betting starts every round from nothing.
    if (_rules->config.rules == Rules::RuleSet::Standard) _currentBet.Set(0);
}

void GameDealer::Play(const Rules::CardsShown& e) {
    if (Player* seat = At(e.seat)) seat->ShowAllCards();
}

void GameDealer::Play(const Rules::GameSettled& e) {
    _shownTurn = -1;
    _totalBet.Set(static_cast<float>(e.pot));
    for (int position = 0; position < Count(); ++position) {
        const auto& result = e.results[static_cast<std::size_t>(position)];
        Player* seat = At(position);
        if (!seat || !result) continue;
        seat->ApplyResult({result->isWin, static_cast<int>(result->chips), result->handType});
    }
    ZidoDizi::WinnerList<Player*> winners;
    winners.winType = e.winType;
    for (int s : e.winners)
        if (Player* seat = At(s)) winners.winners.push_back(seat);
    std::vector<std::string> names;
    for (int position = 0; position < Count(); ++position)
        names.push_back(At(position) ? At(position)->PlayerName() : std::string());
    if (const auto pots = SidePotsText(e, names); !pots.empty()) ShowMessage(pots);
    Finish(std::move(winners));
}

}  // namespace ZidoDizi
