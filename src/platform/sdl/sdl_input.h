#pragma once
// SDL events to the World's input queue: the mouse (and touch, which SDL turns into mouse
// events) in canvas coordinates, typed text (Ctrl+V types the clipboard's), and the keys the game
// knows (Escape and the phone's back key both read as Escape).
#include "engine/input.h"
#include "platform/sdl/view.h"

union SDL_Event;

namespace platform::sdl {

// The key the game calls this SDL key code, None when it does not use it.
engine::Key TranslateKey(int sdlKeyCode);

// Queues what the event means; `pixelsPerPoint` turns window coordinates into output pixels
// (above 1 on high-density screens). Returns true when the event asks the game to close.
bool QueueEvent(const SDL_Event& event, const View& view, float pixelsPerPoint,
                engine::Input& input);

}  // namespace platform::sdl
