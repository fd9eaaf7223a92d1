/*
 * Gives static access to the shared panels through the one manager instance, and connects the
 * invitation notice to the invitation manager. Wire has to run before Start, because Start passes
 * on the notice panel stored there.
 */
#include "menu/shared_ui_manager.h"

#include "social/invitation_manager.h"

namespace Menu {

// Nothing comes back without a manager or when its panel is not set, so callers check the pointer.
ZidoDizi::PopUpPanel* SharedUIManager::PopUpPanel() {
    auto* m = Instance();
    return m ? m->_popUpPanel.Get() : nullptr;
}

ZidoDizi::ProgressPanel* SharedUIManager::ProgressPanel() {
    auto* m = Instance();
    return m ? m->_progressPanel.Get() : nullptr;
}

ZidoDizi::ShowHidable* SharedUIManager::StorePanel() {
    auto* m = Instance();
    return m ? m->_storePanel.Get() : nullptr;
}

}  // namespace Menu

namespace Menu {

void SharedUIManager::Wire(ZidoDizi::PopUpPanel* popUp, ZidoDizi::ProgressPanel* progress,
                           ZidoDizi::ShowHidable* store,
                           ZidoDizi::InvitationNotificationPanel* invitationNotification) {
    _popUpPanel = popUp;
    _progressPanel = progress;
    _storePanel = store;
    _invitationNotificationPanel = invitationNotification;
}

ZidoDizi::InvitationNotificationPanel* SharedUIManager::InvitationNotificationPanel() const {
    return _invitationNotificationPanel.Get();
}

void SharedUIManager::Start() {
    // Only the registered instance may set the receiver; a second manager would otherwise replace
    // it with its own panel.
    if (Instance() != this) return;
    if (auto* invitations = ZidoDizi::InvitationManager::Instance())
        invitations->SetInvitationReceiver(_invitationNotificationPanel.Get());
}

}  // namespace Menu
