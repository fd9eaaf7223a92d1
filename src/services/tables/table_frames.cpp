/*
 * Writes the JSON texts the clients receive. Live events go through EventFrame, which turns one
 * rules event into a frame for one viewer; SnapshotFrame writes the whole table from the shown
 * state, for a client that has to start from nothing. Both leave out the value of a face-down card
 * unless the viewer holds it. Times enter in microseconds and leave as milliseconds remaining, so
 * a client needs no clock in step with the server's. Nothing here keeps state between calls.
 */
#include "services/tables/table_frames.h"

#include <algorithm>
#include <type_traits>

#include "engine/json.h"

namespace services::tables {
namespace {

using engine::Json;
using namespace ZidoDizi::Rules;

// These words are part of the protocol: changing one changes what clients must understand,
// whatever the enumerator is called.
std::string_view MoveName(Move move) {
    switch (move) {
        case Move::Call:
            return "call";
        case Move::Bet:
            return "bet";
        case Move::Rise:
            return "rise";
        case Move::Fold:
            return "fold";
        case Move::AllIn:
            return "allIn";
        case Move::Check:
            return "check";
    }
    // Reached only by a value that no case names; without a return here, running off the end would
    // be undefined behaviour.
    return "call";
}

std::string_view PhaseName(TablePhase phase) {
    switch (phase) {
        case TablePhase::Waiting:
            return "waiting";
        case TablePhase::Starting:
            return "starting";
        case TablePhase::Playing:
            return "playing";
    }
    return "waiting";
}

// Starts from an explicit array, so that no seats gives an empty list and not a null.
Json Seats(const SeatList& seats) {
    Json list = Json::array();
    for (int s : seats) list.push_back(s);
    return list;
}

// Whole milliseconds, rounded down and never negative: with a deadline of 5,000,000 and now at
// 3,500,500 it gives 1499, and a deadline already past gives 0.
Micros MsLeft(Micros deadline, Micros now) {
    return std::max<Micros>(0, deadline - now) / 1000;
}

Json Settled(const GameSettled& e) {
    Json pots = Json::array();
    // Only the first potCount entries are read; the count, not the container's size, says how many
    // pots this game had.
    for (int i = 0; i < e.potCount; ++i) {
        const auto& p = e.pots[i];
        pots.push_back({{"amount", p.amount},
                        {"eligible", Seats(p.eligible)},
                        {"winners", Seats(p.winners)},
                        {"winType", static_cast<int>(p.winType)}});
    }
    // Seats without a result are skipped, so a position in this list is not a seat number and each
    // entry names its own seat.
    Json results = Json::array();
    for (int s = 0; s < MAX_SEATS; ++s)
        if (const auto& r = e.results[s])
            results.push_back({{"seat", s},
                               {"isWin", r->isWin},
                               {"chips", r->chips},
                               {"handType", static_cast<int>(r->handType)}});
    // The win and hand types travel as the enums' integer values, so reordering those enums
    // changes the meaning of the frame.
    return {{"type", "settled"},
            {"showdown", e.showdown},
            {"winners", Seats(e.winners)},
            {"winType", static_cast<int>(e.winType)},
            {"pot", e.pot},
            {"pots", pots},
            {"results", results}};
}

// Only a few branches use the extra arguments: viewer decides whether a dealt card is named, now
// turns a deadline into time left, and avatarUrl fills in the picture that a SeatJoined event does
// not carry.
Json EventJson(const Event& event, int viewer, Micros now, std::string_view avatarUrl) {
    return std::visit(
        [&](const auto& e) -> Json {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SeatJoined>) {
                return {{"type", "seatJoined"},
                        {"seat", e.seat},
                        {"name", e.name},
                        {"avatarUrl", avatarUrl},
                        {"balance", e.balance}};
            } else if constexpr (std::is_same_v<E, SeatLeft>) {
                return {{"type", "seatLeft"}, {"seat", e.seat}, {"balance", e.balance}};
            } else if constexpr (std::is_same_v<E, ChatSent>) {
                return {{"type", "chat"}, {"seat", e.seat}, {"text", e.text}};
            } else if constexpr (std::is_same_v<E, GameStarted>) {
                return {{"type", "gameStarted"},
                        {"game", e.game},
                        {"dealer", e.dealer},
                        {"seats", Seats(e.seats)},
                        {"currentBet", e.currentBet}};
            } else if constexpr (std::is_same_v<E, CardDealt>) {
                Json j{{"type", "cardDealt"},
                       {"seat", e.seat},
                       {"round", e.round},
                       {"faceUp", e.faceUp}};
                // For a face-down card dealt to seat 2, viewer 2 gets the card, while viewer 0
                // gets the same frame without the "card" key. The others can still draw a card
                // back from it.
                if (e.faceUp || e.seat == viewer) j["card"] = e.card.ToJson();
                return j;
            } else if constexpr (std::is_same_v<E, TableMessage>) {
                return {{"type", "tableMessage"}, {"text", e.text}};
            } else if constexpr (std::is_same_v<E, TurnStarted>) {
                return {{"type", "turnStarted"}, {"seat", e.seat},
                        {"round", e.round},      {"msLeft", MsLeft(e.deadline, now)},
                        {"toCall", e.toCall},    {"opener", e.opener},
                        {"minRaise", e.minRaise}};
            } else if constexpr (std::is_same_v<E, ActionTaken>) {
                return {{"type", "actionTaken"},
                        {"seat", e.seat},
                        {"move", MoveName(e.move)},
                        {"amount", e.amount},
                        {"timedOut", e.timedOut}};
            } else if constexpr (std::is_same_v<E, PotChanged>) {
                return {{"type", "pot"},  {"pot", e.pot},         {"currentBet", e.currentBet},
                        {"seat", e.seat}, {"balance", e.balance}, {"committed", e.committed}};
            } else if constexpr (std::is_same_v<E, RoundOver>) {
                return {{"type", "roundOver"}, {"round", e.round}};
            } else if constexpr (std::is_same_v<E, CardsShown>) {
                // Goes to every viewer with the card's value, because the other seats' cardDealt
                // frame for it had none.
                return {{"type", "cardsShown"}, {"seat", e.seat}, {"card", e.faceDown.ToJson()}};
            } else {
                // GameSettled by elimination. A new event type without its own branch lands here
                // and fails to compile unless it converts to GameSettled.
                return Settled(e);
            }
        },
        event);
}

}  // namespace

