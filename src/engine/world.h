#pragma once
// The World: everything one client owns — objects, scenes, routines, the clock, input, random
// numbers, preferences and the class-wide state of the game's classes. Several Worlds can live in
// one process (several clients in a test); the one being stepped is the current World of its
// thread, and "class-wide" state is per World.
//
// Frame order of Step(dt):
//   1. queued platform callbacks   2. input (keys, pointer routed to controls)
//   3. Update, then animators and tweens   4. routines due this frame   5. LateUpdate
//   6. draw   7. end-of-frame waits   8. destruction, then a requested scene load
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/geometry.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/scheduler.h"

namespace engine {

class Tweens;

inline constexpr float CANVAS_WIDTH = 1280;
inline constexpr float CANVAS_HEIGHT = 720;

class World {
  public:
    explicit World(std::uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The World of this thread; a logic error when there is none.
    static World& Current();
    static World* CurrentOrNull();
    // Makes a World current for a block (restores the previous one).
    class Scope {
      public:
        explicit Scope(World& world);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        World* _previous;
    };

    // --- objects ---------------------------------------------------------------------------
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Takes effect at the end of the frame (step 8); the object stays usable until then.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    void DontDestroyOnLoad(GameObject* object);
    const std::vector<GameObject*>& Roots() const { return _roots; }
    // The roots as they are drawn, bottom first: by sorting order, then creation order.
    std::vector<GameObject*> RootsInDrawOrder() const;

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& o : _objects)
            if (includeInactive || o->ActiveInHierarchy())
                if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& o : _objects)
            if (includeInactive || o->ActiveInHierarchy())
                for (auto* t : o->GetComponents<T>()) out.push_back(t);
        return out;
    }
    GameObject* FindWithTag(const std::string& tag, bool includeInactive = false) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag,
                                                    bool includeInactive = false) const;
    GameObject* Find(const std::string& name, bool includeInactive = false) const;

    // --- scenes and templates ---------------------------------------------------------------
    using SceneBuilder = std::function<void(World&)>;
    using TemplateFactory = std::function<GameObject*(World&, GameObject* parent)>;
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const { return _scenes.contains(name); }
    // Loads at the end of this frame (or of the next one, when called between frames): every
    // object not kept across loads is destroyed, then the scene's builder runs.
    void LoadScene(const std::string& name);
    const std::string& ActiveScene() const { return _activeScene; }
    bool SceneLoadPending() const { return !_pendingScene.empty(); }

    void RegisterTemplate(const std::string& name, TemplateFactory factory);
    bool HasTemplate(const std::string& name) const { return _templates.contains(name); }
    GameObject* Instantiate(const std::string& templateName, GameObject* parent = nullptr);

    // While a BuildScope lives, Awake and OnEnable wait: objects are wired first, then woken in
    // creation order when the outermost scope ends. Scene builders and templates run in one.
    class BuildScope {
      public:
        explicit BuildScope(World& world);
        ~BuildScope() noexcept(false);
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        World& _world;
    };

    // --- the frame ---------------------------------------------------------------------------
    void Step(double dtSeconds);
    // Fixed-step helpers for tests and headless runs.
    void RunFor(double seconds, double step = 1.0 / 60.0);
    bool RunUntil(const std::function<bool()>& done, double maxSeconds, double step = 1.0 / 60.0);
    void RunFrames(int frames, double step = 1.0 / 60.0);

    std::uint64_t FrameCount() const { return _frame; }
    bool InFrame() const { return _inFrame; }
    float DeltaTime() const { return static_cast<float>(_deltaMicros) / 1e6f; }
    double TimeSinceStart() const { return static_cast<double>(_nowMicros) / 1e6; }
    std::int64_t NowMicros() const { return _nowMicros; }

    // Thread-safe; runs at step 1 of the next frame.
    void Post(std::function<void()> callback);

    // Step 6. Headless there is no drawer and nothing is drawn.
    void SetDrawer(std::function<void(World&)> drawer) { _drawer = std::move(drawer); }

    // --- per-World services --------------------------------------------------------------------
    Input& GetInput() { return _input; }
    // Shuffles, computer decisions and filler choices.
    Random& GameRandom() { return _gameRandom; }
    // Looks only (placeholder pictures, sound variation), so that a window and a headless run of
    // the same seed play the same cards.
    Random& CosmeticRandom() { return _cosmeticRandom; }
    PrefStore& Prefs() { return *_prefs; }
    void SetPrefs(std::unique_ptr<PrefStore> prefs) { _prefs = std::move(prefs); }
    Application& App() { return _app; }
    Scheduler& Routines() { return _scheduler; }
    Tweens& GetTweens() { return *_tweens; }

    // Class-wide state of T in this World, made on first use and dropped with the World.
    template <class T>
    T& Static() {
        const std::size_t id = StaticId<T>();
        if (id >= _statics.size()) _statics.resize(id + 1);
        auto& slot = _statics[id];
        if (!slot) slot = std::make_unique<StaticBox<T>>();
        return static_cast<StaticBox<T>*>(slot.get())->value;
    }

  private:
    friend class GameObject;
    friend class Component;

    struct StaticBase {
        virtual ~StaticBase() = default;
    };
    template <class T>
    struct StaticBox final : StaticBase {
        T value{};
    };
    static std::size_t NextStaticId();
    template <class T>
    static std::size_t StaticId() {
        static const std::size_t id = NextStaticId();
        return id;
    }

    // Lifecycle plumbing.
    void Register(Component* component);
    void Wake(Component* component);
    void Activate(GameObject* object);    // object became active in the hierarchy
    void Deactivate(GameObject* object);  // object became inactive in the hierarchy
    void Teardown(GameObject* object);
    void TeardownComponent(Component* component);
    void Reap();
    void ProcessInput();
    void FlushPendingWake();
    void FlushDestroyed();
    void ApplySceneLoad();
    void RunUpdates();
    void RunLateUpdates();
    void RemoveRoot(GameObject* object);

    std::vector<std::unique_ptr<GameObject>> _objects;
    std::vector<GameObject*> _roots;
    std::vector<Component*> _components;  // creation order; null where one was destroyed
    bool _componentsDirty = false;
    std::vector<GameObject*> _destroyQueue;
    std::vector<Component*> _componentDestroyQueue;
    std::vector<Component*> _pendingWake;
    int _buildDepth = 0;

    std::map<std::string, SceneBuilder> _scenes;
    std::map<std::string, TemplateFactory> _templates;
    std::string _activeScene;
    std::string _pendingScene;

    std::int64_t _nowMicros = 0;
    std::int64_t _deltaMicros = 0;
    std::uint64_t _frame = 0;
    bool _inFrame = false;

    std::mutex _postMutex;
    std::vector<std::function<void()>> _posted;
    std::function<void(World&)> _drawer;

    Input _input;
    Random _gameRandom;
    Random _cosmeticRandom;
    std::unique_ptr<PrefStore> _prefs;
    Application _app;
    Scheduler _scheduler;
    std::unique_ptr<Tweens> _tweens;
    std::vector<std::unique_ptr<StaticBase>> _statics;
};

// Shorthands for game code, on the current World.
namespace Time {
inline float DeltaTime() {
    return World::Current().DeltaTime();
}
inline double TimeSinceStart() {
    return World::Current().TimeSinceStart();
}
}  // namespace Time

inline GameObject* CreateObject(std::string name, GameObject* parent = nullptr) {
    return World::Current().CreateObject(std::move(name), parent);
}
inline void Destroy(GameObject* object) {
    World::Current().Destroy(object);
}
inline void Destroy(Component* component) {
    World::Current().Destroy(component);
}

}  // namespace engine
