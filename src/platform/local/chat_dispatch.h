#pragma once
// What both chat clients do with a message of the chat service: the listener's callback for it.
// The client's own bookkeeping comes first through the hooks (the accepted user id and the
// connected state; a refused sign-in; why the service ended the connection).
#include <functional>
#include <string>

#include "platform/chat_service.h"
#include "services/chat/chat_messages.h"

namespace platform::local {

struct ChatDispatchHooks {
    // Before OnConnected, with the user id the service accepted.
    std::function<void(const std::string& userId)> connected;
    // Before the refusal's DebugReturn line.
    std::function<void(const services::chat::Refused&)> refused;
    // The service ended the connection, which closes next; why, as the client tells it.
    std::function<void(ChatDisconnectCause cause)> ended;
};

// `ownUserId` is the client's accepted id, for the private message's channel name.
void DispatchChatMessage(IChatClientListener& listener,
                         const services::chat::ServerMessage& message, const std::string& ownUserId,
                         const ChatDispatchHooks& hooks);

}  // namespace platform::local
