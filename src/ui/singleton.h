#pragma once
// The two ways managers are found. A Singleton lives for the whole run: the first one made wins,
// is kept across scene loads, and any later copy is removed. A SingletonInScene belongs to its
// scene: a second one in the same scene is a programming error, and leaving the scene clears it.
#include "engine/component.h"
#include "engine/errors.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "platform/room_callbacks.h"

namespace ZidoDizi {

template <class T>
class Singleton : public engine::Component {
  public:
    static T* Instance() { return Slot().Get(); }

  protected:
    void Awake() override {
        auto& slot = Slot();
        if (!slot) {
            slot = static_cast<T*>(this);
            GetWorld().DontDestroyOnLoad(&GetGameObject());
            OnInit();
        } else if (slot.Get() != this) {
            GetWorld().Destroy(&GetGameObject());
        }
    }
    virtual void OnInit() {}

  private:
    static engine::Ref<T>& Slot() { return engine::World::Current().Static<Holder>().instance; }
    struct Holder {
        engine::Ref<T> instance;
    };
};

template <class T, class Base>
class SceneSingletonBase : public Base {
  public:
    static T* Instance() { return Slot().Get(); }

  protected:
    void Awake() override {
        auto& slot = Slot();
        if (slot && slot.Get() != this) throw engine::InvalidOperation("Duplicated Objects");
        slot = static_cast<T*>(this);
    }
    void OnDestroy() override {
        // Only the registered one clears the slot: a rejected duplicate going away later must not
        // unregister the instance that kept its place.
        auto& slot = Slot();
        if (slot.Get() == this) slot = nullptr;
    }

  private:
    static engine::Ref<T>& Slot() { return engine::World::Current().Static<Holder>().instance; }
    struct Holder {
        engine::Ref<T> instance;
    };
};

template <class T>
using SingletonInScene = SceneSingletonBase<T, engine::Component>;

// The same, on a component that also hears the room service's events.
template <class T>
using RoomSingletonInScene = SceneSingletonBase<T, platform::RoomCallbacks>;

}  // namespace ZidoDizi
