/*
 * Keeps one seat's state alike on every client, passes the seat's moves to the rules and shows
 * what the rules decided. Setters send a named call through Replicate, and the receivers that
 * Awake registers under the same names write the fields, so Awake has to come before the first
 * send. A move goes through AskTheRules to the dealer and returns as PlayTurnAction, which pays
 * the chips in and sends out the sound and chip movement. Where no rules answer, the seat pays
 * with PayIn and tells the dealer itself through its OnBet, OnCall and similar halves.
 */
#include "table/player.h"

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"
#include "table/table_host.h"

namespace ZidoDizi {

using platform::NetworkView;
using platform::RpcArgs;
using platform::RpcTarget;

namespace {

// Serves the debug lines only; a seat without a view is logged as 0.
std::string Owner(const NetworkView* view) {
    return std::to_string(view ? view->OwnerActorNumber() : 0);
}

// Wraps a receiver so that it runs only when the first argument really is a T; otherwise the call
// is logged and dropped. The name is kept as a bare pointer, so it must outlive the handler, as
// the literals passed here do.
template <class T, class F>
NetworkView::Handler Typed(const char* method, F receive) {
    return [method, receive](const RpcArgs& args) {
        // For a T outside these three types no branch is compiled in, value stays null and the
        // handler would drop every call.
        const T* value = nullptr;
        if constexpr (std::is_same_v<T, int>) value = NetworkView::IntArg(args, 0);
        if constexpr (std::is_same_v<T, bool>) value = NetworkView::BoolArg(args, 0);
        if constexpr (std::is_same_v<T, std::string>) value = NetworkView::StringArg(args, 0);
        if (!value) {
            engine::Log(std::string("Seat call ") + method + " with wrong arguments; dropped");
            return;
        }
        receive(*value);
    };
}

// Each of these two names is used both to register a receiver and to send, and the two must agree
// for the call to arrive.
constexpr const char* ASK_RPC = "AskRPC";
constexpr const char* TURN_ACTION_RPC = "TurnActionRPC";

// A move as the seat's ask carries it: the rules' number for it and its chips.
RpcArgs AskArgs(const Rules::CommandBody& move) {
    const auto kind = [](Rules::Move m) { return static_cast<int>(m); };
    // The seat number is not sent: the receiver fills in the index of the seat the call arrived
    // at. A bet of 50 travels as the number of Move::Bet followed by 50.
    if (const auto* c = std::get_if<Rules::Bet>(&move))
        return {kind(Rules::Move::Bet), static_cast<int>(c->amount)};
    if (const auto* c = std::get_if<Rules::Rise>(&move))
        return {kind(Rules::Move::Rise), static_cast<int>(c->amount)};
    if (std::holds_alternative<Rules::Call>(move)) return {kind(Rules::Move::Call), 0};
    if (std::holds_alternative<Rules::AllIn>(move)) return {kind(Rules::Move::AllIn), 0};
    // Everything not matched above goes out as a fold, so only a seat's own moves may be passed
    // in, not a chat line or a time-out.
    return {kind(Rules::Move::Fold), 0};
}

// The reverse of AskArgs. Both numbers must be present, even for a call, an all-in or a fold,
// which ignore the second. The amount is not judged here; that is left to the rules.
std::optional<Rules::CommandBody> AskedMove(int seat, const RpcArgs& args) {
    const int* kind = NetworkView::IntArg(args, 0);
    const int* amount = NetworkView::IntArg(args, 1);
    if (!kind || !amount) return std::nullopt;
    switch (static_cast<Rules::Move>(*kind)) {
        case Rules::Move::Bet:
            return Rules::Bet{seat, *amount};
        case Rules::Move::Rise:
            return Rules::Rise{seat, *amount};
        case Rules::Move::Call:
            return Rules::Call{seat};
        case Rules::Move::AllIn:
            return Rules::AllIn{seat};
        case Rules::Move::Fold:
            return Rules::Fold{seat};
        // AskArgs makes no check, so one that arrives counts as no move, just like a number
        // outside the enumeration.
        case Rules::Move::Check:
            break;
    }
    return std::nullopt;
}

}  // namespace

// --- lifecycle -------------------------------------------------------------------------------

void Player::Awake() {
    // RegisterReceivers dereferences the view, so a seat set up without one needs it added first.
    if (!View()) GetGameObject().AddComponent<NetworkView>();
    RegisterReceivers();
}

void Player::Start() {
    if (auto* c = Controller()) c->SetPlayer(this);
}

bool Player::MultiPlayer() {
    return TableHost::Current().Online();
}

// May be null when no dealer exists; the callers here test for it.
GameDealer* Player::Dealer() const {
    return GameDealer::Instance();
}

// The dealer keeps one clock for whichever seat is on turn, so a seat that is not turning reports
// zero instead of another seat's time.
float Player::TurnTimeElapsed() const {
    auto* dealer = Dealer();
    return _turning && dealer ? dealer->TurnTimeElapsed() : 0.0f;
}

void Player::Send(const char* method, RpcTarget target, RpcArgs args) {
    NetworkView* view = View();
    // Online, only the seat's own client and the master client may speak for the seat: the room
    // refuses anybody else. Every other client reaches the same value from the same call it
    // received, so it keeps its copy without sending.
    const bool speaks = MultiPlayer() && view->Networked() &&
                        (view->IsMine() || TableHost::Of(GetWorld()).RunsTheTable());
    // Both branches name the same registered receiver, so play without a network runs the same
    // code as play with one. A receiver therefore must not count on having come from another
    // client.
    if (speaks)
        view->Rpc(method, target, std::move(args));
    else
        view->Receive(method, args);
}

// The names must match those the setters and Send use. The handlers hold a bare this, so the view
// may not call them once the seat is gone.
void Player::RegisterReceivers() {
    NetworkView& v = *View();
    // Builds a receiver that writes one field as it comes, with no range check and no side effect.
    // A value that needs either gets its own handler, as the two statuses and the balance do.
    auto store = [this](auto member) {
        return [this, member](const auto& x) { this->*member = x; };
    };
    v.RegisterRpc("SetStatus", Typed<int>("SetStatus", [this](int x) { OnSetStatus(x); }));
    v.RegisterRpc("SetRoundStatus", Typed<int>("SetRoundStatus", [this](int x) {
                      // A number outside 0 to 2 is no round status and leaves the old one
                      // standing.
                      if (x >= 0 && x <= 2) _roundStatus = static_cast<PlayerRoundStatus>(x);
                  }));
    v.RegisterRpc("SetIndex", Typed<int>("SetIndex", store(&Player::_index)));
    v.RegisterRpc("SetId", Typed<int>("SetId", store(&Player::_id)));
    v.RegisterRpc("SetPlayerName",
                  Typed<std::string>("SetPlayerName", store(&Player::_playerName)));
    v.RegisterRpc("SetAvatarUrl", Typed<std::string>("SetAvatarUrl", store(&Player::_avatarUrl)));
    v.RegisterRpc("SetPlayerBalance",
                  Typed<int>("SetPlayerBalance", [this](int x) { OnSetPlayerBalance(x); }));
    v.RegisterRpc("SetPlayerCurrentBet",
                  Typed<int>("SetPlayerCurrentBet", store(&Player::_playerCurretBet)));
    v.RegisterRpc("SetPlayerTotalBet",
                  Typed<int>("SetPlayerTotalBet", store(&Player::_playerTotalBet)));
    v.RegisterRpc("SetPlayerGameResult",
                  Typed<std::string>("SetPlayerGameResult",
                                     [this](const std::string& t) { OnSetPlayerGameResult(t); }));
    v.RegisterRpc("SetPlayerLastAction",
                  Typed<std::string>("SetPlayerLastAction",
                                     [this](const std::string& t) { OnSetPlayerLastAction(t); }));
    v.RegisterRpc("SetCards",
                  Typed<std::string>("SetCards", [this](const std::string& t) { OnSetCards(t); }));
    v.RegisterRpc("SetTurning", Typed<bool>("SetTurning", store(&Player::_turning)));
    v.RegisterRpc("SetDealer", Typed<bool>("SetDealer", store(&Player::_isDealer)));
    v.RegisterRpc("StartPlayingRPC", [this](const RpcArgs&) { OnStartPlaying(); });
    v.RegisterRpc("ResetForNextGameRPC", [this](const RpcArgs&) { OnResetForNextGame(); });
    v.RegisterRpc("StartTurnRPC", [this](const RpcArgs&) { OnStartTurn(); });
    // The card in the argument is not read: it has already arrived through SetCards, and this call
    // only redraws the views.
    v.RegisterRpc("AddCardRPC", [this](const RpcArgs&) { RefreshCardViews(); });
    v.RegisterRpc("ShowAllCardsFun", [this](const RpcArgs&) { ShowCardViewsFaceUp(); });
    v.RegisterRpc(
        "ApplyResultRPC",
        Typed<std::string>("ApplyResultRPC", [this](const std::string& t) { OnApplyResult(t); }));
    // Registered on every client; OnAsked then ignores the ask wherever the rules do not run.
    v.RegisterRpc(ASK_RPC, [this](const RpcArgs& args) { OnAsked(args); });
    v.RegisterRpc(
        TURN_ACTION_RPC,
        Typed<std::string>(TURN_ACTION_RPC, [this](const std::string& t) { OnTurnAction(t); }));
    v.RegisterRpc("SendMessageRPC",
                  Typed<std::string>("SendMessageRPC",
                                     [this](const std::string& m) { GotMessage(this, m); }));
}

// --- replicated setters ----------------------------------------------------------------------

void Player::SetStatus(PlayerStatus value) {
    // Nothing is written here: the value goes out by name and OnSetStatus stores it. An equal
    // value is not sent, which also ends the chain when a receiver calls a setter again. Most
    // setters below work the same way.
    if (value != _status) Replicate("SetStatus", {static_cast<int>(value)});
}
void Player::SetRoundStatus(PlayerRoundStatus value) {
    if (value != _roundStatus) Replicate("SetRoundStatus", {static_cast<int>(value)});
}
void Player::SetIndex(int value) {
    if (value != _index) Replicate("SetIndex", {value});
}
void Player::SetId(int value) {
    if (value == _id) return;
    Replicate("SetId", {value});
    // Written here as well, so the new id can be read as soon as the setter returns, however the
    // call is delivered.
    _id = value;
}
void Player::SetPlayerName(const std::string& value) {
    if (value != _playerName) Replicate("SetPlayerName", {value});
}
void Player::SetAvatarUrl(const std::string& value) {
    // Makes no comparison, so an unchanged picture is sent again on each call.
    Replicate("SetAvatarUrl", {value});
}
void Player::SetPlayerBalance(int value) {
    if (value != _balance) Replicate("SetPlayerBalance", {value});
}
void Player::SetPlayerCurretBet(int value) {
    if (value != _playerCurretBet) Replicate("SetPlayerCurrentBet", {value});
}
void Player::SetPlayerTotalBet(int value) {
    if (value != _playerTotalBet) Replicate("SetPlayerTotalBet", {value});
}
void Player::SetPlayerGameResult(const std::optional<ZidoDizi::PlayerGameResult>& value) {
    if (value == _playerGameResult) return;
    // An absent result travels as empty text, which OnSetPlayerGameResult turns back into none.
    // The last action and an empty hand are sent the same way.
    Replicate("SetPlayerGameResult", {value ? value->ToJsonText() : std::string()});
}
void Player::SetLastTurnAction(const std::optional<TurnAction>& value) {
    if (value == _lastTurnAction) return;
    Replicate("SetPlayerLastAction", {value ? value->ToJsonText() : std::string()});
}
void Player::SetCards(const ZidoDizi::Cards& value) {
    if (value == _cards) return;
    Replicate("SetCards", {value.empty() ? std::string() : value.ToJsonText()});
}
void Player::SetTurning(bool value) {
    if (value != _turning) Replicate("SetTurning", {value});
}
void Player::SetIsDealer(bool value) {
    if (value != _isDealer) Replicate("SetDealer", {value});
}

// --- receivers -------------------------------------------------------------------------------

void Player::OnSetStatus(int value) {
    // The number may come from another client, and one outside 0 to 4 would cast to no known
    // status, so it is ignored.
    if (value < 0 || value > 4) return;
    _status = static_cast<PlayerStatus>(value);
    // Only the views are hidden; the cards themselves stay until they are reset.
    if (_status != PlayerStatus::Playing) HideCardViews();
}

void Player::OnSetPlayerBalance(int value) {
    if (value == _balance) return;
    _balance = value;
    // Other seats' balances are just shown. Only the local player's balance has to be matched by
    // the account's coins.
    if (!_localPlayer) return;
    // The account gets the difference since the last update: from 1000 to 900 chips it earns -100.
    // Where the server keeps the chips, the account is left alone here.
    if (!TableHost::Of(GetWorld()).ServerKeepsChips())
        ResourceManager::EarnCoins(value - _lastUpdateChips);
    // Moves on in both cases, so the next change is measured from this balance and not counted
    // twice.
    _lastUpdateChips = value;
    engine::Debug("Balance" + std::to_string(ResourceManager::Coins()));
}

void Player::OnSetPlayerGameResult(const std::string& text) {
    if (text.empty()) {
        _playerGameResult.reset();
        return;
    }
    // Text that does not parse leaves the earlier result in place; only empty text clears it. The
    // last action and the cards follow the same rule.
    if (auto r = PlayerGameResult::FromJsonText(text))
        _playerGameResult = r;
    else
        engine::Log("Seat result that does not parse; dropped");
}

void Player::OnSetPlayerLastAction(const std::string& text) {
    if (text.empty()) {
        _lastTurnAction.reset();
        return;
    }
    if (auto a = TurnAction::FromJsonText(text))
        _lastTurnAction = a;
    else
        engine::Log("Seat action that does not parse; dropped");
}

void Player::OnSetCards(const std::string& text) {
    if (text.empty()) {
        _cards = {};
        return;
    }
    // A hand of more than five cards is refused whole, not cut short, and the old hand stays.
    if (auto cards = Cards::FromJsonText(text); cards && cards->size() <= 5)
        _cards = std::move(*cards);
    else
        engine::Log("Seat cards that do not parse; dropped");
}

// --- local state -----------------------------------------------------------------------------

void Player::SetLocalPlayer(bool value) {
    _localPlayer = value;
    if (!value) return;
    // The signed-in account's picture; the seat keeps its own without one.
    if (auto* backend = PokerBackendManager::Instance(); backend && !backend->AvatarUrl().empty())
        SetAvatarUrl(backend->AvatarUrl());
    // The chips the host holds for this table come first; the seat's own balance is used only when
    // the host names none.
    const int chips = TableHost::Of(GetWorld()).TableChips().value_or(_balance);
    // Must be set before the balance. If the seat had 0 and takes 500 to the table,
    // OnSetPlayerBalance then sees 500 - 500 and the account earns nothing; the other way round,
    // sitting down would count as winning 500.
    _lastUpdateChips = chips;
    SetPlayerBalance(chips);
}

void Player::ComeBackWith(int balance) {
    // The starting point is moved first here too, so the chips a player returns with are not
    // booked as winnings.
    _lastUpdateChips = balance;
    SetPlayerBalance(balance);
}

void Player::SetPlayerAdapter(PlayerAdapter* adapter) {
    // Without this test, setting the same adapter again would detach it and attach it anew.
    if (adapter == _playerAdapter.Get()) return;
    // The old adapter is released first, so it no longer points at a seat that is now drawn
    // elsewhere. Passing null stops after this and leaves the seat without an adapter.
    if (auto* old = _playerAdapter.Get()) old->SetPlayer(nullptr);
    _playerAdapter = adapter;
    if (!adapter) return;
    adapter->SetPlayer(this);
    auto* mine = GetComponent<engine::RectTransform>();
    auto* theirs = adapter->GetComponent<engine::RectTransform>();
    if (mine && theirs) mine->SetPosition(theirs->Position());
}

void Player::SetController(PlayerController* controller) {
    _controller = controller;
}

// The first entry for the sound wins. With no entry the clip is null, and PlayAtSeat then plays
// nothing.
engine::AudioClipRef Player::GetSound(Sound sound) const {
    for (const auto& s : _soundAndSources)
        if (s.sound == sound) return s.clip;
    return nullptr;
}

// --- card views ------------------------------------------------------------------------------

void Player::RefreshCardViews() {
    auto* adapter = GetPlayerAdapter();
    if (!adapter) return;
    const auto views = adapter->Cards();
    for (std::size_t i = 0; i < views.size(); ++i) {
        // With three cards and five views, views 0 to 2 are shown and 3 and 4 hidden. Cards beyond
        // the number of views are not drawn.
        if (i < _cards.size()) {
            views[i]->SetCardModel(_cards[i]);
            // The first card lies face down for everybody but the local player. A refresh after
            // ShowCardViewsFaceUp would turn it down again.
            views[i]->SetFaceUp(i > 0 || _localPlayer);
            views[i]->SetActive(true);
        } else {
            views[i]->SetActive(false);
        }
    }
}

void Player::ShowCardViewsFaceUp() {
    if (auto* adapter = GetPlayerAdapter())
        for (auto* view : adapter->Cards()) view->SetFaceUp(true);
}

void Player::HideCardViews() {
    if (auto* adapter = GetPlayerAdapter()) adapter->HideCards();
}

// --- joining and leaving a game --------------------------------------------------------------

void Player::StartPlaying() {
    Send("StartPlayingRPC", RpcTarget::All, {});
}

void Player::OnStartPlaying() {
    // Runs on each client that receives the call. The setters replicate in their turn, and a copy
    // that already holds the value sends nothing.
    SetStatus(PlayerStatus::Playing);
    SetRoundStatus(PlayerRoundStatus::Playing);
}

void Player::ResetForNextGame() {
    // Done outside the reset call because OnResetForNextGame returns early for a seat that is out,
    // which would otherwise keep its last hand.
    SetCards({});
    Send("ResetForNextGameRPC", RpcTarget::All, {});
}

void Player::OnResetForNextGame() {
    // A seat that is out stays out: this reset does not bring it back, whatever its balance is
    // now.
    if (_status == PlayerStatus::GameOver) return;
    SetLastTurnAction(std::nullopt);
    SetRoundStatus(PlayerRoundStatus::None);
    SetPlayerCurretBet(0);
    SetPlayerTotalBet(0);
    auto* dealer = Dealer();
    // With a minimum bet of 10, a seat with 10 stays available and one with 9 is out.
    // StartRulesGame refuses a game in which a playing seat is below the minimum.
    if (dealer && _balance < dealer->MinBet()) {
        SetStatus(PlayerStatus::GameOver);
        SetRoundStatus(PlayerRoundStatus::None);
    } else {
        SetStatus(PlayerStatus::Available);
    }
    SetPlayerGameResult(std::nullopt);
    // Cleared directly and not through SetCards, since each client that gets the reset does the
    // same to its own copy.
    _cards = {};
    HideCardViews();
}

// --- cards -----------------------------------------------------------------------------------

void Player::AddCard(const Model::Card& card) {
    // A hand is replicated as a whole, so the new card is added to a copy and the complete list is
    // sent.
    std::vector<Model::Card> next(_cards.begin(), _cards.end());
    next.push_back(card);
    SetCards(ZidoDizi::Cards(std::move(next)));
    // Must follow SetCards: the receiver redraws from the stored hand, and sent earlier it would
    // draw one card too few.
    Send("AddCardRPC", RpcTarget::All, {card.ToJsonText()});
}

void Player::ShowAllCards() {
    Send("ShowAllCardsFun", RpcTarget::All, {});
}

// --- the turn --------------------------------------------------------------------------------

void Player::StartTurn() {
    SetTurning(true);
    Send("StartTurnRPC", RpcTarget::All, {});
}

void Player::OnStartTurn() {
    if (auto* c = Controller()) c->SetActive(true);
    if (_roundStatus == PlayerRoundStatus::Folded) return;
    if (_localPlayer) PlayAtSeat(Sound::TurnDing);
    // A warning still waiting from an earlier turn is stopped first, or it would sound in the
    // middle of this one.
    StopRoutine(_turnSoundRoutine);
    // The warning starts when 1.7 seconds of the turn are left: in a turn of 20 seconds, after
    // 18.3.
    _turnSoundRoutine = StartRoutine(TurnSound(GameDealer::TurnTime() - 1.7f));
    if (auto* c = Controller()) c->SetActive(true);
}

engine::Routine Player::TurnSound(float delay) {
    co_await engine::WaitSeconds{delay};
    // Looked up after the wait, because the seat may have been given another adapter in the
    // meantime.
    auto* adapter = GetPlayerAdapter();
    auto* audio = adapter ? adapter->Audio() : nullptr;
    if (!audio) co_return;
    audio->SetClip(GetSound(Sound::TurnIn));
    audio->Play();
}

void Player::StopTurnIndSound() {
    // Both halves are needed: before the delay is over only the routine can be stopped, and
    // afterwards only the audio.
    if (auto* adapter = GetPlayerAdapter())
        if (auto* audio = adapter->Audio()) audio->Stop();
    if (_turnSoundRoutine) StopRoutine(_turnSoundRoutine);
    _turnSoundRoutine = {};
}

// Closes a turn played without the rules. With them, PlayTurnAction and OnTurnAction do this work
// between them.
void Player::TurnEnd(const TurnAction& action) {
    SetLastTurnAction(action);
    if (auto* c = Controller()) c->SetActive(false);
    SetTurning(false);
}

void Player::PlayAtSeat(Sound sound) {
    auto clip = GetSound(sound);
    auto* adapter = GetPlayerAdapter();
    auto* audio = adapter ? adapter->Audio() : nullptr;
    if (clip && audio) audio->PlayOneShot(clip);
}

// --- betting ---------------------------------------------------------------------------------
// The seat only asks the table's rules; their answer comes back as the move it made
// (PlayTurnAction). Only a rehearsal on this device without them has the seat's own halves move
// the chips.

bool Player::AskTheRules(const Rules::CommandBody& move) {
    // True means the move has been handed on and the caller must leave the chips alone; it does
    // not mean that the rules accepted it. False tells the caller to move the chips itself.
    auto* dealer = Dealer();
    const auto& host = TableHost::Of(GetWorld());
    if (host.Online() && !host.RunsTheTable()) {
        // The client that runs the table decides; the room lets only this seat's owner ask.
        View()->Rpc(ASK_RPC, RpcTarget::All, AskArgs(move));
        return true;
    }
    // With a dealer present, false is returned only offline, when neither rules run nor a table is
    // followed. Online on the client that runs the table, the move still goes to Act, which
    // ignores it if no rules are running.
    if (!dealer || (!dealer->RunsRules() && !dealer->Following() && !host.Online())) return false;
    dealer->Act(_index, move);
    return true;
}

void Player::Move(const Rules::CommandBody& move) {
    // The move is asked exactly as given. Bet and Call, by contrast, turn an amount that reaches
    // the balance into an all-in before they ask.
    if (AskTheRules(move)) return;
    // The methods below ask once more, get the same refusal and then pay the chips themselves.
    if (const auto* c = std::get_if<Rules::Bet>(&move))
        Bet(static_cast<int>(c->amount));
    else if (const auto* c = std::get_if<Rules::Rise>(&move))
        Rise(static_cast<int>(c->amount));
    else if (std::holds_alternative<Rules::Call>(move))
        Call();
    else if (std::holds_alternative<Rules::AllIn>(move))
        AllIn();
    else if (std::holds_alternative<Rules::Fold>(move))
        Fold();
}

void Player::OnAsked(const RpcArgs& args) {
    auto* dealer = Dealer();
    if (!dealer || !dealer->RunsRules()) return;  // asked of the client that runs the table
    if (auto move = AskedMove(_index, args))
        dealer->Act(_index, *move);
    else
        engine::Log("A seat asked for a move that is none; dropped");
}

void Player::Bet(int val) {
    engine::Debug("BET:" + Owner(View()) + " Balance:" + std::to_string(_balance) +
                  " Bet:" + std::to_string(val));
    // A bet that takes the whole balance or more is an all-in: with 80 chips, a bet of 80 or of
    // 100 puts in 80.
    if (val >= _balance) {
        AllIn();
        return;
    }
    if (AskTheRules(Rules::Bet{_index, val})) return;
    // Takes the chips off the balance and ends the turn; OnBet then shows the bet and reports it
    // to the dealer. The other moves keep the same order.
    PayIn({TurnActionType::Bet, val});
    OnBet(val);
}

void Player::OnBet(int val) {
    engine::Debug("BET RPC:" + Owner(View()) + " " + std::to_string(val));
    ShowMove({TurnActionType::Bet, val});
    // The dealer hears of the bet before TurnEnd records it, so during this call the seat's last
    // action is still the earlier one.
    if (auto* d = Dealer()) d->Bet(this, val);
    TurnEnd({TurnActionType::Bet, val});
}

void Player::Call() {
    auto* dealer = Dealer();
    const int amount = dealer ? dealer->ToCall() : 0;
    engine::Debug("Call:" + Owner(View()) + " Balance:" + std::to_string(_balance) + "Bet - " +
                  std::to_string(amount));
    // A seat that cannot cover the call, or just covers it, goes all in: with 40 chips and 60 to
    // call it puts in 40.
    if (amount >= _balance) {
        AllIn();
        return;
    }
    if (AskTheRules(Rules::Call{_index})) return;
    PayIn({TurnActionType::Call, amount});
    OnCall(amount);
}

void Player::OnCall(int amount) {
    engine::Debug("Call RPC:" + Owner(View()) + " " + std::to_string(amount));
    ShowMove({TurnActionType::Call, amount});
    if (auto* d = Dealer()) d->Call(this);
    TurnEnd({TurnActionType::Call, amount});
}

void Player::Rise(int bet) {
    engine::Debug("Rise:" + Owner(View()) + " " + std::to_string(bet));
    if (bet == _balance) {
        AllIn();
        return;
    }
    if (AskTheRules(Rules::Rise{_index, bet})) return;
    PayIn({TurnActionType::Rise, bet});
    OnRise(bet);
}

void Player::OnRise(int bet) {
    engine::Debug("Rise RPC:" + Owner(View()) + " " + std::to_string(bet));
    ShowMove({TurnActionType::Rise, bet});
    if (auto* d = Dealer()) d->Rise(this, bet);
    TurnEnd({TurnActionType::Rise, bet});
}

void Player::AllIn() {
    engine::Debug("All In :" + Owner(View()) + " " + std::to_string(_balance));
    if (AskTheRules(Rules::AllIn{_index})) return;
    // Copied before PayIn, which brings the balance down to zero; OnAllIn still needs the amount.
    const int amount = _balance;
    PayIn({TurnActionType::AllIn, amount});
    OnAllIn(amount);
}

void Player::OnAllIn(int amount) {
    engine::Debug("All In RPC:" + Owner(View()) + " " + std::to_string(amount));
    ShowMove({TurnActionType::AllIn, amount});
    if (auto* d = Dealer()) d->AllIn(this, amount);
    TurnEnd({TurnActionType::AllIn, amount});
}

void Player::Fold() {
    engine::Debug("Fold :" + Owner(View()));
    if (AskTheRules(Rules::Fold{_index})) return;
    PayIn({TurnActionType::Fold, 0});
    OnFold();
}

void Player::OnFold() {
    engine::Debug("FOLD RPC:" + Owner(View()));
    ShowMove({TurnActionType::Fold, 0});
    if (auto* d = Dealer()) d->Fold(this);
    TurnEnd({TurnActionType::Fold, 0});
}

void Player::PlayTurnAction(const TurnAction& action) {
    // The chips move here once, on the side that plays back the rules' answer, and reach the
    // others through the setters. The call below carries only the show.
    PayIn(action);
    SetLastTurnAction(action);
    Send(TURN_ACTION_RPC, RpcTarget::All, {action.ToJsonText()});
}

void Player::OnTurnAction(const std::string& text) {
    const auto action = TurnAction::FromJsonText(text);
    if (!action) {
        engine::Log("Seat action that does not parse; dropped");
        return;
    }
    // Shows the move without paying: PlayTurnAction has already taken the chips, and paying here
    // would take them again.
    ShowMove(*action);
    if (auto* c = Controller()) c->SetActive(false);
}

// The value is the chips added by this move, not the new total: a raise of 20 on a total bet of 30
// makes 50 and takes a balance of 100 to 80.
void Player::PayIn(const TurnAction& action) {
    switch (action.type) {
        case TurnActionType::Fold:
            SetRoundStatus(PlayerRoundStatus::Folded);
            break;
        // An all-in of 80 on a total bet of 30 sets the current bet up by 80, leaves the total at
        // 30 and brings the balance to 0.
        case TurnActionType::AllIn:
            // An all-in is kept apart from the bets: the seat's recorded action marks it all in.
            SetPlayerCurretBet(_playerCurretBet + action.value);
            SetPlayerBalance(_balance - action.value);
            break;
        case TurnActionType::Call:
        case TurnActionType::Check:
        case TurnActionType::Bet:
        case TurnActionType::Rise:
            SetPlayerTotalBet(_playerTotalBet + action.value);
            SetPlayerBalance(_balance - action.value);
            break;
    }
    // Reached after every kind of move, so paying in also ends the seat's turn.
    SetTurning(false);
}

// Sound and movement only, no seat state, so it can run on every client that receives the move.
void Player::ShowMove(const TurnAction& action) {
    StopTurnIndSound();
    switch (action.type) {
        case TurnActionType::Fold:
            PlayAtSeat(Sound::Fold);
            HideCardViews();
            break;
        case TurnActionType::Call:
        case TurnActionType::Bet:
            if (auto* a = GetPlayerAdapter()) a->MoveChips(3);
            break;
        case TurnActionType::Rise:
        case TurnActionType::AllIn:
            if (auto* a = GetPlayerAdapter()) a->MoveChips(5);
            break;
        case TurnActionType::Check:
            break;  // no chips move
    }
}

// --- settlement and chat ---------------------------------------------------------------------

void Player::ApplyResult(const ZidoDizi::PlayerGameResult& result) {
    // A settlement can be played twice, since a new master shows the last one again. The result
    // already held stops the second from paying the winner once more; it is cleared by the reset
    // for the next game.
    if (_playerGameResult) return;
    SetPlayerGameResult(result);
    if (_turning) SetTurning(false);
    Send("ApplyResultRPC", RpcTarget::All, {result.ToJsonText()});
}

void Player::OnApplyResult(const std::string& text) {
    if (auto* c = Controller(); c && c->Active()) c->SetActive(false);
    StopTurnIndSound();
    auto result = PlayerGameResult::FromJsonText(text);
    if (!result) {
        engine::Log("Seat result that does not parse; dropped");
        return;
    }
    // A losing seat is finished here, as its chips left the balance when it paid them in.
    if (!result->isWin) return;
    PlayAtSeat(Sound::Win);
    if (auto* a = GetPlayerAdapter()) a->MoveChipsToWinner();
    // The stake is already off the balance, so the winnings are added in full: 80 left and 150 won
    // make 230.
    SetPlayerBalance(_balance + result->chips);
}

void Player::SendChatMessage(const std::string& message) {
    // At a followed table the text goes over the dealer's link with the seat's number; otherwise
    // it is sent as the seat's own call.
    if (auto* dealer = Dealer(); dealer && dealer->Following()) {
        dealer->Say(_index, message);
        return;
    }
    Send("SendMessageRPC", RpcTarget::All, {message});
}

namespace CodeExtensions {

// A seat without cards gives no hand, because the count of zero is refused below.
std::optional<Model::PokerHand> ToHand(const Player& player) {
    return ToHand(player, 0, static_cast<int>(player.Cards().size()));
}

std::optional<Model::PokerHand> ToHand(const Player& player, int startIndex, int count) {
    const auto cards = player.Cards().Span();
    // The start is checked first so that the subtraction cannot wrap, and subtracting avoids a sum
    // that could overflow. With five cards and a start of 3, a count of 2 fits and a count of 3
    // gives no hand.
    if (startIndex < 0 || count <= 0 || static_cast<std::size_t>(startIndex) > cards.size() ||
        static_cast<std::size_t>(count) > cards.size() - static_cast<std::size_t>(startIndex))
        return std::nullopt;
    return Model::PokerHand(
        cards.subspan(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(count)));
}

}  // namespace CodeExtensions

}  // namespace ZidoDizi
