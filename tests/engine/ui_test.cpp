/*
 * Drives UI controls through a World as a player would: input is queued, a Step delivers it, and
 * the control's state or the callbacks it fired are checked. Queued events wait for the next Step
 * and are taken in the order they were queued, which several tests rely on. The Ui fixture gives a
 * test its own World, and Make builds a control at a known place so that pointer positions can be
 * worked out by hand. The layout and tween tests queue no input; they set transforms directly or
 * let world time run.
 */
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/button.h"
#include "engine/canvas_group.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/rect_transform.h"
#include "engine/slider.h"
#include "engine/toggle.h"
#include "engine/tween.h"
#include "engine/world.h"

using namespace engine;

namespace {

// The world is declared first, so the scope opens on a finished world and closes before that world
// is destroyed.
struct Ui : ::testing::Test {
    World world;
    World::Scope scope{world};

    // With no parent, anchor {0, 0} makes the centre a pointer position: centre {300, 100} with
    // size {200, 20} covers x 200 to 400 and y 90 to 110.
    template <class T>
    T* Make(const char* name, Vec2 center, Vec2 size, GameObject* parent = nullptr) {
        GameObject* o = world.CreateObject(name, parent);
        o->AddComponent<RectTransform>()->Place({0, 0}, center, size);
        o->AddComponent<Image>();
        return o->AddComponent<T>();
    }
};

TEST_F(Ui, LayoutFollowsAnchorsPivotAndParentScale) {
    GameObject* panel = world.CreateObject("panel");
    auto* prt = panel->AddComponent<RectTransform>();
    // Keeps 20 clear at each edge. A width of 1240 therefore means a world 1280 wide, with the
    // panel running from x 20 to 1260.
    prt->Stretch(20);
    EXPECT_EQ(prt->WorldRect().x, 20);
    EXPECT_EQ(prt->WorldRect().width, 1240);
    GameObject* box = world.CreateObject("box", panel);
    auto* rt = box->AddComponent<RectTransform>();
    rt->Place({1, 1}, {-50, -25}, {100, 50});  // bottom-right corner, inside by its half size
    // The centre lies at 1260 - 50 = 1210 and half the width is 50, so the left edge is 1160.
    // Downwards it is 700 - 25 - 25 = 650.
    EXPECT_EQ(rt->WorldRect().x, 1260 - 100);
    EXPECT_EQ(rt->WorldRect().y, 700 - 50);
    // The child's size goes through its parent's scale: 100 * 0.5 = 50.
    prt->SetLocalScale({0.5f, 0.5f});
    EXPECT_FLOAT_EQ(rt->WorldRect().width, 50);
    // The position is set and read in world space, so the parent's half scale must not show in the
    // result.
    rt->SetPosition({100, 100});
    EXPECT_FLOAT_EQ(rt->Position().x, 100);
    EXPECT_FLOAT_EQ(rt->Position().y, 100);
}

TEST_F(Ui, ClicksReachTheTopmostUsableControlOnly) {
    int under = 0, over = 0;
    auto* lower = Make<Button>("lower", {200, 200}, {100, 100});
    lower->OnClick.Subscribe([&] { ++under; });
    world.GetInput().QueueClick({200, 200});
    world.Step(0.01);
    EXPECT_EQ(under, 1);

    // A plain picture on top blocks the pointer; a CanvasGroup that lets it through does not.
    GameObject* cover = world.CreateObject("cover");
    // Spans 50 to 350 both ways, which takes in the whole of lower at 150 to 250.
    cover->AddComponent<RectTransform>()->Place({0, 0}, {200, 200}, {300, 300});
    cover->AddComponent<Image>();
    world.GetInput().QueueClick({200, 200});
    world.Step(0.01);
    EXPECT_EQ(under, 1);
    cover->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
    world.GetInput().QueueClick({200, 200});
    world.Step(0.01);
    EXPECT_EQ(under, 2);

    // Spans 185 to 235, inside lower, so {210, 210} is over both buttons and the one created later
    // gets the click.
    auto* upper = Make<Button>("upper", {210, 210}, {50, 50});
    upper->OnClick.Subscribe([&] { ++over; });
    world.GetInput().QueueClick({210, 210});
    world.Step(0.01);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 2);

    upper->SetInteractable(false);  // a disabled control still covers what is below
    world.GetInput().QueueClick({210, 210});
    // The object is active already, so the interactable flag is the only difference from the click
    // before.
    upper->GetGameObject().SetActive(true);
    world.Step(0.01);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 2);

    upper->GetGameObject().SetActive(false);  // an inactive one does not
    world.GetInput().QueueClick({210, 210});
    world.Step(0.01);
    EXPECT_EQ(under, 3);

    // Pressing on one control and letting go elsewhere is no click.
    world.GetInput().QueuePointerDown({200, 200});
    // The press lands on lower, because upper is inactive and cover lets the pointer through;
    // {600, 600} lies outside it.
    world.GetInput().QueuePointerUp({600, 600});
    world.Step(0.01);
    EXPECT_EQ(under, 3);
}

