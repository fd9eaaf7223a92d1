/*
 * Connects the clients of this process to its relay with plain function calls. Open files a
 * client's inbox and clock under a new id, Send passes a message in under that id, and the relay's
 * answers come back through Deliver to the inbox of the id they name. Ids with no link are ignored
 * both ways.
 */
#include "platform/local/local_relay.h"

#include <sodium.h>

#include <stdexcept>

namespace platform::local {

using namespace services::rooms;

namespace {

// The lambda holds a reference, so the relay reads whatever Send stored last; the referenced
// number must outlive the relay.
RelayConfig TimedBy(RelayConfig config, const std::int64_t& senderMillis) {
    config.monotonicMillis = [&senderMillis] { return senderMillis; };
    return config;
}

}  // namespace

LocalRelay::LocalRelay(RelayConfig config)
    : _relay(std::make_unique<services::rooms::Relay>(
          TimedBy(std::move(config), _senderMillis),
          [this](ConnectionId to, const std::shared_ptr<const ServerMessage>& m) {
              Deliver(to, m);
          })) {}

LocalRelay::~LocalRelay() = default;

std::string LocalRelay::RandomSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return hex;
}

ConnectionId LocalRelay::Open(Inbox inbox, Clock clock) {
    ConnectionId id = _nextId++;
    _links.emplace(id, Link{std::move(inbox), std::move(clock)});
    return id;
}

void LocalRelay::Close(ConnectionId id) {
    // Erased before Disconnect, so nothing sent meanwhile reaches this inbox.
    if (_links.erase(id) == 0) return;
    _relay->Disconnect(id);
}

void LocalRelay::Send(ConnectionId from, ClientMessage message) {
    auto it = _links.find(from);
    if (it == _links.end()) return;
    // Set before Handle, which may read the time.
    _senderMillis = it->second.clock();
    _relay->Handle(from, std::move(message));
}

void LocalRelay::Deliver(ConnectionId to, const std::shared_ptr<const ServerMessage>& message) {
    auto it = _links.find(to);
    if (it != _links.end()) it->second.inbox(message);
}

}  // namespace platform::local
