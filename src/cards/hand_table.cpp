/*
 * Goes through the hands of one to five distinct cards by size, finds each one's place and stores
 * there the order key from HandBits. A taken place stops the fill, and a last pass looks for empty
 * ones, so a completed fill has matched places and hands one to one. A mismatch throws, with the
 * keys stored so far left in place.
 */
#include "cards/hand_table.h"

#include <algorithm>
#include <stdexcept>

#include "cards/hand_bits.h"

namespace ZidoDizi::Model {

void HandTable::Fill() {
    for (int count = 1; count <= MAX_CARDS; ++count) {
        // Every ascending choice of `count` card indices out of 28.
        std::array<int, MAX_CARDS> pick{};
        for (int i = 0; i < count; ++i) pick[i] = i;
        while (true) {
            std::array<Card, MAX_CARDS> cards;
            std::uint32_t held = 0;
            for (int i = 0; i < count; ++i) {
                cards[i] = Card::FromIndex(pick[i]);
                held |= 1u << pick[i];
            }
            Slot* slot = nullptr;
            if (count < MAX_CARDS) {
                slot = &smallKeys[Position(held, count)];
            } else {
                // Five-card sums carry the card count above the place. Taking it off leaves the
                // bare place; a smaller sum wraps to a huge unsigned value, which the one
                // comparison below also catches.
                const std::uint32_t place = FivePlace(cards.data()) - (MAX_CARDS << COUNT_SHIFT);
                if (place >= FIVE_CARD_HAND_COUNT)
                    throw std::logic_error("a hand of five cards has no place in the table");
                slot = &fiveCardKeys[place];
            }
            // Every key holds its hand's size, so it is never zero once filled.
            std::uint32_t key = 0;
            if (slot->load(std::memory_order_relaxed) != 0 ||
                !HandBits::OrderKeyOf(std::span(cards.data(), count), key))
                throw std::logic_error("the hand table's places do not match its hands");
            slot->store(key, std::memory_order_relaxed);

            // Finds the rightmost index still below its ceiling, raises it and restarts those
            // after it: with three cards, 0 26 27 becomes 1 2 3.
            int i = count - 1;
            while (i >= 0 && pick[i] == CARD_INDEX_COUNT - count + i) --i;
            if (i < 0) break;
            ++pick[i];
            for (int j = i + 1; j < count; ++j) pick[j] = pick[j - 1] + 1;
        }
    }
    const auto unfilled = [](const Slot& slot) {
        return slot.load(std::memory_order_relaxed) == 0;
    };
    if (std::any_of(smallKeys.begin(), smallKeys.end(), unfilled) ||
        std::any_of(fiveCardKeys.begin(), fiveCardKeys.end(), unfilled))
        throw std::logic_error("a place of the hand table was not filled");
}

}  // namespace ZidoDizi::Model
