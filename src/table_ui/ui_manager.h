#pragma once
// The table screen: the banner (waiting, countdown, table messages), pot and bet, who won the
// last game, the game-over
// panels, the in-game menu bars, the back key and, online, the connecting panel, the invite
// buttons over empty seats (once connected), the friend list (also on the I key) and the messages
// of a lost connection or a table that cannot be joined.
#include <string>

#include "engine/text.h"
#include "session/connection_state.h"
#include "session/level_manager.h"
#include "ui/show_hidable.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class ChatPanel;
class InvitationPanel;
class InvitationSeatPanel;

class UIManager : public SingletonInScene<UIManager> {
  public:
    static constexpr float TABLE_MESSAGE_SECONDS = 5;

    void ShowToast(const std::string& message, float time);
    void HideToast();
    void LevelManagerOnCurrentStateChanged(LevelManager::State state);
    void LevelManagerOnConnectionStateChanged(ConnectionState state);
    // The player cannot sit at this table: says why and offers the way back to the menu.
    void LevelManagerOnTableUnavailable(const std::string& message);
    bool IsMultiPlayer() const;
    ChatPanel* GetChatPanel() const { return _chatPanel.Get(); }
    ZidoDizi::InvitationPanel* InvitationPanel() const;
    InvitationSeatPanel* GetInvitationSeatPanel() const;

    // "Game Starting in 5", "Next Game Starting in 3".
    static std::string CountdownText(int gameCount, float timeLeft);
    // "Pot: $1500"
    static std::string PotText(float pot);

    struct Panels {
        engine::Text* toastTxt;
        ShowHidable* singlePlayerGameOverPanel;
        engine::Text* potTxt;
        engine::Text* currentBetTxt;
        ShowHidable* singlePlayerMainMenuPanel;
        ChatPanel* chatPanel;
        ShowHidable* multiPlayerGameOverPanel = nullptr;
        ShowHidable* connectingPanel = nullptr;
        ShowHidable* multiPlayerMainMenuPanel = nullptr;
        ZidoDizi::InvitationPanel* invitationPanel = nullptr;
        InvitationSeatPanel* invitationSeatPanel = nullptr;
        // Who won the last game, from its settlement until the seats are reset for the next.
        engine::Text* resultTxt = nullptr;
    };
    // Scene data.
    void Wire(const Panels& panels);

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine HideToastAfter(float seconds);
    void AskBeforeLeaving();
    void ShowGameResult();

    engine::Ref<engine::Text> _toastTxt;
    engine::Ref<ShowHidable> _singlePlayerGameOverPanel;
    engine::Ref<engine::Text> _potTxt;
    engine::Ref<engine::Text> _currentBetTxt;
    engine::Ref<ShowHidable> _singlePlayerMainMenuPanel;
    engine::Ref<ChatPanel> _chatPanel;
    engine::Ref<ShowHidable> _multiPlayerGameOverPanel;
    engine::Ref<ShowHidable> _connectingPanel;
    engine::Ref<ShowHidable> _multiPlayerMainMenuPanel;
    engine::Ref<ZidoDizi::InvitationPanel> _invitationPanel;
    engine::Ref<InvitationSeatPanel> _invitationSeatPanel;
    engine::Ref<engine::Text> _resultTxt;
    engine::ScopedConnection _connectionStateChanged;
    engine::ScopedConnection _tableUnavailable;
    LevelManager::State _levelManagerState = LevelManager::State::None;
    engine::RoutineHandle _toastHide;
};

// Quits the game after a confirmation.
class ExitButton : public engine::Component {
  public:
    void OnClicked();
};

}  // namespace ZidoDizi
