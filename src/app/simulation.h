#pragma once
// A whole single-player table played headless on the fixed-step clock, every seat (the human's
// too) played by the computer opponent. Used by `shortstud simulate`, the golden-run test and the
// table benchmark.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/pref_manager.h"
#include "cards/hand_type.h"
#include "engine/json.h"
#include "engine/world.h"

namespace ZidoDizi {
class GameDealer;
}

namespace app {

struct GameRecord {
    int number = 0;
    std::vector<std::string> winners;
    ZidoDizi::Model::HandType winType = ZidoDizi::Model::HandType::None;
    int pot = 0;
    int share = 0;
    std::vector<std::pair<std::string, int>> balances;
    // Whether the hands were turned up; false when the last seat in the hand won unopposed.
    bool showdown = false;
    // Each seat's cards as the table showed them to everybody when the game was settled, in dealt
    // order: a card still face down reads FACE_DOWN (also the human's own, which only its owner
    // sees); folded and broke seats show none.
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;

    static constexpr const char* FACE_DOWN = "??";

    std::string ToLine() const;
    engine::Json ToJson() const;
};

struct SimulationOptions {
    std::uint64_t seed = 1;
    bool includeEight = false;
    double step = 1.0 / 30.0;
    // Called at every settlement, after the record is taken (checks in tests).
    std::function<void(ZidoDizi::GameDealer&)> onSettled;
    // The betting, by its rule set's name ("seed", "standard").
    std::string rules = ZidoDizi::Settings::SEED_RULES;
};

class Simulation {
  public:
    explicit Simulation(const SimulationOptions& options);
    ~Simulation();

    // Plays on until the next game is settled; false when the table is over instead.
    bool NextGame(GameRecord& record);
    engine::World& World() { return *_world; }
    std::int64_t Frames() const { return _frames; }

  private:
    bool TableOver() const;

    SimulationOptions _options;
    std::unique_ptr<engine::World> _world;
    std::vector<GameRecord> _pending;
    int _games = 0;
    std::int64_t _frames = 0;
    bool _subscribed = false;
};

}  // namespace app
