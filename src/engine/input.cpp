/*
 * Appends each key, text or pointer action to a single queue, so their relative order survives.
 * The _down and _held sets are left alone, so queueing by itself does not change what GetKey or
 * GetKeyDown answers.
 */
#include "engine/input.h"

namespace engine {

void Input::QueueKeyDown(Key key) { _queued.push_back({Event::Kind::KeyDown, key, {}, {}}); }
void Input::QueueKeyUp(Key key) { _queued.push_back({Event::Kind::KeyUp, key, {}, {}}); }
void Input::QueueText(std::string utf8) {
    _queued.push_back({Event::Kind::Text, Key::None, {}, std::move(utf8)});
}
void Input::QueuePointerDown(Vec2 p) {
    _queued.push_back({Event::Kind::PointerDown, Key::None, p, {}});
}
void Input::QueuePointerMove(Vec2 p) {
    _queued.push_back({Event::Kind::PointerMove, Key::None, p, {}});
}
void Input::QueuePointerUp(Vec2 p) { _queued.push_back({Event::Kind::PointerUp, Key::None, p, {}}); }
void Input::QueueClick(Vec2 p) {
    QueuePointerDown(p);
    QueuePointerUp(p);
}

}  // namespace engine
