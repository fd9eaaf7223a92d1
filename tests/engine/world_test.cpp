/*
 * Pins down the order in which a World calls its components, when objects really go away, how
 * scenes and templates are built, and how events behave while they are being raised. The lifecycle
 * tests give Probe components to objects, and each callback appends a line to one shared log,
 * which is compared as a whole so that a missing, extra or misplaced call fails. Creation and
 * activation act at once, while Start, updates, scene loads and destruction wait for Step. The
 * last tests cover Event connections and the state that each World keeps for itself.
 */
#include "engine/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"

using namespace engine;

namespace {

// Points at the log of the running fixture. SetUp must set it before a Probe is added, because
// adding one to an active object already writes to it.
std::vector<std::string>* g_log = nullptr;

class Probe : public Component {
  public:
    std::string id;
    explicit Probe(std::string name) : id(std::move(name)) {}

  protected:
    void Awake() override { g_log->push_back(id + ":Awake"); }
    void OnEnable() override { g_log->push_back(id + ":OnEnable"); }
    void Start() override { g_log->push_back(id + ":Start"); }
    void Update() override { g_log->push_back(id + ":Update"); }
    void LateUpdate() override { g_log->push_back(id + ":LateUpdate"); }
    void OnDisable() override { g_log->push_back(id + ":OnDisable"); }
    void OnDestroy() override { g_log->push_back(id + ":OnDestroy"); }
};

struct Lifecycle : ::testing::Test {
    // Declared before the world so that it is destroyed after it: callbacks made while the world
    // is torn down still have a log to write to.
    std::vector<std::string> log;
    World world;
    World::Scope scope{world};
    void SetUp() override { g_log = &log; }
};

TEST_F(Lifecycle, OrderOfCallsActivationAndDeferredDestruction) {
    GameObject* parent = world.CreateObject("parent");
    GameObject* child = world.CreateObject("child", parent);
    child->SetActive(false);
    parent->AddComponent<Probe>("p");
    child->AddComponent<Probe>("c");  // inactive: not woken yet
    EXPECT_EQ(log, (std::vector<std::string>{"p:Awake", "p:OnEnable"}));
    log.clear();

    // Start waits for the first step in which the component is active and comes right before its
    // first Update. The inactive child adds nothing.
    world.Step(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"p:Start", "p:Update", "p:LateUpdate"}));
    log.clear();

    // The child wakes here at once because its parent is still active. Switching off the parent
    // then disables both, parent first. No step lies between, so the child's Start is still owed.
    child->SetActive(true);
    parent->SetActive(false);
    EXPECT_EQ(log,
              (std::vector<std::string>{"c:Awake", "c:OnEnable", "p:OnDisable", "c:OnDisable"}));
    EXPECT_FALSE(child->ActiveInHierarchy());
    // ActiveSelf is the object's own flag, which the parent does not touch. ActiveInHierarchy also
    // needs the parents to be active, and the plain searches go by that.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(world.FindObjectOfType<Probe>(), nullptr);
    EXPECT_EQ(world.FindObjectsOfType<Probe>(true).size(), 2u);
    log.clear();

    parent->SetActive(true);
    Ref<GameObject> ref = parent;
    world.Destroy(parent);
    EXPECT_TRUE(ref);  // still there until the end of the frame
    // The doomed objects live through one whole frame: the child gets its late Start after the
    // parent's Update, and both get LateUpdate. The teardown then runs from child to parent, with
    // OnDisable before OnDestroy. Awake is not repeated on the second activation.
    world.Step(0.1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(log,
              (std::vector<std::string>{"p:OnEnable", "c:OnEnable", "p:Update", "c:Start",
                                        "c:Update", "p:LateUpdate", "c:LateUpdate", "c:OnDisable",
                                        "c:OnDestroy", "p:OnDisable", "p:OnDestroy"}));
    EXPECT_TRUE(world.Roots().empty());
}

