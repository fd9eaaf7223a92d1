/*
 * Answers the buttons of the table's menus: leaving from the menu bar and restarting wait for a
 * yes in the shared pop-up, while the game-over exit leaves at once.
 */
#include "table_ui/table_menu_panels.h"

#include "menu/shared_ui_manager.h"
#include "session/game_manager.h"

namespace ZidoDizi {

void TableMenuBar::OnClickMenu() {
    // Without a pop-up panel the press does nothing, as there is no way to ask.
    if (auto* popUp = Menu::SharedUIManager::PopUpPanel())
        popUp->ShowAsConfirm(
            "Are you Sure?", "You want to Leave the Game?",
            [](bool yes) {
                if (yes) GameManager::LoadTheMainMenu();
            },
            true);
}

void TableGameOverPanel::OnClickExit() {
    GameManager::LoadTheMainMenu();
}

}  // namespace ZidoDizi

namespace ZidoDizi::SinglePlayer {

void MainMenuPanel::OnClickRestart() {
    if (auto* popUp = Menu::SharedUIManager::PopUpPanel())
        popUp->ShowAsConfirm(
            "Are you Sure?", "You want to restart the game?",
            [](bool yes) {
                // The restart reuses the load data GameManager currently holds.
                if (yes) GameManager::LoadTheGame(GameManager::GetLoadGameData());
            },
            true);
}

}  // namespace ZidoDizi::SinglePlayer

namespace ZidoDizi::MultiPlayer {

void MainMenuPanel::OnClickChat() {
    if (auto* chat = _chatPanel.Get()) chat->Show(true, nullptr);
}

}  // namespace ZidoDizi::MultiPlayer
