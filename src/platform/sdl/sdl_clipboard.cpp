/*
 * Moves text between the game and SDL's clipboard.
 */
#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

namespace platform::sdl {

bool SdlClipboard::SetText(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SdlClipboard::GetText() const {
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    // Copied before SDL_free, which releases the buffer SDL allocated.
    std::string copy = text;
    SDL_free(text);
    return copy;
}

}  // namespace platform::sdl
