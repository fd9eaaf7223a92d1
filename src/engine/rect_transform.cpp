/*
 * Works out where a UI element lies on the canvas from its anchors, pivot, offset, size and scale.
 * ParentFrame climbs to the nearest ancestor with a RectTransform and asks it for its rectangle
 * and scale, which climb in turn until the canvas is reached. Nothing is cached, so a change to an
 * ancestor shows in the next call.
 */
#include "engine/rect_transform.h"

#include "engine/game_object.h"
#include "engine/world.h"

namespace engine {

void RectTransform::Place(Vec2 anchor, Vec2 offset, Vec2 size) {
    _anchorMin = _anchorMax = anchor;
    _pivot = {0.5f, 0.5f};
    _anchoredPosition = offset;
    _sizeDelta = size;
}

void RectTransform::Stretch(float margin) {
    _anchorMin = {0, 0};
    _anchorMax = {1, 1};
    _pivot = {0.5f, 0.5f};
    _anchoredPosition = {0, 0};
    // The anchors already span the parent, so the size holds only the inset, counted once for each
    // side.
    _sizeDelta = {-2 * margin, -2 * margin};
}

RectTransform::Frame RectTransform::ParentFrame() const {
    for (GameObject* p = GetGameObject().Parent(); p; p = p->Parent())
        if (auto* rt = p->GetComponent<RectTransform>()) return {rt->WorldRect(), rt->LossyScale()};
    return {Rect{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}, Vec2{1, 1}};
}

Vec2 RectTransform::AnchorPoint(const Rect& p) const {
    const float x0 = p.x + _anchorMin.x * p.width, x1 = p.x + _anchorMax.x * p.width;
    const float y0 = p.y + _anchorMin.y * p.height, y1 = p.y + _anchorMax.y * p.height;
    return {x0 + (x1 - x0) * _pivot.x, y0 + (y1 - y0) * _pivot.y};
}

Vec2 RectTransform::LossyScale() const {
    const Vec2 parent = ParentFrame().scale;
    return {parent.x * _localScale.x, parent.y * _localScale.y};
}

Rect RectTransform::WorldRect() const {
    const Frame f = ParentFrame();
    const Rect& p = f.parent;
    const float spanX = (_anchorMax.x - _anchorMin.x) * p.width;
    const float spanY = (_anchorMax.y - _anchorMin.y) * p.height;
    // The span comes from a parent rectangle that is already scaled, so only the size added to it
    // takes the parent's scale. With a parent 400 wide at scale 2, Stretch(10) gives 400 - 20 * 2
    // = 360.
    const float w = (spanX + _sizeDelta.x * f.scale.x) * _localScale.x;
    const float h = (spanY + _sizeDelta.y * f.scale.y) * _localScale.y;
    const Vec2 anchor = AnchorPoint(p);
    const float px = anchor.x + _anchoredPosition.x * f.scale.x;
    const float py = anchor.y + _anchoredPosition.y * f.scale.y;
    return Rect{px - _pivot.x * w, py - _pivot.y * h, w, h};
}

Vec2 RectTransform::Position() const {
    const Frame f = ParentFrame();
    const Vec2 anchor = AnchorPoint(f.parent);
    return {anchor.x + _anchoredPosition.x * f.scale.x, anchor.y + _anchoredPosition.y * f.scale.y};
}

void RectTransform::SetPosition(Vec2 point) {
    const Frame f = ParentFrame();
    const Vec2 anchor = AnchorPoint(f.parent);
    // Inverts Position: with the anchor at 200 and parent scale 2, point 260 gives offset 30. At
    // scale 0 no offset could reach the point, so 0 avoids the division.
    _anchoredPosition = {f.scale.x != 0 ? (point.x - anchor.x) / f.scale.x : 0,
                         f.scale.y != 0 ? (point.y - anchor.y) / f.scale.y : 0};
}

}  // namespace engine
