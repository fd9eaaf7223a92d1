#pragma once
// The game backend in-process: the same request handler the server runs, called on a worker
// thread of its own (password hashing takes a while and must not stall a frame), its
// completions queued on the World like the network client's.
#include <memory>
#include <string>

#include "platform/backend_service.h"
#include "services/backend/api.h"
#include "services/rooms/token_verifier.h"

namespace platform::local {

class LocalBackendService final : public BackendService {
  public:
    enum class Mode {
        Worker,  // the game: one worker thread, operations in the order they were sent
        Inline,  // tests: handled inside Send (the completion still waits for the next frame)
    };
    LocalBackendService(engine::World& world, std::shared_ptr<services::backend::Api> api,
                        Mode mode = Mode::Worker);
    ~LocalBackendService() override;

    void Send(const std::string& operation, const engine::Json& body, Completion done) override;
    std::string Where() const override { return "embedded"; }
    bool WaitIdle(int millis) override;
    // The request handler itself, for what the game runs beside it (the chat's friends lists).
    const std::shared_ptr<services::backend::Api>& SharedApi() const { return _api; }

  private:
    struct Worker;
    engine::World& _world;
    std::shared_ptr<services::backend::Api> _api;
    PendingCounter _pending;  // before the worker: its last jobs still count down here
    std::unique_ptr<Worker> _worker;
};

// What the embedded backend opens with in `dataFolder`: its SQLite file there, and a realtime
// secret made once for this install and kept in a file only its owner can read. Empty secret and
// `error` set when the secret cannot be read or made.
services::backend::BackendOptions EmbeddedBackendOptions(const std::string& dataFolder,
                                                         std::string& error);

// Whether a realtime token's sign-in session still holds, by the embedded backend, for the relay
// and the chat of this process: a token of no session (the device's own, before any sign-in)
// gets in; one of a session that signed out or expired, or of a backend that is gone, does not.
services::rooms::SessionCheck EmbeddedSessions(std::weak_ptr<services::backend::Api> backend);
// Runs `end` with the id of each session the backend ends early (a sign-out), on the World's
// main thread at its next frame: the backend tells on its worker thread, and the relay and the
// chat of this process run on the main thread.
void OnEndedSessions(services::backend::Api& backend, engine::World& world,
                     std::function<void(const std::string& sessionId)> end);

// The embedded backend of this install, or null with `error` set (the game then runs without
// online services and says why in the log). `storeSecret` checks purchase receipts; empty: none
// is accepted.
std::unique_ptr<BackendService> OpenEmbeddedBackend(engine::World& world,
                                                    const std::string& dataFolder,
                                                    std::string& error,
                                                    const std::string& storeSecret = {});

}  // namespace platform::local
