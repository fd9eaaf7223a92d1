#pragma once
// Input of one World. The window (or a test) queues what happened; at the input step of the next
// frame the queued events become this frame's state and pointer clicks are routed to the topmost
// control under the pointer.
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/geometry.h"

namespace engine {

enum class Key {
    None = 0,
    Escape,  // also the phone's back key
    Return,
    Backspace,
    Delete,
    Tab,
    Space,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Shift,  // either one: Shift+Tab goes back through the fields
    A = 'A',
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
};

class Input {
  public:
    // This frame's state.
    bool GetKeyDown(Key key) const { return _down.contains(key); }
    bool GetKey(Key key) const { return _held.contains(key); }

    // Queued by the platform or by tests; they take effect at the next frame's input step.
    void QueueKeyDown(Key key);
    void QueueKeyUp(Key key);
    void QueueText(std::string utf8);
    void QueuePointerDown(Vec2 canvasPoint);
    void QueuePointerMove(Vec2 canvasPoint);
    void QueuePointerUp(Vec2 canvasPoint);
    // Down and up at one point within one frame: a tap.
    void QueueClick(Vec2 canvasPoint);

    // Everything queued, in the order it happened.
    struct Event {
        enum class Kind { KeyDown, KeyUp, Text, PointerDown, PointerMove, PointerUp } kind;
        Key key = Key::None;
        Vec2 point;
        std::string text;
    };

  private:
    friend class World;
    friend class UiEvents;

    struct KeyHash {
        std::size_t operator()(Key k) const { return static_cast<std::size_t>(k); }
    };
    std::unordered_set<Key, KeyHash> _down;
    std::unordered_set<Key, KeyHash> _held;
    std::vector<Event> _queued;
};

}  // namespace engine
