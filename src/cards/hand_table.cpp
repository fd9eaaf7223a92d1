#include "cards/hand_table.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "cards/poker_hand.h"

namespace ZidoDizi::Model {
namespace {

constexpr int MAX_CARDS = CardGroups::MAX_CARDS;

// BINOMIAL[c][k] = C(c, k): the combinatorial number system turns a set of k card indices into a
// dense position, sum of C(index_i, i + 1) over the indices in ascending order.
constexpr auto BINOMIAL = [] {
    std::array<std::array<std::uint32_t, MAX_CARDS + 1>, CARD_INDEX_COUNT> table{};
    for (int c = 0; c < CARD_INDEX_COUNT; ++c) {
        table[c][0] = 1;
        for (int k = 1; k <= MAX_CARDS; ++k)
            table[c][k] = c == 0 ? 0 : table[c - 1][k - 1] + table[c - 1][k];
    }
    return table;
}();

// Where the hands of each size start.
constexpr auto OFFSET = [] {
    std::array<std::uint32_t, MAX_CARDS + 2> offset{};
    for (int k = 1; k <= MAX_CARDS; ++k)
        offset[k + 1] =
            offset[k] + BINOMIAL[CARD_INDEX_COUNT - 1][k] + BINOMIAL[CARD_INDEX_COUNT - 1][k - 1];
    return offset;
}();
static_assert(OFFSET[MAX_CARDS + 1] == HandTable::HAND_COUNT);

std::uint32_t Position(std::uint32_t mask, int count) {
    std::uint32_t position = OFFSET[count];
    for (int k = 1; mask != 0; ++k) {
        position += BINOMIAL[std::countr_zero(mask)][k];
        mask &= mask - 1;
    }
    return position;
}

// The cards' indices in group order, the type, the number of groups, and where the groups before
// the last end (the last group always ends at the last card). A hand type makes two groups, or
// three for TwoPairs.
struct Entry {
    std::array<std::uint8_t, MAX_CARDS> cards;
    std::uint8_t typeAndGroupCount;  // type in the low four bits
    std::array<std::uint8_t, 2> ends;
};
static_assert(sizeof(Entry) == 8);

// Built from the rules, not written by hand: the table can only say what the rules say.
std::vector<Entry> BuildEntries() {
    std::vector<Entry> entries(HandTable::HAND_COUNT);
    std::vector<bool> filled(HandTable::HAND_COUNT, false);
    for (int count = 1; count <= MAX_CARDS; ++count) {
        // Every ascending choice of `count` indices out of 28.
        std::array<int, MAX_CARDS> pick{};
        for (int i = 0; i < count; ++i) pick[i] = i;
        while (true) {
            std::array<Card, MAX_CARDS> cards;
            std::uint32_t mask = 0;
            for (int i = 0; i < count; ++i) {
                cards[i] = Card::FromIndex(pick[i]);
                mask |= 1u << pick[i];
            }
            CardGroups groups;
            const HandType type =
                PokerHand::CalculateHandType(std::span(cards.data(), count), groups);
            // The packed form holds two or three groups, a second one only for TwoPairs.
            if (groups.size() < 2 || groups.size() > 3 ||
                (groups.size() == 3) != (type == HandType::TwoPairs))
                throw std::logic_error("a hand type's groups no longer fit the hand table");
            const std::uint32_t at = Position(mask, count);
            if (filled[at]) throw std::logic_error("two hands share a place in the hand table");
            filled[at] = true;
            Entry& entry = entries[at];
            const auto inOrder = groups.Cards();
            for (int i = 0; i < count; ++i)
                entry.cards[i] = static_cast<std::uint8_t>(inOrder[i].Index());
            entry.typeAndGroupCount =
                static_cast<std::uint8_t>(static_cast<int>(type) | (groups.size() << 4));
            entry.ends = {static_cast<std::uint8_t>(groups[0].size()),
                          static_cast<std::uint8_t>(groups[0].size() + groups[1].size())};

            int i = count - 1;
            while (i >= 0 && pick[i] == CARD_INDEX_COUNT - count + i) --i;
            if (i < 0) break;
            ++pick[i];
            for (int j = i + 1; j < count; ++j) pick[j] = pick[j - 1] + 1;
        }
    }
    return entries;
}

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = BuildEntries();
    return entries;
}

}  // namespace

void HandTable::Prepare() {
    (void)Entries();
}

bool HandTable::Classify(std::span<const Card> cards, CardGroups& groups, HandType& type) {
    const int count = static_cast<int>(cards.size());
    if (count < 1 || count > MAX_CARDS) return false;
    std::uint32_t mask = 0;
    for (const Card& card : cards) mask |= 1u << card.Index();
    if (std::popcount(mask) != count) return false;

    const Entry& entry = Entries()[Position(mask, count)];
    for (int i = 0; i < count; ++i)
        groups._cards[i] = Card(static_cast<CardSuit>(entry.cards[i] % SUIT_COUNT),
                                static_cast<CardRank>(LOWEST_RANK + entry.cards[i] / SUIT_COUNT));
    const int groupCount = entry.typeAndGroupCount >> 4;
    groups._groupCount = static_cast<std::uint8_t>(groupCount);
    groups._ends[0] = entry.ends[0];
    groups._ends[1] = entry.ends[1];
    groups._ends[groupCount - 1] = static_cast<std::uint8_t>(count);
    type = static_cast<HandType>(entry.typeAndGroupCount & 0x0F);
    return true;
}

}  // namespace ZidoDizi::Model
