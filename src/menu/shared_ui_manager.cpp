/*
 * Gives other code one place to reach the shared pop-up, progress and store panels. The static
 * getters go through the current instance and return null when there is none. Wire has to run
 * before Start, which hands the invitation panel to the invitation manager and connects the notice
 * for a sign-in elsewhere.
 */
#include "menu/shared_ui_manager.h"

#include "social/invitation_manager.h"
#include "social/messenger_manager.h"

namespace Menu {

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
    // Only the current instance registers, so a second manager neither replaces the invitation
    // receiver nor shows the pop-up twice.
    if (Instance() != this) return;
    if (auto* invitations = ZidoDizi::InvitationManager::Instance())
        invitations->SetInvitationReceiver(_invitationNotificationPanel.Get());
    _signedInElsewhere = ZidoDizi::MessengerManager::SignedInElsewhere().Connect([this] {
        // Looked up at each event, so the pop-up wired at that moment is used.
        auto* popUp = _popUpPanel.Get();
        if (!popUp) return;
        popUp->SetMViewModel({SIGNED_IN_ELSEWHERE_TITLE,
                              SIGNED_IN_ELSEWHERE_MESSAGE,
                              {{"Ok", nullptr, ZidoDizi::PopUpPanel::NORMAL_COLOR}}});
        popUp->Show(true, nullptr);
    });
}

}  // namespace Menu
