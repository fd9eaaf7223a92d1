/*
 * Keeps one persistent root object per world, made by the first call to Instance, and hangs
 * service objects under it.
 */
#include "ui/dont_destroy_mono.h"

#include "engine/world.h"

namespace ZidoDizi {
namespace {
// Held by the world rather than in a global, so a new world starts without a root.
struct Root {
    engine::Ref<DontDestroyMono> instance;
};
}  // namespace

DontDestroyMono* DontDestroyMono::Instance() {
    auto& world = engine::World::Current();
    auto& root = world.Static<Root>();
    if (!root.instance) {
        engine::GameObject* o = world.CreateObject("");
        root.instance = o->AddComponent<DontDestroyMono>();
        world.DontDestroyOnLoad(o);
    }
    return root.instance.Get();
}

engine::GameObject* DontDestroyMono::CreateChild(const std::string& name) {
    return engine::World::Current().CreateObject(name, &Instance()->GetGameObject());
}

// The first component to wake becomes the root; a later one destroys its whole object, not just
// itself.
void DontDestroyMono::Awake() {
    auto& root = GetWorld().Static<Root>();
    if (!root.instance)
        root.instance = this;
    else if (root.instance.Get() != this)
        GetWorld().Destroy(&GetGameObject());
}

}  // namespace ZidoDizi
