/*
 * Events from the transport go into an inbox under the mutex, and one posted task per batch drains
 * it, changing the connection state and calling the listener. The epoch given to OpenLink comes
 * back with each event, so whatever a connection delivers after it was hung up no longer matches
 * and is dropped.
 */
#include "platform/queued_table_client.h"

#include "engine/log.h"
#include "engine/world.h"

namespace platform {

QueuedTableClient::QueuedTableClient(engine::World& world) : _world(world) {}

QueuedTableClient::~QueuedTableClient() = default;

void QueuedTableClient::Connect(const std::string& userId, const std::string& token) {
    if (_state != TableConnection::Closed) Hangup();
    _state = TableConnection::Connecting;
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(_mutex);
        epoch = _epoch;
    }
    OpenLink(userId, token, epoch);
}

void QueuedTableClient::Send(const std::string& frame) {
    if (_state != TableConnection::Open) {
        engine::Log("Table frame sent before the table service signed this client in; dropped");
        return;
    }
    SendToService(frame);
}

void QueuedTableClient::Close() {
    if (_state != TableConnection::Closed) Hangup();
}

// Raising the epoch and emptying the inbox under one lock leaves no gap: an event pushed earlier
// is cleared, one pushed later is refused. After epoch 0 is hung up, the next Connect opens 1, and
// late events of 0 fail the check in Push.
void QueuedTableClient::Hangup() {
    {
        std::lock_guard lock(_mutex);
        ++_epoch;
        _inbox.clear();
    }
    _state = TableConnection::Closed;
    CloseLink();
}

void QueuedTableClient::Opened(std::uint64_t epoch) {
    Push({Kind::Opened, {}}, epoch);
}

void QueuedTableClient::Arrived(std::string frame, std::uint64_t epoch) {
    Push({Kind::Frame, std::move(frame)}, epoch);
}

void QueuedTableClient::Ended(std::string reason, std::uint64_t epoch) {
    Push({Kind::Ended, std::move(reason)}, epoch);
}

void QueuedTableClient::Push(Event event, std::uint64_t epoch) {
    {
        std::lock_guard lock(_mutex);
        if (epoch != _epoch) return;  // a connection this client has hung up
        _inbox.push_back(std::move(event));
        _arrived.notify_all();
        // Three events pushed before the next frame post one Drain, which takes all three.
        if (_drainPosted) return;
        _drainPosted = true;
    }
    _world.Post([this, alive = std::weak_ptr<char>(_alive)] {
        if (!alive.expired()) Drain();
    });
}

bool QueuedTableClient::WaitForEvents(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _arrived.wait_for(lock, timeout, [&] { return !_inbox.empty(); });
}

void QueuedTableClient::Drain() {
    engine::World::Scope scope(_world);
    // What the listener's own sends cause waits for the next frame.
    std::vector<Event> batch;
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(_mutex);
        _drainPosted = false;
        batch.swap(_inbox);
        epoch = _epoch;
    }
    std::weak_ptr<char> alive = _alive;
    for (auto& event : batch) {
        // A handler may have hung up, connected again or dropped this client.
        if (alive.expired()) return;
        {
            // Released before the handler runs, since a handler that calls Close or Connect takes
            // this mutex again.
            std::lock_guard lock(_mutex);
            if (_epoch != epoch) return;
        }
        switch (event.kind) {
            case Kind::Opened:
                _state = TableConnection::Open;
                if (_listener) _listener->OnTableOpened();
                break;
            case Kind::Frame:
                if (_listener) _listener->OnTableFrame(event.text);
                break;
            case Kind::Ended:
                // Comes before the listener is told, so State() is already Closed there and the
                // handler may Connect again; the text outlives the cleared inbox because batch is
                // local.
                Hangup();
                if (_listener) _listener->OnTableClosed(event.text);
                return;
        }
    }
}

}  // namespace platform
