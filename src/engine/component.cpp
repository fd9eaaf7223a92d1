/*
 * Forwards a component's questions to its GameObject and World, and turns enabled changes into
 * lifecycle calls. It relies on the object pointer that GameObject::Attach sets, so these methods
 * cannot be used from a constructor.
 */
#include "engine/component.h"

#include "engine/game_object.h"
#include "engine/world.h"

namespace engine {

Component::~Component() = default;

World& Component::GetWorld() const {
    return _gameObject->GetWorld();
}

const std::string& Component::Name() const {
    return _gameObject->Name();
}

bool Component::ActiveAndEnabled() const {
    return _enabled && _gameObject->ActiveInHierarchy() && !_destroyed;
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    if (!_gameObject->ActiveInHierarchy() || _destroyed) return;
    // A component first enabled after its object became active has not been woken yet, so the
    // World does that instead of a bare OnEnable.
    if (enabled && !_awoken) {
        GetWorld().Wake(this);
    } else if (enabled && !_enableNotified) {
        // Set before the callback, so a nested SetEnabled(false) sees the notification and runs
        // the matching OnDisable.
        _enableNotified = true;
        OnEnable();
    } else if (!enabled && _enableNotified) {
        _enableNotified = false;
        OnDisable();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!_gameObject->ActiveInHierarchy() || _destroyed) {
        // As on every engine: an inactive object runs no routines.
        return {};
    }
    return GetWorld().Routines().Start(std::move(routine), this, _routines);
}

void Component::StopRoutine(RoutineHandle handle) {
    GetWorld().Routines().Stop(handle);
}

void Component::StopAllRoutines() {
    GetWorld().Routines().StopAll(_routines);
}

bool Component::IsRoutineRunning(RoutineHandle handle) const {
    return GetWorld().Routines().IsRunning(handle);
}

}  // namespace engine
