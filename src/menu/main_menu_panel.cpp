/*
 * Keeps the profile area in step with the sign-in state and turns button presses into panels or a
 * game. Start shows the current state, then opens the sign-in choice on the first run or tries an
 * automatic sign-in once. From then on the backend's signed-in and signed-out events, connected
 * while the menu is active, drive SetLoggedIn. Update polls the picture, name and id instead of
 * waiting for changes. Buttons that need an account or chips check for them first and lead to the
 * sign-in choice or the store otherwise.
 */
#include "menu/main_menu_panel.h"

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "menu/ui_manager.h"
#include "platform/clipboard.h"
#include "session/game_constants.h"
#include "session/game_manager.h"

namespace Menu {
namespace {

using ZidoDizi::PokerBackendManager;
using ZidoDizi::ResourceManager;

// Kept by the current world and not by the panel, so a menu built again in that world finds the
// flags as they were left.
struct RunState {
    bool haveTryAutoLogIn = false;
    bool guestTablesOpen = false;
};

void ShowStore() {
    ShowPanel(SharedUIManager::StorePanel());
}
UIManager* Ui() {
    return UIManager::Instance();
}
bool SignedIn() {
    auto* backend = PokerBackendManager::Instance();
    return backend && backend->IsLogIn();
}

}  // namespace

bool MainMenuPanel::HaveTryAutoLogIn() {
    return engine::World::Current().Static<RunState>().haveTryAutoLogIn;
}
void MainMenuPanel::SetHaveTryAutoLogIn(bool tried) {
    engine::World::Current().Static<RunState>().haveTryAutoLogIn = tried;
}
bool MainMenuPanel::GuestTablesOpen() {
    return engine::World::Current().Static<RunState>().guestTablesOpen;
}
void MainMenuPanel::SetGuestTablesOpen(bool open) {
    engine::World::Current().Static<RunState>().guestTablesOpen = open;
}
bool MainMenuPanel::FirstTime() {
    // A missing preference counts as the first time; Start stores false once it has shown the
    // sign-in choice.
    return ZidoDizi::PrefManager::GetBool(ZidoDizi::PrefKeys::FIRST_TIME, true);
}
void MainMenuPanel::SetFirstTime(bool first) {
    ZidoDizi::PrefManager::SetBool(ZidoDizi::PrefKeys::FIRST_TIME, first);
}

void MainMenuPanel::Start() {
    SetLoggedIn(SignedIn());
    if (FirstTime()) {
        if (auto* ui = Ui()) ShowPanel(ui->LogInGroupPanel());
        // Marked as tried although nothing was sent, so a later Start in this run does not begin
        // an automatic sign-in over the player's choice.
        SetHaveTryAutoLogIn(true);
        SetFirstTime(false);
        return;
    }
    auto* backend = PokerBackendManager::Instance();
    if (backend && !backend->IsLogIn() && !HaveTryAutoLogIn()) {
        // Progress goes up before the request, so a callback that runs at once still has something
        // to hide.
        ShowProgress();
        backend->TryAutoLogIn([](bool) { HideProgress(); });
        // Set as soon as the request is out and not in its callback, so another Start during the
        // attempt does not send a second one.
        SetHaveTryAutoLogIn(true);
    }
}

void MainMenuPanel::OnActivated() {
    ShowHidable::OnActivated();
    _loggedInConnection =
        PokerBackendManager::LoggedIn().Connect([this] { SetLoggedIn(SignedIn()); });
    _loggedOutConnection = PokerBackendManager::LoggedOut().Connect([this] { SetLoggedIn(false); });
}

void MainMenuPanel::OnDeactivated() {
    ShowHidable::OnDeactivated();
    _loggedInConnection.Disconnect();
    _loggedOutConnection.Disconnect();
}

void MainMenuPanel::SetLoggedIn(bool loggedIn) {
    if (_logInBtn) _logInBtn->GetGameObject().SetActive(!loggedIn);
    if (_profileGroup) _profileGroup->SetActive(loggedIn);
    _loggedIn = loggedIn;
    // Only the first picture is started here; a later change of address is picked up by
    // UpdateProfilePicture.
    if (loggedIn && !_profileImageTask) {
        const std::string url = ResourceManager::AvatarUrl();
        if (!url.empty()) StartImageTask(url);
    }
}

void MainMenuPanel::StartImageTask(const std::string& url) {
    _profileImageTask = ZidoDizi::ImageTask::Create(url, true, false);
}

// The picture follows the avatar address signed in or not (the avatar button shows it either
// way): the downloaded picture once there is one, the fallback avatar until then or after a
// failed download.
void MainMenuPanel::UpdateProfilePicture() {
    const std::string url = ResourceManager::AvatarUrl();
    // Comparing addresses limits downloads to real changes, since this runs on every update.
    if (!_profileImageTask || _profileImageTask->Url() != url) {
        StartImageTask(url);
        if (_loggedIn) engine::Debug("Profile picture: " + url);
    }
    if (!_profileImg) return;
    if (_profileImageTask->Sprite()) {
        _profileImg->SetSprite(_profileImageTask->Sprite());
        return;
    }
    const auto avatars = ResourceManager::Avatars();
    const int fallback = ResourceManager::SelectedAvatar();
    // An index outside the avatar list leaves the picture as it is.
    if (fallback >= 0 && fallback < static_cast<int>(avatars.size()))
        _profileImg->SetSprite(avatars[fallback]);
}

void MainMenuPanel::WireId(engine::Text* id, engine::Button* copy) {
    _idTxt = id;
    _copyTxt = copy ? copy->GetGameObject().GetComponentInChildren<engine::Text>(true) : nullptr;
    // Each call adds a subscription, so wire a button once or a single press copies more than
    // once.
    if (copy) copy->OnClick.Subscribe([this] { OnClickCopyId(); });
}

void MainMenuPanel::OnClickCopyId() {
    auto* backend = PokerBackendManager::Instance();
    if (!SignedIn() || !backend || backend->PlayerId().empty()) return;
    _copied = platform::Clipboard::Of(GetWorld()).SetText(backend->PlayerId());
    // Stamped even when the clipboard refuses, because the failure label is timed the same way.
    // Another press starts the time again.
    _copiedAt = GetWorld().TimeSinceStart();
}

void MainMenuPanel::UpdateId(const std::string& id) {
    if (auto* t = _idTxt.Get()) t->SetText(id.empty() ? "" : "ID " + id);
    // Runs before the label is chosen, so the text returns in the same update: a copy made at 10.0
    // seconds shows its result until the first update at 12.0 or later.
    if (_copiedAt && GetWorld().TimeSinceStart() - *_copiedAt >= COPIED_SECONDS) _copiedAt.reset();
    if (auto* t = _copyTxt.Get())
        t->SetText(!_copiedAt ? COPY_TEXT : _copied ? COPIED_TEXT : NOT_COPIED_TEXT);
}

void MainMenuPanel::Update() {
    UpdateProfilePicture();
    // The picture above is refreshed signed out too; the rest belongs to the profile group, which
    // SetLoggedIn hides.
    if (!_loggedIn) return;
    auto* backend = PokerBackendManager::Instance();
    if (_nameTxt && backend) _nameTxt->SetText(backend->PlayerName());
    if (backend) UpdateId(backend->PlayerId());
    if (_connectToFacebookButton && backend)
        _connectToFacebookButton->GetGameObject().SetActive(
            backend->MLoginMethod() != PokerBackendManager::LoginMethod::Facebook);
}

void MainMenuPanel::OnClickSinglePlayer() {
    const auto levels = ResourceManager::RoomInfos();
    if (levels.empty()) return;
    // Single player uses the first level in the list. If that level asks for 500 chips, 499 opens
    // the store and 500 starts the game.
    if (ResourceManager::Coins() < levels.front().Chips()) {
        ShowStore();
        return;
    }
    ZidoDizi::GameManager::LoadTheGame(
        ZidoDizi::LoadGameData{false, levels.front().Id(), std::nullopt, std::nullopt});
}

void MainMenuPanel::OnClickMultiPlayer() {
    auto* ui = Ui();
    // Open guest tables waive only the sign-in; the chip check below still applies to guests.
    if (!SignedIn() && !GuestTablesOpen()) {
        if (ui) ShowPanel(ui->LogInGroupPanel());
        return;
    }
    if (ResourceManager::Coins() < ZidoDizi::GameConstants::MIN_BUY_IN) {
        ShowStore();
        return;
    }
    if (!ui || !ui->RoomSelectionPanel()) return;
    // Set before the panel is shown, replacing the previous listener. It captures nothing, so it
    // does not depend on this menu still existing.
    ui->RoomSelectionPanel()->RoomSelectedListener = [](const std::string& id) {
        ZidoDizi::GameManager::LoadTheGame(
            ZidoDizi::LoadGameData{true, id, std::nullopt, std::nullopt});
    };
    ShowPanel(ui->RoomSelectionPanel());
}

void MainMenuPanel::OnClickStore() {
    ShowStore();
}

void MainMenuPanel::OnClickLogIn() {
    if (auto* ui = Ui()) ShowPanel(ui->LogInGroupPanel());
}

void MainMenuPanel::OnClickConnectToFacebook() {
    auto* backend = PokerBackendManager::Instance();
    if (!backend) return;
    ShowProgress();
    // Progress is hidden whether or not the connection succeeded.
    backend->ConnectToFacebook([](bool) { HideProgress(); });
}

void MainMenuPanel::OnClickAvatar() {
    if (auto* ui = Ui()) ShowPanel(ui->AvatarSelectionPanel());
}

void MainMenuPanel::OnClickSettings() {
    if (auto* ui = Ui()) ShowPanel(ui->SettingsPanel());
}

void MainMenuPanel::OnClickLeadersboard() {
    if (!SignedIn()) {
        OnClickLogIn();
        return;
    }
    if (auto* ui = Ui()) ShowPanel(ui->LeadersBoardPanel());
}

void MainMenuPanel::OnClickFriends() {
    if (!SignedIn()) {
        OnClickLogIn();
        return;
    }
    if (auto* ui = Ui()) ShowPanel(ui->FriendsPanel());
}

void MainMenuPanel::OnClickSignOut() {
    auto* backend = PokerBackendManager::Instance();
    if (!backend || !backend->IsLogIn()) return;
    // The profile area is not changed here; that is left to the LoggedOut connection.
    backend->SignOut(nullptr);
    if (auto* ui = Ui()) ShowPanel(ui->LogInGroupPanel());
}

void MainMenuPanel::OnClickBonus() {
    if (auto* ui = Ui()) ShowPanel(ui->RoyaltyBonusPanel());
}

}  // namespace Menu
