#pragma once
// The panels every scene shares: the confirmation pop-up, the busy indicator, the invitation notice
// and the store. They live under this manager, which is kept across scene loads. At its start it
// hands the invitation notice to the invitation manager as the receiver of invitations, and from
// then on tells the player, in any scene, when the chat moved to another device.
#include "engine/event.h"
#include "menu/invitation_notification_panel.h"
#include "ui/pop_up_panel.h"
#include "ui/singleton.h"

namespace Menu {

class SharedUIManager : public ZidoDizi::Singleton<SharedUIManager> {
  public:
    static constexpr const char* SIGNED_IN_ELSEWHERE_TITLE = "Signed in on another device";
    static constexpr const char* SIGNED_IN_ELSEWHERE_MESSAGE =
        "Friends and invitations reach you there now.";

    // Nothing when the manager does not exist.
    static ZidoDizi::PopUpPanel* PopUpPanel();
    static ZidoDizi::ProgressPanel* ProgressPanel();
    static ZidoDizi::ShowHidable* StorePanel();

    void Wire(ZidoDizi::PopUpPanel* popUp, ZidoDizi::ProgressPanel* progress,
              ZidoDizi::ShowHidable* store,
              ZidoDizi::InvitationNotificationPanel* invitationNotification = nullptr);
    ZidoDizi::InvitationNotificationPanel* InvitationNotificationPanel() const;

  protected:
    void Start() override;

  private:
    engine::Ref<ZidoDizi::PopUpPanel> _popUpPanel;
    engine::Ref<ZidoDizi::ProgressPanel> _progressPanel;
    engine::Ref<ZidoDizi::ShowHidable> _storePanel;
    engine::Ref<ZidoDizi::InvitationNotificationPanel> _invitationNotificationPanel;
    engine::ScopedConnection _signedInElsewhere;
};

// Animated show and hide, as every menu screen opens and closes its panels; hiding a hidden panel
// is nothing.
inline void ShowPanel(ZidoDizi::ShowHidable* panel) {
    if (panel) panel->Show(true, nullptr);
}
inline void HidePanel(ZidoDizi::ShowHidable* panel) {
    if (panel && panel->Showing()) panel->Hide(true, nullptr);
}
inline void ShowProgress() {
    ShowPanel(SharedUIManager::ProgressPanel());
}
inline void HideProgress() {
    HidePanel(SharedUIManager::ProgressPanel());
}

}  // namespace Menu
