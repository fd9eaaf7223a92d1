#pragma once
// Local notifications: channels the game registers once, notifications sent on a channel, and
// cancelling everything the game has shown.
#include <string>
#include <vector>

namespace platform {

enum class NotificationImportance { Default, High };

struct NotificationChannel {
    std::string id;
    std::string name;
    NotificationImportance importance = NotificationImportance::Default;
    std::string description;
};

class NotificationService {
  public:
    virtual ~NotificationService() = default;
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    // Shows it now; the game keeps notifications due later until their time.
    virtual void Send(const std::string& title, const std::string& text,
                      const std::string& channelId) = 0;
    virtual void CancelAll() = 0;
};

// No notification service on this desktop: what would have been shown is kept (and logged), so
// that tests and developers can see it.
class RecordingNotificationService final : public NotificationService {
  public:
    struct Shown {
        std::string title;
        std::string text;
        std::string channelId;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    void RegisterChannel(const NotificationChannel& channel) override {
        channels.push_back(channel);
    }
    void Send(const std::string& title, const std::string& text,
              const std::string& channelId) override;
    void CancelAll() override { shown.clear(); }

    std::vector<NotificationChannel> channels;
    std::vector<Shown> shown;
};

}  // namespace platform
