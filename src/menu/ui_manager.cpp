#include "menu/ui_manager.h"

#include "engine/log.h"
#include "engine/world.h"
#include "menu/shared_ui_manager.h"

namespace Menu {

void UIManager::Update() {
    if (!GetWorld().GetInput().GetKeyDown(engine::Key::Escape)) return;
    auto* popUp = SharedUIManager::PopUpPanel();
    if (!popUp || popUp->Showing()) return;
    popUp->ShowAsConfirm(
        "Exit?", "Are you sure want to exit the game?",
        [this](bool yes) {
            if (!yes) return;
            engine::Debug("Exit Game");
            GetWorld().App().Quit();
        },
        false);
}

}  // namespace Menu
