/*
 * Keeps the object tree and the cached active state in step. A change of the own flag or of the
 * parent ends in RefreshHierarchyActive, which tells the World and then walks down the children.
 * Tree links are plain pointers, with parentless objects listed among the World's roots, while
 * components are owned by their object.
 */
#include "engine/game_object.h"

#include <algorithm>
#include <stdexcept>

#include "engine/world.h"

namespace engine {

GameObject::GameObject(World& world, std::string name) : _world(world), _name(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    RefreshHierarchyActive();
}

void GameObject::RefreshHierarchyActive() {
    const bool now = _activeSelf && (!_parent || _parent->_activeInHierarchy) && !_dead;
    // An unchanged result ends the walk, since children depend on this object only through the
    // cached value.
    if (now == _activeInHierarchy) return;
    _activeInHierarchy = now;
    if (now)
        _world.Activate(this);
    else
        _world.Deactivate(this);
    // Copied because callbacks run during the walk may reparent children and so change the list.
    const auto children = _children;
    for (auto* child : children) child->RefreshHierarchyActive();
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == _parent) return;
    // Checked before any link changes, so a refused call leaves the tree as it was. With A above
    // B, A.SetParent(B) visits B, then A, and throws.
    for (GameObject* p = parent; p; p = p->_parent)
        if (p == this) throw std::logic_error("An object cannot be its own parent");
    if (_parent)
        std::erase(_parent->_children, this);
    else
        _world.RemoveRoot(this);
    _parent = parent;
    if (_parent)
        _parent->_children.push_back(this);
    else
        _world._roots.push_back(this);
    RefreshHierarchyActive();
}

GameObject* GameObject::FindChild(const std::string& name) const {
    for (auto* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

void GameObject::SetAsLastSibling() {
    auto& list = _parent ? _parent->_children : _world._roots;
    std::erase(list, this);
    list.push_back(this);
}

GameObject& GameObject::Root() {
    GameObject* o = this;
    while (o->_parent) o = o->_parent;
    return *o;
}

bool GameObject::IsPersistent() const {
    const GameObject* o = this;
    while (o->_parent) o = o->_parent;
    return o->_persistent;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    c->_gameObject = this;
    _components.push_back(std::move(component));
    _world.Register(c);
    if (_activeInHierarchy) {
        // During a build the component is only queued here, not woken.
        if (_world._buildDepth > 0)
            _world._pendingWake.push_back(c);
        else
            _world.Wake(c);
    }
}

}  // namespace engine
