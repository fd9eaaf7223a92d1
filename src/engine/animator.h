#pragma once
// A small animation controller: named states with a clip length, one layer. Play starts a state
// from its beginning; the normalized time is the fraction of the clip played so far (it keeps
// growing past 1 once the clip has ended). Every animator knows "Show" and "Hide".
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace engine {

class Animator final : public Component {
  public:
    struct StateInfo {
        int shortNameHash = 0;
        float normalizedTime = 0;
        bool IsName(std::string_view name) const;
    };

    static constexpr float DEFAULT_CLIP_SECONDS = 0.25f;

    Animator();

    // The hash of a state's short name, as Play and StateInfo use it.
    static int StringToHash(std::string_view name);

    void AddState(const std::string& name, float clipSeconds);
    bool HasState(int hash) const;
    void Play(int stateHash);
    void Play(std::string_view stateName) { Play(StringToHash(stateName)); }
    StateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The current state's name, empty before anything played.
    const std::string& CurrentStateName() const;

    float Speed() const { return _speed; }
    void SetSpeed(float s) { _speed = s; }

  protected:
    void Update() override;
    void OnDisable() override { _current = -1; }

  private:
    struct State {
        std::string name;
        int hash;
        float seconds;
    };
    std::vector<State> _states;
    int _current = -1;
    float _elapsed = 0;
    float _speed = 1;
};

}  // namespace engine
