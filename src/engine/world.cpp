/*
 * Owns the objects, components, scenes and clock of one running game and advances them a frame at
 * a time in Step. Destruction and scene loads are only queued while a frame runs and applied at
 * its end, so pointers stay usable within the frame. Teardown ends an object's life and Reap frees
 * its memory. Components made inside a BuildScope wake once the outermost scope closes.
 */
#include "engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/tween.h"
#include "engine/ui_events.h"

namespace engine {
namespace {
// One per thread, so Worlds on different threads do not see each other.
thread_local World* t_current = nullptr;
}  // namespace

// The scheduler keeps pointers to this World's clock and frame counter and reads them live.
World::World(std::uint64_t seed)
    : _gameRandom(seed),
      _cosmeticRandom(seed ^ 0xC05E71Cull),
      _prefs(std::make_unique<MemoryPrefStore>()),
      _scheduler(&_nowMicros, &_frame),
      _tweens(std::make_unique<Tweens>()) {}

World::~World() {
    // OnDestroy code may ask for World::Current, so this World is made current first. Tweens and
    // statics go after the objects, which may still use them while being torn down.
    Scope scope(*this);
    const auto roots = _roots;
    for (auto* root : roots) Teardown(root);
    Reap();
    _tweens.reset();
    _statics.clear();
}

World& World::Current() {
    if (!t_current) throw std::logic_error("No current World on this thread");
    return *t_current;
}

World* World::CurrentOrNull() {
    return t_current;
}

// Scopes nest: each restores the World it replaced.
World::Scope::Scope(World& world) : _previous(t_current) {
    t_current = &world;
}
World::Scope::~Scope() {
    t_current = _previous;
}

std::size_t World::NextStaticId() {
    // Atomic, because Worlds on several threads may ask for ids at once.
    static std::atomic<std::size_t> next{0};
    return next++;
}

// --- objects -------------------------------------------------------------------------------

GameObject* World::CreateObject(std::string name, GameObject* parent) {
    // _objects is the owner; the parent, child and root links are plain pointers.
    _objects.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject* o = _objects.back().get();
    if (parent) {
        o->_parent = parent;
        parent->_children.push_back(o);
        o->_activeInHierarchy = parent->_activeInHierarchy;
    } else {
        _roots.push_back(o);
    }
    return o;
}

void World::RemoveRoot(GameObject* object) {
    std::erase(_roots, object);
}

// Only queues the object; FlushDestroyed tears it down. The flag keeps a second call from queueing
// it twice.
void World::Destroy(GameObject* object) {
    if (!object || object->_destroyPending || object->_dead) return;
    object->_destroyPending = true;
    _destroyQueue.push_back(object);
}

void World::Destroy(Component* component) {
    if (!component || component->_destroyPending || component->_destroyed) return;
    component->_destroyPending = true;
    _componentDestroyQueue.push_back(component);
}

void World::DontDestroyOnLoad(GameObject* object) {
    // Marks the root, since a scene load looks at roots alone; the whole tree survives with it.
    if (object) object->Root()._persistent = true;
}

GameObject* World::FindWithTag(const std::string& tag, bool includeInactive) const {
    for (const auto& o : _objects)
        if (!o->_dead && o->_tag == tag && (includeInactive || o->_activeInHierarchy))
            return o.get();
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(const std::string& tag,
                                                       bool includeInactive) const {
    std::vector<GameObject*> out;
    for (const auto& o : _objects)
        if (!o->_dead && o->_tag == tag && (includeInactive || o->_activeInHierarchy))
            out.push_back(o.get());
    return out;
}

GameObject* World::Find(const std::string& name, bool includeInactive) const {
    for (const auto& o : _objects)
        if (!o->_dead && o->_name == name && (includeInactive || o->_activeInHierarchy))
            return o.get();
    return nullptr;
}

// --- lifecycle -----------------------------------------------------------------------------

void World::Register(Component* component) {
    // The index lets teardown find the component's place without a search.
    component->_index = _components.size();
    _components.push_back(component);
}

void World::Wake(Component* c) {
    if (c->_destroyed || !c->_gameObject->_activeInHierarchy) return;
    if (!c->_awoken) {
        // Flags are set before the calls, so a nested Wake does not repeat them.
        c->_awoken = true;
        c->Awake();
        // Awake may have destroyed the component or switched its object off.
        if (c->_destroyed || !c->_gameObject->_activeInHierarchy) return;
    }
    if (c->_enabled && !c->_enableNotified) {
        c->_enableNotified = true;
        c->OnEnable();
    }
}

void World::Activate(GameObject* object) {
    // Indexed, because Awake may add components and move the vector's storage.
    for (std::size_t i = 0; i < object->_components.size(); ++i) {
        Component* c = object->_components[i].get();
        if (_buildDepth > 0)
            _pendingWake.push_back(c);
        else
            Wake(c);
        if (!object->_activeInHierarchy) return;
    }
}

void World::Deactivate(GameObject* object) {
    for (std::size_t i = 0; i < object->_components.size(); ++i) {
        Component* c = object->_components[i].get();
        // OnDisable runs only for components that had OnEnable, which keeps the two paired.
        if (c->_enableNotified) {
            c->_enableNotified = false;
            c->OnDisable();
        }
        c->StopAllRoutines();
    }
}

void World::TeardownComponent(Component* c) {
    if (c->_destroyed) return;
    if (c->_enableNotified) {
        c->_enableNotified = false;
        c->OnDisable();
    }
    c->StopAllRoutines();
    if (c->_awoken) c->OnDestroy();
    // A second time, for routines that OnDestroy started.
    c->StopAllRoutines();
    c->_destroyed = true;
    c->_connections.clear();
    if (c->_index < _components.size() && _components[c->_index] == c) {
        // Emptied, not erased: the update loops may be walking this list by index. Reap closes the
        // gaps.
        _components[c->_index] = nullptr;
        _componentsDirty = true;
    }
}

void World::Teardown(GameObject* object) {
    if (object->_dead) return;
    // A copy, because each child removes itself from the parent's list.
    const auto children = object->_children;
    for (auto* child : children) Teardown(child);
    for (std::size_t i = 0; i < object->_components.size(); ++i)
        TeardownComponent(object->_components[i].get());
    object->_dead = true;
    object->_activeInHierarchy = false;
    if (object->_parent)
        std::erase(object->_parent->_children, object);
    else
        RemoveRoot(object);
    object->_parent = nullptr;
}

void World::Reap() {
    // A scene load tears objects down in place; what their OnDestroy destroyed meanwhile waits in
    // the queues. Whatever of it is torn down already goes now, so it must leave the queues too.
    std::erase_if(_destroyQueue, [](GameObject* o) { return o->_dead; });
    std::erase_if(_componentDestroyQueue, [](Component* c) { return c->_destroyed; });
    std::erase_if(_objects, [](const std::unique_ptr<GameObject>& o) { return o->_dead; });
    if (_componentsDirty) {
        // Closing the gaps shifts components, so their stored indexes are renewed.
        std::erase(_components, nullptr);
        for (std::size_t i = 0; i < _components.size(); ++i) _components[i]->_index = i;
        _componentsDirty = false;
    }
}

void World::FlushPendingWake() {
    while (!_pendingWake.empty()) {
        // Moved to a local, so components queued by the woken code are handled on the next turn.
        auto pending = std::move(_pendingWake);
        _pendingWake.clear();
        for (auto* c : pending) Wake(c);
    }
}

void World::FlushDestroyed() {
    // Repeats because OnDisable and OnDestroy may destroy more. Torn-down objects keep their
    // memory until Reap, so owner pointers hold throughout.
    while (!_destroyQueue.empty() || !_componentDestroyQueue.empty()) {
        auto components = std::move(_componentDestroyQueue);
        _componentDestroyQueue.clear();
        for (auto* c : components) {
            if (c->_destroyed) continue;
            GameObject* owner = c->_gameObject;
            TeardownComponent(c);
            std::erase_if(owner->_components,
                          [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        auto objects = std::move(_destroyQueue);
        _destroyQueue.clear();
        for (auto* o : objects) Teardown(o);
    }
    Reap();
}

World::BuildScope::BuildScope(World& world) : _world(world) {
    ++_world._buildDepth;
}

World::BuildScope::~BuildScope() noexcept(false) {
    // Waking runs component code that may throw, hence noexcept(false). It is skipped during
    // unwinding, where a second exception would end the program.
    if (--_world._buildDepth == 0 && std::uncaught_exceptions() == 0) _world.FlushPendingWake();
}

// --- scenes and templates ------------------------------------------------------------------

void World::RegisterScene(const std::string& name, SceneBuilder builder) {
    _scenes[name] = std::move(builder);
}

void World::LoadScene(const std::string& name) {
    // An unknown name fails here, at the caller. Of several loads in one frame, the last wins.
    if (!_scenes.contains(name)) throw std::logic_error("Unknown scene \"" + name + "\"");
    _pendingScene = name;
}

void World::ApplySceneLoad() {
    // The request is cleared before the builder runs, so a LoadScene made while building is kept
    // for the next frame.
    const std::string name = std::move(_pendingScene);
    _pendingScene.clear();
    const auto roots = _roots;
    for (auto* root : roots)
        if (!root->_persistent) Teardown(root);
    Reap();
    _activeScene = name;
    BuildScope build(*this);
    _scenes.at(name)(*this);
}

void World::RegisterTemplate(const std::string& name, TemplateFactory factory) {
    _templates[name] = std::move(factory);
}

GameObject* World::Instantiate(const std::string& templateName, GameObject* parent) {
    auto it = _templates.find(templateName);
    if (it == _templates.end()) throw std::logic_error("Unknown template \"" + templateName + "\"");
    // Declared before the build scope and so destroyed after it: the new components wake while
    // this World is still current.
    Scope scope(*this);
    BuildScope build(*this);
    return it->second(*this, parent);
}

// --- the frame -----------------------------------------------------------------------------

void World::Post(std::function<void()> callback) {
    std::lock_guard lock(_postMutex);
    _posted.push_back(std::move(callback));
}

void World::RunUpdates() {
    // Components added during the pass wait for the next frame.
    const std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _components[i];
        if (!c || !c->_enabled || !c->_awoken || !c->_gameObject->_activeInHierarchy) continue;
        if (!c->_started) {
            c->_started = true;
            c->Start();
            // Start may have destroyed or disabled the component, or switched its object off.
            if (_components[i] != c || !c->_enabled || !c->_gameObject->_activeInHierarchy)
                continue;
        }
        c->Update();
    }
}

void World::RunLateUpdates() {
    const std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _components[i];
        // A component that has not had Start gets no LateUpdate.
        if (!c || !c->_enabled || !c->_started || !c->_gameObject->_activeInHierarchy) continue;
        c->LateUpdate();
    }
}

void World::ProcessInput() {
    // Presses last one frame; held keys stay.
    _input._down.clear();
    UiEvents::Process(*this);
}

void World::Step(double dtSeconds) {
    if (_inFrame) throw std::logic_error("World::Step called from inside a frame");
    Scope scope(*this);
    // Resets the flag even when a callback throws, so Step can be called again.
    struct FrameFlag {
        bool& flag;
        explicit FrameFlag(bool& f) : flag(f) { flag = true; }
        ~FrameFlag() { flag = false; }
    } inFrame(_inFrame);

    // Raised first, so waits begun in this frame carry its number and ResumeDue leaves them for a
    // later one.
    ++_frame;
    // Time is kept in whole microseconds: a step of 1/60 s adds 16667. Negative steps count as
    // zero.
    _deltaMicros = std::max<std::int64_t>(0, std::llround(dtSeconds * 1e6));
    _nowMicros += _deltaMicros;

    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(_postMutex);
        // Swapped out under the lock but run without it, so a callback can call Post; that one
        // runs next frame.
        posted.swap(_posted);
    }
    for (auto& callback : posted) callback();

    ProcessInput();
    RunUpdates();
    _tweens->Advance(DeltaTime());
    _scheduler.ResumeDue();
    RunLateUpdates();
    if (_drawer) _drawer(*this);
    _scheduler.ResumeEndOfFrame();
    // Before the scene load, so the old scene's queued objects are gone first; the second flush
    // clears what the load itself destroyed.
    FlushDestroyed();
    if (!_pendingScene.empty()) {
        ApplySceneLoad();
        FlushDestroyed();
    }
}

void World::RunFor(double seconds, double step) {
    // Rounds to whole frames: 1 s in steps of 0.03 runs 33.
    const auto frames = static_cast<long long>(std::llround(seconds / step));
    for (long long i = 0; i < frames; ++i) Step(step);
}

void World::RunFrames(int frames, double step) {
    for (int i = 0; i < frames; ++i) Step(step);
}

bool World::RunUntil(const std::function<bool()>& done, double maxSeconds, double step) {
    const std::int64_t end = _nowMicros + std::llround(maxSeconds * 1e6);
    while (true) {
        {
            Scope scope(*this);
            // Tested before each step, so a condition that already holds costs no frame, and a
            // limit of 0 still gets one test.
            if (done()) return true;
        }
        if (_nowMicros >= end) return false;
        Step(step);
    }
}

}  // namespace engine

namespace engine {

std::vector<GameObject*> World::RootsInDrawOrder() const {
    std::vector<GameObject*> roots = _roots;
    // Stable, so roots with equal sorting order keep their order in _roots. Later ones are drawn,
    // and hit, on top.
    std::stable_sort(roots.begin(), roots.end(), [](const GameObject* a, const GameObject* b) {
        return a->SortingOrder() < b->SortingOrder();
    });
    return roots;
}

}  // namespace engine
