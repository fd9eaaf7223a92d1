#include "menu/shared_ui_manager.h"

namespace Menu {

ZidoDizi::PopUpPanel* SharedUIManager::PopUpPanel() {
    auto* m = Instance();
    return m ? m->_popUpPanel.Get() : nullptr;
}

ZidoDizi::ProgressPanel* SharedUIManager::ProgressPanel() {
    auto* m = Instance();
    return m ? m->_progressPanel.Get() : nullptr;
}

}  // namespace Menu
