/*
 * Counts each peer's connections that have not signed in: Take adds one under the lock, and the
 * Slot's destructor takes it off again.
 */
#include "server/unauthenticated.h"

namespace server {

UnauthenticatedConnections::Slot::~Slot() {
    std::lock_guard lock(_state->mutex);
    auto it = _state->held.find(_peer);
    if (it != _state->held.end() && --it->second == 0) _state->held.erase(it);
}

std::shared_ptr<UnauthenticatedConnections::Slot> UnauthenticatedConnections::Take(
    const std::string& peer) {
    {
        std::lock_guard lock(_state->mutex);
        auto& held = _state->held[peer];
        if (held >= _perPeer) {
            // With a limit of 0 the lookup above has just created this entry, so it is removed.
            if (held == 0) _state->held.erase(peer);
            return nullptr;
        }
        ++held;
    }
    return std::make_shared<Slot>(_state, peer);
}

}  // namespace server
