#pragma once
// The menu scene's manager: it owns the menu's panels, handles the back key (it closes the
// panel on top; over the bare menu it asks before leaving the game) and, after each sign-in,
// opens the daily reward and the loyalty bonus when they are due. The developer key I
// opens the friend list with the friends' presence (typing an I into a field does not).
#include "menu/room_selection_panel.h"
#include "menu/sign_in_panels.h"
#include "ui/show_hidable.h"
#include "ui/singleton.h"

namespace Menu {

class UIManager : public ZidoDizi::SingletonInScene<UIManager> {
  public:
    struct Panels {
        ZidoDizi::ShowHidable* mainMenuPanel = nullptr;
        Menu::LogInEmailPanel* logInEmailPanel = nullptr;
        Menu::LogInAsGuestPanel* logInAsGuestPanel = nullptr;
        Menu::RegisterPanel* registerPanel = nullptr;
        Menu::LogInGroupPanel* logInGroupPanel = nullptr;
        Menu::RoomSelectionPanel* roomSelectionPanel = nullptr;
        ZidoDizi::ShowHidable* avatarSelectionPanel = nullptr;
        ZidoDizi::ShowHidable* settingsPanel = nullptr;
        ZidoDizi::ShowHidable* leadersBoardPanel = nullptr;
        ZidoDizi::ShowHidable* royaltyBonusPanel = nullptr;
        ZidoDizi::ShowHidable* dailyRewardPanel = nullptr;
        ZidoDizi::ShowHidable* friendsPanel = nullptr;
        ZidoDizi::ShowHidable* invitationPanel = nullptr;
    };
    void Wire(const Panels& panels) { _panels = panels; }

    ZidoDizi::ShowHidable* MainMenuPanel() const { return _panels.mainMenuPanel; }
    Menu::LogInEmailPanel* LogInEmailPanel() const { return _panels.logInEmailPanel; }
    Menu::LogInAsGuestPanel* LogInAsGuestPanel() const { return _panels.logInAsGuestPanel; }
    Menu::RegisterPanel* RegisterPanel() const { return _panels.registerPanel; }
    Menu::LogInGroupPanel* LogInGroupPanel() const { return _panels.logInGroupPanel; }
    Menu::RoomSelectionPanel* RoomSelectionPanel() const { return _panels.roomSelectionPanel; }
    ZidoDizi::ShowHidable* AvatarSelectionPanel() const { return _panels.avatarSelectionPanel; }
    ZidoDizi::ShowHidable* SettingsPanel() const { return _panels.settingsPanel; }
    ZidoDizi::ShowHidable* LeadersBoardPanel() const { return _panels.leadersBoardPanel; }
    ZidoDizi::ShowHidable* RoyaltyBonusPanel() const { return _panels.royaltyBonusPanel; }
    ZidoDizi::ShowHidable* FriendsPanel() const { return _panels.friendsPanel; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

  private:
    // The panels belong to this scene and live exactly as long as this manager.
    Panels _panels;
    engine::ScopedConnection _loggedIn;

    void OnLoggedIn();
};

}  // namespace Menu
