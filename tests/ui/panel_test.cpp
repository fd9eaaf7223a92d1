/*
 * Drives a show/hide panel, the delayed-callback component and a button pop-up inside a simulated
 * world, and checks the order of hooks, events and callbacks as well as the final state. Each
 * fixture builds its objects in SetUp and leaves the panel's object inactive, so a test starts
 * from hidden. Nothing animated or clicked takes effect until the world is stepped: tests start a
 * transition or queue a click, advance time, then assert. The panel tests share one log, into
 * which the recording subclass, the state event and the tests' callbacks all write, so a single
 * vector comparison covers their relative order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/button.h"
#include "engine/canvas_group.h"
#include "engine/errors.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/world.h"
#include "ui/late_call.h"
#include "ui/pop_up_panel.h"

using namespace ZidoDizi;
using engine::World;

namespace {

// Points at the running fixture's log. The world creates the panel through AddComponent, with no
// constructor argument to carry the vector, so the hooks reach it through this global; SetUp must
// set it before any hook fires.
std::vector<std::string>* g_log = nullptr;

// Turns the panel's hooks into log entries. The activation hooks call the base first, so an entry
// means the base part of that step is already done.
class RecordingPanel : public ShowHidable {
  public:
    void OnActivated() override {
        ShowHidable::OnActivated();
        g_log->push_back("activated");
    }
    void OnDeactivated() override {
        ShowHidable::OnDeactivated();
        g_log->push_back("deactivated");
    }
    void OnShowCompleted() override { g_log->push_back("show completed"); }
    void OnHideCompleted() override { g_log->push_back("hide completed"); }
};

struct Panels : ::testing::Test {
    // Declared before the world and therefore destroyed after it, so anything logged while the
    // world is torn down still has a live vector to write to.
    std::vector<std::string> log;
    World world;
    World::Scope scope{world};
    RecordingPanel* panel = nullptr;
    engine::GameObject* depend = nullptr;

    void SetUp() override {
        g_log = &log;
        engine::World::BuildScope build(world);
        engine::GameObject* o = world.CreateObject("panel");
        panel = o->AddComponent<RecordingPanel>();
        depend = world.CreateObject("depend");
        depend->SetActive(false);
        // The dependent object starts inactive like the panel, so finding it active after a show
        // proves that the panel switched it on.
        panel->AddDependObject(depend);
        o->SetActive(false);
        // Logs the state as the subscriber sees it during the event, as the enum's integer.
        // Reordering ShowState would change the expected "changed while" strings.
        panel->ShowStateChanged.Subscribe([this](IShowHideable* sender) {
            log.push_back("changed while " +
                          std::to_string(static_cast<int>(sender->CurrentShowState())));
        });
    }
    // Opt-in, because the instant tests run without an animator. Call it before the first animated
    // Show or Hide.
    void Animate() { panel->SetAnimator(panel->GetGameObject().AddComponent<engine::Animator>()); }
};

TEST_F(Panels, InstantShowRunsEverythingInOrderBeforeReturning) {
    // No world step follows, so every entry must have been logged inside Show itself, with the
    // caller's callback last.
    panel->Show(false, [this] { log.push_back("callback"); });
    EXPECT_EQ(log, (std::vector<std::string>{"activated", "changed while 3", "show completed",
                                             "callback"}));
    EXPECT_TRUE(depend->ActiveSelf());
    EXPECT_EQ(panel->CurrentShowState(), ShowState::Show);

    log.clear();
    panel->Hide(false, [this] { log.push_back("callback"); });
    // The instant hide skips OnHideCompleted.
    EXPECT_EQ(log, (std::vector<std::string>{"deactivated", "changed while 2", "callback"}));
    EXPECT_FALSE(depend->ActiveSelf());
    EXPECT_EQ(panel->CurrentShowState(), ShowState::Hide);

    // Hiding a panel that is already hidden is an error, not a no-op, and the refused call must
    // leave no trace: no hook, no event, no change of state.
    log.clear();
    EXPECT_THROW(panel->Hide(false, nullptr), engine::InvalidOperation);
    EXPECT_THROW(panel->Exit(), engine::InvalidOperation);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(panel->CurrentShowState(), ShowState::Hide);
}

TEST_F(Panels, AnimatedTransitionsCompleteAtTheEndOfTheirClip) {
    Animate();
    int shown = 0, hidden = 0;
    panel->Show(true, [&] { ++shown; });
    EXPECT_EQ(panel->CurrentShowState(), ShowState::ShowAnimation);
    // 0.1 s in steps of 0.05 is still inside the clip; the 0.3 s that follow bring the total to
    // 0.4 s, by which time the callback must have run exactly once.
    world.RunFor(0.1, 0.05);
    EXPECT_EQ(shown, 0);
    world.RunFor(0.3, 0.05);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(panel->CurrentShowState(), ShowState::Show);

    log.clear();
    panel->Hide(true, [&] { ++hidden; });
    EXPECT_EQ(panel->CurrentShowState(), ShowState::HideAnimation);
    EXPECT_TRUE(panel->Showing());
    world.RunFor(0.4, 0.05);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"deactivated", "changed while 2", "hide completed"}));
    // One further step gives the finished LateCall time to leave the panel's object; without this
    // cleanup, helpers would pile up with every transition.
    world.Step(0.05);
    EXPECT_TRUE(panel->GetGameObject().GetComponents<LateCall>().empty());
}

TEST_F(Panels, AClickDuringTheHideAnimationReachesWhatLiesUnder) {
    Animate();
    engine::GameObject* under = world.CreateObject("under");
    under->AddComponent<engine::RectTransform>()->Place({0, 0}, {640, 360}, {200, 100});
    under->AddComponent<engine::Image>();
    int clicks = 0;
    under->AddComponent<engine::Button>()->OnClick.Subscribe([&] { ++clicks; });
    // The panel covers the screen and lies above the button.
    panel->GetGameObject().SetSortingOrder(10);
    panel->GetGameObject().AddComponent<engine::RectTransform>()->Stretch();
    panel->GetGameObject().AddComponent<engine::Image>();
    panel->Show(false, nullptr);
    world.GetInput().QueueClick({640, 360});
    world.Step(0.05);
    EXPECT_EQ(clicks, 0);  // shown: the panel takes the click

    panel->Hide(true, nullptr);
    world.GetInput().QueueClick({640, 360});
    world.Step(0.05);
    EXPECT_TRUE(panel->Showing());  // still fading out
    EXPECT_EQ(clicks, 1);

    // Lets the hide finish first, so the next Show starts from a hidden panel and not from one
    // halfway through fading.
    world.RunFor(0.5, 0.05);
    panel->Show(true, nullptr);  // shown again: it blocks again, from its first frame
    world.GetInput().QueueClick({640, 360});
    world.Step(0.05);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Panels, HidingDuringTheShowAnimationDropsTheShowCompletion) {
    Animate();
    int shown = 0, hidden = 0;
    panel->Show(true, [&] { ++shown; });
    world.RunFor(0.1, 0.05);
    panel->Hide(true, [&] { ++hidden; });
    // Runs far past the end of either clip, so a show completion that was merely delayed, not
    // dropped, would be caught here.
    world.RunFor(1, 0.05);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "show completed"), 0);
    EXPECT_FALSE(panel->Showing());
}

TEST_F(Panels, LateCallWaitsCancelsAndCleansUp) {
    bool ready = false;
    int done = 0;
    // With no host given, the helper lives on an object of its own, which has to disappear along
    // with it once the call is done.
    LateCall* own = LateCall::Create(nullptr);
    EXPECT_TRUE(own->OwnsObject());
    own->Call([&] { return ready; }, [&] { ++done; });
    world.RunFrames(3);
    EXPECT_EQ(done, 0);
    ready = true;
    world.Step(0.01);
    world.Step(0.01);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(world.Find("LateCall"), nullptr);

    // On a borrowed host only the component may go: the last check of this test still finds the
    // host, with no LateCall left on it.
    LateCall* atOnce = LateCall::Create(world.CreateObject("host"));
    atOnce->Call([] { return true; }, [&] { ++done; });
    EXPECT_EQ(done, 2);  // the condition is tested inside Call

    LateCall* cancelled = LateCall::Create(world.Find("host"));
    cancelled->Call([] { return false; }, [&] { ++done; });
    cancelled->Cancel();
    world.RunFrames(2);
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(world.Find("host")->GetComponents<LateCall>().empty());
}

struct PopUp : ::testing::Test {
    World world;
    World::Scope scope{world};
    PopUpPanel* popup = nullptr;
    std::vector<engine::Button*> buttons;

    void SetUp() override {
        engine::World::BuildScope build(world);
        engine::GameObject* o = world.CreateObject("popup");
        o->AddComponent<engine::RectTransform>()->Stretch();
        popup = o->AddComponent<PopUpPanel>();
        auto* title = world.CreateObject("title", o)->AddComponent<engine::Text>();
        auto* message = world.CreateObject("message", o)->AddComponent<engine::Text>();
        for (int i = 0; i < 3; ++i) {
            engine::GameObject* b = world.CreateObject("button", o);
            // Puts the buttons at x = -300, 0 and 300, a pitch of 300 around the row's middle. The
            // centring test's expected places derive from this layout.
            b->AddComponent<engine::RectTransform>()->Place({0.5f, 0.7f}, {-300.0f + 300 * i, 0},
                                                            {200, 60});
            b->AddComponent<engine::Image>();
            buttons.push_back(b->AddComponent<engine::Button>());
            world.CreateObject("label", b)->AddComponent<engine::Text>();
        }
        popup->Wire(title, message, buttons);
        o->SetActive(false);
    }
    std::string Label(int i) {
        return buttons[i]->GetGameObject().GetComponentInChildren<engine::Text>(true)->GetText();
    }
    // Reads the button's rectangle at the time of the click, since applying a model can move the
    // buttons. The step is what delivers the queued click.
    void Click(int i) {
        auto* rt = buttons[i]->GetComponent<engine::RectTransform>();
        world.GetInput().QueueClick(rt->WorldRect().Center());
        world.Step(0.01);
    }
};

// Inverting swaps only the colours: button 0 stays "No" and button 1 "Yes". The first pass clicks
// button 1 and the second button 0, hence the answers true, then false.
TEST_F(PopUp, ConfirmColoursAnswersThenHides) {
    std::vector<bool> answers;
    for (bool invert : {false, true}) {
        popup->ShowAsConfirm(
            "Leave", "Leave the table?",
            [&](bool yes) {
                answers.push_back(yes);
                EXPECT_TRUE(popup->Showing());  // the answer comes before the hide
            },
            invert);
        EXPECT_TRUE(popup->Showing());
        EXPECT_EQ(Label(0), "No");
        EXPECT_EQ(Label(1), "Yes");
        EXPECT_FALSE(buttons[2]->GetGameObject().ActiveSelf());
        const auto grey = PopUpPanel::NEGATIVE_COLOR, white = PopUpPanel::POSITIVE_COLOR;
        EXPECT_EQ(buttons[0]->Background()->GetColor(), invert ? white : grey);
        EXPECT_EQ(buttons[1]->Background()->GetColor(), invert ? grey : white);
        Click(invert ? 0 : 1);
        EXPECT_FALSE(popup->Showing());
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));

    // A null callback is allowed; the click still hides the pop-up.
    popup->ShowAsConfirm("Leave", "No callback", nullptr, false);
    Click(0);
    EXPECT_FALSE(popup->Showing());
}

// With n buttons in use, button i stands at (i - (n - 1) / 2) * 300: for two, that gives -150 and
// 150. The cases run on one pop-up in sequence, so each also checks that nothing is left over from
// the layout before it.
TEST_F(PopUp, TheButtonsInUseStandCentredInTheRow) {
    const struct Case {
        int buttons;
        std::vector<float> x;  // the places of the ones in use, the row's middle at 0
    } cases[] = {
        {1, {0}},
        {2, {-150, 150}},
        {3, {-300, 0, 300}},
        {5, {-300, 0, 300}},  // more than there are: the row as the scene has it
        {1, {0}},             // and back again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        PopUpPanel::ViewModel m{"T", "M", {}};
        for (int i = 0; i < c.buttons; ++i) m.Buttons.push_back({"B", nullptr, {}});
        popup->SetMViewModel(m);
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            const auto* rt = buttons[i]->GetComponent<engine::RectTransform>();
            EXPECT_FLOAT_EQ(rt->AnchoredPosition().x, c.x[i]) << i;
            EXPECT_FLOAT_EQ(rt->AnchoredPosition().y, 0) << i;
        }
    }
    // A click in the middle of the pop-up's row finds the single button there.
    popup->SetMViewModel({"Network Error", "Connection Disconnected!", {{"Ok", nullptr, {}}}});
    popup->Show(false, nullptr);
    Click(0);
    EXPECT_FALSE(popup->Showing());
}

// Applying a model and showing it are separate steps, and the hide that follows a click comes
// after the button's action, so it also closes a pop-up which that action has just shown again.
TEST_F(PopUp, ModelsShowOnlyTheirButtonsAndAnActionThatReopensIsFollowedByTheHide) {
    PopUpPanel::ViewModel one{"Title", "Message", {{"OK", nullptr, PopUpPanel::NORMAL_COLOR}}};
    popup->SetMViewModel(one);
    EXPECT_FALSE(popup->Showing());  // applying a model does not show
    EXPECT_TRUE(buttons[0]->GetGameObject().ActiveSelf());
    EXPECT_FALSE(buttons[1]->GetGameObject().ActiveSelf());
    EXPECT_FALSE(buttons[2]->GetGameObject().ActiveSelf());

    int reopened = 0;
    PopUpPanel::ViewModel many{"T", "M", {}};
    // Five entries for three buttons: the surplus is dropped, and button 2 carries the third
    // entry, "B2".
    for (int i = 0; i < 5; ++i)
        many.Buttons.push_back({"B" + std::to_string(i),
                                [&] {
                                    ++reopened;
                                    // Replaces the model this action came from while the action is
                                    // still running, so click handling must not depend on the old
                                    // model staying in place.
                                    popup->SetMViewModel({"Again", "", {{"OK", nullptr, {}}}});
                                    popup->Show(false, nullptr);
                                },
                                PopUpPanel::NORMAL_COLOR});
    popup->SetMViewModel(many);
    popup->Show(false, nullptr);
    EXPECT_EQ(Label(2), "B2");
    Click(2);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(popup->MViewModel().Title, "Again");
    EXPECT_FALSE(popup->Showing());
}

}  // namespace
