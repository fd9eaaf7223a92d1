/*
 * Drives the table screen from the level driver, the dealer and the connection events. Update
 * polls the driver and dealer each frame for the banner, pot, bet, result and game-over panels,
 * while online connection changes arrive through signals connected in OnEnable. Start then passes
 * the current connection state through the same handler, so a change made before the screen
 * listened still counts. The banner is shared by state texts, the countdown and dealer messages,
 * and whichever is written last is what the player sees.
 */
#include "table_ui/ui_manager.h"

#include <charconv>
#include <cmath>

#include "engine/input_field.h"
#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "session/game_manager.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "table_ui/chat_panel.h"
#include "table_ui/game_result_text.h"
#include "table_ui/invitation_seat_panel.h"

namespace ZidoDizi {

void UIManager::Wire(const Panels& p) {
    _toastTxt = p.toastTxt;
    _singlePlayerGameOverPanel = p.singlePlayerGameOverPanel;
    _potTxt = p.potTxt;
    _currentBetTxt = p.currentBetTxt;
    _singlePlayerMainMenuPanel = p.singlePlayerMainMenuPanel;
    _chatPanel = p.chatPanel;
    _multiPlayerGameOverPanel = p.multiPlayerGameOverPanel;
    _connectingPanel = p.connectingPanel;
    _multiPlayerMainMenuPanel = p.multiPlayerMainMenuPanel;
    _invitationPanel = p.invitationPanel;
    _invitationSeatPanel = p.invitationSeatPanel;
    _resultTxt = p.resultTxt;
    // The result stays hidden until ShowGameResult has a text for it.
    if (auto* result = _resultTxt.Get()) result->GetGameObject().SetActive(false);
}

ZidoDizi::InvitationPanel* UIManager::InvitationPanel() const {
    return _invitationPanel.Get();
}

InvitationSeatPanel* UIManager::GetInvitationSeatPanel() const {
    return _invitationSeatPanel.Get();
}

bool UIManager::IsMultiPlayer() const {
    return GameManager::MultiPlayer();
}

void UIManager::Awake() {
    SingletonInScene<UIManager>::Awake();
    if (!IsMultiPlayer() && _singlePlayerMainMenuPanel)
        _singlePlayerMainMenuPanel->Show(true, nullptr);
    if (IsMultiPlayer() && _multiPlayerMainMenuPanel)
        _multiPlayerMainMenuPanel->Show(true, nullptr);
}

// Only an online table has a connection to follow. OnDisable drops both connections, and enabling
// again makes new ones.
void UIManager::OnEnable() {
    if (!IsMultiPlayer()) return;
    _connectionStateChanged = LevelManager::ConnectionStateChanged().Connect(
        [this](ConnectionState state) { LevelManagerOnConnectionStateChanged(state); });
    _tableUnavailable = LevelManager::TableUnavailable().Connect(
        [this](const std::string& message) { LevelManagerOnTableUnavailable(message); });
}

void UIManager::OnDisable() {
    _connectionStateChanged.Disconnect();
    _tableUnavailable.Disconnect();
}

// Safe to repeat with the same state while connecting or connected, because panels are checked
// with Showing before they are shown or hidden. Start relies on this. A disconnection is handled
// first and always ends in the main menu, with or without a pop-up to explain it.
void UIManager::LevelManagerOnConnectionStateChanged(ConnectionState state) {
    auto* driver = LevelManager::Instance();
    auto* connecting = _connectingPanel.Get();
    if (state == ConnectionState::DisConnected) {
        if (auto* popUp = Menu::SharedUIManager::PopUpPanel()) {
            popUp->SetMViewModel({"Network Error",
                                  "Connection Disconnected!",
                                  {{"Ok", nullptr, PopUpPanel::NORMAL_COLOR}}});
            popUp->Show(true, nullptr);
        }
        GameManager::LoadTheMainMenu();
        return;
    }
    // The driver's present state wins over the one the event carried, which may be out of date by
    // now. The argument is used when there is no driver.
    const ConnectionState now = driver ? driver->GetConnectionState() : state;
    auto* seats = _invitationSeatPanel.Get();
    // Any state other than Connecting closes the connecting panel and brings up the invite
    // buttons.
    if (connecting && connecting->Showing() && now != ConnectionState::Connecting) {
        connecting->Hide(true, nullptr);
        if (seats && !seats->Showing()) seats->Show(true, nullptr);
    } else if (now == ConnectionState::Connected && seats && !seats->Showing()) {
        // Seated before this screen listened: the connecting panel never showed.
        seats->Show(true, nullptr);
    } else if (connecting && !connecting->Showing() && now == ConnectionState::Connecting)
        connecting->Show(true, nullptr);
}

// The connecting panel is closed first so it does not stay up behind the message. With a pop-up
// the table is left when its button is pressed; without one the menu loads straight away.
void UIManager::LevelManagerOnTableUnavailable(const std::string& message) {
    if (auto* connecting = _connectingPanel.Get(); connecting && connecting->Showing())
        connecting->Hide(true, nullptr);
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    if (!popUp) {
        GameManager::LoadTheMainMenu();
        return;
    }
    popUp->SetMViewModel(
        {"Table Unavailable",
         message,
         {{"Menu", [] { GameManager::LoadTheMainMenu(); }, PopUpPanel::NORMAL_COLOR}}});
    popUp->Show(true, nullptr);
}

void UIManager::Start() {
    // The driver may have started connecting before this screen listened.
    if (auto* driver = LevelManager::Instance(); driver && IsMultiPlayer())
        LevelManagerOnConnectionStateChanged(driver->GetConnectionState());
    // Table messages from the dealer ("Last Card Shared!") show on the banner for a while.
    if (auto* dealer = GameDealer::Instance())
        Listen(dealer->MessageShown,
               [this](const std::string& m) { ShowToast(m, TABLE_MESSAGE_SECONDS); });
}

// A negative time keeps the banner up until something else hides or replaces it.
void UIManager::ShowToast(const std::string& message, float time) {
    if (!_toastTxt) return;
    _toastTxt->SetText(message);
    _toastTxt->GetGameObject().SetActive(true);
    // The former message's timer must stop, or it would hide the new one early. With 5-second
    // messages at seconds 0 and 3, the second stays until second 8 instead of going at 5.
    StopRoutine(_toastHide);
    _toastHide = {};
    if (time >= 0) _toastHide = StartRoutine(HideToastAfter(time));
}

engine::Routine UIManager::HideToastAfter(float seconds) {
    co_await engine::WaitSeconds{seconds};
    HideToast();
}

void UIManager::HideToast() {
    if (_toastTxt) _toastTxt->GetGameObject().SetActive(false);
}

// Rounds up, so 4.2 seconds left reads 5, and 0 appears when no time remains. A game count of
// zero, before the first game, leaves out "Next".
std::string UIManager::CountdownText(int gameCount, float timeLeft) {
    return std::string(gameCount != 0 ? "Next " : "") + "Game Starting in " +
           std::to_string(static_cast<int>(std::ceil(timeLeft)));
}

std::string UIManager::PotText(float pot) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, pot);
    // If the conversion fails, the range is empty and the text ends after the dollar sign.
    return "Pot: $" + std::string(buf, ec == std::errc() ? end : buf);
}

