#pragma once
// A table invitation and the private chat message it travels in. The message is one JSON object,
// {"type":"invitation","_invitation":{...}}, read member by member on arrival; anything of
// another shape is not an invitation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/event.h"
#include "engine/json.h"

namespace ZidoDizi {

enum class InvitationState : std::int32_t { Waiting = 0, Accepted = 1, Rejected = 2 };

struct Invitation {
    std::string id;          // the inviter's player id
    std::string roomId;      // the room-service room of the inviter's table
    std::string roomInfoId;  // the stake level of that table
    std::string inviterId;
    std::string friendId;
    std::int32_t inviteIndex = 0;  // the seat offered, table-wide
    InvitationState state = InvitationState::Waiting;

    engine::Json ToJson() const;
    // Nothing when a member is missing or of another type, or the state is not one of the three.
    static std::optional<Invitation> FromJson(const engine::Json& json);
    friend bool operator==(const Invitation&, const Invitation&) = default;
};

class Message {
  public:
    std::string type;
    // The kind of a message text; nothing when it is not a JSON object with a text "type".
    static std::optional<std::string> TypeOf(std::string_view text);
};

class InvitationMessage : public Message {
  public:
    static constexpr const char* MESSAGE_TYPE = "invitation";

    explicit InvitationMessage(ZidoDizi::Invitation invitation)
        : _invitation(std::move(invitation)) {
        type = MESSAGE_TYPE;
    }
    const ZidoDizi::Invitation& Invitation() const { return _invitation; }

    std::string ToJsonText() const;
    // Nothing unless the text is an invitation message of the whole expected shape.
    static std::optional<InvitationMessage> FromJsonText(std::string_view text);

  private:
    ZidoDizi::Invitation _invitation;
};

// Who shows invitations and replies to the player, and tells the manager the player's answer.
class IInvitationReceiver {
  public:
    virtual ~IInvitationReceiver() = default;
    engine::Event<Invitation, bool> InvitationReplied;
    virtual void OnReceiveInvitation(Invitation invitation) = 0;
    virtual void OnReceiveInvitationReply(Invitation invitation) = 0;
};

}  // namespace ZidoDizi
