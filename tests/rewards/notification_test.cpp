/*
 * Drives NotificationManager through its static calls and reads the results from a recording
 * service, under a local clock the test moves by hand. Messages are scheduled around one moment,
 * then the clock is advanced and the world stepped so that later ones come due. The clock lambda
 * reads `now` by reference, so assigning to `now` is all it takes to move time.
 */
#include <gtest/gtest.h>

#include "account/pref_manager.h"
#include "engine/world.h"
#include "rewards/notification_manager.h"

namespace {

using namespace ZidoDizi;
using Shown = platform::RecordingNotificationService::Shown;

TEST(Notifications, ChannelsScheduleAndCancel) {
    engine::World world;
    engine::World::Scope scope(world);
    DateTimeTicks now = 740011LL * TICKS_PER_DAY;
    SetLocalClock(world, [&] { return now; });
    NotificationManager::ScheduleNotification("early", "no manager yet", now);  // nothing, no crash
    auto* manager = world.CreateObject("Notifications")->AddComponent<NotificationManager>();
    auto* service = dynamic_cast<platform::RecordingNotificationService*>(manager->Service());
    ASSERT_NE(service, nullptr);  // no service set for this World: the recording null
    ASSERT_EQ(service->channels.size(), 2u);
    EXPECT_EQ(service->channels[0].id, "ImportantNotifications");
    EXPECT_EQ(service->channels[0].name, "Important Channel");
    EXPECT_EQ(service->channels[0].importance, platform::NotificationImportance::High);
    EXPECT_EQ(service->channels[1].id, "DefaultNotifications");
    EXPECT_EQ(service->channels[1].description, "Normal notifications");

    struct Case {
        const char* title;
        DateTimeTicks at;
        std::optional<std::string> channel;
    };
    // "in an hour" is scheduled before "in a minute", so the later check on their order proves
    // delivery by due time and not by scheduling order.
    const Case cases[] = {
        {"now, no channel", now, std::nullopt},
        {"past, silent", now - TICKS_PER_DAY, "DefaultNotifications"},
        {"in an hour", now + TICKS_PER_DAY / 24, std::nullopt},
        {"in a minute", now + 60 * TICKS_PER_SECOND, "DefaultNotifications"},
        {"tomorrow", now + TICKS_PER_DAY, std::nullopt},
    };
    for (const auto& c : cases)
        NotificationManager::ScheduleNotification(c.title, "m", c.at, c.channel);
    // No Step has run yet: messages due now or overdue are shown within the call. A missing
    // channel falls back to ImportantNotifications.
    EXPECT_EQ(service->shown,
              (std::vector<Shown>{{"now, no channel", "m", "ImportantNotifications"},
                                  {"past, silent", "m", "DefaultNotifications"}}));
    now += TICKS_PER_DAY / 12;  // two hours on: both later ones of today, soonest first
    world.Step(0.02);
    ASSERT_EQ(service->shown.size(), 4u);
    EXPECT_EQ(service->shown[2].title, "in a minute");
    EXPECT_EQ(service->shown[3].title, "in an hour");
    NotificationManager::CancelAllNotification();
    EXPECT_TRUE(service->shown.empty());
    // The clock now stands 2 + 48 = 50 hours after the start, well past the message due at 24
    // hours, so an empty list means it was dropped and is not just still waiting.
    now += 2 * TICKS_PER_DAY;
    world.Step(0.02);
    EXPECT_TRUE(service->shown.empty());  // tomorrow's was cancelled too
}

}  // namespace
