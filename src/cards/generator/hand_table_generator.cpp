// Writes the source of HandTable's keys: every hand of one to five distinct cards classified by
// the word-wide rules, at the place the table's lookup finds it. Run by the build; a place that
// two hands share, or that no hand fills, fails the build.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "cards/hand_bits.h"
#include "cards/hand_table.h"

namespace ZidoDizi::Model {

class HandTableBuilder {
  public:
    static constexpr int MAX_CARDS = HandTable::MAX_CARDS;

    static void WriteSource(std::FILE* out) {
        std::array<std::uint32_t, HandTable::SMALL_HAND_COUNT> small{};
        for (int count = 1; count < MAX_CARDS; ++count)
            ForEachHand(count, [&](std::span<const Card> cards) {
                std::uint32_t held = 0;
                for (const Card& card : cards) held |= 1u << card.Index();
                Fill(small[HandTable::Position(held, static_cast<int>(cards.size()))], cards);
            });

        HandTable::FiveCardTables five{
            HandTable::FIVE_CARD_TERM, HandTable::LOW, HandTable::MIDDLE, HandTable::HIGH, {}};
        ForEachHand(MAX_CARDS, [&](std::span<const Card> cards) {
            const std::uint32_t place =
                HandTable::FivePlace(five, cards.data()) - (MAX_CARDS << HandTable::COUNT_SHIFT);
            if (place >= HandTable::FIVE_CARD_HAND_COUNT)
                throw std::logic_error("a hand of five cards has no place in the table");
            Fill(five.keys[place], cards);
        });

        std::fprintf(out,
                     "// Written by hand_table_generator while the game is built; do not edit.\n"
                     "#include \"cards/hand_table.h\"\n\n"
                     "namespace ZidoDizi::Model {\n\nnamespace {\n\n");
        Write(out, "SMALL", small);
        Write(out, "FIVE_CARD_KEYS", five.keys);
        std::fprintf(out,
                     "}  // namespace\n\n"
                     "constinit const std::array<std::uint32_t, HandTable::SMALL_HAND_COUNT>\n"
                     "    HandTable::SMALL_KEYS = SMALL;\n"
                     "constinit const HandTable::FiveCardTables HandTable::FIVE = {\n"
                     "    FIVE_CARD_TERM, LOW, MIDDLE, HIGH, FIVE_CARD_KEYS};\n\n"
                     "}  // namespace ZidoDizi::Model\n");
    }

  private:
    // Every ascending choice of `count` card indices out of 28, in turn.
    template <class Visit>
    static void ForEachHand(int count, Visit visit) {
        std::array<int, MAX_CARDS> pick{};
        for (int i = 0; i < count; ++i) pick[i] = i;
        while (true) {
            std::array<Card, MAX_CARDS> cards;
            for (int i = 0; i < count; ++i) cards[i] = Card::FromIndex(pick[i]);
            visit(std::span<const Card>(cards.data(), static_cast<std::size_t>(count)));
            int i = count - 1;
            while (i >= 0 && pick[i] == CARD_INDEX_COUNT - count + i) --i;
            if (i < 0) return;
            ++pick[i];
            for (int j = i + 1; j < count; ++j) pick[j] = pick[j - 1] + 1;
        }
    }

    // Every key holds its hand's size, so no key is zero: a zero entry is still to be filled.
    static void Fill(std::uint32_t& slot, std::span<const Card> cards) {
        if (slot != 0 || !HandBits::OrderKeyOf(cards, slot))
            throw std::logic_error("the hand table's places do not match its hands");
    }

    template <std::size_t N>
    static void Write(std::FILE* out, const char* name, const std::array<std::uint32_t, N>& keys) {
        std::fprintf(out, "constexpr std::array<std::uint32_t, %zu> %s = {", N, name);
        for (std::size_t i = 0; i < N; ++i) {
            if (keys[i] == 0) throw std::logic_error("a place of the hand table was not filled");
            std::fprintf(out, "%s0x%08x,", i % 8 == 0 ? "\n    " : " ", keys[i]);
        }
        std::fprintf(out, "\n};\n\n");
    }
};

}  // namespace ZidoDizi::Model

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hand_table_generator OUTPUT.cpp\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    try {
        ZidoDizi::Model::HandTableBuilder::WriteSource(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hand_table_generator: %s\n", e.what());
        std::fclose(out);
        std::remove(argv[1]);
        return 1;
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