TEST_F(Ui, SliderDragsToolTogglesAndTextFieldEditsUntilEnterOrFocusLoss) {
    auto* slider = Make<Slider>("slider", {300, 100}, {200, 20});  // x from 200 to 400
    slider->SetMinValue(100);
    slider->SetMaxValue(300);
    slider->SetWholeNumbers(true);
    std::vector<float> values;
    slider->OnValueChanged.Subscribe([&](float v) { values.push_back(v); });
    // 250 is 50 of 200 along the track, so the value is 100 + 0.25 * 200 = 150. The move to 1000
    // is past the end and is held at 300, and the release there reports no third value.
    world.GetInput().QueuePointerDown({250, 100});
    world.GetInput().QueuePointerMove({1000, 100});
    world.GetInput().QueuePointerUp({1000, 100});
    world.Step(0.01);
    EXPECT_EQ(values, (std::vector<float>{150, 300}));

    auto* toggle = Make<Toggle>("toggle", {600, 100}, {40, 40});
    world.GetInput().QueueClick({600, 100});
    world.Step(0.01);
    EXPECT_TRUE(toggle->IsOn());

    auto* field = Make<InputField>("field", {300, 300}, {200, 40});
    field->SetCharacterLimit(5);
    std::vector<std::string> ended;
    field->OnEndEdit.Subscribe([&](std::string s) { ended.push_back(s); });
    // No field has the focus when this text is taken, so it is dropped, even though the click that
    // gives the focus comes in the same step.
    world.GetInput().QueueText("typed too early");
    world.GetInput().QueueClick({300, 300});
    world.Step(0.01);
    ASSERT_TRUE(field->IsFocused());
    EXPECT_EQ(field->GetText(), "");
    // \xC3\xA9 is one character in two bytes. The limit of 5 counts characters and keeps six
    // bytes; counted in bytes it would lose the "o" as well.
    world.GetInput().QueueText("h\xC3\xA9llo world");
    world.Step(0.01);
    EXPECT_EQ(field->GetText(), "h\xC3\xA9llo");
    world.GetInput().QueueKeyDown(Key::Backspace);
    world.Step(0.01);
    world.GetInput().QueueKeyUp(Key::Backspace);
    world.GetInput().QueueKeyDown(Key::Return);
    world.Step(0.01);
    EXPECT_EQ(ended, (std::vector<std::string>{"h\xC3\xA9ll"}));
    field->SetContentType(InputField::ContentType::Password);
    // One star for each character, not each byte: the four characters left take five bytes.
    EXPECT_EQ(field->DisplayText(), "****");

    world.GetInput().QueueClick({300, 300});
    world.GetInput().QueueClick({900, 600});  // nothing there: focus is lost
    world.Step(0.01);
    EXPECT_FALSE(field->IsFocused());
    // Losing the focus ends the edit just as Enter did, so there is a second entry although the
    // text has not changed.
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(Ui, KeysTypedIntoAFieldFireNoShortcut) {
    auto* field = Make<InputField>("field", {300, 300}, {200, 40});
    // A keystroke arrives as two events, the key and the character it types, and both are queued
    // here. The keys stay down until the caller releases them.
    auto typeC = [&] {
        world.GetInput().QueueKeyDown(Key::C);
        world.GetInput().QueueText("c");
        world.GetInput().QueueKeyDown(Key::Escape);
        world.Step(0.01);
    };
    world.GetInput().QueueClick({300, 300});
    world.Step(0.01);
    ASSERT_TRUE(field->IsFocused());
    typeC();
    EXPECT_EQ(field->GetText(), "c");
    // While the field has the focus, C is hidden both as a new press and as a held key; only its
    // character gets through, to the field.
    EXPECT_FALSE(world.GetInput().GetKeyDown(Key::C));
    EXPECT_FALSE(world.GetInput().GetKey(Key::C));
    EXPECT_TRUE(world.GetInput().GetKeyDown(Key::Escape));  // back still works while typing
    // Both keys are let go before the second round, so that GetKeyDown there answers to a new
    // press.
    world.GetInput().QueueKeyUp(Key::C);
    world.GetInput().QueueKeyUp(Key::Escape);
    world.GetInput().QueueClick({900, 600});  // focus leaves the field
    world.Step(0.01);
    typeC();
    EXPECT_EQ(field->GetText(), "c");
    EXPECT_TRUE(world.GetInput().GetKeyDown(Key::C));
}

TEST_F(Ui, TabWalksTheLinkedFieldsShiftTabGoesBackAndEnterSubmits) {
    auto* a = Make<InputField>("a", {300, 100}, {200, 40});
    auto* b = Make<InputField>("b", {300, 200}, {200, 40});
    auto* c = Make<InputField>("c", {300, 300}, {200, 40});
    auto* alone = Make<InputField>("alone", {800, 300}, {200, 40});
    LinkTabOrder({a, b, c});
    std::vector<std::string> ended, submitted;
    for (auto* f : {a, b, c, alone}) {
        // The field is captured by value, because the loop variable is gone by the time the
        // callback runs; the lists outlive the loop and are captured by reference.
        f->OnEndEdit.Subscribe([&, f](std::string) { ended.push_back(f->GetGameObject().Name()); });
        f->OnSubmit.Subscribe([&](std::string text) { submitted.push_back(text); });
    }
    auto focused = [&]() -> std::string {
        auto* f = FocusedInputField(world);
        return f ? f->GetGameObject().Name() : "none";
    };
    // One press of the keys together, in a frame, and their release.
    auto press = [&](std::vector<Key> keys) {
        // Keys go down in the given order within one step, so Shift is already held when Tab
        // arrives. The release takes a step of its own, which makes the next Tab a new press.
        for (Key k : keys) world.GetInput().QueueKeyDown(k);
        world.Step(0.01);
        for (Key k : keys) world.GetInput().QueueKeyUp(k);
        world.Step(0.01);
    };
    // The steps below form one chain: each starts with the focus where the one before left it, so
    // their order matters.
    a->ActivateInputField();
    const struct {
        const char* what;
        std::vector<Key> keys;
        std::function<void()> before;
        const char* focus;
    } steps[] = {
        {"Tab", {Key::Tab}, nullptr, "b"},
        {"Tab again", {Key::Tab}, nullptr, "c"},
        {"Tab from the last comes round", {Key::Tab}, nullptr, "a"},
        {"Shift+Tab from the first goes to the last", {Key::Shift, Key::Tab}, nullptr, "c"},
        {"Shift+Tab", {Key::Shift, Key::Tab}, nullptr, "b"},
        {"a field that cannot take the focus is passed",
         {Key::Tab},
         [&] { c->SetInteractable(false); },
         "a"},
        {"a field outside any order keeps the focus",
         {Key::Tab},
         [&] { alone->ActivateInputField(); },
         "alone"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.before) s.before();
        press(s.keys);
        EXPECT_EQ(focused(), s.focus);
        // The keys went to the fields, not to the shortcuts.
        EXPECT_FALSE(world.GetInput().GetKey(Key::Tab));
    }
    // One entry for each time the focus left a field: six moves by Tab, then "a" once more when
    // alone was activated. Tab on alone ends nothing, and moving by Tab never submits.
    EXPECT_EQ(ended, (std::vector<std::string>{"a", "b", "c", "a", "c", "b", "a"}));
    EXPECT_TRUE(submitted.empty());

    // Typing lands in the field Tab went to; Enter ends it and sends the form.
    alone->DeactivateInputField();
    a->ActivateInputField();
    press({Key::Tab});
    // Queued ahead of the Return that press adds, so the text is already in the field when Enter
    // ends it in the same step.
    world.GetInput().QueueText("bee");
    press({Key::Return});
    EXPECT_EQ(b->GetText(), "bee");
    EXPECT_EQ(focused(), "none");
    EXPECT_EQ(submitted, (std::vector<std::string>{"bee"}));
    EXPECT_FALSE(world.GetInput().GetKeyDown(Key::Return));
}

TEST_F(Ui, TweensEaseToTheTargetAndCompleteOnceAnimatorsReportProgress) {
    GameObject* chip = world.CreateObject("chip");
    auto* rt = chip->AddComponent<RectTransform>();
    rt->SetPosition({0, 0});
    int done = 0;
    // Linear easing makes the halfway check exact: 0.25 of 0.5 seconds gives x = 50 of 100.
    DoMove(*rt, {100, 50}, 0.5f, Ease::Linear).OnComplete([&] { ++done; });
    world.RunFor(0.25, 0.05);
    EXPECT_NEAR(rt->Position().x, 50, 0.01);
    // 0.75 seconds in all, well past the end: the position must stop on the target and the
    // callback must not fire again.
    world.RunFor(0.5, 0.05);
    EXPECT_FLOAT_EQ(rt->Position().x, 100);
    EXPECT_FLOAT_EQ(rt->Position().y, 50);
    EXPECT_EQ(done, 1);

    DoMove(*rt, {0, 0}, 1).OnComplete([&] { ++done; });
    // Destroying the object drops its unfinished tween without completing it: done stays at 1 and
    // no tween is left in the world.
    world.Destroy(chip);
    world.RunFor(2, 0.1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(world.GetTweens().Count(), 0u);

    auto* anim = world.CreateObject("panel")->AddComponent<Animator>();
    anim->Play("Show");
    world.RunFor(0.2, 0.05);
    auto info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Show"));
    // 0.2 seconds giving 0.8 means the state lasts 0.25 seconds.
    EXPECT_NEAR(info.normalizedTime, 0.8, 1e-4);
    // Play takes a name or its hash, and the new state reads 0 until the world runs again.
    anim->Play(Animator::StringToHash("Hide"));
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).shortNameHash, Animator::StringToHash("Hide"));
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
}

}  // namespace
