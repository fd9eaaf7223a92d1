#pragma once
// Base of everything that lives in a World (objects and components), and the reference that
// reads as null once its target has been destroyed.
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace engine {

class Object {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    std::weak_ptr<const char> LifeToken() const { return _life; }

  protected:
    // Cut every reference at once (called when the object is really destroyed).
    void EndLife() { _life.reset(); }

  private:
    std::shared_ptr<const char> _life = std::make_shared<const char>(0);
};

class NullReference : public std::logic_error {
  public:
    NullReference() : std::logic_error("Object reference not set") {}
};

// A non-owning reference to an object of the World. It reads as null after the target's
// destruction, so scene wiring between objects never dangles.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : _target(target) {
        if (target) _life = static_cast<const Object*>(target)->LifeToken();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    T* Get() const { return _life.expired() ? nullptr : _target; }
    T* operator->() const {
        T* p = Get();
        if (!p) throw NullReference();
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

  private:
    T* _target = nullptr;
    std::weak_ptr<const char> _life;
};

}  // namespace engine
