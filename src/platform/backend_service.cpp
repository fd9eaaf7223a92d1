/*
 * Holds one backend service per World and turns raw answers into results. Until one is installed,
 * a fallback refuses operations through the World's queue. The counter lets a thread wait for
 * operations in flight, under its own mutex.
 */
#include "platform/backend_service.h"

#include <chrono>

#include "engine/world.h"

namespace platform {
namespace {
struct Installed {
    std::unique_ptr<BackendService> service;
};
}  // namespace

BackendService& BackendService::Of(engine::World& world) {
    auto& installed = world.Static<Installed>();
    // Created on first use, so callers get a valid reference; a later Install destroys this
    // service, and references to it must not be kept.
    if (!installed.service) installed.service = std::make_unique<UnavailableBackendService>(world);
    return *installed.service;
}

void BackendService::Install(engine::World& world, std::unique_ptr<BackendService> service) {
    world.Static<Installed>().service = std::move(service);
}

// Only status 200 counts as success. A 500 with an unreadable body gives "The game server answered
// with an error (HTTP 500)", an empty code and status 500.
BackendResult InterpretAnswer(int status, const std::string& body, std::string& ticket) {
    BackendResult result;
    auto json = engine::ParseJson(body);
    if (status == 200) {
        if (!json || !json->is_object()) {
            result.error =
                BackendFailure{"The game server sent an answer the game cannot read", "", status};
            return result;
        }
        if (auto t = engine::JsonString(*json, "ticket")) {
            ticket = *t;
            // The ticket stays inside the service: game code has no use for it.
            json->erase("ticket");
        }
        result.reply = std::move(*json);
        return result;
    }
    BackendFailure failure{
        "The game server answered with an error (HTTP " + std::to_string(status) + ")", "", status};
    if (json && json->is_object() && json->contains("error") && (*json)["error"].is_object()) {
        const auto& error = (*json)["error"];
        // An empty message keeps the general text, so the player has something to read.
        if (auto m = engine::JsonString(error, "message"); m && !m->empty()) failure.message = *m;
        if (auto c = engine::JsonString(error, "code")) failure.code = *c;
    }
    // A refused ticket is of no further use; the next sign-in brings a new one.
    if (failure.code == "NotAuthenticated") ticket.clear();
    result.error = std::move(failure);
    return result;
}

void UnavailableBackendService::Send(const std::string&, const engine::Json&, Completion done) {
    // The lambda captures only the callback, not the service, which may therefore be replaced
    // before it runs.
    _world.Post([done = std::move(done)] {
        if (done) done(BackendResult{BackendFailure{MESSAGE, "Unavailable", 0}, {}});
    });
}

void PendingCounter::Add() {
    std::lock_guard lock(_mutex);
    ++_pending;
}

void PendingCounter::Done() {
    {
        // The lock ends before the notification, so a woken waiter need not block on it.
        std::lock_guard lock(_mutex);
        --_pending;
    }
    _changed.notify_all();
}

bool PendingCounter::WaitZero(int millis) {
    std::unique_lock lock(_mutex);
    // The count is tested before waiting: at zero this returns true at once, while WaitZero(0)
    // with one pending returns false.
    return _changed.wait_for(lock, std::chrono::milliseconds(millis),
                             [this] { return _pending == 0; });
}

}  // namespace platform
