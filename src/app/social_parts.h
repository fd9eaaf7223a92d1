#pragma once
// The screens of friends and invitations as the scenes build them: the invite list (menu and
// table), the invitation notice (shared by every scene) and the invite buttons over empty seats.
#include <vector>

#include "engine/world.h"

namespace ZidoDizi {
class InvitationNotificationPanel;
class InvitationPanel;
class InvitationSeatPanel;
}  // namespace ZidoDizi

namespace app {

ZidoDizi::InvitationPanel* BuildInvitationPanel(engine::World& w, engine::GameObject* root);
ZidoDizi::InvitationNotificationPanel* BuildInvitationNotification(engine::World& w,
                                                                   engine::GameObject* shared);
// `seatViews`: the five seat views, shown while a player sits in them.
ZidoDizi::InvitationSeatPanel* BuildInvitationSeatPanel(
    engine::World& w, engine::GameObject* table, const std::vector<engine::GameObject*>& seatViews,
    ZidoDizi::InvitationPanel* list);

}  // namespace app
