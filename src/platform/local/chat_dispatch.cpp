/*
 * Hands one message of the chat service to the listener callback that matches its type, with the
 * branch chosen at compile time for each alternative of the variant. A hook that is set runs
 * before the listener hears of the same message, so a client has stored its new id and state by
 * the time of OnConnected. Nothing is kept between calls.
 */
#include "platform/local/chat_dispatch.h"

#include "services/rooms/token_verifier.h"

namespace platform::local {

namespace chat = services::chat;

void DispatchChatMessage(IChatClientListener& listener, const chat::ServerMessage& message,
                         const std::string& ownUserId, const ChatDispatchHooks& hooks) {
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // The chain has no closing else: an alternative without a branch compiles and is
            // dropped silently.
            if constexpr (std::is_same_v<T, chat::Connected>) {
                if (hooks.connected) hooks.connected(m.userId);
                listener.OnConnected();
            } else if constexpr (std::is_same_v<T, chat::Refused>) {
                if (hooks.refused) hooks.refused(m);
                // Request "x", reason "y" and target "z" give "x refused: y (z)"; with no target
                // the brackets are left out.
                std::string line = m.request + " refused: " + m.reason;
                if (!m.to.empty()) line += " (" + m.to + ")";
                listener.DebugReturn(ChatDebugLevel::ERROR, line);
            } else if constexpr (std::is_same_v<T, chat::StatusUpdate>) {
                listener.OnStatusUpdate(m.user, m.status, m.gotMessage, m.message);
            } else if constexpr (std::is_same_v<T, chat::PrivateMessage>) {
                // The sender comes first in the channel name: "ann" writing to "bob" arrives as
                // "ann:bob".
                listener.OnPrivateMessage(m.sender, m.text, m.sender + ":" + ownUserId);
            } else if constexpr (std::is_same_v<T, chat::TopicMessage>) {
                listener.OnGetMessages(m.topic, {m.sender}, {m.text});
            } else if constexpr (std::is_same_v<T, chat::Subscribed>) {
                listener.OnSubscribed(m.topics, m.results);
            } else if constexpr (std::is_same_v<T, chat::Unsubscribed>) {
                listener.OnUnsubscribed(m.topics);
            } else if constexpr (std::is_same_v<T, chat::Disconnected>) {
                // The listener hears of it with OnDisconnected, once the connection is closed.
                if (hooks.ended)
                    hooks.ended(m.reason == chat::REASON_SIGNED_IN_ELSEWHERE
                                    ? ChatDisconnectCause::SignedInElsewhere
                                : m.reason == services::rooms::REASON_SIGNED_OUT
                                    ? ChatDisconnectCause::SignedOut
                                    : ChatDisconnectCause::ServerClosed);
            }
        },
        message);
}

}  // namespace platform::local
