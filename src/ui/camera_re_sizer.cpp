#include "ui/camera_re_sizer.h"

#include "engine/camera.h"
#include "engine/world.h"

namespace ZidoDizi {

float CameraReSizer::OrthographicSize(int screenWidth, int screenHeight, float minWidth,
                                      float minHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || minWidth <= 0) return minHeight;
    const float s = static_cast<float>(screenHeight) / static_cast<float>(screenWidth);
    const float m = minHeight / minWidth;
    // On the wide side the height alone decides: scaling it by s as well would make the size
    // jump where s passes m and cut off part of the minimum area on every wide screen.
    return s > m ? s * minWidth : minHeight;
}

void CameraReSizer::Awake() {
    auto& world = GetWorld();
    engine::Camera::Main(world).SetOrthographicSize(OrthographicSize(
        world.App().ScreenWidth(), world.App().ScreenHeight(), _minWidth, _minHeight));
}

}  // namespace ZidoDizi