// The banner is hidden first, so a state without a text of its own clears what the previous state
// left. The waiting and countdown texts have no time limit and stay until the next change.
void UIManager::LevelManagerOnCurrentStateChanged(LevelManager::State state) {
    HideToast();
    auto* driver = LevelManager::Instance();
    switch (state) {
        case LevelManager::State::Waiting:
            ShowToast("Waiting For Players!", -1);
            break;
        case LevelManager::State::Starting:
            if (driver)
                ShowToast(CountdownText(driver->GameCount(), driver->TimeLeftToRestart()), -1);
            break;
        default:
            break;
    }
}

void UIManager::AskBeforeLeaving() {
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    if (!popUp) return;
    popUp->ShowAsConfirm(
        "Are you sure?", "You want to leave the game?",
        [](bool yes) {
            if (yes) GameManager::LoadTheMainMenu();
        },
        false);
}

void UIManager::Update() {
    auto& input = GetWorld().GetInput();
    // The key is ignored while an input field has the focus, so typing the letter does not open
    // the friend list.
    if (input.GetKeyDown(engine::Key::I) && !engine::FocusedInputField(GetWorld()))
        if (auto* list = _invitationPanel.Get()) list->Show(true, nullptr);
    if (input.GetKeyDown(engine::Key::Escape)) {
        auto* popUp = Menu::SharedUIManager::PopUpPanel();
        // A pop-up that is already open is not replaced by the leave question. The rest of this
        // frame's update is skipped as well.
        if (popUp && popUp->Showing()) return;
        AskBeforeLeaving();
    }

    auto* driver = LevelManager::Instance();
    auto* dealer = GameDealer::Instance();
    if (driver) {
        const auto state = driver->CurrentState();
        // The driver's state is polled and compared with the last one seen, so the handler runs
        // once per change.
        if (state != _levelManagerState) {
            _levelManagerState = state;
            LevelManagerOnCurrentStateChanged(state);
        }
        // The countdown rewrites the text directly each frame, without ShowToast, so the banner's
        // timer and visibility are not touched. At zero the text goes blank.
        if (state == LevelManager::State::Starting && _toastTxt)
            _toastTxt->SetText(driver->TimeLeftToRestart() > 0
                                   ? CountdownText(driver->GameCount(), driver->TimeLeftToRestart())
                                   : std::string());
    }

    const bool playing = dealer && dealer->Playing();
    if (auto* pot = _potTxt.Get()) {
        pot->GetGameObject().SetActive(playing);
        if (dealer) pot->SetText(PotText(dealer->TotalBet()));
    }
    // Both the pot and the current bet must be above zero for a text to appear.
    if (auto* bet = _currentBetTxt.Get()) {
        bet->GetGameObject().SetActive(playing);
        // The standard betting starts each round from nothing: no bet yet to show.
        if (dealer)
            bet->SetText(dealer->TotalBet() > 0 && dealer->CurrentBet() > 0
                             ? "Bet: $" + std::to_string(dealer->CurrentBet())
                             : std::string());
    }

    ShowGameResult();

    Player* me = driver ? driver->MyPlayer() : nullptr;
    // The game is over when the local player is out or at most one seat is still in. With four
    // seats and three of them in GameOver, left is 1 and the panel opens. Empty places add nothing
    // to the count.
    if (!IsMultiPlayer() && me && dealer) {
        int left = 0;
        for (auto& p : driver->Players()) left += p && p->Status() != PlayerStatus::GameOver;
        auto* over = _singlePlayerGameOverPanel.Get();
        if (over && !over->Showing() && (me->Status() == PlayerStatus::GameOver || left <= 1))
            over->Show(true, nullptr);
    }
    // Online, the player's own status alone decides; the number of seats left is not counted.
    if (IsMultiPlayer() && me && me->Status() == PlayerStatus::GameOver) {
        auto* over = _multiPlayerGameOverPanel.Get();
        if (over && !over->Showing()) over->Show(true, nullptr);
    }
}

// From the seats' results, which reach every client of an online table, not only the one that
// settled the game; they are cleared when the seats are reset for the next game.
void UIManager::ShowGameResult() {
    auto* result = _resultTxt.Get();
    if (!result) return;
    auto* driver = LevelManager::Instance();
    auto* dealer = GameDealer::Instance();
    const bool settled = driver && dealer && dealer->PlayStatus() == GamePlayStatus::GameCompleted;
    // Outside a completed game the text is empty, and an empty text is what hides the result.
    const std::string text = settled ? GameResultText(WinnersOf(driver->Players()), "\n") : "";
    result->GetGameObject().SetActive(!text.empty());
    // The text is set only when it differs, since this runs every frame.
    if (!text.empty() && result->GetText() != text) result->SetText(text);
}

void ExitButton::OnClicked() {
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    // A pop-up already on screen keeps its question, and the press is dropped.
    if (!popUp || popUp->Showing()) return;
    popUp->ShowAsConfirm(
        "Exit?", "Are you sure want to exit the game?",
        [this](bool yes) {
            if (yes) GetWorld().App().Quit();
        },
        false);
}

}  // namespace ZidoDizi
