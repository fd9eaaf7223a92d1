#pragma once
// The game backend as a client sees it: send an operation ("login/device", "player/info", ...)
// with a JSON body, get the reply object or an error whose message a player may read. The
// operations and their bodies are those of docs/server-api.md.
//
// The service keeps the session ticket of the last sign-in reply and sends it with every later
// operation, so game code never handles it. A completion always runs on the main thread, at the
// start of a later frame of the World; never inside Send.
//
// Reached per World: BackendService::Of(world). Main thread only.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/json.h"

namespace engine {
class World;
}

namespace platform {

struct BackendFailure {
    std::string message;  // for the player: the sign-in screens show it
    std::string code;     // the API's error code ("InvalidCredentials", ...), empty when none came
    int status = 0;       // the HTTP status, 0 when no answer came
};

struct BackendResult {
    std::optional<BackendFailure> error;
    engine::Json reply = engine::Json::object();  // the reply object on success
    bool Ok() const { return !error.has_value(); }
};

class BackendService {
  public:
    using Completion = std::function<void(const BackendResult&)>;

    // The service of this World; one that refuses everything until another is installed.
    static BackendService& Of(engine::World& world);
    static void Install(engine::World& world, std::unique_ptr<BackendService> service);

    virtual ~BackendService() = default;

    // Sends one operation. `done` may be empty.
    virtual void Send(const std::string& operation, const engine::Json& body, Completion done) = 0;
    // Where the operations go, for messages and the log ("embedded" in-process).
    virtual std::string Where() const = 0;

    bool HasTicket() const { return !_ticket->empty(); }
    void ForgetTicket() { _ticket->clear(); }

    // Blocks until every operation sent so far has queued its completion on the World, or the
    // time is up; the completions themselves still run at the next frame. For tests and shutdown.
    virtual bool WaitIdle(int millis) = 0;

  protected:
    const std::string& Ticket() const { return *_ticket; }
    // The ticket's holder, for completions queued on the World: they keep it alive, so a
    // service replaced in between is no danger.
    std::shared_ptr<std::string> TicketHolder() const { return _ticket; }

  private:
    std::shared_ptr<std::string> _ticket = std::make_shared<std::string>();
};

// Turns an answer (HTTP status and body text) into a result, and keeps in `ticket` the ticket
// that a sign-in reply carries. Main thread.
BackendResult InterpretAnswer(int status, const std::string& body, std::string& ticket);

// No backend: every operation fails at the next frame with a plain message.
class UnavailableBackendService final : public BackendService {
  public:
    static constexpr const char* MESSAGE = "The game's online services are not available";
    explicit UnavailableBackendService(engine::World& world) : _world(world) {}
    void Send(const std::string& operation, const engine::Json& body, Completion done) override;
    std::string Where() const override { return "nowhere"; }
    bool WaitIdle(int) override { return true; }

  private:
    engine::World& _world;
};

// Counts operations in flight for WaitIdle; shared by the implementations with a worker.
class PendingCounter {
  public:
    void Add();
    void Done();
    bool WaitZero(int millis);

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _pending = 0;
};

}  // namespace platform
