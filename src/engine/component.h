#pragma once
// A behaviour on a GameObject. The World calls its lifecycle in this order: Awake (once, when its
// object is first active), OnEnable, Start (once, before its first Update), Update and LateUpdate
// each frame while active and enabled, OnDisable, OnDestroy.
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

class GameObject;
class World;
struct RoutineTask;

class Component : public Object {
  public:
    ~Component() override;

    GameObject& GetGameObject() const { return *_gameObject; }
    World& GetWorld() const;
    const std::string& Name() const;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled and on an object active in the hierarchy.
    bool ActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;

    // Routines end with this component, and when its object becomes inactive.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineHandle handle) const;

    // Subscribes for the lifetime of this component.
    template <class... Args, class F>
    void Listen(Event<Args...>& event, F&& handler) {
        _connections.push_back(event.Connect(std::forward<F>(handler)));
    }

  protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

  private:
    friend class GameObject;
    friend class World;

    GameObject* _gameObject = nullptr;
    RoutineTask* _routines = nullptr;
    std::vector<ScopedConnection> _connections;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enableNotified = false;
    bool _destroyPending = false;
    bool _destroyed = false;
    std::size_t _index = 0;  // place in the World's update order
};

}  // namespace engine
