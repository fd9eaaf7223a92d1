/*
 * Writes a chat client's debug messages to the log, whatever their level.
 */
#include "social/chat_client_listener.h"

#include "engine/log.h"

namespace ZidoDizi {

void ChatClientListener::DebugReturn(platform::ChatDebugLevel, const std::string& message) {
    engine::Log(message);
}

}  // namespace ZidoDizi
