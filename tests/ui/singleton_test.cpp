/*
 * Checks how single-instance components live across scene loads, and the small text and random
 * helpers. Two registered scenes drive the first part: one creates a manager and a scene-bound
 * object each time it loads, the other has neither, so switching between them shows what persists,
 * what leaves and what happens to a second copy. Removal needs world steps, so tests step before
 * they look for objects that should be gone.
 */
#include "ui/singleton.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/world.h"
#include "ui/code_extensions.h"
#include "ui/dont_destroy_mono.h"
#include "ui/string_group.h"

using namespace ZidoDizi;
using engine::World;

namespace {

class Manager : public Singleton<Manager> {
  public:
    // Static, so the counts cover all copies; SetUp must reset them because they also outlast a
    // single test. Comparing them tells a copy that merely woke from one that was accepted and
    // initialised.
    static inline int inits = 0;
    static inline int awakes = 0;

  protected:
    void Awake() override {
        Singleton<Manager>::Awake();
        ++awakes;  // runs for the doomed copy too
    }
    void OnInit() override { ++inits; }
};

// Bound to its scene: it does not survive a load, and a second one throws instead of being removed
// quietly.
class SceneThing : public SingletonInScene<SceneThing> {};

struct Singletons : ::testing::Test {
    World world;
    World::Scope scope{world};
    void SetUp() override {
        Manager::inits = Manager::awakes = 0;
        world.RegisterScene("MainMenu", [](World& w) {
            w.CreateObject("manager")->AddComponent<Manager>();
            w.CreateObject("scene thing")->AddComponent<SceneThing>();
        });
        world.RegisterScene("Main", [](World& w) { w.CreateObject("table"); });
    }
};

TEST_F(Singletons, TheFirstSingletonSurvivesSceneLoadsAndLaterCopiesAreRemoved) {
    world.LoadScene("MainMenu");
    world.Step(0.01);
    Manager* first = Manager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetGameObject().IsPersistent());

    world.LoadScene("Main");
    world.Step(0.01);
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_EQ(SceneThing::Instance(), nullptr);  // left with its scene

    world.LoadScene("MainMenu");  // brings another copy of the manager
    world.Step(0.01);
    world.Step(0.01);
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_EQ(world.FindObjectsOfType<Manager>().size(), 1u);
    // Both copies ran Awake, but only the accepted one reached OnInit, so one-time setup belongs
    // in OnInit.
    EXPECT_EQ(Manager::inits, 1);
    EXPECT_EQ(Manager::awakes, 2);
    EXPECT_NE(SceneThing::Instance(), nullptr);
}

TEST_F(Singletons, ASecondSceneSingletonIsAnErrorAndTheFirstKeepsItsPlace) {
    world.LoadScene("MainMenu");
    world.Step(0.01);
    SceneThing* first = SceneThing::Instance();
    engine::GameObject* copy = world.CreateObject("copy");
    try {
        copy->AddComponent<SceneThing>();
        FAIL() << "a second scene singleton must be refused";
    } catch (const engine::InvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Duplicated Objects");
    }
    // The refused component's object still exists after the throw. Destroying it must not clear
    // the instance, which belongs to the first one.
    world.Destroy(copy);
    world.Step(0.01);
    EXPECT_EQ(SceneThing::Instance(), first);
}

TEST_F(Singletons, PersistentRootAndItsChildrenOutliveSceneLoads) {
    world.LoadScene("MainMenu");
    world.Step(0.01);
    // Neither scene places a persistent root, so CreateChild has to bring one into being before it
    // can attach the child.
    engine::GameObject* child = DontDestroyMono::CreateChild("Child");
    EXPECT_EQ(child->Parent(), &DontDestroyMono::Instance()->GetGameObject());
    world.LoadScene("Main");
    world.Step(0.01);
    EXPECT_EQ(world.Find("Child"), child);
    // A root placed in a scene while one exists removes itself.
    world.CreateObject("another root")->AddComponent<DontDestroyMono>();
    world.Step(0.01);
    EXPECT_EQ(world.Find("another root"), nullptr);
}

TEST(CodeExtensions, ShortChipAmounts) {
    struct Case {
        int value;
        const char* text;
    };
    // Thousands get K and millions M, with trailing zeros dropped and about seven significant
    // digits kept: 2147483647 / 1000000 is 2147.483647, written 2147.484. Negative amounts lie
    // below both limits and stay plain.
    const Case cases[] = {
        {0, "0"},
        {25, "25"},
        {999, "999"},
        {1000, "1 K"},
        {1500, "1.5 K"},
        {999999, "999.999 K"},
        {1000000, "1 M"},
        {1234567, "1.234567 M"},
        {2000000, "2 M"},
        {-5000, "-5000"},
        {2147483647, "2147.484 M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeExtensions::ToShortString(c.value), c.text) << c.value;
    // The spaces go on both sides, two before and two after.
    EXPECT_EQ(CodeExtensions::AddSpace("Pot", 2), "  Pot  ");
    EXPECT_EQ(CodeExtensions::AddSpace("Pot", 0), "Pot");
    StringGroup lines{"Nice hand!", "Good luck"};
    std::vector<std::string> seen(lines.begin(), lines.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Nice hand!", "Good luck"}));
}

TEST(CodeExtensions, CardsAsTheLogWritesThem) {
    using Model::Card;
    using Model::CardRank;
    using Model::CardSuit;
    EXPECT_EQ(CodeExtensions::ToFormatString(Card(CardSuit::Spades, CardRank::Ace)),
              "Suit - Spades  Rank-Ace");
    EXPECT_EQ(CodeExtensions::ToFormatString(Card(CardSuit::Clubs, CardRank::Eight)),
              "Suit - Clubs  Rank-Eight");
    const std::vector<Card> two = {Card(CardSuit::Hearts, CardRank::Ten),
                                   Card(CardSuit::Diamonds, CardRank::Queen)};
    // Cards are joined by a bare comma, with none at the end, and an empty list gives an empty
    // string.
    EXPECT_EQ(CodeExtensions::ToFormatString(two),
              "Suit - Hearts  Rank-Ten,Suit - Diamonds  Rank-Queen");
    EXPECT_EQ(CodeExtensions::ToFormatString(std::vector<Card>{}), "");
}

TEST(CodeExtensions, GetRandomDrawsEveryElementAlikeFromTheGivenStream) {
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    // Two generators with the same seed yield the same sequence, so the second predicts each pick
    // of the first. This holds only while GetRandom takes exactly one draw per call.
    engine::Random random(5), same(5);
    std::map<std::string, int> seen;
    for (int i = 0; i < 4000; ++i) {
        const std::string& drawn = CodeExtensions::GetRandom(names, random);
        // The index is the stream's next draw from 0 up to the count.
        EXPECT_EQ(drawn, names[same.Range(0, 4)]);
        ++seen[drawn];
    }
    // Checked first because the loop below sees only names that were drawn and would pass over a
    // missing one. Each name is expected about 1000 times in 4000 draws; the fixed seed makes the
    // counts repeatable.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [name, count] : seen) {
        EXPECT_GT(count, 850) << name;
        EXPECT_LT(count, 1150) << name;
    }
    // A list has no random access, so GetRandom must also work by walking the container. An empty
    // container has nothing to return and throws.
    const std::list<int> one = {7};
    EXPECT_EQ(CodeExtensions::GetRandom(one, random), 7);
    EXPECT_THROW(CodeExtensions::GetRandom(std::vector<int>{}, random), engine::InvalidOperation);
}

}  // namespace