// The text depends on the viewer, so a frame written for one seat must not be reused for another:
// it may name that seat's face-down card.
std::string EventFrame(const Event& event, int viewer, Micros now, std::string_view avatarUrl) {
    return engine::ToJsonText(EventJson(event, viewer, now, avatarUrl));
}

// The msLeft passed in is in microseconds despite its name and is divided below. Unlike a turn's
// deadline it is not clamped at zero here, so the caller passes a value that is not negative.
std::string SnapshotFrame(const TableFacts& facts, const ShownTable& shown, int viewer,
                          TablePhase phase, Micros msLeft, Micros now) {
    Json seats = Json::array();
    for (int s = 0; s < MAX_SEATS; ++s) {
        const auto& seat = shown.seats[s];
        if (!seat.occupied) continue;
        // A hidden card still gets an entry, which keeps the number and order of a seat's cards
        // right for everybody. The viewer's own hidden card carries its value with faceUp false,
        // so the client can tell that the others do not see it.
        Json cards = Json::array();
        for (const auto& c : seat.cards) {
            // Seen as the events showed it: the face-down card only by its own seat.
            if (c.faceUp || s == viewer)
                cards.push_back({{"faceUp", c.faceUp}, {"card", c.card.ToJson()}});
            else
                cards.push_back({{"faceUp", false}});
        }
        seats.push_back({{"seat", s},
                         {"name", seat.name},
                         {"avatarUrl", seat.avatarUrl},
                         {"balance", seat.balance},
                         {"committed", seat.committed},
                         {"inGame", seat.inGame},
                         {"folded", seat.folded},
                         {"status", seat.connected ? STATUS_CONNECTED : STATUS_DISCONNECTED},
                         {"cards", cards}});
    }
    // Stays null when nobody is to act, so the "turn" key is present either way. The time left is
    // worked out afresh from the stored deadline, so a client joining mid-turn gets what remains
    // and not the full turn.
    Json turn = nullptr;
    if (shown.turn)
        turn = {{"seat", shown.turn->seat},
                {"msLeft", MsLeft(shown.turn->deadline, now)},
                {"toCall", shown.turn->toCall}};
    return engine::ToJsonText(Json{{"type", "snapshot"},
                                   {"table", facts.id},
                                   {"stake", facts.stake},
                                   {"eights", facts.eights},
                                   {"rules", RuleSetName(facts.rules)},
                                   {"minBet", facts.minBet},
                                   {"turnMs", facts.turnTime / 1000},
                                   {"you", viewer},
                                   {"phase", PhaseName(phase)},
                                   {"msLeft", msLeft / 1000},
                                   {"game", shown.game},
                                   {"dealer", shown.dealer},
                                   {"round", shown.round},
                                   {"pot", shown.pot},
                                   {"currentBet", shown.currentBet},
                                   {"seats", seats},
                                   {"turn", turn}});
}

// Takes microseconds like SnapshotFrame, and uses the same phase words, so both can feed one
// countdown in the client.
std::string PhaseFrame(TablePhase phase, Micros msLeft) {
    return engine::ToJsonText(
        Json{{"type", "tablePhase"}, {"phase", PhaseName(phase)}, {"msLeft", msLeft / 1000}});
}

std::string SeatStatusFrame(int seat, std::string_view status) {
    return engine::ToJsonText(Json{{"type", "seatStatus"}, {"seat", seat}, {"status", status}});
}

std::string ErrorFrame(std::string_view request, std::string_view reason) {
    return engine::ToJsonText(Json{{"type", "error"}, {"request", request}, {"reason", reason}});
}

std::string TableClosedFrame(std::string_view reason, ZidoDizi::Rules::Chips balance) {
    return engine::ToJsonText(
        Json{{"type", "tableClosed"}, {"reason", reason}, {"balance", balance}});
}

// EndPrivateTable sends this before it stands the person up, with the balance read while the seat
// is still theirs.
std::string GameOverFrame(ZidoDizi::Rules::Chips balance) {
    return engine::ToJsonText(Json{{"type", "gameOver"}, {"balance", balance}});
}

}  // namespace services::tables
