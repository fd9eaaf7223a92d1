#pragma once
// The room service for one World over a room server's WebSocket (shortstud-server's /rooms):
// the same client as the in-process one (RelayRoomClient), with the network on a worker thread.
// What is sent is written out by the worker in order, batched into frames; what arrives is
// decoded there and handled on the main thread at the start of the next frame. A connection that
// cannot be made, or is lost, ends in OnDisconnected with the reason.
//
// Wire form: binary frames of one or more messages in the relay's text form, one per line
// (server/relay_service.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/local/relay_room_client.h"
#include "platform/net/websocket_link.h"

namespace platform::net {

struct NetRoomOptions {
    // "ws://host:port/path", or the server's address "http://host:port" (path "/rooms");
    // wss:// and https:// over TLS, the server's certificate checked against the system's
    // authorities and the host name.
    std::string url;
    // A PEM file of certificate authorities trusted besides the system's (a server with an
    // authority of its own); empty: the system's only.
    std::string extraAuthorities = {};
    std::chrono::milliseconds connectTimeout{10'000};
    // Nothing heard for this long drops the connection; the client pings at half.
    std::chrono::milliseconds idleTimeout{30'000};
    // Frames per second at most: what is sent in between waits for the next one, and property
    // writes that follow each other merge (the last value of each key goes). A single message
    // after a quiet spell goes at once.
    int sendRate = 30;
};

// What a URL names, or an empty host when it is not one we can reach.
using RoomServerAddress = WebSocketAddress;
RoomServerAddress ParseRoomServerUrl(const std::string& url);

class NetWorker;

class NetRoomClient final : public local::RelayRoomClient {
  public:
    NetRoomClient(engine::World& world, NetRoomOptions options);
    ~NetRoomClient() override;

    // Messages handed to the network (a hang-up counts as one), those of them merged into the
    // message before, and messages received from it, over the client's life.
    std::uint64_t SentCount() const { return _sent.load(); }
    std::uint64_t MergedCount() const { return _merged.load(); }
    std::uint64_t ReceivedCount() const { return _received.load(); }

  private:
    class Link;

    void OpenLink() override;
    void CloseLink() override;
    void SendToRelay(services::rooms::ClientMessage message) override;

    NetRoomOptions _options;
    std::unique_ptr<NetWorker> _worker;
    std::shared_ptr<Link> _link;
    std::atomic<std::uint64_t> _sent{0};
    std::atomic<std::uint64_t> _merged{0};
    std::atomic<std::uint64_t> _received{0};
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform::net
