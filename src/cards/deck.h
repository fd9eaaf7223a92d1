#pragma once
// The deck of one game: built in suit and rank order, then shuffled by drawing cards at random.
#include <span>
#include <vector>

#include "cards/cards.h"
#include "engine/random.h"

namespace ZidoDizi {

// Clubs, Hearts, Diamonds, Spades, each from the lowest included rank up to the ace: 28 cards
// with eights, 24 without.
std::vector<Model::Card> OrderedDeck(bool includeEight);

// Draws a uniformly random position of what is left, moves that card to the deck and closes the
// gap, until nothing is left. Every client replays the same draws from the same seed, so the
// order of the draws and of the remaining cards is part of the game, not an implementation detail.
std::vector<Model::Card> ShuffleByDrawing(std::span<const Model::Card> ordered,
                                          engine::Random& random);

// The deck a game deals from, position 0 first. Without eights 24 cards are too few for five seats
// of five cards, so the last card is dealt twice: 25 entries, the last two equal.
Cards ShuffledDeck(bool includeEight, engine::Random& random);

}  // namespace ZidoDizi
