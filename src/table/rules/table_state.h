#pragma once
// A table as a value: its settings, its five seats and the game being played (or the last one).
// Only the one function of table_rules.h changes it; everybody else reads it.
#include <array>
#include <optional>
#include <span>
#include <string>

#include "cards/card.h"
#include "cards/hand_type.h"
#include "table/rules/deck.h"
#include "table/rules/rules_types.h"

namespace ZidoDizi::Rules {

struct TableConfig {
    RuleSet rules = RuleSet::Seed;
    Chips minBet = 100;
    Micros turnTime = 20 * SECOND;
    // Which deck the games deal: with eights 28 cards, without them 24 and one dealt twice.
    bool includeEight = false;

    friend bool operator==(const TableConfig&, const TableConfig&) = default;
};

// A seat's share of a settled game. A seat in the hand that won nothing has the zero result: no
// win, no chips, hand type value 0. Folded seats get none.
struct SeatResult {
    bool isWin = false;
    Chips chips = 0;
    Model::HandType handType = static_cast<Model::HandType>(0);

    friend bool operator==(const SeatResult&, const SeatResult&) = default;
};

struct Seat {
    bool occupied = false;
    int id = 0;
    std::string name;
    Chips balance = 0;

    // The running game, or the last one until the next deal.
    bool inGame = false;  // dealt into it
    bool folded = false;
    // Stood up during it: out of the hand; the place stays taken until the settlement.
    bool left = false;
    bool allIn = false;
    Chips committed = 0;       // put in during the game
    Chips roundCommitted = 0;  // put in during the betting round (the standard rules' level)
    bool acted = false;        // has had its turn in this betting round
    bool raised = false;       // bet or raised in this betting round
    std::array<Model::Card, MAX_CARDS> cards{};
    int cardCount = 0;
    std::optional<SeatResult> result;

    bool InHand() const { return inGame && !folded && !left; }
    // In dealt order; the first is the face-down card.
    std::span<const Model::Card> Cards() const {
        return {cards.data(), static_cast<std::size_t>(cardCount)};
    }
    // What everybody sees while the game runs.
    std::span<const Model::Card> FaceUp() const {
        return cardCount > 1 ? Cards().subspan(1) : std::span<const Model::Card>{};
    }

    friend bool operator==(const Seat&, const Seat&) = default;
};

enum class GamePhase : std::int32_t {
    None = 0,     // no game dealt at this table yet
    Turn = 1,     // a game runs and waits for the seat on turn
    Settled = 2,  // the last game is settled; the next deal may come
};

struct Game {
    GamePhase phase = GamePhase::None;
    int number = 0;  // games dealt at this table
    Deck deck;
    int top = 0;    // the next card to deal
    int round = 0;  // 0 the face-down card, 1 to 4 the face-up ones, 5 the showdown
    int dealer = -1;
    int opener = -1;   // opened the current (or last) betting round
    int current = -1;  // on turn, or last on turn
    Micros turnStarted = 0;
    Micros deadline = 0;
    // The pot; after the settlement it keeps its final value for everybody to read.
    Chips pot = 0;
    // Seed: what a call pays, for the whole game. Standard: the betting round's level.
    Chips currentBet = 0;
    Chips minRaise = 0;  // standard: what a raise must add at least
    bool showdown = false;

    friend bool operator==(const Game&, const Game&) = default;
};

struct TableState {
    TableConfig config;
    std::array<Seat, MAX_SEATS> seats;
    Game game;
    // The seat after which the next game's dealer is found: the last game's last winner.
    int lastWinner = -1;
    // The time of the latest command or event: what comes later cannot happen before it.
    Micros clock = 0;

    bool Running() const { return game.phase == GamePhase::Turn; }
    int InHandCount() const;
    // In the hand and not all in: can still bet.
    int CanBetCount() const;

    friend bool operator==(const TableState&, const TableState&) = default;
};

}  // namespace ZidoDizi::Rules
