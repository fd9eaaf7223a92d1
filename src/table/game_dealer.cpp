/*
 * Keeps the seats and shared figures of a table and starts and ends its games. StartGame clears
 * the last game, shuffles, marks the dealer and hands the game to the rules, whose course runs in
 * the GamePlay routine. If the rules cannot take it, or a new master cannot carry it on,
 * CancelTheGame pays back the seats still in the hand and finishes without winners. Places in
 * _players are local, with the own player first, while Index() is the seat's number at the table;
 * the helpers convert between the two.
 */
#include "table/game_dealer.h"

#include <algorithm>

#include "account/title_models.h"
#include "cards/deck.h"
#include "engine/log.h"
#include "engine/world.h"
#include "table/rule_set_choice.h"
#include "table/table_host.h"

namespace ZidoDizi {

namespace {
bool InGame(const Player* p) {
    // A seat that sat down while a game was running (still Available) takes no part in it.
    return p && p->Status() == PlayerStatus::Playing &&
           p->RoundStatus() != PlayerRoundStatus::Folded;
}
}  // namespace

// --- seats -----------------------------------------------------------------------------------

Player* GameDealer::At(int position) const {
    // Takes a place in _players, not a seat number. The result can be null even for a place in
    // range, so callers test it.
    if (position < 0 || position >= Count()) return nullptr;
    return _players[position].Get();
}

Player* GameDealer::AtSeat(int seat) const {
    for (const auto& p : _players)
        if (p && p->Index() == seat) return p.Get();
    return nullptr;
}

// Seats that are gone stay in as nulls, which keeps the places equal to those in _players; loops
// over this list must test each entry.
std::vector<Player*> GameDealer::Players() const {
    std::vector<Player*> out;
    for (const auto& p : _players) out.push_back(p.Get());
    return out;
}

int GameDealer::ActivePlayers() const {
    return static_cast<int>(CurrentlyPlayingPlayers().size());
}

std::vector<Player*> GameDealer::CurrentlyPlayingPlayers() const {
    std::vector<Player*> out;
    for (const auto& p : _players)
        if (InGame(p.Get())) out.push_back(p.Get());
    return out;
}

// Relies on the lists given to StartGame and HandleMasterClientSwitch having this client's own
// player first.
Player* GameDealer::MyPlayer() const {
    return At(0);
}

int GameDealer::MyPlayerOffset() const {
    auto* me = MyPlayer();
    return me ? me->Index() : 0;
}

bool GameDealer::Playing() const {
    const auto s = PlayStatus();
    return s != GamePlayStatus::None && s != GamePlayStatus::GameCompleted;
}

// Turns a seat number into a local place. With the own seat 3 of 5, seat 4 gives 1, and seat 1
// gives -2, which becomes 1 + 5 - 3 = 3.
int GameDealer::RealIndexToThisIndex(int index) const {
    const int d = index - MyPlayerOffset();
    return d >= 0 ? d : index + Count() - MyPlayerOffset();
}

// Looks for the first playing seat after the one in FirstPlayerIndex, and tries that seat itself
// last. Before anybody has won the index is -1: with four seats and the own seat 0, start is 3 and
// place 0 is tried first.
int GameDealer::DealerLocalIndex() const {
    const int n = Count();
    if (n == 0) return 0;
    const int start = RealIndexToThisIndex(FirstPlayerIndex());
    for (int step = 1; step <= n; ++step) {
        // % keeps the sign of its left side and start can be negative, so n is added before the
        // second %.
        const int p = ((start + step) % n + n) % n;
        if (auto* seat = At(p); seat && seat->Status() == PlayerStatus::Playing) return p;
    }
    return ((start % n) + n) % n;
}

// An empty text and one that does not parse both give an empty deck; only the second is logged.
ZidoDizi::Cards GameDealer::CurrentGameCardsOrder() const {
    const std::string text = _currentGameCardsOrder.Get();
    if (text.empty()) return {};
    if (auto cards = ZidoDizi::Cards::FromJsonText(text)) return *cards;
    engine::Log("Deck order that does not parse; treated as empty");
    return {};
}

void GameDealer::SetIncludeEight(bool include) {
    _includeEight = include;
    TableHost::Of(GetWorld()).Share(INCLUDE_EIGHT_KEY, include);
}

Rules::RuleSet GameDealer::RuleSet() const {
    return RuleSetOrSeed(_ruleSet.Get());
}

void GameDealer::SetRuleSet(Rules::RuleSet rules) {
    _ruleSet.Set(std::string(Rules::RuleSetName(rules)));
}

int GameDealer::ToCall() const {
    // A client that only watches an online table runs no rules itself, so being online is asked
    // separately.
    const bool rules = RunsRules() || _link || TableHost::Of(GetWorld()).Online();
    return rules ? _toCall.Get() : CurrentBet();
}

float GameDealer::TurnTime() {
    return GameSettings::Default().PlayerTurnTime();
}

// Steps forward around the table: from 3 to 1 among 4 players is 1 - 3 + 4 = 2. The same index
// gives 0, not a full round.
int GameDealer::DifferenceTurn(int fromIndex, int toIndex, int playerCount) {
    return toIndex - fromIndex + (toIndex < fromIndex ? playerCount : 0);
}

bool GameDealer::RunsTheTable() const {
    return TableHost::Of(GetWorld()).RunsTheTable();
}

void GameDealer::SetPlayStatus(GamePlayStatus status) {
    if (status != PlayStatus()) _playStatus.Set(static_cast<int>(status));
}

// --- starting a game -------------------------------------------------------------------------

void GameDealer::StartGame(const std::vector<Player*>& players) {
    if (_link) {
        engine::Log("The table's games are dealt elsewhere; none is started here");
        return;
    }
    // The old routine is stopped before the rules and the due events it plays from are cleared.
    if (_playback) StopRoutine(_playback);
    _playback = {};
    _rules.reset();
    _record.reset();
    _due.clear();
    // No seat's turn is showing, so no move can count until the new game shows one.
    _shownTurn = -1;
    _winnerList.reset();
    _players.assign(players.begin(), players.end());
    for (auto* p : Players())
        if (p && (p->Status() == PlayerStatus::Available || p->Status() == PlayerStatus::Playing))
            p->StartPlaying();
    // Counted after the loop above, because only seats with status Playing are included. With
    // fewer than two it returns before the shared figures are reset and before GameStarted is
    // raised.
    if (ActivePlayers() < 2) {
        engine::Log("GameOver");
        StopAllRoutines();
        return;
    }
    _round.Set(0);
    _totalBet.Set(0);
    _currentBet.Set(MinBet());
    _topCardIndex.Set(0);
    // The deck has to be in place before StartRulesGame, which deals from it.
    LoadAndShuffleCards();
    for (auto* p : Players())
        if (p) p->SetIsDealer(false);
    if (auto* dealer = At(DealerLocalIndex())) dealer->SetIsDealer(true);
    if (StartRulesGame())
        _playback = StartRoutine(GamePlay());
    else
        CancelTheGame();
    GameStarted();
}

void GameDealer::HandleMasterClientSwitch(const std::vector<Player*>& players) {
    _players.assign(players.begin(), players.end());
    // Stopped first so that two playbacks never run side by side.
    if (_playback) StopRoutine(_playback);
    if (TakeOverRulesGame())
        _playback = StartRoutine(GamePlay());
    else
        CancelTheGame();
}

void GameDealer::CancelTheGame() {
    // Nobody can say how it went on: every seat takes back what it put in.
    engine::Log("The game cannot go on; the bets go back");
    // The list is a copy, so a status that changes inside the loop does not disturb it. A balance
    // of 900 with 60 in earlier bets and 40 in the current one goes back to 1000; both bets are
    // then zeroed so they cannot be paid twice.
    for (auto* p : CurrentlyPlayingPlayers()) {
        p->SetPlayerBalance(p->PlayerBalance() + p->PlayerTotalBet() + p->PlayerCurretBet());
        p->SetPlayerTotalBet(0);
        p->SetPlayerCurretBet(0);
        p->ApplyResult(ZidoDizi::PlayerGameResult::Loss());
    }
    _totalBet.Set(0);
    // With no winners _firstPlayerIndex stays as it was, so the next dealer is looked for from the
    // same seat.
    Finish({});
}

void GameDealer::LoadAndShuffleCards() {
    SetCurrentGameCardsOrder(ShuffledDeck(_includeEight, GetWorld().GameRandom()));
}

void GameDealer::SetCurrentGameCardsOrder(const ZidoDizi::Cards& deck) {
    _currentGameCardsOrder.Set(deck.ToJsonText());
}

void GameDealer::Awake() {
    SingletonInScene<GameDealer>::Awake();
    auto* view = GetComponent<platform::NetworkView>();
    // ShowMessage uses the view online without testing it, so one is made sure of here.
    if (!view) view = GetGameObject().AddComponent<platform::NetworkView>();
    view->RegisterRpc(SHOW_MESSAGE_RPC, [this](const platform::RpcArgs& args) {
        if (const auto* text = platform::NetworkView::StringArg(args, 0)) MessageShown(*text);
    });
}

void GameDealer::ShowMessage(const std::string& message) {
    auto* view = GetComponent<platform::NetworkView>();
    if (TableHost::Of(GetWorld()).Online())
        view->Rpc(SHOW_MESSAGE_RPC, platform::RpcTarget::All, {message});
    else
        MessageShown(message);
}

// --- money -----------------------------------------------------------------------------------

int GameDealer::MinBet() const {
    return TableHost::Of(GetWorld()).MinBet();
}

void GameDealer::Bet(Player*, int val) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(val));
    // The current bet only goes up here: at 500, a bet of 300 adds to the pot and leaves it at
    // 500.
    if (val > CurrentBet()) _currentBet.Set(val);
    SetPlayStatus(GamePlayStatus::TurnOver);
}

