/*
 * Holds notifications in memory until their moment comes, then hands them to a platform service.
 * The static calls go through the World's single manager, which sends a due notification at once
 * and queues a later one; Update drains the queue as the clock passes each date. UseService has to
 * run before OnInit, which asks the factory for a service once.
 */
#include "rewards/notification_manager.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {

struct ServiceFactory {
    std::function<std::unique_ptr<platform::NotificationService>()> make;
};

}  // namespace

void NotificationManager::UseService(
    engine::World& world, std::function<std::unique_ptr<platform::NotificationService>()> make) {
    world.Static<ServiceFactory>().make = std::move(make);
}

void NotificationManager::OnInit() {
    Singleton::OnInit();
    auto& make = GetWorld().Static<ServiceFactory>().make;
    _service = make ? make() : nullptr;
    // The fallback keeps _service non-null from here on; Schedule, Update and
    // CancelAllNotification rely on that and call it unchecked.
    if (!_service) {
        engine::Log("No notification service answers; notifications are kept in memory");
        _service = std::make_unique<platform::RecordingNotificationService>();
    }
    _service->RegisterChannel({IMPORTANT_CHANNEL_ID, "Important Channel",
                               platform::NotificationImportance::High, "Important notifications"});
    _service->RegisterChannel({SILENT_CHANNEL_ID, "Normal Channel",
                               platform::NotificationImportance::Default, "Normal notifications"});
}

void NotificationManager::ScheduleNotification(const std::string& title, const std::string& message,
                                               DateTimeTicks date,
                                               const std::optional<std::string>& channelId) {
    auto* m = Instance();
    // Without a manager the request is dropped, not kept for later.
    if (!m) return;
    m->Schedule({title, message, channelId.value_or(IMPORTANT_CHANNEL_ID), date});
}

void NotificationManager::Schedule(Scheduled s) {
    if (s.date <= NowTicks())
        _service->Send(s.title, s.message, s.channelId);
    else
        _scheduled.push_back(std::move(s));
}

void NotificationManager::CancelAllNotification() {
    auto* m = Instance();
    if (!m) return;
    m->_scheduled.clear();
    m->_service->CancelAll();
}

void NotificationManager::Update() {
    if (_scheduled.empty()) return;
    // Due ones in the order of their moments; the local clock may also jump forward past many.
    const DateTimeTicks now = NowTicks();
    // Stable, so equal dates go out in the order they were scheduled. With now = 10 and dates 12,
    // 5, 9 the list becomes 5, 9, 12 and due points at 12.
    std::stable_sort(_scheduled.begin(), _scheduled.end(),
                     [](const Scheduled& a, const Scheduled& b) { return a.date < b.date; });
    auto due = std::find_if(_scheduled.begin(), _scheduled.end(),
                            [now](const Scheduled& s) { return s.date > now; });
    // Due entries leave the list before the first Send, so scheduling or cancelling from inside
    // Send could not upset the loop.
    std::vector<Scheduled> ready(std::make_move_iterator(_scheduled.begin()),
                                 std::make_move_iterator(due));
    _scheduled.erase(_scheduled.begin(), due);
    for (const auto& s : ready) _service->Send(s.title, s.message, s.channelId);
}

}  // namespace ZidoDizi
