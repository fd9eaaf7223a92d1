/*
 * Follows a table through the frames sent to one client and records a fault wherever a frame shows
 * a card that client may not see or contradicts what came before. Read takes the frames in the
 * order they arrived, and its handlers update the shared picture of seats, pot, turn and rounds.
 * Handlers cut the cards they have judged out of the parsed frame, so the search that follows can
 * treat any card member still there as a leak. A chip count closes the pass. A snapshot replaces
 * the whole picture and sets the starting total for that count.
 */
#include "client_sight.h"

#include <algorithm>
#include <set>

namespace app::testing {
namespace {

using engine::Json;

// Members that name cards: none may be left in a frame once the allowed ones are taken out.
const std::set<std::string> CARD_MEMBERS = {"card", "cards",    "deck",  "faceDown",
                                            "hole", "holeCard", "_rank", "_suit"};

// The contains test comes first because reading a missing member of a const Json is undefined.
bool IsInt(const Json& j, const char* member) {
    return j.contains(member) && j[member].is_number_integer();
}

// A missing or non-integer member reads as 0, so a frame without its balance does not throw but
// can upset the chip count in Read.
long long Int(const Json& j, const char* member) {
    return IsInt(j, member) ? j[member].get<long long>() : 0;
}

bool Flag(const Json& j, const char* member) {
    return j.contains(member) && j[member].is_boolean() && j[member].get<bool>();
}

}  // namespace

// Records and carries on, so one bad frame can add several faults. Read counts the frame before
// anything else, so numbering starts at 1, and the quoted text is cut at 400 characters.
void ClientSight::Fault(const std::string& why) {
    _faults.push_back(why + " in frame " + std::to_string(_frames) + ": " + _frame.substr(0, 400));
}

// What a seat has committed is left out because those chips are already in the pot: two seats at
// 990 with a pot of 20 make 2000.
long long ClientSight::OnTable() const {
    long long chips = _pot;
    for (const auto& seat : _seats)
        if (seat.occupied) chips += seat.balance;
    return chips;
}

// Seats still able to win. The callers need at least two of them for a showdown, since a single
// one left has nobody to show its card to.
int ClientSight::InHand() const {
    int n = 0;
    for (const auto& seat : _seats) n += seat.occupied && seat.inGame && !seat.folded ? 1 : 0;
    return n;
}

// The range check is what keeps the callers' index into _seats valid; on nothing they skip the
// seat's update.
std::optional<int> ClientSight::SeatOf(const Json& j) {
    if (IsInt(j, "seat") && j["seat"].get<int>() >= 0 && j["seat"].get<int>() < SEATS)
        return j["seat"].get<int>();
    Fault("no seat number");
    return std::nullopt;
}

// Removes the card from the frame, which is how a handler marks it as dealt with, and tells
// whether there was one. A malformed card is removed and counted too, so NoCardsLeft does not
// report it again.
bool ClientSight::TakeCard(Json& holder, const char* member) {
    if (!holder.is_object() || !holder.contains(member)) return false;
    const Json& card = holder[member];
    // Exactly two members, so a card carrying anything besides rank and suit is malformed as well.
    const bool wellFormed = card.is_object() && card.size() == 2 && IsInt(card, "_rank") &&
                            IsInt(card, "_suit") && card["_rank"].get<int>() >= 8 &&
                            card["_rank"].get<int>() <= 14 && card["_suit"].get<int>() >= 0 &&
                            card["_suit"].get<int>() <= 3;
    if (!wellFormed) Fault("a card not in a card's form");
    ++_cardsSeen;
    // Comes last because card refers into holder and is no longer valid after the erase.
    holder.erase(member);
    return true;
}

// Goes by member names at any depth and looks inside a match too: a leftover "card" with its _rank
// and _suit gives three faults.
void ClientSight::NoCardsLeft(const Json& j, const std::string& where) {
    if (j.is_array()) {
        for (const auto& item : j) NoCardsLeft(item, where);
    } else if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (CARD_MEMBERS.contains(key))
                Fault("a \"" + key + "\" member where a " + where + " frame may hold none");
            NoCardsLeft(value, where);
        }
    }
}

