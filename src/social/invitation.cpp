/*
 * Converts invitations, and the message that wraps them, to JSON and back. Writing puts out all
 * the members; reading returns nothing rather than a half-filled value. A receiver can sort
 * messages by TypeOf first and then call FromJsonText, which checks the type again and leaves the
 * inner object to Invitation::FromJson.
 */
#include "social/invitation.h"

namespace ZidoDizi {

engine::Json Invitation::ToJson() const {
    return engine::Json{{"id", id},
                        {"roomId", roomId},
                        {"roomInfoId", roomInfoId},
                        {"inviterId", inviterId},
                        {"friendId", friendId},
                        {"inviteIndex", inviteIndex},
                        {"state", static_cast<std::int32_t>(state)}};
}

std::optional<Invitation> Invitation::FromJson(const engine::Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto text = [&](const char* key) { return engine::JsonString(json, key); };
    auto id = text("id"), roomId = text("roomId"), roomInfoId = text("roomInfoId"),
         inviterId = text("inviterId"), friendId = text("friendId");
    auto index = engine::JsonInt(json, "inviteIndex");
    auto state = engine::JsonInt(json, "state");
    // This asks whether each value was read, not what it is: an optional holding 0 is set, so seat
    // 0 and state 0 pass.
    if (!id || !roomId || !roomInfoId || !inviterId || !friendId || !index || !state)
        return std::nullopt;
    // Checked before the cast, which would accept a number no enumerator has. InvitationManager
    // treats every state but Waiting as a reply, so a 3 let through here would count as one.
    if (*state < 0 || *state > 2) return std::nullopt;
    return Invitation{*id,
                      *roomId,
                      *roomInfoId,
                      *inviterId,
                      *friendId,
                      *index,
                      static_cast<InvitationState>(*state)};
}

std::optional<std::string> Message::TypeOf(std::string_view text) {
    auto json = engine::ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    return engine::JsonString(*json, "type");
}

std::string InvitationMessage::ToJsonText() const {
    return engine::ToJsonText(engine::Json{{"type", type}, {"_invitation", _invitation.ToJson()}});
}

std::optional<InvitationMessage> InvitationMessage::FromJsonText(std::string_view text) {
    auto json = engine::ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    // Comparing optionals covers both cases: a missing type and a different one are refused alike.
    if (engine::JsonString(*json, "type") != std::optional<std::string>(MESSAGE_TYPE))
        return std::nullopt;
    auto it = json->find("_invitation");
    if (it == json->end()) return std::nullopt;
    auto invitation = ZidoDizi::Invitation::FromJson(*it);
    if (!invitation) return std::nullopt;
    return InvitationMessage(std::move(*invitation));
}

}  // namespace ZidoDizi
