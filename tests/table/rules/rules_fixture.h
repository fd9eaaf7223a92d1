#pragma once
// A table of the rules for tests: seats sat down, a deck stacked from the hands each seat is to
// get, and commands given at chosen times.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cards/card_notation.h"
#include "table/rules/table_rules.h"

namespace rulestest {

using namespace ZidoDizi::Rules;
using ZidoDizi::Model::Card;

inline Card C(std::string_view notation) {
    return *ZidoDizi::Model::ParseCardNotation(notation);
}

inline std::vector<Card> Cs(std::string_view notation) {
    return *ZidoDizi::Model::ParseCardsNotation(notation);
}

// A whole deck of the kind asked for that deals `first` in this order, the other cards after.
inline Deck StackedDeck(const std::vector<Card>& first, bool includeEight) {
    std::vector<Card> cards = first;
    const int lowest = includeEight ? 8 : 9;
    for (int i = 0; i < ZidoDizi::Model::CARD_INDEX_COUNT; ++i) {
        const Card c = Card::FromIndex(i);
        if (c.Number() < lowest) continue;
        bool used = false;
        for (const auto& f : first) used = used || f == c;
        if (!used) cards.push_back(c);
    }
    if (!includeEight) cards.push_back(cards.back());
    return Deck(cards);
}

// The deck that gives each seat its hand ("9c As Kd Qs Jh": face-down card first) when the deal
// starts at `dealer` and goes round the seats given, each seat in every round that its hand still
// has a card for (a seat that folds has a shorter hand).
inline Deck HandsDeck(const std::vector<std::pair<int, std::string>>& hands, int dealer = 0,
                      bool includeEight = false) {
    std::vector<std::vector<Card>> cards;
    for (const auto& [seat, text] : hands) cards.push_back(Cs(text));
    std::vector<Card> order;
    for (std::size_t round = 0; round < MAX_CARDS; ++round)
        for (int k = 0; k < MAX_SEATS; ++k)
            for (std::size_t h = 0; h < hands.size(); ++h)
                if (hands[h].first == (dealer + k) % MAX_SEATS && round < cards[h].size())
                    order.push_back(cards[h][round]);
    return StackedDeck(order, includeEight);
}

struct RulesTable {
    TableState table;
    std::vector<Event> events;

    explicit RulesTable(RuleSet rules = RuleSet::Seed, Chips minBet = 100)
        : table(NewTable({rules, minBet, 20 * SECOND, false})) {}

    std::optional<Refusal> Do(Micros at, CommandBody body) {
        return Apply(table, Command{at, std::move(body)}, events);
    }
    // Must be taken.
    void Ok(Micros at, CommandBody body) {
        const auto refused = Do(at, std::move(body));
        ASSERT_FALSE(refused) << refused->reason;
    }
    void Sit(const std::vector<Chips>& balances) {
        for (std::size_t i = 0; i < balances.size(); ++i)
            Ok(0, Join{static_cast<int>(i), static_cast<int>(i) + 1, "Seat " + std::to_string(i),
                       balances[i]});
    }
    // The seat on turn moves a second into its turn.
    void Turn(CommandBody body) { Ok(table.game.turnStarted + SECOND, std::move(body)); }

    template <class E>
    std::vector<E> All() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
        return out;
    }
    template <class E>
    E Last() const {
        const auto all = All<E>();
        if (all.empty()) throw std::logic_error("no such event");
        return all.back();
    }
    Chips Balance(int seat) const { return table.seats[static_cast<std::size_t>(seat)].balance; }
};

}  // namespace rulestest
