#pragma once
// The main menu: the profile area (while signed in) or the log-in button, single player,
// multiplayer, and the buttons that open the other panels. The profile area shows the player's
// id with a button that copies it, so that a friend can add the player by id.
#include <memory>
#include <optional>
#include <string>

#include "account/image_task.h"
#include "engine/button.h"
#include "engine/event.h"
#include "engine/image.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace Menu {

class MainMenuPanel : public ZidoDizi::ShowHidable {
  public:
    // Automatic sign-in has been tried (or skipped) in this run.
    static bool HaveTryAutoLogIn();
    static void SetHaveTryAutoLogIn(bool tried);
    // The menu has never started on this device.
    static bool FirstTime();
    static void SetFirstTime(bool first);
    // The room service lets this device in without a backend sign-in (the relay inside the
    // game): multiplayer opens the stake levels for a signed-out player too.
    static bool GuestTablesOpen();
    static void SetGuestTablesOpen(bool open);

    bool LoggedIn() const { return _loggedIn; }
    void SetLoggedIn(bool loggedIn);

    void OnClickSinglePlayer();
    void OnClickMultiPlayer();
    void OnClickStore();
    void OnClickLogIn();
    void OnClickConnectToFacebook();
    void OnClickAvatar();
    void OnClickSettings();
    void OnClickLeadersboard();
    void OnClickBonus();
    // The friends and friend requests; signed out, the sign-in choice.
    void OnClickFriends();
    // Puts the own player id on the clipboard; the button says so for a moment.
    void OnClickCopyId();
    static constexpr const char* COPY_TEXT = "Copy";
    static constexpr const char* COPIED_TEXT = "Copied";
    static constexpr const char* NOT_COPIED_TEXT = "No copy";
    static constexpr double COPIED_SECONDS = 2;

    // The menu itself: back here is the scene's (it asks before leaving the game).
    ZidoDizi::BackKey OnBackKey() const override { return ZidoDizi::BackKey::PassesThrough; }

    // Signs the player out (PokerBackendManager::SignOut) and opens the sign-in choice.
    void OnClickSignOut();

    void Wire(engine::Button* logIn, engine::GameObject* profileGroup, engine::Image* profileImg,
              engine::Text* name, engine::Button* connectToFacebook) {
        _logInBtn = logIn;
        _profileGroup = profileGroup;
        _profileImg = profileImg;
        _nameTxt = name;
        _connectToFacebookButton = connectToFacebook;
    }
    // The id line of the profile area and its copy button (whose first label says what happened).
    void WireId(engine::Text* id, engine::Button* copy);

  protected:
    void Start() override;
    void OnActivated() override;
    void OnDeactivated() override;
    void Update() override;

  private:
    engine::Ref<engine::Button> _logInBtn;
    engine::Ref<engine::GameObject> _profileGroup;
    engine::Ref<engine::Image> _profileImg;
    engine::Ref<engine::Text> _nameTxt;
    engine::Ref<engine::Button> _connectToFacebookButton;
    engine::Ref<engine::Text> _idTxt;
    engine::Ref<engine::Text> _copyTxt;
    // When the last copy was made and whether the clipboard took it.
    std::optional<double> _copiedAt;
    bool _copied = false;
    void UpdateProfilePicture();
    void UpdateId(const std::string& id);
    void StartImageTask(const std::string& url);

    bool _loggedIn = false;
    // The download of the avatar picture this panel shows; it owns the menu's profile picture.
    std::shared_ptr<ZidoDizi::ImageTask> _profileImageTask;
    engine::ScopedConnection _loggedInConnection;
    engine::ScopedConnection _loggedOutConnection;
};

}  // namespace Menu
