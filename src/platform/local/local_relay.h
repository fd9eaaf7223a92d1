#pragma once
// The room relay of this process, for clients in this process: the embedded game's online table
// and the tests that seat several Worlds at one table. It hands each client's messages to the
// relay at once and routes the relay's answers to the clients' inboxes, which their Worlds empty
// at the start of their next frame.
//
// One thread drives it and every client on it (the relay's own rule).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "services/rooms/relay.h"

namespace platform::local {

class LocalRelay {
  public:
    // What a client does with a message the relay addressed to it.
    using Inbox = std::function<void(const std::shared_ptr<const services::rooms::ServerMessage>&)>;

    // The secret comes from the configuration; RandomSecret() makes one for a single run.
    explicit LocalRelay(services::rooms::RelayConfig config);
    ~LocalRelay();
    LocalRelay(const LocalRelay&) = delete;
    LocalRelay& operator=(const LocalRelay&) = delete;

    static std::string RandomSecret();

    services::rooms::ConnectionId Open(Inbox inbox);
    // The connection is gone: it leaves its room and hears nothing more.
    void Close(services::rooms::ConnectionId id);
    void Send(services::rooms::ConnectionId from, services::rooms::ClientMessage message);

    services::rooms::Relay& Relay() { return *_relay; }

  private:
    void Deliver(services::rooms::ConnectionId to,
                 const std::shared_ptr<const services::rooms::ServerMessage>& message);

    std::unordered_map<services::rooms::ConnectionId, Inbox> _inboxes;
    services::rooms::ConnectionId _nextId = 1;
    std::unique_ptr<services::rooms::Relay> _relay;
};

}  // namespace platform::local
