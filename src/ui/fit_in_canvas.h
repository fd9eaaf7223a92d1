#pragma once
// Makes a picture (a background, say) cover the whole canvas while keeping its shape,
// overflowing by the offsets on each side. It fits once, at the end of its first frame; later
// screen changes are not followed.
#include "engine/component.h"
#include "engine/geometry.h"

namespace ZidoDizi {

class FitInCanvas : public engine::Component {
  public:
    // Scene data.
    void SetOffsets(float widthOffset, float heightOffset) {
        _widthOffset = widthOffset;
        _heightOffset = heightOffset;
    }

    // The covering size of an element of `elementSize` over the root rectangle `root` on a
    // screen of `screenWidth` x `screenHeight` pixels. An element with no width keeps its size.
    static engine::Vec2 CoverSize(engine::Vec2 elementSize, const engine::Rect& root,
                                  int screenWidth, int screenHeight, float widthOffset,
                                  float heightOffset);

  protected:
    void Start() override { StartRoutine(Fit()); }

  private:
    engine::Routine Fit();

    float _widthOffset = 0;
    float _heightOffset = 0;
};

}  // namespace ZidoDizi
