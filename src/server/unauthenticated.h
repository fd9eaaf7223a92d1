#pragma once
// What a WebSocket connection (/rooms, /chat) may hold before it has signed in. Until then it
// may send one frame of MAX_UNAUTHENTICATED_FRAME_BYTES, and nothing more is read from it; and
// each peer address may have only so many such connections at once, so that nobody can hold
// sockets and buffers on the server without proving who they are.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

inline constexpr std::size_t MAX_UNAUTHENTICATED_FRAME_BYTES = 4 * 1024;

class UnauthenticatedConnections {
    struct State {
        std::mutex mutex;
        std::unordered_map<std::string, std::size_t> held;
    };

  public:
    // One connection of a peer that has not signed in yet. It counts until it is destroyed
    // (signed in, or gone); it may outlive the counter.
    class Slot {
      public:
        Slot(std::shared_ptr<State> state, std::string peer)
            : _state(std::move(state)), _peer(std::move(peer)) {}
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

      private:
        std::shared_ptr<State> _state;
        std::string _peer;
    };

    explicit UnauthenticatedConnections(std::size_t perPeer) : _perPeer(perPeer) {}

    // A slot for one more connection of the peer, or null when it holds as many as it may.
    // Safe from any thread.
    std::shared_ptr<Slot> Take(const std::string& peer);

  private:
    std::size_t _perPeer;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace server
