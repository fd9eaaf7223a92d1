/*
 * Polls a condition from a routine on a component that exists only for that wait, so each wait
 * needs its own Create followed by one Call.
 */
#include "ui/late_call.h"

#include "engine/game_object.h"
#include "engine/world.h"

namespace ZidoDizi {

LateCall* LateCall::Create(engine::GameObject* target) {
    if (target) return target->AddComponent<LateCall>();
    engine::GameObject* own = engine::World::Current().CreateObject("LateCall");
    auto* call = own->AddComponent<LateCall>();
    call->_ownsObject = true;
    return call;
}

void LateCall::Call(Condition condition, std::function<void()> onFinished) {
    StartRoutine(Wait(std::move(condition), std::move(onFinished)));
}

engine::Routine LateCall::Wait(Condition condition, std::function<void()> onFinished) {
    while (!condition()) co_await engine::NextFrame{};
    if (onFinished) onFinished();
    Remove();
}

void LateCall::Cancel() {
    StopAllRoutines();
    Remove();
}

// Destroying a borrowed target would take the caller's object along, so there only the component
// goes.
void LateCall::Remove() {
    if (_ownsObject)
        GetWorld().Destroy(&GetGameObject());
    else
        GetWorld().Destroy(this);
}

}  // namespace ZidoDizi
