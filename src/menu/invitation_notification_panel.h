#pragma once
// The invitation notice every scene shares: it queues incoming invitations and the answers to
// the player's own, and shows them one at a time with the other player's picture. An invitation
// waits 10 seconds for Accept or Reject and then counts as rejected; an answer shows 3 seconds.
//
// When the other player or the stake level is not known here (a friend added after the friends
// list was fetched), the notice says "A friend" and the stake level's id; an invitation to a
// stake level this game does not know cannot be taken, so Accept turns it down.
// The "Are you sure?" pop-up answered after its invitation timed out does nothing: the rejection
// has gone and the notice is gone.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "account/image_task.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"
#include "social/invitation.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class InvitationNotificationPanel : public ShowHidable, public IInvitationReceiver {
  public:
    static constexpr float NOTIFICATION_TIME_OUT = 10;
    static constexpr float REPLY_TIME_OUT = 3;
    static constexpr const char* UNKNOWN_USER_NAME = "A friend";

    const ZidoDizi::Invitation& Invitation() const { return _invitation; }
    std::size_t Queued() const { return _invitationQueue.size(); }
    const engine::Text* NoticeText() const { return _text.Get(); }

    void OnReceiveInvitation(ZidoDizi::Invitation invitation) override;
    void OnReceiveInvitationReply(ZidoDizi::Invitation invitation) override;
    void Accept();
    void Reject();

    void OnShowCompleted() override;
    void Hide(bool animate, std::function<void()> completed) override;
    void OnHideCompleted() override;
    // A notice beside the screens, answered with its own buttons or leaving by itself.
    BackKey OnBackKey() const override { return BackKey::PassesThrough; }

    // The notice for an item: "Ann is Invited to Bronze Table", "Bob Can't Play Right Now".
    static std::string NoticeFor(const ZidoDizi::Invitation& invitation);

    // Scene data.
    void Wire(engine::Image* img, engine::Text* text, engine::Button* reject,
              engine::Button* accept);

  protected:
    void Update() override;

  private:
    void Enqueue(ZidoDizi::Invitation invitation);
    void ShowNext();
    void Put(const ZidoDizi::Invitation& invitation);
    void TakeInvitation();
    void TimeOut();
    engine::Routine TimeOutAfter(float seconds);

    engine::Ref<engine::Image> _img;
    engine::Ref<engine::Text> _text;
    engine::Ref<engine::Button> _rejectBtn;
    engine::Ref<engine::Button> _acceptBtn;
    std::deque<ZidoDizi::Invitation> _invitationQueue;
    std::shared_ptr<ImageTask> _imgTask;
    ZidoDizi::Invitation _invitation;
    engine::RoutineHandle _timeOut;
    // Counts the items put on screen: a pop-up answer for an earlier one is stale.
    int _shown = 0;
};

}  // namespace ZidoDizi
