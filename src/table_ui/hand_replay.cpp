/*
 * Plays a recorded hand back step by step. FromReply reads the whole reply into _dealt, the seats
 * as they started, and _steps; Reset copies _dealt into _seats, which Apply then changes frame by
 * frame. _position counts the steps applied, so _steps[_position] is the next one. Next and
 * Previous move through Seek, while Play and Advance run a clock in milliseconds against each
 * step's time.
 */
#include "table_ui/hand_replay.h"

#include <algorithm>
#include <variant>

#include "table_ui/hand_history.h"

namespace ZidoDizi::History {
namespace {

using engine::Json;

const char* MoveWords(Rules::Move move) {
    switch (move) {
        case Rules::Move::Call:
            return "calls";
        case Rules::Move::Bet:
            return "bets";
        case Rules::Move::Rise:
            return "raises";
        case Rules::Move::Fold:
            return "folds";
        case Rules::Move::AllIn:
            return "goes all in";
        case Rules::Move::Check:
            return "checks";
    }
    return "";
}

}  // namespace

std::optional<HandReplay> HandReplay::FromReply(const Json& reply, std::string* error) {
    // Ends the reading with a reason, if the caller asked for one. One bad seat or step refuses
    // the whole hand, because later steps build on the earlier ones.
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!reply.is_object() || !reply.contains("seats") || !reply.at("seats").is_array() ||
        !reply.contains("steps") || !reply.at("steps").is_array())
        return fail("the hand has no seats or steps");
    HandReplay replay;
    for (const Json& s : reply.at("seats")) {
        if (!s.is_object() || !s.contains("seat") || !s.at("seat").is_number_integer() ||
            !s.contains("name") || !s.at("name").is_string() || !s.contains("balance") ||
            !s.at("balance").is_number_integer())
            return fail("a seat of the hand is malformed");
        // Seats start with no cards and not folded; cards arrive only through the CardDealt steps.
        replay._dealt.push_back({s.at("seat").get<int>(),
                                 s.at("name").get<std::string>(),
                                 s.at("balance").get<Rules::Chips>(),
                                 {},
                                 false});
    }
    for (const Json& step : reply.at("steps")) {
        if (!step.is_object() || !step.contains("at") || !step.at("at").is_number_integer() ||
            !step.contains("frame"))
            return fail("a step of the hand is malformed");
        std::string why;
        // ReadFrame takes text, so the step's parsed frame is written out as JSON again first.
        auto frame = Dealt::ReadFrame(engine::ToJsonText(step.at("frame")), 0, &why);
        if (!frame) return fail("a step of the hand cannot be read: " + why);
        replay._steps.push_back({step.at("at").get<long long>(), std::move(*frame)});
    }
    // Without this the replay would have no seats until the first move back, since only Reset
    // fills _seats.
    replay.Reset();
    return replay;
}

void HandReplay::Reset() {
    _seats = _dealt;
    _pot = 0;
    _caption = "The deal";
    _position = 0;
}

void HandReplay::Seek(int position) {
    // Keeps Next at the end and Previous at the start where they are.
    position = std::clamp(position, 0, Steps());
    // Steps cannot be undone, so going back starts over: from position 5 to 4, the deal is
    // restored and steps 0 to 3 are applied again.
    if (position < _position) Reset();
    while (_position < position) Apply(_steps[_position++].frame);
    // Sets the clock to the time of the last step applied, so a move during playback neither
    // rushes nor delays the next step.
    if (_playing) _clockMs = _position > 0 ? static_cast<double>(_steps[_position - 1].atMs) : 0;
}

void HandReplay::Next() {
    _playing = false;
    Seek(_position + 1);
}

void HandReplay::Previous() {
    _playing = false;
    Seek(_position - 1);
}