void ClientSight::Read(const std::string& frame) {
    ++_frames;
    _frame = frame;
    auto parsed = engine::ParseJson(frame);
    if (!parsed || !parsed->is_object() || !parsed->contains("type") ||
        !(*parsed)["type"].is_string()) {
        Fault("not a table frame");
        return;
    }
    // A copy the handlers may change, since they erase cards from it.
    Json j = std::move(*parsed);
    const std::string type = j["type"];
    if (type == "snapshot") {
        Snapshot(j);
    } else if (type == "gameStarted") {
        GameStarted(j);
    } else if (type == "cardDealt") {
        CardDealt(j);
    } else if (type == "cardsShown") {
        CardsShown(j);
    } else if (type == "settled") {
        Settled(j);
    } else if (type == "seatJoined") {
        if (auto s = SeatOf(j)) {
            if (_seats[*s].occupied) Fault("a seat joined where one sits");
            _seats[*s] = Seat{};
            _seats[*s].occupied = true;
            _seats[*s].name = j.value("name", "");
            _seats[*s].balance = Int(j, "balance");
            // The newcomer's chips go onto both sides of the chip count, the table's and the total
            // that sat down.
            _satDown += _seats[*s].balance;
            ++_seatsSatDown;
        }
    } else if (type == "seatLeft") {
        // The balance in the frame is booked, not the one recorded here. A seat recorded at 1000
        // that leaves with 900 makes the count 100 short, which the check below reports.
        if (auto s = SeatOf(j)) {
            // Its bets of a running game stay in the pot.
            _takenAway += Int(j, "balance");
            _seats[*s] = Seat{};
        }
    } else if (type == "seatStatus") {
        if (auto s = SeatOf(j)) _seats[*s].connected = j.value("status", "") == "Connected";
    } else if (type == "turnStarted") {
        if (auto s = SeatOf(j)) _turn = *s;
    } else if (type == "actionTaken") {
        if (auto s = SeatOf(j)) {
            if (j.value("move", "") == "fold") _seats[*s].folded = true;
            // Only the seat whose turn it is ends the turn by acting; an action of another seat
            // leaves it running.
            if (*s == _turn) _turn = -1;
        }
    } else if (type == "pot") {
        if (auto s = SeatOf(j)) {
            // The frame carries new totals, so they are assigned rather than added. A bet moves
            // chips from balance to pot and leaves their sum as it was.
            _pot = Int(j, "pot");
            _seats[*s].balance = Int(j, "balance");
            _seats[*s].committed = Int(j, "committed");
        }
    } else if (type == "roundOver") {
        _roundsOver = static_cast<int>(Int(j, "round"));
        // Once round 1 is over, cards of round 2 may come, and none later than that.
        _dealable = _roundsOver + 1;
    } else if (type == "tableClosed") {
        // The table was called off: this seat's chips went back with it, the others' are not
        // this client's to hear of.
        _you = -1;
    } else if (type != "signedIn" && type != "tablePhase" && type != "tableMessage" &&
               type != "chat" && type != "error") {
        Fault("a frame of a kind this checker does not know (where may it hold cards?)");
    }
    // Has to follow the handlers: run before them, it would report the permitted cards as well.
    NoCardsLeft(j, type);
    // Skipped while this client has no seat. Otherwise chips may move between seats and pot, but
    // their total changes only when a seat joins or leaves.
    if (_you >= 0 && OnTable() + _takenAway != _satDown)
        Fault("chips at the table (" + std::to_string(OnTable()) + ") and taken away (" +
              std::to_string(_takenAway) + ") are not those that sat down (" +
              std::to_string(_satDown) + ")");
}

