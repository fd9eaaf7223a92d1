// Speed of hand ranking on random hands (drawn from a shuffled deck, so that the branch
// predictor cannot learn a pattern): classification, comparison, a five-seat showdown, and the
// opener of a round for five seats.
#include <benchmark/benchmark.h>

#include <array>
#include <utility>
#include <vector>

#include "cards/deck.h"
#include "cards/hand_bits.h"
#include "cards/hand_table.h"
#include "cards/poker_hand.h"
#include "cards/selection_poker_hand.h"
#include "engine/random.h"

namespace {

using ZidoDizi::Model::Card;
using ZidoDizi::Model::CardGroups;
using ZidoDizi::Model::PokerHand;
using ZidoDizi::Model::SelectionPokerHand;

constexpr std::size_t TABLES = 1 << 14;  // five seats each
constexpr std::size_t HANDS = TABLES * 5;

using Hand = std::array<Card, 5>;

// Five seats of five cards dealt from one shuffled deck per table, as a game deals them.
const std::vector<Hand>& RandomHands() {
    static const std::vector<Hand> hands = [] {
        engine::Random random(12345);
        std::vector<Hand> all;
        all.reserve(HANDS);
        for (std::size_t t = 0; t < TABLES; ++t) {
            const auto deck = ZidoDizi::ShuffledDeck(true, random);
            for (int seat = 0; seat < 5; ++seat) {
                Hand hand;
                for (int card = 0; card < 5; ++card) hand[card] = deck[card * 5 + seat];
                all.push_back(hand);
            }
        }
        return all;
    }();
    return hands;
}

const std::vector<PokerHand>& RandomPokerHands() {
    static const std::vector<PokerHand> hands = [] {
        std::vector<PokerHand> all;
        all.reserve(HANDS);
        for (const Hand& hand : RandomHands()) all.emplace_back(hand);
        return all;
    }();
    return hands;
}

// Walks the hands with a pointer that wraps at the end: DoNotOptimize's memory clobber would
// otherwise make every hand reload the vector's data pointer, and an index costs a multiply-add per
// hand, both of which are harness and not classification. The hands and their order are the same.
template <std::size_t Count>
void ClassifyHands(benchmark::State& state) {
    static_assert(Count <= HANDS);
    const Hand* const first = RandomHands().data();
    const Hand* const end = first + Count;
    // Advancing by a test and a reset, not a modulo, so that a division does not dominate the loop.
    const Hand* hand = first;
    for (auto _ : state) {
        PokerHand classified(*hand);
        benchmark::DoNotOptimize(classified);
        if (++hand == end) hand = first;
    }
    state.SetItemsProcessed(state.iterations());
}

// 81,920 random hands in turn: their 819 KB stream through the caches with the key table.
void ClassifyFiveCards(benchmark::State& state) {
    ClassifyHands<HANDS>(state);
}
BENCHMARK(ClassifyFiveCards);

// The same random hands, only the first 4,096 of them (40 KB) over and over: what a lookup costs
// when the hands themselves are not streamed in from memory.
void ClassifyFiveCardsFewHands(benchmark::State& state) {
    ClassifyHands<4096>(state);
}
BENCHMARK(ClassifyFiveCardsFewHands);

// The earlier form of the loop, indexing the vector itself, so that figures taken with it can
// still be compared.
void ClassifyFiveCardsIndexingVector(benchmark::State& state) {
    const auto& hands = RandomHands();
    std::size_t i = 0;
    for (auto _ : state) {
        PokerHand hand(hands[i]);
        benchmark::DoNotOptimize(hand);
        if (++i == HANDS) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClassifyFiveCardsIndexingVector);

// The card-by-card rules that hands with a repeated card take, for scale.
void ClassifyFiveCardsByRules(benchmark::State& state) {
    const auto& hands = RandomHands();
    std::size_t i = 0;
    for (auto _ : state) {
        CardGroups groups;
        benchmark::DoNotOptimize(PokerHand::CalculateHandType(hands[i], groups));
        benchmark::DoNotOptimize(groups);
        if (++i == HANDS) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClassifyFiveCardsByRules);

// The word-wide classification that the build fills the table (122,437 hands) with.
void ClassifyFiveCardsByWords(benchmark::State& state) {
    const auto& hands = RandomHands();
    std::size_t i = 0;
    for (auto _ : state) {
        std::uint32_t key = 0;
        benchmark::DoNotOptimize(ZidoDizi::Model::HandBits::OrderKeyOf(hands[i], key));
        benchmark::DoNotOptimize(key);
        if (++i == HANDS) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ClassifyFiveCardsByWords);

void CompareTo(benchmark::State& state) {
    const auto& hands = RandomPokerHands();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hands[i].CompareTo(hands[i + 1]));
        if ((i += 2) == HANDS) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CompareTo);

void ComparatorWithSuit(benchmark::State& state) {
    const auto& hands = RandomPokerHands();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PokerHand::ComparatorWithSuit::Compare(hands[i], hands[i + 1]));
        if ((i += 2) == HANDS) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ComparatorWithSuit);

void EvaluateFiveSeats(benchmark::State& state) {
    const auto& hands = RandomPokerHands();
    std::vector<std::array<std::pair<int, PokerHand>, 5>> tables;
    tables.reserve(TABLES);
    for (std::size_t t = 0; t < TABLES; ++t)
        tables.push_back({{{0, hands[t * 5]},
                           {1, hands[t * 5 + 1]},
                           {2, hands[t * 5 + 2]},
                           {3, hands[t * 5 + 3]},
                           {4, hands[t * 5 + 4]}}});
    std::size_t t = 0;
    for (auto _ : state) {
        auto winners = PokerHand::Evaluate(tables[t]);
        benchmark::DoNotOptimize(winners);
        if (++t == TABLES) t = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluateFiveSeats);

// Five seats after the last face-up card: four face-up cards each, the newest last.
void SelectionFiveSeats(benchmark::State& state) {
    const auto& hands = RandomHands();
    std::size_t t = 0;
    for (auto _ : state) {
        std::array<SelectionPokerHand, 5> seats = {
            SelectionPokerHand(hands[t * 5][4], std::span(hands[t * 5]).subspan(1)),
            SelectionPokerHand(hands[t * 5 + 1][4], std::span(hands[t * 5 + 1]).subspan(1)),
            SelectionPokerHand(hands[t * 5 + 2][4], std::span(hands[t * 5 + 2]).subspan(1)),
            SelectionPokerHand(hands[t * 5 + 3][4], std::span(hands[t * 5 + 3]).subspan(1)),
            SelectionPokerHand(hands[t * 5 + 4][4], std::span(hands[t * 5 + 4]).subspan(1)),
        };
        benchmark::DoNotOptimize(SelectionPokerHand::EvaluateWinning(seats));
        if (++t == TABLES) t = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SelectionFiveSeats);

}  // namespace
