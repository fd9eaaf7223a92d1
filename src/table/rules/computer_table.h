#pragma once
// A whole table played with no World: every seat decided by the computer opponent's rules, game
// after game, as the single-player table plays them. One random stream gives the shuffles and the
// decisions in the order the single-player table draws them from its World's table stream, so a
// table seeded alike deals the same cards and makes the same choices.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/random.h"
#include "table/rules/computer_opponent.h"
#include "table/rules/game_record.h"

namespace ZidoDizi::Rules {

struct ComputerTableOptions {
    TableConfig config;
    // Seat i's name; seat 0 is the table's own player, whose going broke ends the table.
    std::vector<std::string> names;
    Chips balance = 5000;  // every seat's at the first game
    std::uint64_t seed = 1;
};

struct PlayedGame {
    GameRecord record;
    std::vector<Event> events;  // from the deal to the settlement
    GameSettled settled;
};

// The computer opponent's random input drawn from a World's table stream, in the stream's own
// terms: a table that feeds the same stream draws the same numbers in the same order.
class RandomChance : public Chance {
  public:
    explicit RandomChance(engine::Random& random) : _random(random) {}
    int Below(int count) override { return _random.Range(0, count); }
    float Between(float low, float high) override { return _random.Range(low, high); }

  private:
    engine::Random& _random;
};

class ComputerTable {
  public:
    explicit ComputerTable(const ComputerTableOptions& options);

    // Deals and plays the next game to its settlement. False, with nothing played, once the table
    // is over: seat 0 has no chips left, or no two seats can play (as at the single-player table,
    // a seat with chips but short of the minimum bet sits the game out).
    bool NextGame(PlayedGame& game);
    const TableState& Table() const { return _table; }

  private:
    void Do(PlayedGame& game, Command command);

    TableState _table;
    engine::Random _random;
    RandomChance _chance{_random};
};

}  // namespace ZidoDizi::Rules
