#pragma once
// The game's font, DejaVu Sans (regular and bold), found through fontconfig and opened with
// SDL_ttf at the pixel sizes asked for. Sizes are kept open while they are in use. Without
// DejaVu Sans any sans-serif font fontconfig finds stands in (with a log line); with none at all
// the library is not Available() and the game refuses to start.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct _TTF_Font;

namespace platform::sdl {

// Coverage of rendered text, one byte per pixel, row by row.
struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

class FontLibrary {
  public:
    // Initialises SDL_ttf and looks the font up. Fine to make without a display.
    explicit FontLibrary(const std::string& family = "DejaVu Sans");
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    bool Available() const { return !_regularPath.empty(); }
    const std::string& RegularPath() const { return _regularPath; }

    // The font at this pixel size, or null when there is no font.
    _TTF_Font* Get(int pixelSize, bool bold);

    // Renders one line (or several, split at line breaks) into a mask; empty when nothing came.
    AlphaMask RenderMask(const std::string& utf8, int pixelSize, bool bold);

    // The fontconfig match for a family and style, empty when none is installed.
    static std::string FindFont(const std::string& family, bool bold);

  private:
    struct Open {
        int size;
        bool bold;
        _TTF_Font* font;
    };
    static constexpr std::size_t MAX_OPEN = 24;

    std::string _regularPath;
    std::string _boldPath;
    bool _ttfReady = false;
    std::list<Open> _open;  // most recently used first
};

}  // namespace platform::sdl
