/*
 * Carries table invitations over the messenger's private chat, in both directions. InviteFriend
 * stamps the player's own id on an invitation, notes it in _sent and sends it; the friend's copy
 * comes in through OnGotMessage and goes to the receiver. The receiver's answer travels back
 * through OnInvitationReplied with only the state changed, and the inviter's OnGotMessage matches
 * it against _sent. Messages are heard only between OnEnable and OnDisable.
 */
#include "social/invitation_manager.h"

#include <algorithm>
#include <cctype>

#include "account/poker_backend_manager.h"
#include "engine/log.h"
#include "social/messenger_manager.h"

namespace ZidoDizi {

std::string InvitationManager::OwnId() {
    auto* backend = PokerBackendManager::Instance();
    return backend ? backend->PlayerId() : std::string();
}

void InvitationManager::InviteFriend(Invitation invitation) {
    auto* self = Instance();
    invitation.inviterId = OwnId();
    invitation.id = invitation.inviterId;
    invitation.state = InvitationState::Waiting;
    // A set holds one entry for the same room, friend and seat, so inviting a friend twice to one
    // seat still leaves room for a single answer.
    if (self) self->_sent.insert(KeyOf(invitation));
    MessengerManager::SendMessage(invitation.friendId, InvitationMessage(invitation).ToJsonText());
}

void InvitationManager::SetInvitationReceiver(IInvitationReceiver* receiver) {
    // The old receiver is used here once more, so a receiver that goes away has to be replaced, or
    // set to null, while it still exists.
    if (_invitationReceiver) _invitationReceiver->InvitationReplied.Unsubscribe(_replied);
    _invitationReceiver = receiver;
    _replied = 0;
    if (receiver)
        _replied =
            receiver->InvitationReplied.Subscribe([this](Invitation invitation, bool accept) {
                OnInvitationReplied(invitation, accept);
            });
}

void InvitationManager::OnEnable() {
    if (Instance() != this || _listening) return;
    _gotMessage = MessengerManager::GotMessage().Subscribe(
        [this](std::string sender, std::string message) { OnGotMessage(sender, message); });
    _listening = true;
}

void InvitationManager::OnDisable() {
    // OnDestroy calls this again after a normal disable; the flag makes the second call do
    // nothing.
    if (!_listening) return;
    MessengerManager::GotMessage().Unsubscribe(_gotMessage);
    _listening = false;
}

void InvitationManager::OnDestroy() {
    OnDisable();
    SetInvitationReceiver(nullptr);
}

void InvitationManager::OnGotMessage(const std::string& sender, const std::string& message) {
    engine::Debug("Get Invitation $" + message);
    // A text with no readable type gives an empty optional, which never equals a filled one, so
    // ordinary chat ends here too.
    if (Message::TypeOf(message) != std::optional<std::string>(InvitationMessage::MESSAGE_TYPE))
        return;
    auto read = InvitationMessage::FromJsonText(message);
    if (!read) return;
    const Invitation inv = read->Invitation();
    // OwnId is empty without a backend. Without the first test, a message with an empty inviterId
    // would then count as the player's own.
    const bool mine = !inv.inviterId.empty() && inv.inviterId == OwnId();
    if (inv.state == InvitationState::Waiting) {
        if (mine || sender != inv.inviterId) return;
        if (_invitationReceiver) _invitationReceiver->OnReceiveInvitation(inv);
    } else {
        // A reply still names the original inviter, so here the own id must be in inviterId and
        // the sender must be the friend who was asked.
        if (!mine || sender != inv.friendId) return;
        // One answer per invitation sent: a forged or repeated reply has nothing to answer.
        if (_sent.erase(KeyOf(inv)) == 0) return;
        if (_invitationReceiver) _invitationReceiver->OnReceiveInvitationReply(inv);
    }
}

void InvitationManager::OnInvitationReplied(Invitation invitation, bool accept) {
    // Room, friend and seat go back untouched, because the inviter builds the key for _sent from
    // them.
    invitation.state = accept ? InvitationState::Accepted : InvitationState::Rejected;
    Send(invitation, invitation.inviterId);
}

void InvitationManager::Send(const Invitation& invitation, const std::string& to) {
    MessengerManager::SendMessage(to, InvitationMessage(invitation).ToJsonText());
}

void InvitationManager::Update() {
    // Developer key: an invitation to seat 2 of no table, to the first friend that qualifies.
    if (!GetWorld().App().DeveloperMode() || !GetWorld().GetInput().GetKeyDown(engine::Key::M))
        return;
    Invitation inv;
    inv.inviteIndex = 2;
    for (const auto& f : MessengerManager::Friends()) {
        std::string name = f.Name();
        // Lower case makes the name test ignore capitals; the unsigned char matters because
        // tolower is undefined for negative values, which bytes of non-English letters can be.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.find("tulvex") == std::string::npos) {
            inv.friendId = f.Id();
            break;
        }
    }
    InviteFriend(inv);
}

}  // namespace ZidoDizi
