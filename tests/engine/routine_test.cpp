/*
 * Drives coroutines through a World frame by frame and checks when each one resumes, in which
 * order, and what ends it early. Runner's routines append to a log that the fixture owns, many
 * with the frame number, so a single list comparison covers both order and timing. Starting a
 * routine runs it to its first wait; from there it moves on only when the world steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/world.h"

using namespace engine;

namespace {

class Runner : public Component {
  public:
    std::vector<std::string>* log = nullptr;

    // The name is taken by value because the coroutine outlives the call; a reference to the
    // caller's temporary would dangle after the first wait.
    Routine Timed(std::string name, float seconds) {
        log->push_back(name + ":start");
        co_await WaitSeconds{seconds};
        log->push_back(name + ":" + std::to_string(GetWorld().FrameCount()));
    }
    Routine Frames(std::string name, int frames) {
        for (int i = 0; i < frames; ++i) {
            co_await NextFrame{};
            log->push_back(name + ":" + std::to_string(GetWorld().FrameCount()));
        }
    }
    Routine Child(std::string name) {
        log->push_back(name + ":child-start");
        co_await NextFrame{};
        log->push_back(name + ":child-end");
    }
    Routine Parent() {
        log->push_back("parent-start");
        co_await Child("a");
        co_await Child("b");
        log->push_back("parent-end");
    }
    Routine EndOfFrameThenThrow() {
        co_await EndOfFrame{};
        log->push_back("end-of-frame:" + std::to_string(GetWorld().FrameCount()));
        throw std::logic_error("boom");
    }
    Routine StopsItself() {
        log->push_back("before");
        // Stopping does not unwind the running body: it carries on to its next co_await and is
        // never resumed from there.
        StopAllRoutines();
        log->push_back("runs on to its wait");
        co_await NextFrame{};
        log->push_back("never");
    }
    Routine Until(std::function<bool()> cond) {
        co_await WaitUntil{std::move(cond)};
        log->push_back("until:" + std::to_string(GetWorld().FrameCount()));
    }
};

struct Fixture : ::testing::Test {
    World world;
    // Declared after world, so it is set up once the world exists and is gone before the world is
    // destroyed.
    World::Scope scope{world};
    std::vector<std::string> log;
    Runner* runner = nullptr;
    void SetUp() override {
        runner = world.CreateObject("runner")->AddComponent<Runner>();
        runner->log = &log;
    }
};

using Routines = Fixture;

TEST_F(Routines, FirstStepRunsAtOnceAndTimedWaitsEndInFirstFrameAtOrAfterTheirTime) {
    runner->StartRoutine(runner->Timed("t", 0.05f));
    ASSERT_EQ(log, std::vector<std::string>{"t:start"});
    // 0.02 s frames: time 0.02, 0.04, 0.06 -> due in frame 3.
    world.RunFrames(4, 0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"t:start", "t:3"}));
    EXPECT_EQ(world.Routines().RunningCount(), 0u);
}

TEST_F(Routines, ZeroWaitAndNextFrameResumeInTheNextFrameInWaitOrder) {
    runner->StartRoutine(runner->Frames("f", 2));
    runner->StartRoutine(runner->Timed("z", 0));
    world.RunFrames(3);
    // f began waiting before z, so within frame 1 it resumes first. A wait of zero seconds still
    // costs one frame.
    EXPECT_EQ(log, (std::vector<std::string>{"z:start", "f:1", "z:1", "f:2"}));
}

TEST_F(Routines, NestedRoutinesRunToTheirEndInsideTheParent) {
    runner->StartRoutine(runner->Parent());
    EXPECT_EQ(log, (std::vector<std::string>{"parent-start", "a:child-start"}));
    world.RunFrames(3);
    // The first child starts within StartRoutine itself. Frame 1 ends child a and, with no frame
    // between, starts child b; frame 2 ends b and then the parent.
    EXPECT_EQ(log, (std::vector<std::string>{"parent-start", "a:child-start", "a:child-end",
                                             "b:child-start", "b:child-end", "parent-end"}));
}

TEST_F(Routines, StopOneStopAllAndStoppingFromInside) {
    auto a = runner->StartRoutine(runner->Frames("a", 5));
    runner->StartRoutine(runner->Frames("b", 5));
    world.Step(1.0 / 60);
    runner->StopRoutine(a);
    EXPECT_FALSE(runner->IsRoutineRunning(a));
    world.Step(1.0 / 60);
    runner->StopAllRoutines();
    world.RunFrames(3);
    // a is stopped after frame 1 and b after frame 2, so the last three frames add nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "b:2"}));

    log.clear();
    runner->StartRoutine(runner->StopsItself());
    world.RunFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "runs on to its wait"}));
    EXPECT_EQ(world.Routines().RunningCount(), 0u);
}

TEST_F(Routines, DeactivatingOrDestroyingTheOwnerStopsItsRoutinesAndInactiveOwnersStartNone) {
    runner->StartRoutine(runner->Frames("a", 5));
    world.Step(1.0 / 60);
    // Deactivating ends the routine for good, it does not pause it: a logs nothing more even after
    // the object is active again.
    runner->GetGameObject().SetActive(false);
    world.RunFrames(2);
    // An inactive owner gets back a handle that tests false, and the body never runs.
    EXPECT_FALSE(runner->StartRoutine(runner->Frames("never", 1)));
    runner->GetGameObject().SetActive(true);
    runner->StartRoutine(runner->Frames("b", 5));
    world.Destroy(&runner->GetGameObject());
    world.RunFrames(3);
    // Destruction waits for the end of the frame, so "b" still has that frame's step.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:4"}));
    EXPECT_EQ(world.Routines().RunningCount(), 0u);
}

TEST_F(Routines, WaitUntilAndEndOfFrameAndErrorsReachTheCaller) {
    bool flag = false;
    runner->StartRoutine(runner->Until([&] { return flag; }));
    world.RunFrames(2);
    flag = true;
    world.Step(1.0 / 60);
    runner->StartRoutine(runner->Until([] { return true; }));  // holds already: no wait
    // The first routine sees its condition hold in frame 3. The second starts after that frame and
    // logs at once, while the count is still 3.
    EXPECT_EQ(log, (std::vector<std::string>{"until:3", "until:3"}));

    runner->StartRoutine(runner->EndOfFrameThenThrow());
    // StartRoutine only reaches the EndOfFrame wait, so the exception comes out of Step, and the
    // failed routine no longer counts as running.
    EXPECT_THROW(world.Step(1.0 / 60), std::logic_error);
    EXPECT_EQ(log.back(), "end-of-frame:4");
    EXPECT_EQ(world.Routines().RunningCount(), 0u);
    world.Step(1.0 / 60);  // the World goes on after a failed frame
}

}  // namespace
