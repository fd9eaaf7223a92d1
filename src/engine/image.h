#pragma once
#include <optional>

#include "engine/graphic.h"
#include "engine/sprite.h"

namespace engine {

// A picture, or a plain rectangle of its colour when it has none. Filled images show only part of
// themselves; the radial fill sweeps from the top, clockwise unless told otherwise.
class Image final : public Graphic {
  public:
    enum class Type { Simple, Filled };
    enum class Shape { Rectangle, Rounded, Ellipse };

    Image() : Graphic(true) {}

    // A slot for a picture that comes later (a player's photo): drawn in this colour while it
    // has none, and the picture, once there, untinted by it.
    void SetEmptyColor(Color c) { _emptyColor = c; }
    const std::optional<Color>& EmptyColor() const { return _emptyColor; }

    const SpriteRef& GetSprite() const { return _sprite; }
    void SetSprite(SpriteRef sprite) { _sprite = std::move(sprite); }
    Type GetType() const { return _type; }
    void SetType(Type t) { _type = t; }
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float f) { _fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
    bool FillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool cw) { _fillClockwise = cw; }
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool on) { _preserveAspect = on; }
    // How a plain rectangle is drawn when there is no picture.
    Shape GetShape() const { return _shape; }
    void SetShape(Shape s) { _shape = s; }

  private:
    SpriteRef _sprite;
    Type _type = Type::Simple;
    float _fillAmount = 1;
    bool _fillClockwise = true;
    bool _preserveAspect = false;
    Shape _shape = Shape::Rectangle;
    std::optional<Color> _emptyColor;
};

}  // namespace engine
