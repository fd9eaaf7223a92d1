#pragma once
// The room relay of this process, for clients in this process: the embedded game's online table
// and the tests that seat several Worlds at one table. It hands each client's messages to the
// relay at once and routes the relay's answers to the clients' inboxes, which their Worlds empty
// at the start of their next frame. The relay's message rate is kept in each client's own time
// (its World's game clock): a table run faster than real time, as the bots and tests do, is not
// a flood.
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
    // A client's monotonic milliseconds.
    using Clock = std::function<std::int64_t()>;

    // The secret comes from the configuration; RandomSecret() makes one for a single run.
    explicit LocalRelay(services::rooms::RelayConfig config);
    ~LocalRelay();
    LocalRelay(const LocalRelay&) = delete;
    LocalRelay& operator=(const LocalRelay&) = delete;

    static std::string RandomSecret();

    services::rooms::ConnectionId Open(Inbox inbox, Clock clock);
    // The connection is gone: it leaves its room and hears nothing more.
    void Close(services::rooms::ConnectionId id);
    void Send(services::rooms::ConnectionId from, services::rooms::ClientMessage message);

    services::rooms::Relay& Relay() { return *_relay; }

  private:
    void Deliver(services::rooms::ConnectionId to,
                 const std::shared_ptr<const services::rooms::ServerMessage>& message);

    struct Link {
        Inbox inbox;
        Clock clock;
    };
    std::unordered_map<services::rooms::ConnectionId, Link> _links;
    services::rooms::ConnectionId _nextId = 1;
    std::int64_t _senderMillis = 0;  // the clock of the client whose message the relay handles
    std::unique_ptr<services::rooms::Relay> _relay;
};

}  // namespace platform::local
