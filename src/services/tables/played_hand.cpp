// The history of a table's hands: each is written down from its deal as the rules' record and,
// at its end, handed to the bank with every person's part in it.
#include "cards/card_notation.h"
#include "services/tables/online_table.h"

namespace services::tables {

using namespace ZidoDizi::Rules;

std::string CardsText(std::span<const ZidoDizi::Model::Card> cards) {
    std::string text;
    for (const auto& card : cards) text += ZidoDizi::Model::CardNotation(card);
    return text;
}

void OnlineTable::BeginRecord(const Deck& deck, Micros t) {
    GameRecord record;
    record.config = _rules.config;
    record.game = _rules.game.number + 1;
    record.lastWinner = _rules.lastWinner;
    for (int s = 0; s < MAX_SEATS; ++s) {
        const Seat& seat = _rules.seats[s];
        if (seat.occupied && !seat.left)
            record.seats.push_back({s, seat.id, seat.name, seat.balance});
    }
    record.dealAt = t;
    record.deck = deck;
    _record = std::move(record);
}

void OnlineTable::HandOver(bool cancelled) {
    if (!_record) return;
    PlayedHand hand{_facts.id,       _facts.stake,        _kind.rules,
                    _kind.eights,    _kind.singlePlayer,  cancelled,
                    _rules.game.pot, std::move(*_record), {}};
    _record.reset();
    for (const RecordedSeat& dealt : hand.record.seats) {
        const int s = dealt.seat;
        const Seat& seat = _rules.seats[s];
        // Whoever stood up during the hand was in it; a newcomer at the same seat was not.
        // A seat too short to be dealt in sat the hand out.
        const bool left = _leftDuringGame[s].has_value();
        const Sitter* sitter = left ? &*_leftDuringGame[s]
                               : _sitters[s] && seat.id == dealt.id && seat.inGame ? &*_sitters[s]
                                                                                   : nullptr;
        if (!sitter || sitter->filler) continue;
        HandSeat part{sitter->account, s, 0, false, false, false, {}};
        part.voluntary = (left ? sitter->leftBets : seat.committed) > 0;
        part.cards = left ? sitter->leftCards : CardsText(seat.Cards());
        if (!cancelled) {
            const Chips after = left ? sitter->leftWith : seat.balance;
            part.net = after - dealt.balance;
            part.showdown = _rules.game.showdown && seat.InHand();
            part.won = seat.result && seat.result->isWin;
        }
        hand.seats.push_back(std::move(part));
    }
    _out.bank->HandPlayed(hand);
}

}  // namespace services::tables
