#include "cards/hand_table.h"

#include <stdexcept>

#include "cards/hand_bits.h"

namespace ZidoDizi::Model {

HandTable::Storage::Storage() : small{}, five{} {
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
            std::uint32_t* key = nullptr;
            if (count < MAX_CARDS) {
                key = &small[Position(held, count)];
            } else {
                const std::uint32_t place = FivePlace(cards.data());
                if ((place >> COUNT_SHIFT) != MAX_CARDS || (place & PLACE_MASK) >= five.size())
                    throw std::logic_error("a hand of five cards has no place in the table");
                key = &five[place & PLACE_MASK];
            }
            // Every key holds its hand's size, so it is never zero once filled.
            if (*key != 0 || !HandBits::OrderKeyOf(std::span(cards.data(), count), *key))
                throw std::logic_error("the hand table's places do not match its hands");

            int i = count - 1;
            while (i >= 0 && pick[i] == CARD_INDEX_COUNT - count + i) --i;
            if (i < 0) break;
            ++pick[i];
            for (int j = i + 1; j < count; ++j) pick[j] = pick[j - 1] + 1;
        }
    }
    for (const std::uint32_t key : small)
        if (key == 0) throw std::logic_error("a place of the hand table was not filled");
    for (const std::uint32_t key : five)
        if (key == 0) throw std::logic_error("a place of the hand table was not filled");
}

}  // namespace ZidoDizi::Model
