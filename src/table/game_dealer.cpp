#include "table/game_dealer.h"

#include <algorithm>

#include "account/resource_manager.h"
#include "cards/deck.h"
#include "cards/selection_poker_hand.h"
#include "engine/errors.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/room_service.h"
#include "session/game_manager.h"
#include "session/room_properties.h"
#include "table/pot_split.h"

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
    if (position < 0 || position >= Count()) return nullptr;
    return _players[position].Get();
}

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

int GameDealer::ThisIndexToRealIndex(int index) const {
    const int n = Count();
    return n == 0 ? index : (index + MyPlayerOffset()) % n;
}

int GameDealer::RealIndexToThisIndex(int index) const {
    const int d = index - MyPlayerOffset();
    return d >= 0 ? d : index + Count() - MyPlayerOffset();
}

int GameDealer::DealerLocalIndex() const {
    const int n = Count();
    if (n == 0) return 0;
    const int start = RealIndexToThisIndex(FirstPlayerIndex());
    for (int step = 1; step <= n; ++step) {
        const int p = ((start + step) % n + n) % n;
        if (auto* seat = At(p); seat && seat->Status() == PlayerStatus::Playing) return p;
    }
    return ((start % n) + n) % n;
}

ZidoDizi::Cards GameDealer::CurrentGameCardsOrder() const {
    const std::string text = _currentGameCardsOrder.Get();
    if (text.empty()) return {};
    if (auto cards = ZidoDizi::Cards::FromJsonText(text)) return *cards;
    engine::Log("Deck order that does not parse; treated as empty");
    return {};
}

void GameDealer::SetIncludeEight(bool include) {
    _includeEight = include;
    if (GameManager::MultiPlayer() && RunsTheTable())
        RoomProperties::SetBool(RoomKeys::INCLUDE_EIGHT, include);
}

void GameDealer::SetRuleSet(Rules::RuleSet rules) {
    _ruleSet = rules;
    if (GameManager::MultiPlayer() && RunsTheTable())
        RoomProperties::SetString(RoomKeys::RULE_SET, std::string(Rules::RuleSetName(rules)));
}

float GameDealer::TurnTime() {
    return GameSettings::Default().PlayerTurnTime();
}

int GameDealer::DifferenceTurn(int fromIndex, int toIndex, int playerCount) {
    return toIndex - fromIndex + (toIndex < fromIndex ? playerCount : 0);
}

bool GameDealer::RunsTheTable() const {
    return !GameManager::MultiPlayer() || platform::RoomService::Of(GetWorld()).IsMasterClient();
}

void GameDealer::SetPlayStatus(GamePlayStatus status) {
    if (status != PlayStatus()) _playStatus.Set(static_cast<int>(status));
}

// --- starting a game -------------------------------------------------------------------------

void GameDealer::StartGame(const std::vector<Player*>& players) {
    if (_playback) StopRoutine(_playback);
    _playback = {};
    _rules.reset();
    _record.reset();
    _due.clear();
    _shownTurn = -1;
    _winnerList.reset();
    _players.assign(players.begin(), players.end());
    for (auto* p : Players())
        if (p && (p->Status() == PlayerStatus::Available || p->Status() == PlayerStatus::Playing))
            p->StartPlaying();
    if (ActivePlayers() < 2) {
        engine::Log("GameOver");
        StopAllRoutines();
        return;
    }
    _round.Set(0);
    _totalBet.Set(0);
    _currentBet.Set(MinBet());
    _topCardIndex.Set(0);
    LoadAndShuffleCards();
    for (auto* p : Players())
        if (p) p->SetIsDealer(false);
    if (auto* dealer = At(DealerLocalIndex())) dealer->SetIsDealer(true);
    if (!GameManager::MultiPlayer() && StartRulesGame())
        _playback = StartRoutine(PlayRules());
    else
        StartRoutine(GamePlay());
    GameStarted();
}

void GameDealer::HandleMasterClientSwitch(const std::vector<Player*>& players) {
    _players.assign(players.begin(), players.end());
    _lastPlayStatusOfContinue = PlayStatus();
    StartRoutine(GamePlay());
}

void GameDealer::LoadAndShuffleCards() {
    SetCurrentGameCardsOrder(ShuffledDeck(_includeEight, GetWorld().GameRandom()));
}

void GameDealer::SetCurrentGameCardsOrder(const ZidoDizi::Cards& deck) {
    _currentGameCardsOrder.Set(deck.ToJsonText());
}

// --- dealing and turns -----------------------------------------------------------------------

