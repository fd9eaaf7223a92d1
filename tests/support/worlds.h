#pragma once
// Several players in one test process, each a World of its own, all stepped together at the
// game's fixed frame; the log stays off the test output while they run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"

namespace test_support {

inline constexpr double DT = 1.0 / 30.0;

// One player's World; `In` runs code with it as the current World.
struct WorldClient {
    std::unique_ptr<engine::World> world;

    template <class F>
    auto In(F&& f) {
        engine::World::Scope scope(*world);
        return f();
    }
};

// The fixture of the Worlds in `clients`; UNTIL_SECONDS is how long Until waits unless told.
template <class Client, int UNTIL_SECONDS>
class Worlds : public ::testing::Test {
  protected:
    std::vector<std::unique_ptr<Client>> clients;

    void SetUp() override { engine::LogSinks::SetStderr(false); }
    void TearDown() override {
        clients.clear();
        engine::LogSinks::SetStderr(true);
    }

    // `n` frames of every World, one World after the other in each frame.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            for (auto& c : clients) c->In([&] { return (c->world->Step(DT), 0); });
    }
    // Frames until `done`, at most `maxSeconds` of game time; whether it came.
    template <class F>
    bool Until(F done, double maxSeconds = UNTIL_SECONDS) {
        for (int i = 0; i < static_cast<int>(maxSeconds / DT); ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    void Seconds(double s) { Frames(static_cast<int>(s / DT + 0.5)); }
};

}  // namespace test_support
