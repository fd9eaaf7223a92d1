// Classifying, reading and comparing hands stays off the heap. This binary counts every
// allocation made through operator new; the test looks at the count around the hand work only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "cards/card_notation.h"
#include "cards/hand_table.h"
#include "cards/poker_hand.h"
#include "cards/selection_poker_hand.h"

namespace {
// Set to 0 before any code runs, so allocations made while other statics are built are counted
// from a valid start.
std::atomic<long> allocations{0};

// Counts the request even if it fails, and must not use operator new itself. Zero bytes become one
// because malloc(0) may return null, which the callers would take for a failure.
void* Allocate(std::size_t size) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
// The throwing forms of new may not return null, so a failure becomes std::bad_alloc here.
void* AllocateOrThrow(std::size_t size) {
    if (void* memory = Allocate(size)) return memory;
    throw std::bad_alloc();
}
}  // namespace

// Every plain form, so that whatever allocates here also frees here.
void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
// The memory came from malloc, so it goes back through free, which ignores null as delete must.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

using ZidoDizi::Model::Card;
using ZidoDizi::Model::CardGroups;
using ZidoDizi::Model::PokerHand;
using ZidoDizi::Model::SelectionPokerHand;

TEST(HandClassification, ClassifyingReadingAndComparingStayOffTheHeap) {
    // Parsed before the count is read, since the vectors themselves live on the heap. Hands with a
    // repeated card are included, as the short deck deals one card twice.
    std::vector<std::vector<Card>> inputs;
    for (const std::string_view text :
         {"As Ks Qs Js Ts", "9h 9d 9c Kh Ks", "Ah Kd 9h Tc 8s", "Qd Qs 8c 8h Ad", "Jc", "Jc Jh",
          "8s 9s Ts", "Kc Kd Ks Kh", "As As Kd", "Ah Ah Kd Kd Kd"})
        inputs.push_back(*ZidoDizi::Model::ParseCardsNotation(text));
    const PokerHand first(inputs[0]);

    const long before = allocations.load();
    // The results are added up and checked at the end so that the calls cannot be dropped as
    // unused.
    long seen = 0;
    // No assertions or traces belong in this loop: anything they allocate would be counted against
    // the hand code.
    for (const auto& cards : inputs) {
        const PokerHand hand(cards);
        seen += hand.CompareTo(first) + PokerHand::ComparatorWithSuit::Compare(hand, first);
        seen += hand.CardGroupInOrder().size() + static_cast<long>(hand.Cards().size());
        seen += hand.CurrentHandVal() + hand.GetGroupByRankCount(2) + hand.Contains(cards[0]);
        CardGroups groups;
        seen += static_cast<long>(PokerHand::CalculateHandType(cards, groups));
        const SelectionPokerHand opener(cards.back(), cards);
        seen += opener.CompareTo(opener);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(seen, 0);
}

}  // namespace
