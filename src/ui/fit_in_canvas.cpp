/*
 * Resizes an element, keeping its proportions, to fit the root rectangle of its hierarchy.
 */
#include "ui/fit_in_canvas.h"

#include "engine/game_object.h"
#include "engine/rect_transform.h"
#include "engine/world.h"

namespace ZidoDizi {

// Compares height to width for element (a) and screen (s). On a 1920 x 1080 screen with a 1280 x
// 720 root and no offsets, 400 x 200 has a = 0.5 below s = 0.5625, so the width decides: 1280 x
// 640. A square has a = 1, so the height decides: 720 x 720.
engine::Vec2 FitInCanvas::CoverSize(engine::Vec2 size, const engine::Rect& root, int screenWidth,
                                    int screenHeight, float widthOffset, float heightOffset) {
    if (size.x <= 0 || screenWidth <= 0) return size;
    const float a = size.y / size.x;
    const float s = static_cast<float>(screenHeight) / static_cast<float>(screenWidth);
    const float w = s >= a ? root.width + 2 * widthOffset
                           : (a > 0 ? (root.height + 2 * heightOffset) / a : size.x);
    return {w, a * w};
}

engine::Routine FitInCanvas::Fit() {
    // Measures at the end of the frame, after changes made earlier in it.
    co_await engine::EndOfFrame{};
    auto* rt = GetComponent<engine::RectTransform>();
    if (!rt) co_return;
    // The root element of the hierarchy stands for the canvas; with none, the canvas itself.
    engine::Rect root{0, 0, engine::CANVAS_WIDTH, engine::CANVAS_HEIGHT};
    for (engine::GameObject* o = &GetGameObject(); o; o = o->Parent())
        if (auto* r = o->GetComponent<engine::RectTransform>(); r && r != rt) root = r->WorldRect();
    const engine::Rect own = rt->WorldRect();
    const auto& app = GetWorld().App();
    const engine::Vec2 target = CoverSize({own.width, own.height}, root, app.ScreenWidth(),
                                          app.ScreenHeight(), _widthOffset, _heightOffset);
    // Whatever the anchors span, change the size by what is missing.
    const engine::Vec2 scale = rt->LossyScale();
    // The rectangles are in world units but the size delta is local, so the difference is divided
    // by the scale: from 400 to 1280 at scale 2 adds 440. An axis with scale 0 stays as it is.
    const engine::Vec2 delta = rt->SizeDelta();
    rt->SetSizeDelta({delta.x + (scale.x != 0 ? (target.x - own.width) / scale.x : 0),
                      delta.y + (scale.y != 0 ? (target.y - own.height) / scale.y : 0)});
}

}  // namespace ZidoDizi
