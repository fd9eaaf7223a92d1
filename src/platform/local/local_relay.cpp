/*
 * Keeps one inbox per connection id. Send passes a message straight to the relay, and the relay's
 * answers come back through the callback given at construction, which ends in Deliver. Ids count
 * up from 1, so a client can use 0 for no connection.
 */
#include "platform/local/local_relay.h"

#include <sodium.h>

#include <stdexcept>

namespace platform::local {

using namespace services::rooms;

LocalRelay::LocalRelay(RelayConfig config)
    : _relay(std::make_unique<services::rooms::Relay>(
          std::move(config),
          [this](ConnectionId to, const std::shared_ptr<const ServerMessage>& m) {
              Deliver(to, m);
          })) {}

LocalRelay::~LocalRelay() = default;

std::string LocalRelay::RandomSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // Two digits per byte and the closing zero: 32 bytes make 64 digits in 65 chars.
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

ConnectionId LocalRelay::Open(Inbox inbox) {
    ConnectionId id = _nextId++;
    _inboxes.emplace(id, std::move(inbox));
    return id;
}

void LocalRelay::Close(ConnectionId id) {
    // The inbox goes first, so what the relay sends this id while disconnecting it is dropped in
    // Deliver. A second Close does nothing.
    if (_inboxes.erase(id) == 0) return;
    _relay->Disconnect(id);
}

void LocalRelay::Send(ConnectionId from, ClientMessage message) {
    if (!_inboxes.contains(from)) return;
    _relay->Handle(from, std::move(message));
}

void LocalRelay::Deliver(ConnectionId to, const std::shared_ptr<const ServerMessage>& message) {
    auto it = _inboxes.find(to);
    if (it != _inboxes.end()) it->second(message);
}

}  // namespace platform::local