engine::Routine GameDealer::GamePlay() {
    co_await engine::WaitSeconds{2};
    while (Round() <= 4) {
        const auto cont = _lastPlayStatusOfContinue;
        const bool resumingTurn =
            cont == GamePlayStatus::TurnStarted || cont == GamePlayStatus::TurnOver;
        if (!resumingTurn) {
            // A new master that took over before the first card (or while dealing) deals what
            // is missing.
            const bool continuing = cont.has_value();
            SetPlayStatus(GamePlayStatus::CardSplit);
            const int n = Count();
            const int dealerPos = DealerLocalIndex();
            // The deck is fixed for the whole game: read (and parse) it once a round.
            const auto deck = CurrentGameCardsOrder();
            bool targetLogged = false;
            for (int k = 0; k < n; ++k) {
                const int pos = (dealerPos + k) % n;
                Player* seat = At(pos);
                if (!InGame(seat)) continue;
                if (continuing && static_cast<int>(seat->Cards().size()) >= Round() + 1) continue;
                if (continuing && !targetLogged) {
                    engine::Log("Target Index-" + std::to_string(pos));
                    targetLogged = true;
                }
                const int top = TopCardIndex();
                if (top >= static_cast<int>(deck.size())) {
                    engine::Log("The deck ran out; nothing more is dealt");
                    break;
                }
                if (auto* sound = _cardDealSound.Get()) sound->Play();
                seat->AddCard(deck[top]);
                if (!_includeEight && top == static_cast<int>(deck.size()) - 1)
                    ShowMessage(LAST_CARD_MESSAGE);
                _topCardIndex.Set(top + 1);
                co_await engine::WaitSeconds{0.5f};
            }
            _lastPlayStatusOfContinue.reset();
        } else {
            if (cont == GamePlayStatus::TurnStarted) {
                const int real = CurrentPlayerIndex();
                if (!At(RealIndexToThisIndex(real))) SetPlayStatus(GamePlayStatus::TurnOver);
            }
            _lastPlayStatusOfContinue.reset();
        }

        if (CurrentlyPlayingPlayers().size() < 2) {
            CompleteTheGame();
            co_return;
        }
        int canBet = 0;
        for (auto* p : CurrentlyPlayingPlayers()) canBet += p->IsAllIn() ? 0 : 1;
        if (Round() >= 1 && canBet >= 2) {
            Player* opener = GetWinnerForStartCall();
            if (opener) {
                _currentRoundFirstPlayerRealIndex.Set(opener->Index());
                if (!opener->IsAllIn()) {
                    co_await StartOrContinueTurn(opener);
                    if (Settled()) co_return;
                    co_await engine::WaitSeconds{0.5f};
                } else {
                    _currentPlayer.Set(opener->Index());
                }
                while (CurrentlyPlayingPlayers().size() >= 2) {
                    Player* next = GetNextPlayingForRound();
                    if (!next) break;
                    if (!next->IsAllIn()) {
                        co_await StartOrContinueTurn(next);
                        if (Settled()) co_return;
                        co_await engine::WaitSeconds{0.5f};
                    } else {
                        _currentPlayer.Set(next->Index());
                    }
                }
            }
            if (CurrentlyPlayingPlayers().size() < 2) {
                CompleteTheGame();
                co_return;
            }
        } else {
            co_await engine::WaitSeconds{1};
        }
        _round.Set(Round() + 1);
    }

    if (CurrentlyPlayingPlayers().size() < 2) {
        CompleteTheGame();
        co_return;
    }
    for (auto* p : CurrentlyPlayingPlayers()) p->ShowAllCards();
    co_await engine::WaitSeconds{3};
    CompleteTheGame();
}

engine::Routine GameDealer::StartOrContinueTurn(Player* player) {
    engine::Ref<Player> onTurn = player;
    if (PlayStatus() != GamePlayStatus::TurnStarted) {
        SetPlayStatus(GamePlayStatus::TurnStarted);
        _currentPlayer.Set(player->Index());
        player->StartTurn();
        _turnTimeElapsed.Set(0);
    } else {
        // A turn the previous master began: it belongs to the seat it recorded.
        onTurn = At(RealIndexToThisIndex(CurrentPlayerIndex()));
    }
    while (true) {
        if (TurnTimeElapsed() >= TurnTime()) {
            if (auto* seat = onTurn.Get())
                seat->Fold();
            else
                FoldMissing();
            co_return;
        }
        _turnTimeElapsed.Set(TurnTimeElapsed() + GetWorld().DeltaTime());
        co_await engine::NextFrame{};
        if (PlayStatus() != GamePlayStatus::TurnStarted) co_return;
        if (!onTurn) {
            FoldMissing();
            co_return;
        }
        if (ActivePlayers() <= 1) {
            CompleteTheGame();
            co_return;
        }
    }
}

void GameDealer::FoldMissing() {
    Fold(nullptr);
}

Player* GameDealer::GetNextPlayingForRound() const {
    const int c = CurrentPlayerIndex();
    if (c == -1) throw engine::InvalidOperation("No seat is on turn");
    const int f = CurrentRoundFirstPlayerRealIndex();
    const int n = Count();
    const int steps = c >= f ? n - 1 - (c - f) : f - c - 1;
    const int from = RealIndexToThisIndex(c);
    for (int i = 1; i <= steps; ++i) {
        Player* p = At(((from + i) % n + n) % n);
        if (InGame(p) && !p->IsAllIn()) return p;
    }
    return nullptr;
}

