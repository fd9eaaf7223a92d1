#include "platform/notification_service.h"

#include "engine/log.h"

namespace platform {

void RecordingNotificationService::Send(const std::string& title, const std::string& text,
                                        const std::string& channelId) {
    // The title only: a message may carry a player's words.
    engine::Log("Notification kept (no notification service): " + title + " on " + channelId);
    shown.push_back({title, text, channelId});
}

}  // namespace platform
