#pragma once
#include <iterator>
#include <span>
#include <string>

#include "cards/card.h"
#include "engine/errors.h"
#include "engine/random.h"

namespace ZidoDizi::CodeExtensions {

// Chip amounts as the table shows them: "1.5 K", "2 M", "999".
std::string ToShortString(int value);
// `count` blanks, the text, `count` blanks.
std::string AddSpace(const std::string& text, int count);

// Cards as the log writes them: "Suit - Spades  Rank-Ace", several joined by "," without blanks.
std::string ToFormatString(const Model::Card& card);
std::string ToFormatString(std::span<const Model::Card> cards);

// One element drawn uniformly from `collection`. The stream is the caller's choice: the table's
// for anything that changes play, the cosmetic one for looks. An empty collection has nothing to
// give: a programming error.
template <class Collection>
const auto& GetRandom(const Collection& collection, engine::Random& random) {
    const auto size = static_cast<int>(std::size(collection));
    if (size <= 0) throw engine::InvalidOperation("GetRandom of an empty collection");
    auto it = std::begin(collection);
    std::advance(it, random.Range(0, size));
    return *it;
}

}  // namespace ZidoDizi::CodeExtensions
