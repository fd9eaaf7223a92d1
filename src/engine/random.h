#pragma once
// The game's random numbers. The generator and the ways numbers are drawn from it are written out
// here rather than taken from <random>, whose distributions differ between standard libraries: a
// seed must deal the same cards on every machine.
#include <cstdint>

namespace engine {

class Random {
  public:
    explicit Random(std::uint64_t seed = 0x5EED5EEDull) { Seed(seed); }

    void Seed(std::uint64_t seed);

    std::uint32_t NextU32();
    std::uint64_t NextU64();

    // An int in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // A float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // A float in [0, 1].
    float Value();

  private:
    std::uint64_t _s[4];
};

}  // namespace engine
