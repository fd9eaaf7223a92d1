#pragma once
// Moves a UI element to a point on the canvas over a time, along an easing curve, then runs a
// completion. Tweens advance right after the Updates of each frame; a tween whose element is
// destroyed ends quietly, without its completion.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/geometry.h"
#include "engine/object.h"

namespace engine {

class RectTransform;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutSine
};

float Evaluate(Ease ease, float t);

class Tweens;

class TweenHandle {
  public:
    TweenHandle() = default;
    TweenHandle(Tweens* owner, std::uint64_t id) : _owner(owner), _id(id) {}
    TweenHandle& SetEase(Ease ease);
    TweenHandle& OnComplete(std::function<void()> completion);
    void Kill(bool complete = false);
    bool IsPlaying() const;
    std::uint64_t Id() const { return _id; }

  private:
    Tweens* _owner = nullptr;
    std::uint64_t _id = 0;
};

class Tweens {
  public:
    TweenHandle Move(RectTransform& target, Vec2 to, float seconds, Ease ease = Ease::OutQuad);
    void Advance(float dt);
    std::size_t Count() const { return _tweens.size(); }

  private:
    friend class TweenHandle;
    struct Tween {
        std::uint64_t id;
        Ref<RectTransform> target;
        Vec2 from, to;
        float seconds, elapsed;
        Ease ease;
        std::function<void()> completion;
    };
    Tween* Find(std::uint64_t id);

    std::vector<Tween> _tweens;
    std::uint64_t _nextId = 1;
};

// Shorthand on the current World: DoMove(chip, potPosition, 0.5f).OnComplete(...)
TweenHandle DoMove(RectTransform& target, Vec2 to, float seconds, Ease ease = Ease::OutQuad);

}  // namespace engine
