#pragma once
// The part of a table client that is the same whatever carries the frames (the table service of
// this process, or the server's over a WebSocket): what the service sends, and the end of the
// connection, wait in an inbox that any thread may fill, and reach the listener at the start of
// the World's next frame, in order. A connection hung up by this client (Close, or a new Connect)
// is done with: whatever it still delivers is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/table_client.h"

namespace platform {

class QueuedTableClient : public TableClient {
  public:
    explicit QueuedTableClient(engine::World& world);
    ~QueuedTableClient() override;

    void SetListener(TableClientListener* listener) override { _listener = listener; }
    // A connection still open or being made is hung up first.
    void Connect(const std::string& userId, const std::string& token) override;
    void Send(const std::string& frame) override;
    void Close() override;
    TableConnection State() const override { return _state; }

    // True once something waits for the next frame, false when nothing came within the timeout:
    // for a caller that waits for the network rather than stepping frames in vain (a headless
    // client, a test). Any thread.
    bool WaitForEvents(std::chrono::milliseconds timeout);

  protected:
    // The transport, main thread. OpenLink starts a connection of this epoch and signs it in;
    // CloseLink ends the current one (after what was sent on it), and may be called when there
    // is none.
    virtual void OpenLink(const std::string& userId, const std::string& token,
                          std::uint64_t epoch) = 0;
    virtual void CloseLink() = 0;
    virtual void SendToService(std::string frame) = 0;

    // What the connection of `epoch` did, from any thread.
    void Opened(std::uint64_t epoch);
    void Arrived(std::string frame, std::uint64_t epoch);
    void Ended(std::string reason, std::uint64_t epoch);

    engine::World& World() { return _world; }

  private:
    enum class Kind { Opened, Frame, Ended };
    struct Event {
        Kind kind;
        std::string text;
    };

    void Push(Event event, std::uint64_t epoch);
    void Drain();
    void Hangup();

    engine::World& _world;
    TableClientListener* _listener = nullptr;
    TableConnection _state = TableConnection::Closed;
    std::mutex _mutex;
    std::condition_variable _arrived;
    std::vector<Event> _inbox;
    bool _drainPosted = false;
    // Counts connections: events of an earlier one are dropped.
    std::uint64_t _epoch = 0;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform
