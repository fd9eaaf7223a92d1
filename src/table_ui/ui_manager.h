#pragma once
// The table screen: the banner (waiting, countdown, table messages), pot and bet, the game-over
// panel, the in-game menu bar and the back key.
#include <string>

#include "engine/text.h"
#include "session/level_manager.h"
#include "ui/show_hidable.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class ChatPanel;

class UIManager : public SingletonInScene<UIManager> {
  public:
    static constexpr float TABLE_MESSAGE_SECONDS = 5;

    void ShowToast(const std::string& message, float time);
    void HideToast();
    void LevelManagerOnCurrentStateChanged(LevelManager::State state);
    bool IsMultiPlayer() const;
    ChatPanel* GetChatPanel() const { return _chatPanel.Get(); }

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
    };
    // Scene data.
    void Wire(const Panels& panels);

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    engine::Routine HideToastAfter(float seconds);
    void AskBeforeLeaving();

    engine::Ref<engine::Text> _toastTxt;
    engine::Ref<ShowHidable> _singlePlayerGameOverPanel;
    engine::Ref<engine::Text> _potTxt;
    engine::Ref<engine::Text> _currentBetTxt;
    engine::Ref<ShowHidable> _singlePlayerMainMenuPanel;
    engine::Ref<ChatPanel> _chatPanel;
    LevelManager::State _levelManagerState = LevelManager::State::None;
    engine::RoutineHandle _toastHide;
};

// Quits the game after a confirmation.
class ExitButton : public engine::Component {
  public:
    void OnClicked();
};

}  // namespace ZidoDizi
