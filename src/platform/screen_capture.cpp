/*
 * Keeps one capture function per World: Set replaces it, and Save passes on its result, or returns
 * false while none is set.
 */
#include "platform/screen_capture.h"

#include "engine/world.h"

namespace platform {
namespace {
struct State {
    ScreenCapture::Capture capture;
};
}  // namespace

void ScreenCapture::Set(engine::World& world, Capture capture) {
    world.Static<State>().capture = std::move(capture);
}

bool ScreenCapture::Save(engine::World& world, const std::string& path, int scale) {
    auto& capture = world.Static<State>().capture;
    return capture && capture(path, scale);
}

}  // namespace platform
