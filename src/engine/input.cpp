#include "engine/input.h"

namespace engine {

void Input::QueueKeyDown(Key key) {
    _queuedKeys.push_back({key, true});
}
void Input::QueueKeyUp(Key key) {
    _queuedKeys.push_back({key, false});
}
void Input::QueueText(std::string utf8) {
    _queuedText.push_back(std::move(utf8));
}
void Input::QueuePointerDown(Vec2 p) {
    _queuedPointer.push_back({PointerEvent::Kind::Down, p});
}
void Input::QueuePointerMove(Vec2 p) {
    _queuedPointer.push_back({PointerEvent::Kind::Move, p});
}
void Input::QueuePointerUp(Vec2 p) {
    _queuedPointer.push_back({PointerEvent::Kind::Up, p});
}
void Input::QueueClick(Vec2 p) {
    QueuePointerDown(p);
    QueuePointerUp(p);
}

}  // namespace engine