void HandReplay::Play() {
    // Play at the end starts the hand again from the deal. A hand without steps does not start
    // playing, since position 0 is already its end.
    if (_position == Steps()) Seek(0);
    _playing = _position < Steps();
    // With steps at 0, 800 and 2000 ms and two of them applied, the clock starts at 800 and the
    // third step comes 1200 ms later.
    _clockMs = _position > 0 ? static_cast<double>(_steps[_position - 1].atMs) : 0;
}

void HandReplay::Advance(double seconds) {
    if (!_playing) return;
    _clockMs += seconds * 1000;
    // One long frame may cover several steps, and all that are due are applied in order. The loop
    // stops at the first step still ahead, so the steps must be in order of time.
    while (_position < Steps() && _steps[_position].atMs <= _clockMs)
        Apply(_steps[_position++].frame);
    if (_position == Steps()) _playing = false;
}

ReplaySeat* HandReplay::SeatAt(int seat) {
    for (auto& s : _seats)
        if (s.seat == seat) return &s;
    return nullptr;
}

std::string HandReplay::NameOf(int seat) const {
    for (const auto& s : _seats)
        if (s.seat == seat) return s.name;
    // Seats count from 0 but are shown from 1: an unlisted seat 2 reads "Seat 3".
    return "Seat " + std::to_string(seat + 1);
}

void HandReplay::Apply(const Dealt::Frame& frame) {
    const auto* event = std::get_if<Rules::Event>(&frame);
    // A frame that holds no event still counts as a step but changes nothing on the table.
    if (!event) return;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Rules::GameStarted>) {
                _pot = 0;
                _caption = "The deal";
            } else if constexpr (std::is_same_v<E, Rules::CardDealt>) {
                if (auto* s = SeatAt(e.seat)) s->cards.push_back({e.card, e.faceUp});
                _caption = NameOf(e.seat) + (e.faceUp ? " is dealt " + e.card.ToString()
                                                      : " is dealt a card face down");
            } else if constexpr (std::is_same_v<E, Rules::ActionTaken>) {
                if (auto* s = SeatAt(e.seat); s && e.move == Rules::Move::Fold) s->folded = true;
                _caption = NameOf(e.seat) + " " + MoveWords(e.move);
                // Moves without chips leave the amount out: "folds", but "calls 40".
                if (e.amount > 0) _caption += " " + std::to_string(e.amount);
            } else if constexpr (std::is_same_v<E, Rules::PotChanged>) {
                // Pot and balance are taken as the event gives them, not added up from the moves,
                // so ActionTaken must not change them too.
                _pot = e.pot;
                if (auto* s = SeatAt(e.seat)) s->balance = e.balance;
            } else if constexpr (std::is_same_v<E, Rules::CardsShown>) {
                if (auto* s = SeatAt(e.seat)) {
                    // Turns up the first card still face down, in its own place in the hand; if
                    // there is none, only the caption changes.
                    auto down = std::find_if(s->cards.begin(), s->cards.end(),
                                             [](const ReplayCard& c) { return !c.faceUp; });
                    if (down != s->cards.end()) *down = {e.faceDown, true};
                }
                _caption = NameOf(e.seat) + " shows " + e.faceDown.ToString();
            } else if constexpr (std::is_same_v<E, Rules::GameSettled>) {
                // Winnings are added to the balance last set by PotChanged: 900 with 250 won
                // becomes 1150.
                for (int seat = 0; seat < Rules::MAX_SEATS; ++seat)
                    if (const auto& r = e.results[seat]; r && r->isWin)
                        if (auto* s = SeatAt(seat)) s->balance += r->chips;
                // Names the first winner only, with the whole pot. NetText puts a plus before a
                // positive pot and substr cuts it off again: 300 becomes "+300", then "300".
                _caption = e.winners.empty() ? std::string("The hand is over")
                                             : NameOf(e.winners[0]) + " wins " +
                                                   NetText(e.pot).substr(e.pot > 0 ? 1 : 0);
            }
        },
        *event);
}

}  // namespace ZidoDizi::History
