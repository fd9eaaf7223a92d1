/*
 * Checks the text that tells of a settled game's side pots, and how chip amounts are written with
 * commas. Pots builds the settled games by hand, the main pot first, so a list of one pot gives an
 * empty text.
 */
#include "table/pot_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ZidoDizi;

Rules::GameSettled Pots(std::initializer_list<std::pair<Rules::Chips, Rules::SeatList>> pots) {
    Rules::GameSettled settled;
    // potCount is the next free index while filling and the number of pots at the end, so the list
    // must fit in settled.pots.
    for (const auto& [amount, winners] : pots)
        settled.pots[static_cast<std::size_t>(settled.potCount++)] = {amount, winners, winners,
                                                                      Model::HandType::OnePair};
    return settled;
}

TEST(PotWords, EachSidePotNamesItsChipsAndWhoTookThem) {
    // Seat 3 has an empty name, so its pot is told as going to seat 4, counted from one.
    const std::vector<std::string> names{"You", "Ann", "Bob", "", "Cy"};
    const struct Case {
        const char* what;
        Rules::GameSettled settled;
        std::string said;
    } cases[] = {
        {"one pot", Pots({{4000, {2}}}), ""},
        {"one side pot", Pots({{3000, {2}}, {1000, {1}}}), "Side pot of 1,000 to Ann"},
        {"a side pot shared", Pots({{3000, {2}}, {600, {0, 1}}}), "Side pot of 600 to You and Ann"},
        {"two side pots", Pots({{2500, {4}}, {1200, {1, 2, 4}}, {300, {2}}}),
         "Side pots: 1,200 to Ann, Bob and Cy; 300 to Bob"},
        {"a seat gone from the table", Pots({{900, {1}}, {200, {3}}}), "Side pot of 200 to seat 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SidePotsText(c.settled, names), c.said);
    }
}

TEST(PotWords, ChipsInThousands) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-5, "0"}};
    for (const auto& [chips, words] : cases) EXPECT_EQ(ChipsInWords(chips), words) << chips;
}

}  // namespace
