#pragma once
// One seat at the table: its replicated state and its actions. Every replicated value changes
// only through its receiver: at a table on this device the setter runs the receiver at once; at an
// online table the setter sends the seat's remote call to every client (the sender runs it at
// once too), buffered so that a client joining later rebuilds the seat. A seat's move is a
// question to the table's rules, which run where the table is dealt: here, or on the master
// client, which the seat's own client asks; what the rules took comes back as PlayTurnAction.
#include <optional>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "cards/poker_hand.h"
#include "engine/audio_source.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/image.h"
#include "engine/routine.h"
#include "platform/network_view.h"
#include "table/rules/commands.h"
#include "table/turn_action.h"

namespace ZidoDizi {

class GameDealer;
class PlayerAdapter;
class PlayerController;

class Player : public engine::Component {
  public:
    enum class Sound : std::int32_t { TurnIn = 0, TurnDing = 1, Chip = 2, Win = 3, Fold = 4 };
    struct SoundAndSource {
        Sound sound;
        engine::AudioClipRef clip;
    };

    static constexpr int INITIAL_BALANCE = 10000;

    engine::Event<Player*, const std::string&> GotMessage;

    // --- replicated state -----------------------------------------------------------------
    PlayerStatus Status() const { return _status; }
    void SetStatus(PlayerStatus value);
    PlayerRoundStatus RoundStatus() const { return _roundStatus; }
    void SetRoundStatus(PlayerRoundStatus value);
    int Index() const { return _index; }
    void SetIndex(int value);
    const std::string& PlayerName() const { return _playerName; }
    void SetPlayerName(const std::string& value);
    int PlayerBalance() const { return _balance; }
    void SetPlayerBalance(int value);
    int PlayerCurretBet() const { return _playerCurretBet; }
    void SetPlayerCurretBet(int value);
    int PlayerTotalBet() const { return _playerTotalBet; }
    void SetPlayerTotalBet(int value);
    const std::optional<ZidoDizi::PlayerGameResult>& PlayerGameResult() const {
        return _playerGameResult;
    }
    void SetPlayerGameResult(const std::optional<ZidoDizi::PlayerGameResult>& value);
    const std::optional<TurnAction>& LastTurnAction() const { return _lastTurnAction; }
    void SetLastTurnAction(const std::optional<TurnAction>& value);
    // The seat's cards in dealt order; the first is the face-down card.
    const ZidoDizi::Cards& Cards() const { return _cards; }
    void SetCards(const ZidoDizi::Cards& value);
    bool Turning() const { return _turning; }
    void SetTurning(bool value);
    bool IsDealer() const { return _isDealer; }
    void SetIsDealer(bool value);
    const std::string& AvatarUrl() const { return _avatarUrl; }
    void SetAvatarUrl(const std::string& value);
    int Id() const { return _id; }
    void SetId(int value);

    // --- local state ----------------------------------------------------------------------
    // What the seat shows of its player's connection ("Disconnected" while a dropped player's
    // seat is held); empty while connected.
    const std::string& ConnectionText() const { return _connectionText; }
    void SetConnectionText(std::string text) { _connectionText = std::move(text); }
    bool LocalPlayer() const { return _localPlayer; }
    void SetLocalPlayer(bool value);
    // The balance a local seat sits down with at a table that already counted its chips (a held
    // seat taken back): the wallet does not move for it.
    void ComeBackWith(int balance);
    PlayerAdapter* GetPlayerAdapter() const { return _playerAdapter.Get(); }
    void SetPlayerAdapter(PlayerAdapter* adapter);
    PlayerController* Controller() const { return _controller.Get(); }
    void SetController(PlayerController* controller);
    engine::Image* PlayerPhoto() const { return _playerPhoto.Get(); }
    void SetPlayerPhoto(engine::Image* photo) { _playerPhoto = photo; }
    void SetSounds(std::vector<SoundAndSource> sounds) { _soundAndSources = std::move(sounds); }
    engine::AudioClipRef GetSound(Sound sound) const;

    bool IsAllIn() const {
        return _lastTurnAction && _lastTurnAction->type == TurnActionType::AllIn;
    }
    float TurnTimeElapsed() const;
    static bool MultiPlayer();
    GameDealer* Dealer() const;