void GameDealer::Awake() {
    SingletonInScene<GameDealer>::Awake();
    auto* view = GetComponent<platform::NetworkView>();
    if (!view) view = GetGameObject().AddComponent<platform::NetworkView>();
    view->RegisterRpc(SHOW_MESSAGE_RPC, [this](const platform::RpcArgs& args) {
        if (const auto* text = platform::NetworkView::StringArg(args, 0)) MessageShown(*text);
    });
}

void GameDealer::ShowMessage(const std::string& message) {
    auto* view = GetComponent<platform::NetworkView>();
    if (GameManager::MultiPlayer())
        view->Rpc(SHOW_MESSAGE_RPC, platform::RpcTarget::All, {message});
    else
        MessageShown(message);
}

// --- money -----------------------------------------------------------------------------------

int GameDealer::MinBet() const {
    const auto room = ResourceManager::GetRoomInfoById(GameManager::RoomInfo());
    return room ? room->MinBet() : 0;
}

void GameDealer::Bet(Player*, int val) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(val));
    if (val > CurrentBet()) _currentBet.Set(val);
    SetPlayStatus(GamePlayStatus::TurnOver);
}

void GameDealer::AllIn(Player*, int val) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(val));
    if (val > CurrentBet()) _currentBet.Set(val);
    SetPlayStatus(GamePlayStatus::TurnOver);
}

void GameDealer::Call(Player*) {
    if (!RunsTheTable()) return;
    _totalBet.Set(TotalBet() + static_cast<float>(CurrentBet()));
    SetPlayStatus(GamePlayStatus::TurnOver);
}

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

Player* GameDealer::GetWinnerForStartCall() const {
    std::vector<Player*> seats;
    std::vector<Model::SelectionPokerHand> selections;
    for (auto* p : CurrentlyPlayingPlayers()) {
        const auto cards = p->Cards().Span();
        if (cards.size() < 2) continue;
        seats.push_back(p);
        selections.emplace_back(cards.back(), cards.subspan(1));
    }
    const auto* best = Model::SelectionPokerHand::EvaluateWinning(selections);
    return best ? seats[best - selections.data()] : nullptr;
}

ZidoDizi::WinnerList<Player*> GameDealer::CalculateCurrentWinners(int startCardIndex) const {
    // Still in the hand means playing this game and not folded. A seat that ran out of chips in
    // an earlier game keeps the round status that game left it, so the round status alone would
    // count it, and the last seat in the hand would have to show a hand nobody asked to see.
    const auto inHand = CurrentlyPlayingPlayers();
    if (inHand.size() == 1) return {{inHand.front()}, Model::HandType::None};

    std::vector<Player*> shown;
    std::size_t most = 0;
    for (auto* p : inHand)
        if (static_cast<int>(p->Cards().size()) > startCardIndex) {
            shown.push_back(p);
            most = std::max(most, p->Cards().size());
        }
    std::vector<std::pair<Player*, Model::PokerHand>> hands;
    for (auto* p : shown) {
        // Hands of unequal size are never compared: a seat short of cards cannot win.
        if (p->Cards().size() != most) {
            engine::Log("Seat " + std::to_string(p->Index()) + " is short of cards; not compared");
            continue;
        }
        const int count = static_cast<int>(p->Cards().size()) - startCardIndex;
        if (auto hand = CodeExtensions::ToHand(*p, startCardIndex, count))
            hands.emplace_back(p, *hand);
    }
    if (hands.empty()) return {};
    return Model::PokerHand::Evaluate(hands);
}

void GameDealer::CompleteTheGame() {
    if (Settled()) return;  // a game is settled once
    const auto winners = CalculateCurrentWinners(0);
    std::vector<int> seats;
    for (auto* w : winners.winners) seats.push_back(w->Index());
    const auto shares =
        SplitPot(static_cast<int>(TotalBet()), seats, CurrentRoundFirstPlayerRealIndex());
    for (auto* p : CurrentlyPlayingPlayers()) {
        const auto won = std::find(winners.winners.begin(), winners.winners.end(), p);
        p->ApplyResult(won != winners.winners.end()
                           ? ZidoDizi::PlayerGameResult{true, shares[won - winners.winners.begin()],
                                                        winners.winType}
                           : ZidoDizi::PlayerGameResult::Loss());
    }
    Finish(winners);
}

void GameDealer::Finish(ZidoDizi::WinnerList<Player*> winners) {
    if (!winners.winners.empty()) _firstPlayerIndex.Set(winners.winners.back()->Index());
    _winnerList = std::move(winners);
    SetPlayStatus(GamePlayStatus::GameCompleted);
    GameCompleted();
}

}  // namespace ZidoDizi
