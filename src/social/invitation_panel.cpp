/*
 * Draws the friend rows and turns a click on one into an invitation. Show and Update both lead to
 * Rebuild, which takes the sorted friends from Listed, makes a tile for each and listens to its
 * InviteClicked. A click comes back to OnInviteClicked, which fills in the table and the seat,
 * hands the invitation to InvitationManager and hides the panel. The messenger's change counter
 * tells an open panel when its rows are out of date.
 */
#include "social/invitation_panel.h"

#include <algorithm>

#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "social/invitation_manager.h"
#include "social/messenger_manager.h"

namespace ZidoDizi {

std::string InvitationTileUI::StatusName(UserStatus status) {
    switch (status) {
        case UserStatus::Offline:
            return "Offline";
        case UserStatus::Available:
            return "Available";
        // Any value besides the two above reads as playing, the same split as the colour slot in
        // SetUser.
        default:
            return "Playing";
    }
}

void InvitationTileUI::Wire(engine::Text* name, engine::Text* status, engine::Image* img,
                            engine::Button* invite,
                            std::optional<std::array<engine::Color, 3>> colors) {
    _nameText = name;
    _statusTxt = status;
    _img = img;
    _inviteBtn = invite;
    _offlineAvailablePlayingColors = colors;
    // Each call adds a click handler, so a tile is to be wired once; a second call would raise
    // InviteClicked twice for one click.
    if (invite) invite->OnClick.Subscribe([this] { OnClickInvite(); });
}

void InvitationTileUI::SetUser(ZidoDizi::User user) {
    const UserStatus status = user.Status();
    const int slot = status == UserStatus::Offline ? 0 : status == UserStatus::Available ? 1 : 2;
    if (auto* t = _nameText.Get()) t->SetText(user.Name());
    if (auto* t = _statusTxt.Get()) {
        t->SetText(StatusName(status));
        t->SetColor(_offlineAvailablePlayingColors ? (*_offlineAvailablePlayingColors)[slot]
                                                   : engine::WHITE);
    }
    // The previous user's picture loading is dropped first, so that it cannot finish later and put
    // the wrong face on this row.
    StopAllRoutines();
    _imageTask = nullptr;
    // The address is worked out before the move below empties user, and the button is updated
    // after it, since UpdateButton reads _user.
    const std::string url = ZidoDizi::ResourceManager::AvatarUrlOf(user.Id(), user.AvatarUrl());
    _user = std::move(user);
    UpdateButton();
    // A tile that is inactive now gets no picture until SetUser is called again.
    if (!url.empty() && GetGameObject().ActiveInHierarchy()) StartRoutine(ShowPicture(url));
}

void InvitationTileUI::SetCanInvite(bool can) {
    _canInvite = can;
    UpdateButton();
}

void InvitationTileUI::UpdateButton() {
    if (auto* b = _inviteBtn.Get())
        b->SetInteractable(_canInvite && _user.Status() == UserStatus::Available);
}

engine::Routine InvitationTileUI::ShowPicture(std::string url) {
    return ZidoDizi::ShowPicture(_imageTask, _img, std::move(url));
}

void InvitationTileUI::OnClickInvite() {
    InviteClicked(this);
}

bool InvitationPanel::AtATable() {
    auto* driver = LevelManager::Instance();
    // The single-player driver returns an empty table id, so a private table counts as no table
    // here.
    return GameManager::MultiPlayer() && driver && !driver->InvitationTable().empty();
}

std::vector<ZidoDizi::User> InvitationPanel::Listed() {
    auto friends = MessengerManager::Friends();
    // Offline Ann, available Bob and available Al come out as Al, Bob, Ann. Names compare by
    // character code, so "Zoe" stands before "adam"; equal names keep the messenger's order.
    std::stable_sort(friends.begin(), friends.end(),
                     [](const ZidoDizi::User& a, const ZidoDizi::User& b) {
                         const bool aa = a.Status() == UserStatus::Available;
                         const bool ba = b.Status() == UserStatus::Available;
                         if (aa != ba) return aa;
                         return a.Name() < b.Name();
                     });
    auto* driver = AtATable() ? LevelManager::Instance() : nullptr;
    std::vector<ZidoDizi::User> out;
    for (auto& f : friends)
        if (!driver || !driver->SeatsAccount(f.Id())) out.push_back(std::move(f));
    return out;
}

void InvitationPanel::Show(bool animate, std::function<void()> completed) {
    ShowHidable::Show(animate, std::move(completed));
    Rebuild();
    // The other side of a friend request may have accepted it since the sign-in; the list
    // redraws when the answer brings someone new.
    MessengerManager::RefreshFriends();
}

void InvitationPanel::Update() {
    if (Showing() && _shownChanges != MessengerManager::Changes()) Rebuild();
}

void InvitationPanel::Rebuild() {
    // Noted before the rows are built, so a change that comes in meanwhile still differs at the
    // next Update and brings another rebuild.
    _shownChanges = MessengerManager::Changes();
    auto& world = GetWorld();
    _tiles.Clear(world);
    const bool table = AtATable();
    const auto friends = Listed();
    for (const auto& f : friends) {
        auto* tile = _tiles.Add(world, _tileTemplate, _content.Get());
        if (!tile) break;
        tile->SetCanInvite(table);
        tile->SetUser(f);
        Listen(tile->InviteClicked, [this](InvitationTileUI* t) { OnInviteClicked(t); });
        engine::Debug("Friend Status " + InvitationTileUI::StatusName(f.Status()));
    }
    if (auto* note = _note.Get())
        note->SetText(friends.empty() ? NO_FRIENDS_TEXT : table ? "" : NO_TABLE_TEXT);
}

void InvitationPanel::OnInviteClicked(InvitationTileUI* tile) {
    // The buttons date from the last Rebuild, and leaving a table does not move the messenger's
    // counter, so a row can still be clickable after the table is gone.
    if (!AtATable()) return;  // nothing to invite to
    auto* driver = LevelManager::Instance();
    const auto info = driver->RoomInfo();
    Invitation inv;
    // The inviter's id and the state are left out, as InviteFriend sets them itself.
    inv.roomId = driver->InvitationTable();
    inv.roomInfoId = info ? info->Id() : std::string();
    inv.friendId = tile->User().Id();
    inv.inviteIndex = _targetSeatIndex;
    InvitationManager::InviteFriend(inv);
    Hide(true, nullptr);
}

}  // namespace ZidoDizi