void ClientSight::Snapshot(Json& j) {
    if (!IsInt(j, "you") || Int(j, "you") < 0 || Int(j, "you") >= SEATS) {
        Fault("a snapshot without its own seat");
        return;
    }
    _you = static_cast<int>(Int(j, "you"));
    _game = static_cast<int>(Int(j, "game"));
    _round = static_cast<int>(Int(j, "round"));
    _playing = j.value("phase", "") == "playing";
    // The cards of the round shown last may still be going round; the next round's wait for its
    // end.
    _dealable = _round;
    // A snapshot in round 2 means rounds 0 and 1 are over, so this becomes 1.
    _roundsOver = _round - 1;
    _pot = Int(j, "pot");
    // Emptied first, so a seat found occupied in the loop below was listed twice in this same
    // snapshot.
    _seats = {};
    const bool turn = j.contains("turn") && j["turn"].is_object();
    _turn = turn ? static_cast<int>(Int(j["turn"], "seat")) : -1;
    if (!j.contains("seats") || !j["seats"].is_array()) {
        Fault("a snapshot without seats");
        return;
    }
    // Which seats are in the hand first: whether a face-down card may show depends on them all.
    int inHand = 0;
    bool allDealt = true;
    for (const auto& seat : j["seats"]) {
        const bool in = Flag(seat, "inGame") && !Flag(seat, "folded");
        inHand += in ? 1 : 0;
        const auto count =
            seat.contains("cards") && seat["cards"].is_array() ? seat["cards"].size() : 0;
        // Rounds count from 0 and bring one card each, so a full hand is LAST_ROUND + 1 cards.
        // Seats that folded or sat out are not waited for.
        allDealt = allDealt && (!in || count == LAST_ROUND + 1);
    }
    // Face-down cards may be turned up only when nobody is to act, the last round has been dealt
    // in full and at least two seats remain.
    const bool showdown = !turn && _round == LAST_ROUND && inHand >= 2 && allDealt;
    for (auto& shown : j["seats"]) {
        const auto s = SeatOf(shown);
        if (!s) continue;
        Seat& seat = _seats[*s];
        if (seat.occupied) Fault("a seat twice in a snapshot");
        seat.occupied = true;
        seat.name = shown.value("name", "");
        seat.balance = Int(shown, "balance");
        seat.committed = Int(shown, "committed");
        seat.inGame = Flag(shown, "inGame");
        seat.folded = Flag(shown, "folded");
        seat.connected = shown.value("status", "") == "Connected";
        if (!shown.contains("cards") || !shown["cards"].is_array()) {
            Fault("a seat without its cards");
            continue;
        }
        auto& cards = shown["cards"];
        // By round 2 a seat can hold three cards at most; the minimum keeps the limit at a full
        // hand should the round number be larger.
        if (static_cast<int>(cards.size()) > std::min(_round + 1, LAST_ROUND + 1))
            Fault("more cards than have been dealt by round " + std::to_string(_round));
        for (std::size_t i = 0; i < cards.size(); ++i) {
            auto& card = cards[i];
            const bool faceUp = Flag(card, "faceUp");
            const bool has = card.is_object() && card.contains("card");
            bool allowed = false;
            // The first card is the face-down one. Face up it needs a showdown and a seat still in
            // the hand; face down only its owner may receive its value.
            if (i == 0) {
                const bool turnedUp = showdown && seat.inGame && !seat.folded;
                allowed = faceUp ? turnedUp : *s == _you;
                if (faceUp && !turnedUp)
                    Fault("a face-down card shown face up before the showdown");
                // Remembered so that a later cardsShown frame does not count the same showdown
                // again.
                seat.shown = faceUp && turnedUp;
            } else {
                allowed = faceUp;
                if (!faceUp) Fault("a face-up card's place held face down");
            }
            if (has && !allowed) {
                Fault("seat " + std::to_string(*s) + "'s face-down card shown to seat " +
                      std::to_string(_you));
                // Already reported, so it is removed before TakeCard can count it.
                card.erase("card");
            }
            // Copied before TakeCard erases it. An unseen card is kept as null, because the number
            // of entries tells which round the seat's next card belongs to.
            seat.cards.push_back(has && allowed ? card["card"] : Json(nullptr));
            TakeCard(card, "card");
        }
        // "cards" is itself one of the names NoCardsLeft looks for, so the array has to go even
        // when its cards have been taken out.
        shown.erase("cards");
    }
    // The snapshot's own total becomes the reference, so the chip check cannot fail on this frame;
    // it measures the frames after it.
    _satDown = OnTable();
    _takenAway = 0;
    _seatsSatDown = 0;
    for (const auto& seat : _seats) _seatsSatDown += seat.occupied ? 1 : 0;
}

