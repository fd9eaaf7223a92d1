#include "platform/sdl/font_library.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "engine/log.h"

namespace platform::sdl {

std::string FontLibrary::FindFont(const std::string& family, bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string path;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        // fontconfig always answers with something; only take the family we asked for, so a
        // missing font is reported instead of drawing the suits with a font that lacks them.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
            family == reinterpret_cast<const char*>(matchedFamily))
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

FontLibrary::FontLibrary() {
    _regularPath = FindFont("DejaVu Sans", false);
    _boldPath = FindFont("DejaVu Sans", true);
    if (_regularPath.empty()) {
        engine::Log("Font DejaVu Sans not found; texts are not drawn");
        return;
    }
    // SDL_ttf counts its initialisations, so every library holds one of its own.
    if (TTF_Init() != 0) {
        engine::Log(std::string("Fonts unavailable: ") + TTF_GetError());
        _regularPath.clear();
        return;
    }
    _ttfReady = true;
}

FontLibrary::~FontLibrary() {
    for (auto& o : _open) TTF_CloseFont(o.font);
    _open.clear();
    if (_ttfReady) TTF_Quit();
}

_TTF_Font* FontLibrary::Get(int pixelSize, bool bold) {
    if (!_ttfReady) return nullptr;
    pixelSize = std::clamp(pixelSize, 4, 512);
    for (auto it = _open.begin(); it != _open.end(); ++it)
        if (it->size == pixelSize && it->bold == bold) {
            _open.splice(_open.begin(), _open, it);
            return _open.front().font;
        }
    const std::string& path = bold && !_boldPath.empty() ? _boldPath : _regularPath;
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) return nullptr;
    if (bold && _boldPath.empty()) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    _open.push_front({pixelSize, bold, font});
    if (_open.size() > MAX_OPEN) {
        TTF_CloseFont(_open.back().font);
        _open.pop_back();
    }
    return font;
}

AlphaMask FontLibrary::RenderMask(const std::string& utf8, int pixelSize, bool bold) {
    AlphaMask mask;
    TTF_Font* font = Get(pixelSize, bold);
    if (!font || utf8.empty()) return mask;
    SDL_Surface* s =
        TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!s) return mask;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return mask;
    mask.width = rgba->w;
    mask.height = rgba->h;
    mask.alpha.resize(static_cast<std::size_t>(mask.width) * mask.height);
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) mask.alpha[y * mask.width + x] = row[x * 4 + 3];
    }
    SDL_FreeSurface(rgba);
    return mask;
}

}  // namespace platform::sdl
