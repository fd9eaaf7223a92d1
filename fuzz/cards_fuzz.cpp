// Text from peers and files: the card and card-list text forms, and cards as people write them.
// Whatever the bytes, reading must refuse or give cards inside the model that read back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_notation.h"
#include "cards/cards.h"
#include "cards/poker_hand.h"

namespace {

using ZidoDizi::Cards;
using ZidoDizi::Model::Card;
using ZidoDizi::Model::PokerHand;

void Require(bool holds) {
    if (!holds) std::abort();
}

void RequireInModel(const Card& card) {
    Require(ZidoDizi::Model::IsValidRank(card.Number()));
    Require(ZidoDizi::Model::IsValidSuit(static_cast<int>(card.Suit())));
}

std::vector<int> SortedIndices(std::span<const Card> cards) {
    std::vector<int> indices;
    for (const Card& card : cards) indices.push_back(card.Index());
    std::sort(indices.begin(), indices.end());
    return indices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;

    if (const auto card = Card::FromJsonText(text, &why)) {
        RequireInModel(*card);
        Require(Card::FromJsonText(card->ToJsonText()) == card);
    } else {
        Require(!why.empty());
    }

    why.clear();
    if (const auto cards = Cards::FromJsonText(text, &why)) {
        for (const Card& card : *cards) RequireInModel(card);
        Require(Cards::FromJsonText(cards->ToJsonText()) == cards);
    } else {
        Require(!why.empty());
    }

    if (const auto cards = ZidoDizi::Model::ParseCardsNotation(text)) {
        for (const Card& card : *cards) RequireInModel(card);
        if (!cards->empty() && cards->size() <= 5) {
            const PokerHand hand(*cards);
            // The groups hold every card exactly once.
            const auto held = hand.Cards();
            Require(SortedIndices(held) == SortedIndices(*cards));
            Require(hand.HandType() != ZidoDizi::Model::HandType::None);
            Require(hand.CompareTo(hand) == 0);
            Require(!ZidoDizi::Model::HandLine(hand).empty());
        }
    }
    return 0;
}