// Clears what belongs to one hand and keeps names and balances. With _dealable at 0, only first
// cards may come until a round is reported over.
void ClientSight::GameStarted(const Json& j) {
    _game = static_cast<int>(Int(j, "game"));
    _round = 0;
    _dealable = 0;
    _roundsOver = -1;
    _turn = -1;
    _playing = true;
    for (auto& seat : _seats) {
        seat.inGame = false;
        seat.folded = false;
        seat.shown = false;
        seat.committed = 0;
        seat.cards.clear();
    }
    if (!j.contains("seats") || !j["seats"].is_array()) return Fault("a deal without its seats");
    for (const auto& s : j["seats"]) {
        if (!s.is_number_integer() || s.get<int>() < 0 || s.get<int>() >= SEATS ||
            !_seats[s.get<int>()].occupied) {
            Fault("a deal for a seat nobody sits at");
            continue;
        }
        _seats[s.get<int>()].inGame = true;
    }
}

// A failed check does not stop the card from being recorded, so the seat's card count stays in
// step for the next one.
void ClientSight::CardDealt(Json& j) {
    const auto s = SeatOf(j);
    if (!s) return;
    Seat& seat = _seats[*s];
    const int round = static_cast<int>(Int(j, "round"));
    const bool faceUp = Flag(j, "faceUp");
    if (!_playing || !seat.occupied || !seat.inGame || seat.folded)
        Fault("a card for a seat that is not in the hand");
    if (round > _dealable)
        Fault("a card of round " + std::to_string(round) + " before round " +
              std::to_string(round - 1) + " is over");
    // A seat holding two cards has those of rounds 0 and 1, so its next must be round 2's. This
    // also catches a repeated card.
    if (round != static_cast<int>(seat.cards.size()))
        Fault("the seat's card " + std::to_string(seat.cards.size() + 1) + " said to be round " +
              std::to_string(round) + "'s");
    if (faceUp != (round > 0))
        Fault(faceUp ? "the first card dealt face up" : "a later card dealt face down");
    // A first card marked face up is still not allowed to others, so a wrong flag cannot excuse
    // showing it.
    const bool allowed = (faceUp && round > 0) || *s == _you;
    if (j.contains("card") && !allowed) {
        Fault("seat " + std::to_string(*s) + "'s face-down card sent to seat " +
              std::to_string(_you));
        j.erase("card");
    }
    seat.cards.push_back(j.contains("card") ? j["card"] : Json(nullptr));
    TakeCard(j, "card");
    _round = round;
}

void ClientSight::CardsShown(Json& j) {
    const auto s = SeatOf(j);
    if (!s) return;
    Seat& seat = _seats[*s];
    // Needs the last round's roundOver to have arrived, not just the last card.
    const bool showdown = _playing && _roundsOver == LAST_ROUND && InHand() >= 2;
    if (!seat.inGame || seat.folded)
        Fault("the face-down card of a seat that is not in the hand (folded or out)");
    else if (!showdown || static_cast<int>(seat.cards.size()) != LAST_ROUND + 1)
        Fault("a face-down card turned up before the showdown");
    // Only the own card can be compared with what was dealt; the others' were normally kept as
    // null.
    if (*s == _you && !seat.cards.empty() && j.contains("card") && seat.cards.front() != j["card"])
        Fault("the own face-down card shown as another");
    // Counts a showdown at its first hand turned up, so three hands shown make one. It must run
    // before this seat is marked as shown, or none_of would find the seat itself.
    if (!seat.shown && InHand() >= 2 &&
        std::none_of(_seats.begin(), _seats.end(), [](const Seat& other) { return other.shown; }))
        ++_showdowns;
    seat.shown = true;
    // Puts the value in place of the null kept since the deal, and has to do so before TakeCard
    // removes it from the frame.
    if (!seat.cards.empty() && j.contains("card")) seat.cards.front() = j["card"];
    if (!TakeCard(j, "card")) Fault("a hand turned up without its card");
}

void ClientSight::Settled(const Json& j) {
    ++_settled;
    _playing = false;
    _turn = -1;
    // Winnings go to the balances before the pot is set to 0. A pot of 60 paid out as 30 and 30
    // keeps the total; paid out as 50, it leaves Read's chip check 10 short.
    if (j.contains("results") && j["results"].is_array())
        for (const auto& result : j["results"])
            if (auto s = SeatOf(result)) _seats[*s].balance += Int(result, "chips");
    _pot = 0;
}

}  // namespace app::testing
