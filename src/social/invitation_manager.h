#pragma once
// Turns table invitations into private chat messages and back. An invitation is shown only when
// the chat's authenticated sender is its inviter, a reply only when the sender is the invited
// friend and the invitation is the player's own; a reply also has to answer an invitation this
// run sent and has not had an answer to yet, so that a stray or repeated reply shows nothing.
// Everything else the messenger carries is left alone.
#include <set>
#include <string>
#include <tuple>

#include "social/invitation.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class InvitationManager : public Singleton<InvitationManager> {
  public:
    // The caller fills roomId, roomInfoId, friendId and inviteIndex.
    static void InviteFriend(Invitation invitation);

    IInvitationReceiver* InvitationReceiver() const { return _invitationReceiver; }
    // Replaces the receiver (none is allowed); the old one's answers are no longer heard.
    void SetInvitationReceiver(IInvitationReceiver* receiver);

    // The player id invitations are sent as (the backend session's).
    static std::string OwnId();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void OnGotMessage(const std::string& sender, const std::string& message);
    void OnInvitationReplied(Invitation invitation, bool accept);
    void Send(const Invitation& invitation, const std::string& to);
    using Key = std::tuple<std::string, std::string, std::int32_t>;  // room, friend, seat
    static Key KeyOf(const Invitation& i) { return {i.roomId, i.friendId, i.inviteIndex}; }

    IInvitationReceiver* _invitationReceiver = nullptr;
    engine::ConnectionId _replied = 0;
    engine::ConnectionId _gotMessage = 0;
    bool _listening = false;
    // Invitations sent and not answered yet.
    std::set<Key> _sent;
};

}  // namespace ZidoDizi
