#include "services/tables/randomness.h"

#include <sodium.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "cards/deck.h"

namespace services::tables {
namespace {

void EnsureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

}  // namespace

ZidoDizi::Rules::Deck SodiumDeck::Next(bool includeEight) {
    EnsureSodium();
    std::vector<ZidoDizi::Model::Card> cards = ZidoDizi::OrderedDeck(includeEight);
    for (std::size_t i = cards.size() - 1; i > 0; --i) {
        const auto j = randombytes_uniform(static_cast<std::uint32_t>(i + 1));
        std::swap(cards[i], cards[j]);
    }
    // Without eights 24 cards are too few for five seats: the last card is dealt twice.
    if (!includeEight) cards.push_back(cards.back());
    return ZidoDizi::Rules::Deck(cards);
}

int SodiumChance::Below(int count) {
    if (count <= 1) return 0;
    EnsureSodium();
    return static_cast<int>(randombytes_uniform(static_cast<std::uint32_t>(count)));
}

float SodiumChance::Between(float low, float high) {
    EnsureSodium();
    constexpr std::uint32_t STEPS = 1u << 24;  // what a float's fraction holds exactly
    const float unit = static_cast<float>(randombytes_uniform(STEPS)) / float(STEPS - 1);
    return low + (high - low) * unit;
}

}  // namespace services::tables
