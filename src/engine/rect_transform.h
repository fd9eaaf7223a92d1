#pragma once
// Layout of a UI element inside its parent's rectangle (the canvas for a root element): anchors
// as fractions of the parent, a pivot as a fraction of the element, an offset of the pivot from
// the anchor point, and a size added to the anchors' span. Canvas coordinates, y downwards.
#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {

class RectTransform final : public Component {
  public:
    Vec2 AnchorMin() const { return _anchorMin; }
    Vec2 AnchorMax() const { return _anchorMax; }
    Vec2 Pivot() const { return _pivot; }
    Vec2 AnchoredPosition() const { return _anchoredPosition; }
    Vec2 SizeDelta() const { return _sizeDelta; }
    Vec2 LocalScale() const { return _localScale; }
    void SetAnchorMin(Vec2 v) { _anchorMin = v; }
    void SetAnchorMax(Vec2 v) { _anchorMax = v; }
    void SetAnchors(Vec2 min, Vec2 max) {
        _anchorMin = min;
        _anchorMax = max;
    }
    void SetPivot(Vec2 v) { _pivot = v; }
    void SetAnchoredPosition(Vec2 v) { _anchoredPosition = v; }
    void SetSizeDelta(Vec2 v) { _sizeDelta = v; }
    void SetLocalScale(Vec2 v) { _localScale = v; }

    // Anchored at one point of the parent (fractions), pivot at the centre, with this size.
    void Place(Vec2 anchor, Vec2 offset, Vec2 size);
    // Stretched over the parent, inset by `margin` on every side.
    void Stretch(float margin = 0);

    // The element's rectangle on the canvas, parents' scale included.
    Rect WorldRect() const;
    // The pivot's place on the canvas.
    Vec2 Position() const;
    void SetPosition(Vec2 canvasPoint);
    Vec2 LossyScale() const;

  private:
    struct Frame {
        Rect parent;
        Vec2 scale;
    };
    Frame ParentFrame() const;
    Vec2 AnchorPoint(const Rect& parent) const;

    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    Vec2 _anchoredPosition{0, 0};
    Vec2 _sizeDelta{100, 100};
    Vec2 _localScale{1, 1};
};

}  // namespace engine
