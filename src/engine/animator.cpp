/*
 * Keeps a list of named states and the play time of the current one. Play selects a state by its
 * name hash and resets the time, Update adds the world's frame time scaled by the speed, and
 * GetCurrentAnimatorStateInfo reports that time as a fraction of the clip length.
 */
#include "engine/animator.h"

#include "engine/world.h"

namespace engine {

int Animator::StringToHash(std::string_view name) {
    // FNV-1a, 32 bits.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

bool Animator::StateInfo::IsName(std::string_view name) const {
    return shortNameHash == StringToHash(name);
}

Animator::Animator() {
    AddState("Show", DEFAULT_CLIP_SECONDS);
    AddState("Hide", DEFAULT_CLIP_SECONDS);
}

void Animator::AddState(const std::string& name, float clipSeconds) {
    const int hash = StringToHash(name);
    for (auto& s : _states)
        if (s.hash == hash) {
            s.seconds = clipSeconds;
            return;
        }
    _states.push_back({name, hash, clipSeconds});
}

bool Animator::HasState(int hash) const {
    for (const auto& s : _states)
        if (s.hash == hash) return true;
    return false;
}

// An unknown hash changes nothing: the current state and its time carry on.
void Animator::Play(int stateHash) {
    for (std::size_t i = 0; i < _states.size(); ++i)
        if (_states[i].hash == stateHash) {
            _current = static_cast<int>(i);
            _elapsed = 0;
            return;
        }
}

Animator::StateInfo Animator::GetCurrentAnimatorStateInfo(int) const {
    if (_current < 0) return {};
    const State& s = _states[_current];
    // A clip without length reports 1, which also avoids dividing by zero. Otherwise 0.5 seconds
    // into a 2 second clip gives 0.25, and the value isn't capped at 1.
    return {s.hash, s.seconds > 0 ? _elapsed / s.seconds : 1.0f};
}

const std::string& Animator::CurrentStateName() const {
    static const std::string none;
    return _current < 0 ? none : _states[_current].name;
}

void Animator::Update() {
    if (_current >= 0) _elapsed += GetWorld().DeltaTime() * _speed;
}

}  // namespace engine
