#pragma once
// A connection to the table service: online tables dealt by the server (docs/server-api.md, "The
// table service"). One JSON text frame per message both ways; the first the client sends after
// connecting is its sign-in with the realtime token the backend signed for its account, which the
// implementation sends itself.
//
// Everything the service sends, and the end of the connection, arrives through the listener at
// the start of a later frame of this client's World, in order. Frames this client sends go out in
// the order sent. Reached per World: TableClient::Of(world). Main thread only.
#include <memory>
#include <string>

namespace engine {
class World;
}  // namespace engine

namespace platform {

enum class TableConnection { Closed, Connecting, Open };

class TableClientListener {
  public:
    virtual ~TableClientListener() = default;
    // Signed in: frames may be sent.
    virtual void OnTableOpened() = 0;
    virtual void OnTableFrame(const std::string& frame) = 0;
    // The connection ended or could not be made (never after Close): why, in a few words.
    virtual void OnTableClosed(const std::string& reason) = 0;
};

class TableClient {
  public:
    // The client of this World; an offline one (never connects) until another is installed.
    static TableClient& Of(engine::World& world);
    static void Install(engine::World& world, std::unique_ptr<TableClient> client);

    virtual ~TableClient() = default;
    // The listener gets everything from now on; null stops it (nothing is delivered then).
    virtual void SetListener(TableClientListener* listener) = 0;
    virtual void Connect(const std::string& userId, const std::string& token) = 0;
    // Dropped with a log line unless the connection is open.
    virtual void Send(const std::string& frame) = 0;
    // Ends the connection; nothing more is delivered for it.
    virtual void Close() = 0;
    virtual TableConnection State() const = 0;
    // Whether there is a table service to connect to: online tables are dealt by it then.
    virtual bool Serves() const { return true; }
};

// No table service on this device: Connect ends in OnTableClosed at the next frame.
class OfflineTableClient final : public TableClient {
  public:
    explicit OfflineTableClient(engine::World& world) : _world(world) {}
    void SetListener(TableClientListener* listener) override { _listener = listener; }
    void Connect(const std::string& userId, const std::string& token) override;
    void Send(const std::string& frame) override;
    void Close() override { _listener = nullptr; }
    TableConnection State() const override { return TableConnection::Closed; }
    bool Serves() const override { return false; }

  private:
    engine::World& _world;
    TableClientListener* _listener = nullptr;
};

}  // namespace platform
