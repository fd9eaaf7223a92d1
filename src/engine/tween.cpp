/*
 * Runs position tweens held in one list. Move adds an entry and returns a handle that finds it
 * again by id, so a handle to an ended tween simply does nothing. Advance moves each element,
 * drops the ended tweens and only then runs their completions.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/rect_transform.h"
#include "engine/world.h"

namespace engine {

// Maps progress 0..1 to eased progress: halfway, OutQuad gives 0.75. The Back curves leave that
// range: at 0.5 InBack gives about -0.09 and OutBack about 1.09.
float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return c3 * t * t * t - c1 * t * t;
        }
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        }
        case Ease::InOutSine:
            return -(std::cos(3.14159265f * t) - 1) / 2;
    }
    return t;
}

// The starting point is read now, not at the first Advance. A zero or negative time ends the tween
// on the next Advance.
TweenHandle Tweens::Move(RectTransform& target, Vec2 to, float seconds, Ease ease) {
    const std::uint64_t id = _nextId++;
    _tweens.push_back(
        Tween{id, &target, target.Position(), to, std::max(0.0f, seconds), 0, ease, nullptr});
    return TweenHandle(this, id);
}

// The pointer holds only until the list next grows or shrinks.
Tweens::Tween* Tweens::Find(std::uint64_t id) {
    for (auto& t : _tweens)
        if (t.id == id) return &t;
    return nullptr;
}

void Tweens::Advance(float dt) {
    std::vector<std::function<void()>> completions;
    const std::size_t count = _tweens.size();
    std::vector<std::uint64_t> finished;
    for (std::size_t i = 0; i < count; ++i) {
        Tween& t = _tweens[i];
        RectTransform* rt = t.target.Get();
        if (!rt) {
            finished.push_back(t.id);
            continue;
        }
        t.elapsed += dt;
        // A zero duration counts as finished, which also avoids dividing by it.
        const float k = t.seconds > 0 ? std::min(1.0f, t.elapsed / t.seconds) : 1.0f;
        const float e = Evaluate(t.ease, k);
        // From x 0 to 100 over 0.5 s with OutQuad, 0.25 s gives k 0.5, e 0.75 and x 75.
        rt->SetPosition({t.from.x + (t.to.x - t.from.x) * e, t.from.y + (t.to.y - t.from.y) * e});
        if (k >= 1) {
            finished.push_back(t.id);
            if (t.completion) completions.push_back(std::move(t.completion));
        }
    }
    std::erase_if(_tweens, [&](const Tween& t) {
        return std::find(finished.begin(), finished.end(), t.id) != finished.end();
    });
    // Run last, when the list is settled, so a completion can start or kill tweens.
    for (auto& c : completions) c();
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto* t = _owner ? _owner->Find(_id) : nullptr) t->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> completion) {
    if (auto* t = _owner ? _owner->Find(_id) : nullptr) t->completion = std::move(completion);
    return *this;
}

bool TweenHandle::IsPlaying() const {
    return _owner && _owner->Find(_id);
}

void TweenHandle::Kill(bool complete) {
    if (!_owner) return;
    auto* t = _owner->Find(_id);
    if (!t) return;
    std::function<void()> completion;
    if (complete) {
        // Completing jumps to the end point; a plain kill leaves the element where it is and drops
        // the completion.
        if (auto* rt = t->target.Get()) rt->SetPosition(t->to);
        completion = std::move(t->completion);
    }
    const auto id = _id;
    std::erase_if(_owner->_tweens, [id](const Tweens::Tween& x) { return x.id == id; });
    // Called after removal, so the completion already sees IsPlaying as false.
    if (completion) completion();
}

TweenHandle DoMove(RectTransform& target, Vec2 to, float seconds, Ease ease) {
    return target.GetWorld().GetTweens().Move(target, to, seconds, ease);
}

}  // namespace engine
