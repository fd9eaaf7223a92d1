#pragma once
// The game's local notifications: two channels registered once, notifications scheduled for a
// local moment (shown at once when it has come, else when it comes while the game runs), and
// cancelling all of them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/pref_manager.h"
#include "platform/notification_service.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class NotificationManager : public Singleton<NotificationManager> {
  public:
    static constexpr const char* IMPORTANT_CHANNEL_ID = "ImportantNotifications";
    static constexpr const char* SILENT_CHANNEL_ID = "DefaultNotifications";

    // No channel: the important one.
    static void ScheduleNotification(const std::string& title, const std::string& message,
                                     DateTimeTicks date,
                                     const std::optional<std::string>& channelId = std::nullopt);
    static void CancelAllNotification();

    // The service this World's manager uses; without one, the recording null (with a log line).
    static void UseService(engine::World& world,
                           std::function<std::unique_ptr<platform::NotificationService>()> make);
    platform::NotificationService* Service() const { return _service.get(); }

  protected:
    void OnInit() override;
    void Update() override;

  private:
    struct Scheduled {
        std::string title, message, channelId;
        DateTimeTicks date = 0;
    };
    void Schedule(Scheduled s);

    std::unique_ptr<platform::NotificationService> _service;
    std::vector<Scheduled> _scheduled;  // not yet due
};

}  // namespace ZidoDizi