TEST_F(Lifecycle, BuildScopeWiresBeforeWakingAndFindsByTag) {
    {
        // While this scope is open no component wakes, so objects can be wired to each other in
        // any order. Waking happens when the scope closes, and by then b is inactive and is passed
        // over.
        World::BuildScope build(world);
        GameObject* a = world.CreateObject("a");
        a->SetTag("Dealer");
        a->AddComponent<Probe>("a");
        GameObject* b = world.CreateObject("b");
        b->AddComponent<Probe>("b");
        b->SetActive(false);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
    EXPECT_EQ(world.FindWithTag("Dealer")->Name(), "a");
    EXPECT_EQ(world.Find("b"), nullptr);
    EXPECT_EQ(world.Find("b", true)->Name(), "b");
}

TEST_F(Lifecycle, SceneLoadDestroysSceneObjectsAndKeepsPersistentOnes) {
    int builds = 0;
    world.RegisterScene("MainMenu", [&](World& w) {
        ++builds;
        w.CreateObject("menu")->AddComponent<Probe>("menu");
    });
    world.RegisterScene("Main", [](World& w) { w.CreateObject("table"); });
    world.RegisterTemplate("Chip", [](World& w, GameObject* parent) {
        auto* o = w.CreateObject("Chip", parent);
        o->AddComponent<Probe>("chip");
        return o;
    });

    // Created before any scene is loaded and marked to survive loads. Its child is not marked
    // itself and survives through its parent.
    GameObject* keeper = world.CreateObject("keeper");
    world.DontDestroyOnLoad(keeper);
    GameObject* keptChild = world.CreateObject("kept child", keeper);
    world.LoadScene("MainMenu");
    world.Step(0.1);
    EXPECT_EQ(world.ActiveScene(), "MainMenu");
    ASSERT_NE(world.Find("menu"), nullptr);
    // Instantiate wakes the new object at once, as its parent is active, so its OnEnable is the
    // newest line in the log.
    world.Instantiate("Chip", world.Find("menu"));
    EXPECT_EQ(log.back(), "chip:OnEnable");

    // Chip goes because it hangs under menu, a scene object. The builder of MainMenu is not run
    // again, which keeps builds at 1.
    world.LoadScene("Main");
    world.Step(0.1);
    EXPECT_EQ(world.Find("menu"), nullptr);
    EXPECT_EQ(world.Find("Chip"), nullptr);
    EXPECT_NE(world.Find("table"), nullptr);
    EXPECT_EQ(world.Find("keeper"), keeper);
    EXPECT_EQ(world.Find("kept child"), keptChild);
    EXPECT_EQ(builds, 1);
    // An unknown name throws from the call itself and does not wait for the next step.
    EXPECT_THROW(world.LoadScene("Nowhere"), std::logic_error);
    EXPECT_THROW(world.Instantiate("Nothing"), std::logic_error);
}

// An object that, going away, destroys others of its scene (a session leaving its room takes the
// room's objects with it) while the scene load tears them down anyway.
class Leaver : public Component {
  public:
    // Plain pointers filled in by the scene builder. They are passed to Destroy during the
    // teardown, so the world has to keep doomed objects valid until all OnDestroy calls are done.
    std::vector<GameObject*> others;
    Component* part = nullptr;

  protected:
    void OnDestroy() override {
        for (auto* o : others) GetWorld().Destroy(o);
        GetWorld().Destroy(part);
    }
};

TEST_F(Lifecycle, ObjectsDestroyedWhileTheirSceneIsTornDownGoOnce) {
    world.RegisterScene("Main", [](World& w) {
        auto* leaver = w.CreateObject("leaver")->AddComponent<Leaver>();
        for (const char* name : {"seat 1", "seat 2"})
            leaver->others.push_back(w.CreateObject(name));
        // The part sits on the last seat, so three requests reach it: the scene load, the
        // destruction of its seat, and its own. Its OnDestroy must still run once.
        leaver->part = leaver->others.back()->AddComponent<Probe>("part");
    });
    world.RegisterScene("MainMenu", [](World& w) { w.CreateObject("menu"); });
    world.LoadScene("Main");
    world.Step(0.1);
    world.LoadScene("MainMenu");
    world.Step(0.1);  // under the sanitizers: no use of what the load freed
    world.Step(0.1);
    EXPECT_EQ(world.Find("seat 1"), nullptr);
    EXPECT_EQ(world.Find("seat 2"), nullptr);
    EXPECT_NE(world.Find("menu"), nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "part:OnDestroy"), 1);
}

TEST(Event, HandlersMayUnsubscribeDuringARaise) {
    Event<int> e;
    std::vector<std::string> calls;
    ConnectionId second = 0;
    // The handler captures both ids by reference. They are read when the event is raised, and by
    // then both have been assigned.
    ConnectionId first = e.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        e.Unsubscribe(first);   // itself
        e.Unsubscribe(second);  // one not yet called in this raise
        e.Subscribe([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = e.Subscribe([&](int) { calls.push_back("second"); });
    // A handler added during a raise waits for the next one, so the first raise gives just "first
    // 1" and the second just "late 2".
    e(1);
    e(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "late 2"}));

    // Allocated on the heap so that the event can be deleted while its connection still exists.
    auto* dying = new Event<>;
    ScopedConnection outlives = dying->Connect([] {});
    delete dying;  // the connection must not touch it afterwards
    outlives.Disconnect();
    {
        ScopedConnection scoped = e.Connect([&](int) { calls.push_back("scoped"); });
        e(3);
    }
    // The scoped connection ended with its block, so this raise reaches the late handler but not
    // the scoped one.
    e(4);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "scoped"), 1);
}

TEST(WorldStatics, EachWorldHasItsOwnClassWideStateAndCurrentWorld) {
    // The type itself is the key to the state. Each world makes its own default value on first
    // use, so b still reads 0.
    struct Counter {
        int value = 0;
    };
    World a, b;
    a.Static<Counter>().value = 3;
    EXPECT_EQ(b.Static<Counter>().value, 0);
    {
        World::Scope s(b);
        EXPECT_EQ(&World::Current(), &b);
        {
            World::Scope inner(a);
            EXPECT_EQ(&World::Current(), &a);
        }
        // Scopes nest: closing the inner one brings back the world that was current before it, not
        // none.
        EXPECT_EQ(&World::Current(), &b);
    }
    bool sawA = false;
    // Posted work waits for Step, and a world makes itself current while it steps, even with no
    // Scope open here.
    a.Post([&] { sawA = &World::Current() == &a; });
    a.Step(0.01);
    EXPECT_TRUE(sawA);
}

}  // namespace
