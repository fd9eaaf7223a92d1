#pragma once
// Saving what the screen shows. The window installs the capture; headless there is none and a
// capture reports failure.
#include <functional>
#include <string>

namespace engine {
class World;
}

namespace platform {

class ScreenCapture {
  public:
    // Writes the frame drawn last as a PNG, `scale` times the screen size; false when it could
    // not (no window, or the file could not be written).
    using Capture = std::function<bool(const std::string& path, int scale)>;
    static void Set(engine::World& world, Capture capture);
    static bool Save(engine::World& world, const std::string& path, int scale = 1);
};

}  // namespace platform