    // --- actions (the sending halves) -----------------------------------------------------
    void StartPlaying();
    void ResetForNextGame();
    void StartTurn();
    void AddCard(const Model::Card& card);
    void ShowAllCards();
    void Bet(int val);
    void Call();
    void Rise(int bet);
    void AllIn();
    void Fold();
    void ApplyResult(const ZidoDizi::PlayerGameResult& result);
    // A move as the table's rules word it (a computer's decision), asked as the actions above ask.
    void Move(const Rules::CommandBody& move);
    // The move the table's rules took for this seat, shown as the seat's own halves show it.
    void PlayTurnAction(const TurnAction& action);
    // A chat line from this seat: to the table's service where the table is dealt elsewhere,
    // else to every client's seat.
    void SendChatMessage(const std::string& message);

  protected:
    void Awake() override;
    void Start() override;

  private:
    // Runs the receiver here (a table on this device) or sends the remote call to everybody.
    void Send(const char* method, platform::RpcTarget target, platform::RpcArgs args);
    void Replicate(const char* method, platform::RpcArgs args) {
        Send(method, platform::RpcTarget::AllBuffered, std::move(args));
    }
    void RegisterReceivers();

    // Receivers.
    void OnSetStatus(int value);
    void OnSetPlayerBalance(int value);
    void OnSetPlayerGameResult(const std::string& text);
    void OnSetPlayerLastAction(const std::string& text);
    void OnSetCards(const std::string& text);
    void OnStartPlaying();
    void OnResetForNextGame();
    void OnStartTurn();
    void OnApplyResult(const std::string& text);
    void OnBet(int val);
    void OnCall(int amount);
    void OnRise(int bet);
    void OnAllIn(int amount);
    void OnFold();
    void OnTurnAction(const std::string& text);
    void OnAsked(const platform::RpcArgs& args);

    // A seat action goes to the table's rules: here, or asked of the client that runs an online
    // table. False only at a table on this device whose rules are not running (a rehearsal that
    // drives the seats' own halves).
    bool AskTheRules(const Rules::CommandBody& move);
    // The sending half's bookkeeping of a move: the seat's chips, its fold, the end of its turn.
    void PayIn(const TurnAction& action);
    // What every client shows of a move: the turn sound stops, chips go in or the cards go.
    void ShowMove(const TurnAction& action);

    void RefreshCardViews();
    void ShowCardViewsFaceUp();
    void HideCardViews();
    void StopTurnIndSound();
    void TurnEnd(const TurnAction& action);
    void PlayAtSeat(Sound sound);
    engine::Routine TurnSound(float delay);
    platform::NetworkView* View() const { return GetComponent<platform::NetworkView>(); }

    int _lastUpdateChips = 0;
    engine::Ref<PlayerController> _controller;
    engine::Ref<engine::Image> _playerPhoto;
    engine::RoutineHandle _turnSoundRoutine;
    engine::Ref<PlayerAdapter> _playerAdapter;
    bool _localPlayer = false;
    PlayerStatus _status = PlayerStatus::None;
    PlayerRoundStatus _roundStatus = PlayerRoundStatus::None;
    int _index = 0;
    std::string _playerName;
    int _balance = INITIAL_BALANCE;
    int _playerCurretBet = 0;
    int _playerTotalBet = 0;
    std::optional<ZidoDizi::PlayerGameResult> _playerGameResult;
    std::optional<TurnAction> _lastTurnAction;
    ZidoDizi::Cards _cards;
    bool _turning = false;
    bool _isDealer = false;
    std::string _avatarUrl;
    int _id = 0;
    std::vector<SoundAndSource> _soundAndSources;
    std::string _connectionText;
};

namespace CodeExtensions {
// The seat's cards as a hand: all of them, or `count` cards from position `startIndex`. Nothing
// when the seat has no cards there: no card, or a range that is empty or reaches outside them.
std::optional<Model::PokerHand> ToHand(const Player& player);
std::optional<Model::PokerHand> ToHand(const Player& player, int startIndex, int count);
}  // namespace CodeExtensions

}  // namespace ZidoDizi
