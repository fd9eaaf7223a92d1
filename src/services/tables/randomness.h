#pragma once
// Where an online table's chance comes from. The deck must be unguessable to everybody, the
// server's own operators included, so production shuffles with the operating system's random
// source and never with a seeded generator; tests hand in stacked decks and a fixed stream behind
// the same two interfaces.
#include "table/rules/computer_opponent.h"
#include "table/rules/deck.h"

namespace services::tables {

class DeckSource {
  public:
    virtual ~DeckSource() = default;
    // A whole short deck of the kind asked for, in the order it is dealt.
    virtual ZidoDizi::Rules::Deck Next(bool includeEight) = 0;
};

// Fisher-Yates over libsodium's randombytes_uniform.
class SodiumDeck : public DeckSource {
  public:
    ZidoDizi::Rules::Deck Next(bool includeEight) override;
};

// The fillers' thinking times, decisions and names, from libsodium too: a table's fillers must
// not be predictable from one another or from a restart.
class SodiumChance : public ZidoDizi::Rules::Chance {
  public:
    int Below(int count) override;
    float Between(float low, float high) override;
};

}  // namespace services::tables
