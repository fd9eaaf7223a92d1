/*
 * Queues invitations and replies to them, and shows them one at a time. Enqueue leads to ShowNext,
 * which fills the panel through Put and shows it; the finished show starts a timer. Accept, Reject
 * or the timeout then hides the panel, and the end of hiding calls ShowNext again. An invitation
 * in the Waiting state can be answered, while any other state is presented as a refusal with no
 * buttons.
 */
#include "menu/invitation_notification_panel.h"

#include "account/resource_manager.h"
#include "engine/world.h"
#include "menu/shared_ui_manager.h"
#include "session/game_manager.h"
#include "social/messenger_manager.h"

namespace ZidoDizi {

void InvitationNotificationPanel::Wire(engine::Image* img, engine::Text* text,
                                       engine::Button* reject, engine::Button* accept) {
    _img = img;
    _text = text;
    _rejectBtn = reject;
    _acceptBtn = accept;
    if (reject) reject->OnClick.Subscribe([this] { Reject(); });
    if (accept) accept->OnClick.Subscribe([this] { Accept(); });
}

void InvitationNotificationPanel::OnReceiveInvitation(ZidoDizi::Invitation invitation) {
    Enqueue(std::move(invitation));
}

void InvitationNotificationPanel::OnReceiveInvitationReply(ZidoDizi::Invitation invitation) {
    Enqueue(std::move(invitation));
}

void InvitationNotificationPanel::Enqueue(ZidoDizi::Invitation invitation) {
    _invitationQueue.push_back(std::move(invitation));
    ShowNext();
}

void InvitationNotificationPanel::ShowNext() {
    // While a notice is up the new entry just stays queued; OnHideCompleted comes back for it.
    if (_invitationQueue.empty() || Showing()) return;
    auto next = std::move(_invitationQueue.front());
    _invitationQueue.pop_front();
    Put(next);
    Show(true, nullptr);
}

// A waiting invitation names the inviter, a reply names the invited friend. An unknown or nameless
// user gets the placeholder name, and an unknown level is shown by its id.
std::string InvitationNotificationPanel::NoticeFor(const ZidoDizi::Invitation& inv) {
    const bool waiting = inv.state == InvitationState::Waiting;
    const auto* user = MessengerManager::GetUserById(waiting ? inv.inviterId : inv.friendId);
    const std::string name = user && !user->Name().empty() ? user->Name() : UNKNOWN_USER_NAME;
    if (!waiting) return name + " Can't Play Right Now";
    const auto level = ResourceManager::GetRoomInfoById(inv.roomInfoId);
    const std::string table = level ? level->Name() : inv.roomInfoId;
    // The stake levels' own names mostly end in "Table" already ("Bronze Table").
    const std::string suffix = " Table";
    // The length test guards the subtraction, which would wrap for a short name. "Bronze Table"
    // has 12 letters, so the comparison starts at 6 and matches; "Bronze" does not match and gets
    // the suffix.
    const bool named = table.size() >= suffix.size() &&
                       table.compare(table.size() - suffix.size(), suffix.size(), suffix) == 0;
    return name + " is Invited to " + table + (named ? "" : suffix);
}

void InvitationNotificationPanel::Put(const ZidoDizi::Invitation& inv) {
    _invitation = inv;
    // Numbers the notices, so that a confirmation opened for one can tell whether another has
    // taken its place.
    ++_shown;
    const bool waiting = inv.state == InvitationState::Waiting;
    const auto* user = MessengerManager::GetUserById(waiting ? inv.inviterId : inv.friendId);
    _imgTask = user && !user->AvatarUrl().empty()
                   ? ImageTask::Create(user->AvatarUrl(), true, false)
                   : nullptr;
    // Removes the previous sender's picture until Update finds the new one loaded, or for good
    // when there is none.
    if (auto* img = _img.Get()) img->SetSprite(nullptr);
    if (auto* t = _text.Get()) t->SetText(NoticeFor(inv));
    if (auto* b = _rejectBtn.Get()) b->GetGameObject().SetActive(waiting);
    if (auto* b = _acceptBtn.Get()) b->GetGameObject().SetActive(waiting);
}

void InvitationNotificationPanel::Update() {
    if (_imgTask && _imgTask->IsDone())
        if (auto* img = _img.Get()) img->SetSprite(_imgTask->Sprite());
}

void InvitationNotificationPanel::OnShowCompleted() {
    // The time starts after the show animation, so the player gets the full span to read. Stopping
    // the old timer first keeps a single one running.
    StopRoutine(_timeOut);
    _timeOut = StartRoutine(TimeOutAfter(
        _invitation.state == InvitationState::Waiting ? NOTIFICATION_TIME_OUT : REPLY_TIME_OUT));
}

engine::Routine InvitationNotificationPanel::TimeOutAfter(float seconds) {
    co_await engine::WaitSeconds{seconds};
    TimeOut();
}

void InvitationNotificationPanel::TimeOut() {
    // Cleared first because this runs inside the timer routine: Hide stops whatever _timeOut holds
    // and would otherwise stop its own caller.
    _timeOut = {};
    // Letting an invitation run out counts as rejecting it; a reply needs no answer.
    if (_invitation.state == InvitationState::Waiting) InvitationReplied(_invitation, false);
    if (Showing()) Hide(true, nullptr);
}

void InvitationNotificationPanel::Hide(bool animate, std::function<void()> completed) {
    StopRoutine(_timeOut);
    _timeOut = {};
    // Without an animation the base hides at once and has no completion of its own to report.
    const bool animated = animate && GetAnimator();
    ShowHidable::Hide(animate, [this, animated, completed] {
        // The queue moves on before the caller's completion runs, so the next notice may already
        // be up by then.
        if (!animated) OnHideCompleted();
        if (completed) completed();
    });
}

void InvitationNotificationPanel::OnHideCompleted() {
    ShowNext();
}

void InvitationNotificationPanel::Reject() {
    // The panel can still count as showing during its hide animation; without the second test a
    // late click would answer the same invitation twice.
    if (!Showing() || CurrentShowState() == ShowState::HideAnimation) return;
    // Replies before hiding, since a hide without animation can call ShowNext at once and
    // overwrite _invitation.
    InvitationReplied(_invitation, false);
    Hide(true, nullptr);
}

void InvitationNotificationPanel::Accept() {
    if (!Showing() || CurrentShowState() == ShowState::HideAnimation) return;
    if (!GameManager::PlayingGame()) return TakeInvitation();
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    if (!popUp) return;
    const int shown = _shown;
    engine::Ref<InvitationNotificationPanel> self = this;
    // The timer keeps running behind the pop-up. If notice 4 times out and notice 5 appears, the
    // numbers differ and neither button acts on the wrong invitation.
    auto still = [self, shown] { return self && self->_shown == shown && self->Showing(); };
    popUp->SetMViewModel({"Are you sure?",
                          "Currently Playing Game Will be interrupt you may loose chips",
                          {{"No",
                            [self, still] {
                                // "No" turns the invitation down rather than returning to it.
                                if (still()) self->Reject();
                            },
                            PopUpPanel::POSITIVE_COLOR},
                           {"Yes",
                            [self, still] {
                                if (still()) self->TakeInvitation();
                            },
                            PopUpPanel::NEGATIVE_COLOR}}});
    popUp->Show(true, nullptr);
}

void InvitationNotificationPanel::TakeInvitation() {
    // A copy, because _invitation changes as soon as the next notice is put up.
    const auto inv = _invitation;
    const auto level = ResourceManager::GetRoomInfoById(inv.roomInfoId);
    if (!level || inv.roomId.empty()) {
        // Not a table this game can open: it goes back as a rejection.
        Reject();
        return;
    }
    // Having exactly the level's chips is enough: for 500, a player with 500 coins enters and one
    // with 499 does not.
    if (ResourceManager::Coins() < level->Chips()) {
        if (auto* popUp = Menu::SharedUIManager::PopUpPanel()) {
            popUp->SetMViewModel({"Not Enough Chips?",
                                  "You don't have enough chips.Do you want to Open Store?",
                                  {{"Ok",
                                    [] {
                                        if (auto* store = Menu::SharedUIManager::StorePanel())
                                            store->Show(true, nullptr);
                                    },
                                    PopUpPanel::POSITIVE_COLOR}}});
            popUp->Show(true, nullptr);
        }
        // The invitation is rejected even while the store offer is open, so buying chips
        // afterwards does not bring it back.
        Reject();
        return;
    }
    // Acceptance raises no InvitationReplied here; the room id and invite index are handed to the
    // game load instead.
    GameManager::LoadTheGame(LoadGameData{true, inv.roomInfoId, inv.roomId, inv.inviteIndex});
    if (Showing()) Hide(true, nullptr);
}

}  // namespace ZidoDizi