void GameDealer::AllIn(Player*, int val) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(val));
    // An all-in below the current bet does not lower what the others have to match.
    if (val > CurrentBet()) _currentBet.Set(val);
    SetPlayStatus(GamePlayStatus::TurnOver);
}

void GameDealer::Call(Player*) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(CurrentBet()));
    SetPlayStatus(GamePlayStatus::TurnOver);
}

// bet is the new level and not the increase: with 1000 in the pot and a current bet of 500, a rise
// to 800 leaves 1800 and 800.
void GameDealer::Rise(Player*, int bet) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(bet));
    _currentBet.Set(bet);
    SetPlayStatus(GamePlayStatus::TurnOver);
}

void GameDealer::Fold(Player*) {
    if (!RunsTheTable()) return;
    SetPlayStatus(GamePlayStatus::TurnOver);
}

// The last winner listed becomes the seat the next dealer search starts from. Its index is read
// before the list is moved away. The list and the status are set before GameCompleted is raised,
// so listeners find the winners and Playing() already false.
void GameDealer::Finish(ZidoDizi::WinnerList<Player*> winners) {
    if (!winners.winners.empty()) _firstPlayerIndex.Set(winners.winners.back()->Index());
    _winnerList = std::move(winners);
    SetPlayStatus(GamePlayStatus::GameCompleted);
    GameCompleted();
}

}  // namespace ZidoDizi
