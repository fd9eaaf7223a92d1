#include "platform/sdl/font_library.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "engine/log.h"

namespace platform::sdl {

namespace {

// Asks fontconfig for its best match to a family; any family is taken when `anyFamily` is set,
// else only the one asked for. Empty when no installed font answers.
std::string Match(const std::string& family, bool bold, bool anyFamily) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string path;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (anyFamily) {
        // Among the stand-ins, prefer one that has the suit signs the cards are drawn with.
        FcCharSet* wanted = FcCharSetCreate();
        for (FcChar32 c : {0x2660u, 0x2663u, 0x2665u, 0x2666u, FcChar32('A'), FcChar32('$')})
            FcCharSetAddChar(wanted, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        int weight = 0;
        // fontconfig always answers with something; unless any family will do, only take the
        // family asked for, so that the stand-in is a choice made (and logged) here.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
            (anyFamily || family == reinterpret_cast<const char*>(matchedFamily)) &&
            // A stand-in without a bold face is drawn in synthetic bold instead.
            (!anyFamily || !bold ||
             (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
              weight >= FC_WEIGHT_DEMIBOLD)))
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

}  // namespace

std::string FontLibrary::FindFont(const std::string& family, bool bold) {
    return Match(family, bold, false);
}

FontLibrary::FontLibrary(const std::string& family) {
    _regularPath = FindFont(family, false);
    _boldPath = FindFont(family, true);
    if (_regularPath.empty()) {
        // Any sans-serif font beats a game without a single word on screen.
        _regularPath = Match("sans-serif", false, true);
        _boldPath = Match("sans-serif", true, true);
        if (_regularPath.empty()) {
            engine::Log("Font " + family + " not found, nor any other sans-serif font");
            return;
        }
        engine::Log("Font " + family + " not found; texts are drawn with " + _regularPath);
    }
    // SDL_ttf counts its initialisations, so every library holds one of its own.
    if (TTF_Init() != 0) {
        engine::Log(std::string("Fonts unavailable: ") + TTF_GetError());
        _regularPath.clear();
        return;
    }
    _ttfReady = true;
    // A file fontconfig lists may still be one SDL_ttf cannot read.
    if (!Get(16, false)) {
        engine::Log("Font " + _regularPath + " cannot be opened: " + TTF_GetError());
        _regularPath.clear();
    }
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
