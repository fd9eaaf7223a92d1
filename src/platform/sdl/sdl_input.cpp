/*
 * Turns one SDL event at a time into entries on the game's input queue. QueueEvent picks the event
 * by type, sends key codes through TranslateKey and mouse positions through the view, and drops
 * what the game has no use for. Text and keys are queued separately, so one keystroke can produce
 * both. Nothing is kept between calls.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <string>

#include "platform/sdl/sdl_clipboard.h"

namespace platform::sdl {

engine::Key TranslateKey(int code) {
    using engine::Key;
    // SDL's letter codes are consecutive, so the distance from SDLK_a picks the capital: SDLK_c is
    // 2 past SDLK_a and gives 'A' + 2 = 'C'. The cast relies on Key's letters having the values of
    // ASCII capitals.
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>('A' + (code - SDLK_a));
    switch (code) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return Key::Shift;
        default:
            return Key::None;
    }
}

bool QueueEvent(const SDL_Event& e, const View& view, float pixelsPerPoint, engine::Input& input) {
    // Window points become output pixels first, because the view's offset and scale are in pixels.
    // With 2 pixels per point, scale 2 and offsetX 100, a click at x = 150 is pixel 300 and canvas
    // (300 - 100) / 2 = 100.
    auto canvas = [&](int x, int y) {
        return view.ToCanvas({x * pixelsPerPoint, y * pixelsPerPoint});
    };
    switch (e.type) {
        case SDL_QUIT:
            return true;
        case SDL_KEYDOWN: {
            // Ctrl+V types what the clipboard holds (a friend's id into the field that adds one).
            if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && !e.key.repeat)
                if (std::string text = SdlClipboard().GetText(); !text.empty())
                    input.QueueText(std::move(text));
            // A paste comes through here too, so its V key-down follows the pasted text into the
            // queue.
            const engine::Key key = TranslateKey(e.key.keysym.sym);
            if (key == engine::Key::None) break;
            // Held keys repeat only for deleting; everything else is one press.
            if (e.key.repeat && key != engine::Key::Backspace) break;
            input.QueueKeyDown(key);
            break;
        }
        case SDL_KEYUP: {
            const engine::Key key = TranslateKey(e.key.keysym.sym);
            if (key != engine::Key::None) input.QueueKeyUp(key);
            break;
        }
        case SDL_TEXTINPUT:
            // SDL has already applied the keyboard layout and Shift to this text, which the key
            // codes above do not carry.
            input.QueueText(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            // Some window managers end text input when the window loses the keyboard; typing
            // into a field must work again once it is back.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SDL_StartTextInput();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                input.QueuePointerDown(canvas(e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                input.QueuePointerUp(canvas(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            // Only drags matter to the controls.
            if (e.motion.state & SDL_BUTTON_LMASK)
                input.QueuePointerMove(canvas(e.motion.x, e.motion.y));
            break;
        default:
            break;
    }
    return false;
}

}  // namespace platform::sdl
