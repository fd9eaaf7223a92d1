#pragma once
// The table client over the server's WebSocket path /tables: the network on a worker thread of
// its own, what arrives handed to the listener at the start of the World's next frame. The
// client signs in itself: its first frame is {"type":"signIn","user":ID,"token":TOKEN}, written
// before anything the game sends. The server answers a bad token by closing the connection, and
// that close, with its reason, is what the listener hears.
#include <chrono>
#include <memory>
#include <string>

#include "platform/queued_table_client.h"

namespace platform::net {

struct NetTableOptions {
    // "ws://host:port/path", or the server's address "http://host:port" (path "/tables");
    // wss:// and https:// over TLS, checked as the room client checks it.
    std::string url;
    // A PEM file of certificate authorities trusted besides the system's; empty: the system's.
    std::string extraAuthorities = {};
    std::chrono::milliseconds connectTimeout{10'000};
    // Nothing heard for this long drops the connection; the client pings at half.
    std::chrono::milliseconds idleTimeout{30'000};
};

class NetWorker;
class WebSocketLink;

class NetTableClient final : public QueuedTableClient {
  public:
    NetTableClient(engine::World& world, NetTableOptions options);
    ~NetTableClient() override;

  private:
    void OpenLink(const std::string& userId, const std::string& token,
                  std::uint64_t epoch) override;
    void CloseLink() override;
    void SendToService(std::string frame) override;

    NetTableOptions _options;
    // Made at the first connection; joined first in the destructor, so that nothing of the
    // network runs once the members it calls back into go.
    std::unique_ptr<NetWorker> _worker;
    std::shared_ptr<WebSocketLink> _link;  // handed to the worker; used there only
};

}  // namespace platform::net
