#pragma once
// Multicast events. Handlers run in subscription order. A handler may subscribe or unsubscribe
// any handler (itself included) while the event is being raised: a handler removed mid-raise is
// not called afterwards, one added mid-raise is first called at the next raise.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

using ConnectionId = std::uint64_t;

class ScopedConnection;

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    ConnectionId Subscribe(Handler handler) {
        const ConnectionId id = _nextId++;
        _slots.push_back(Slot{id, std::move(handler), true});
        return id;
    }

    // Subscribes for as long as the returned object lives.
    [[nodiscard]] ScopedConnection Connect(Handler handler);

    void Unsubscribe(ConnectionId id) {
        for (auto& s : _slots)
            if (s.id == id && s.alive) {
                s.alive = false;
                s.handler = nullptr;
                _dirty = true;
            }
        Compact();
    }

    void RemoveAll() {
        for (auto& s : _slots) {
            s.alive = false;
            s.handler = nullptr;
        }
        _dirty = true;
        Compact();
    }

    void operator()(Args... args) { Raise(args...); }

    void Raise(Args... args) {
        ++_raising;
        const std::size_t count = _slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!_slots[i].alive) continue;
            // Copy: the handler may unsubscribe itself, which clears the stored function.
            Handler h = _slots[i].handler;
            h(args...);
        }
        --_raising;
        Compact();
    }

    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& s : _slots) n += s.alive ? 1 : 0;
        return n;
    }

    std::weak_ptr<char> LifeToken() const { return _life; }

  private:
    struct Slot {
        ConnectionId id;
        Handler handler;
        bool alive;
    };

    void Compact() {
        if (_raising == 0 && _dirty) {
            std::erase_if(_slots, [](const Slot& s) { return !s.alive; });
            _dirty = false;
        }
    }

    std::vector<Slot> _slots;
    ConnectionId _nextId = 1;
    int _raising = 0;
    bool _dirty = false;
    std::shared_ptr<char> _life = std::make_shared<char>(0);
};

// Unsubscribes when it goes; safe when the event has gone first.
class ScopedConnection {
  public:
    ScopedConnection() = default;
    template <class... Args>
    ScopedConnection(Event<Args...>& event, ConnectionId id)
        : _life(event.LifeToken()), _unsubscribe([e = &event, id] { e->Unsubscribe(id); }) {}
    ScopedConnection(ScopedConnection&& o) noexcept
        : _life(std::move(o._life)), _unsubscribe(std::move(o._unsubscribe)) {
        o._unsubscribe = nullptr;
    }
    ScopedConnection& operator=(ScopedConnection&& o) noexcept {
        if (this != &o) {
            Disconnect();
            _life = std::move(o._life);
            _unsubscribe = std::move(o._unsubscribe);
            o._unsubscribe = nullptr;
        }
        return *this;
    }
    ~ScopedConnection() { Disconnect(); }

    void Disconnect() {
        if (_unsubscribe && !_life.expired()) _unsubscribe();
        _unsubscribe = nullptr;
    }

  private:
    std::weak_ptr<char> _life;
    std::function<void()> _unsubscribe;
};

template <class... Args>
ScopedConnection Event<Args...>::Connect(Handler handler) {
    return ScopedConnection(*this, Subscribe(std::move(handler)));
}

}  // namespace engine
