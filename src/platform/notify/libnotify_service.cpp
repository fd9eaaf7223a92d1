/*
 * Shows notifications through libnotify and holds a reference to each one shown, so that CancelAll
 * can close them later. Open is the only way to get an instance: it starts libnotify, and the
 * instance's destructor shuts it down. Send uses the channel registered under the given id to
 * choose urgency and category.
 */
#include "platform/notify/libnotify_service.h"

#include <libnotify/notify.h>

#include "engine/log.h"

namespace platform::notify {

std::unique_ptr<LibNotifyService> LibNotifyService::Open(const std::string& appName) {
    // Without a session bus, asking for the server would only wait for nothing.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return nullptr;
    if (!notify_is_initted() && !notify_init(appName.c_str())) return nullptr;
    char* name = nullptr;
    // Succeeds only when a notification server replies; the name it fills in is ours to free.
    if (!notify_get_server_info(&name, nullptr, nullptr, nullptr)) {
        notify_uninit();
        return nullptr;
    }
    engine::Log(std::string("Notifications through ") + (name ? name : "the desktop"));
    g_free(name);
    return std::unique_ptr<LibNotifyService>(new LibNotifyService());
}

LibNotifyService::~LibNotifyService() {
    // Gives back the references only; unlike CancelAll, it closes nothing on the desktop.
    for (void* n : _shown) g_object_unref(G_OBJECT(n));
    notify_uninit();
}

void LibNotifyService::RegisterChannel(const NotificationChannel& channel) {
    // Registering an id again replaces its settings for later sends.
    _channels[channel.id] = channel;
}

void LibNotifyService::Send(const std::string& title, const std::string& text,
                            const std::string& channelId) {
    NotifyNotification* n = notify_notification_new(title.c_str(), text.c_str(), nullptr);
    if (!n) return;
    // An id that was never registered still shows its notification, with low urgency and no
    // category.
    auto channel = _channels.find(channelId);
    // An important channel is a normal desktop notification; the default one a quiet, low one.
    // Critical is left alone: the desktop keeps those until they are dismissed.
    const bool important =
        channel != _channels.end() && channel->second.importance == NotificationImportance::High;
    notify_notification_set_urgency(n, important ? NOTIFY_URGENCY_NORMAL : NOTIFY_URGENCY_LOW);
    if (channel != _channels.end())
        notify_notification_set_category(n, ("x-shortstud." + channel->second.id).c_str());
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
        engine::Log(std::string("a notification was not shown: ") +
                    (error ? error->message : "no reason given"));
        if (error) g_error_free(error);
        g_object_unref(G_OBJECT(n));
        return;
    }
    // The reference made by notify_notification_new passes to _shown here; a failed show has
    // already released it above.
    _shown.push_back(n);
}

void LibNotifyService::CancelAll() {
    for (void* p : _shown) {
        auto* n = static_cast<NotifyNotification*>(p);
        notify_notification_close(n, nullptr);
        g_object_unref(G_OBJECT(n));
    }
    _shown.clear();
}

}  // namespace platform::notify
