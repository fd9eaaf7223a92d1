#pragma once
// Waits, once a frame, until a condition holds, then runs a callback and removes itself.
#include <functional>

#include "engine/component.h"

namespace ZidoDizi {

class LateCall : public engine::Component {
  public:
    using Condition = std::function<bool()>;

    // A new wait on `target`, or on an object of its own when there is no target.
    static LateCall* Create(engine::GameObject* target);

    // Tests the condition at once, then once a frame until it holds.
    void Call(Condition condition, std::function<void()> onFinished);
    // Stops waiting without running the callback, and removes the wait.
    void Cancel();

    bool OwnsObject() const { return _ownsObject; }

  private:
    engine::Routine Wait(Condition condition, std::function<void()> onFinished);
    void Remove();

    bool _ownsObject = false;
};

}  // namespace ZidoDizi
