/*
 * Produces a repeatable stream of random numbers from a 64-bit seed. Seed expands it into four
 * state words, NextU64 advances them, and the other draws are built on NextU32, so the order and
 * number of calls shape all later results.
 */
#include "engine/random.h"

namespace engine {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
    // Advances the caller's x, so repeated calls give different words. At most one of Seed's four
    // can be zero, which keeps the generator out of its stuck all-zero state.
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::Seed(std::uint64_t seed) {
    for (auto& s : _s) s = SplitMix(seed);
}

// xoshiro256**
std::uint64_t Random::NextU64() {
    const std::uint64_t result = Rotl(_s[1] * 5, 7) * 9;
    const std::uint64_t t = _s[1] << 17;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = Rotl(_s[3], 45);
    return result;
}

std::uint32_t Random::NextU32() {
    return static_cast<std::uint32_t>(NextU64() >> 32);
}

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty range draws nothing and leaves the stream where it was.
    if (maxExclusive <= minInclusive) return minInclusive;
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Lemire's multiply-shift with rejection: unbiased and the same everywhere.
    std::uint64_t x = NextU32();
    std::uint64_t m = x * span;
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < span) {
        // Range(1, 7) has span 6 and threshold 4. A draw of 0xC0000000 gives high part 4 and a
        // large low part, so 5 is returned; 0x80000000 gives low part 0 and is redrawn.
        const std::uint32_t threshold = static_cast<std::uint32_t>((0x100000000ull - span) % span);
        while (low < threshold) {
            x = NextU32();
            m = x * span;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(m >> 32));
}

float Random::Value() {
    // 24 bits fit a float exactly, and dividing by the largest such value lets 1 itself occur.
    return static_cast<float>(NextU32() >> 8) / static_cast<float>(0xFFFFFF);
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace engine
