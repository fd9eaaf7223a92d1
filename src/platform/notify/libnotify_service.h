#pragma once
// Notifications on the desktop's notification service. Opened only when a service answers on the
// session bus; otherwise the game keeps the recording null.
#include <map>
#include <memory>

#include "platform/notification_service.h"

namespace platform::notify {

class LibNotifyService final : public NotificationService {
  public:
    // None when libnotify cannot start or no notification server answers.
    static std::unique_ptr<LibNotifyService> Open(const std::string& appName);
    ~LibNotifyService() override;

    void RegisterChannel(const NotificationChannel& channel) override;
    void Send(const std::string& title, const std::string& text,
              const std::string& channelId) override;
    void CancelAll() override;

  private:
    LibNotifyService() = default;
    std::map<std::string, NotificationChannel> _channels;
    std::vector<void*> _shown;  // NotifyNotification objects, closed by CancelAll
};

}  // namespace platform::notify
