/*
 * Reads the text frames of a dealt table into typed values and builds the frames this client
 * sends. ReadFrame parses the text and hands the object to Read, which picks a case by its "type"
 * and fills the value through small getters. Those getters throw on the first bad member, and
 * ReadFrame turns the throw into a reason, so a half-read frame never reaches the caller. Times
 * come as milliseconds left and become deadlines on the caller's clock. The builders for outgoing
 * frames keep no state: each fills a JSON object and prints it.
 */
#include "table/dealt_frames.h"

#include <stdexcept>

#include "engine/json.h"

namespace ZidoDizi::Dealt {

namespace {

using engine::Json;
using namespace Rules;

// A member of the wrong kind, a seat out of range, a move with no name: the frame is refused.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The kind is tested before the value is converted, so a number sent as text is refused and not
// coerced. A missing key is refused too; members that may be absent are tested for by the caller
// first.
template <class T>
T Get(const Json& j, const char* key) {
    // Elements of arrays are passed in as they come, so j may be something other than an object
    // here.
    if (!j.is_object() || !j.contains(key)) throw Bad(std::string("no ") + key);
    const Json& v = j.at(key);
    // bool is an integral type as well, so this branch has to come first; otherwise true would be
    // refused as not a whole number.
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) throw Bad(std::string(key) + " is not true or false");
    } else if constexpr (std::is_integral_v<T>) {
        if (!v.is_number_integer()) throw Bad(std::string(key) + " is not a whole number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) throw Bad(std::string(key) + " is not text");
    }
    return v.get<T>();
}

// Accepts 0 up to MAX_SEATS - 1. SettledOf uses the result as an array index without a test of its
// own, so the range has to be settled here.
int SeatOf(const Json& j, const char* key = "seat") {
    const int seat = Get<int>(j, key);
    if (seat < 0 || seat >= MAX_SEATS) throw Bad(std::string(key) + " is no seat");
    return seat;
}

// A seat's picture: an address the game fetches like any player's, so a bounded one.
std::string AvatarOf(const Json& j) {
    constexpr std::size_t MAX_AVATAR_BYTES = 2048;
    if (!j.contains("avatarUrl")) return {};  // a service that sends no pictures
    auto url = Get<std::string>(j, "avatarUrl");
    if (url.size() > MAX_AVATAR_BYTES) throw Bad("avatarUrl is too long");
    return url;
}

// Zero passes, a negative amount does not. Deadline reads its milliseconds through this too, so a
// deadline never starts out before now.
Chips ChipsOf(const Json& j, const char* key) {
    const auto chips = Get<Chips>(j, key);
    if (chips < 0) throw Bad(std::string(key) + " is below nothing");
    return chips;
}

// FromJson answers a bad card with an empty result and a reason; this turns it into the throw that
// the other getters use.
Model::Card CardOf(const Json& j) {
    std::string why;
    auto card = Model::Card::FromJson(j, &why);
    if (!card) throw Bad("a card that is none: " + why);
    return *card;
}

// An empty array is fine and gives an empty list; a missing one is refused.
SeatList SeatsOf(const Json& j, const char* key) {
    if (!j.contains(key) || !j.at(key).is_array()) throw Bad(std::string("no ") + key);
    SeatList list;
    for (const auto& s : j.at(key)) {
        // The list is tested for being full before the seat is added, so one entry over MAX_SEATS
        // refuses the frame instead of being dropped.
        if (!s.is_number_integer() || list.size() == MAX_SEATS) throw Bad(std::string(key));
        const int seat = s.get<int>();
        if (seat < 0 || seat >= MAX_SEATS) throw Bad(std::string(key) + " holds no seat");
        list.Add(seat);
    }
    return list;
}

// Milliseconds become microseconds: with now at 2,000,000 and msLeft 1500 the deadline is
// 3,500,000.
Micros Deadline(const Json& j, Micros now) {
    return now + ChipsOf(j, "msLeft") * 1000;
}

// The match is exact, including case and the spelling "rise", which MoveFrame also writes.
Move MoveNamed(const std::string& name) {
    if (name == "call") return Move::Call;
    if (name == "bet") return Move::Bet;
    if (name == "rise") return Move::Rise;
    if (name == "fold") return Move::Fold;
    if (name == "allIn") return Move::AllIn;
    if (name == "check") return Move::Check;
    throw Bad("no move called " + name);
}

// Both ends are included: 0 and 1000 pass, 1001 is refused.
Model::HandType HandTypeOf(const Json& j, const char* key) {
    const int type = Get<int>(j, key);
    if (type < 0 || type > 1000) throw Bad(std::string(key) + " is no hand");
    return static_cast<Model::HandType>(type);
}

// Nothing is worked out here: the pot and the winners of the whole game are read as sent, next to
// those of each share.
GameSettled SettledOf(const Json& j, Micros now) {
    GameSettled e;
    e.at = now;
    e.showdown = Get<bool>(j, "showdown");
    e.winners = SeatsOf(j, "winners");
    e.winType = HandTypeOf(j, "winType");
    e.pot = ChipsOf(j, "pot");
    // The count is limited before the loop because each entry goes into the slot potCount points
    // at, with no further test.
    if (!j.contains("pots") || !j.at("pots").is_array() || j.at("pots").size() > MAX_SEATS)
        throw Bad("no pots");
    for (const auto& p : j.at("pots")) {
        auto& share = e.pots[static_cast<std::size_t>(e.potCount++)];
        share.amount = ChipsOf(p, "amount");
        share.eligible = SeatsOf(p, "eligible");
        share.winners = SeatsOf(p, "winners");
        share.winType = HandTypeOf(p, "winType");
    }
    if (!j.contains("results") || !j.at("results").is_array()) throw Bad("no results");
    // Results are filed by seat and not by arrival, so their order does not matter. A seat that is
    // not listed keeps the default result, and one listed twice keeps the last.
    for (const auto& r : j.at("results"))
        e.results[static_cast<std::size_t>(SeatOf(r))] =
            SeatResult{Get<bool>(r, "isWin"), ChipsOf(r, "chips"), HandTypeOf(r, "handType")};
    return e;
}

Snapshot SnapshotOf(const Json& j, Micros now) {
    Snapshot s;
    s.table = Get<std::string>(j, "table");
    s.stake = Get<std::string>(j, "stake");
    s.eights = Get<bool>(j, "eights");
    // An unknown name refuses the whole snapshot; falling back on a default would show the player
    // the wrong betting.
    const auto rules = RuleSetNamed(Get<std::string>(j, "rules"));
    if (!rules) throw Bad("rules this game does not know");
    s.rules = *rules;
    s.minBet = ChipsOf(j, "minBet");
    s.you = SeatOf(j, "you");
    s.phase = Get<std::string>(j, "phase");
    s.countdownEnds = Deadline(j, now);
    s.game = Get<int>(j, "game");
    // Read as a plain number and not through SeatOf, so the -1 that Snapshot starts with is
    // accepted as well.
    s.dealer = Get<int>(j, "dealer");
    s.round = Get<int>(j, "round");
    s.pot = ChipsOf(j, "pot");
    s.currentBet = ChipsOf(j, "currentBet");
    if (!j.contains("seats") || !j.at("seats").is_array() || j.at("seats").size() > MAX_SEATS)
        throw Bad("no seats");
    for (const auto& seat : j.at("seats")) {
        // Filled by position, so the order must follow the members of SeatShown. The empty braces
        // at the end are its cards, added below. Any status other than "Disconnected" counts as
        // connected.
        SeatShown shown{SeatOf(seat),
                        Get<std::string>(seat, "name"),
                        AvatarOf(seat),
                        ChipsOf(seat, "balance"),
                        ChipsOf(seat, "committed"),
                        Get<bool>(seat, "inGame"),
                        Get<bool>(seat, "folded"),
                        Get<std::string>(seat, "status") != "Disconnected",
                        {}};
        if (!seat.contains("cards") || !seat.at("cards").is_array() ||
            seat.at("cards").size() > MAX_CARDS)
            throw Bad("no cards");
        // An entry without a card still adds a blank one, so the number of cards and their places
        // stay as dealt.
        for (const auto& c : seat.at("cards"))
            shown.cards.push_back(c.contains("card") ? CardOf(c.at("card")) : Model::Card{});
        s.seats.push_back(std::move(shown));
    }
    // A missing turn and a null one are treated alike: s.turn stays empty.
    if (j.contains("turn") && !j.at("turn").is_null()) {
        const Json& t = j.at("turn");
        s.turn = TurnShown{SeatOf(t), Deadline(t, now), ChipsOf(t, "toCall")};
    }
    return s;
}

// What the table rules have an event for is wrapped in Event and stamped with now, as no time of
// the service's own is read; the rest comes back as this header's own structs.
Frame Read(const Json& j, Micros now) {
    const std::string type = Get<std::string>(j, "type");
    if (type == "snapshot") return SnapshotOf(j, now);
    if (type == "tablePhase") return Phase{Get<std::string>(j, "phase"), Deadline(j, now)};
    if (type == "seatStatus")
        return SeatStatus{SeatOf(j), Get<std::string>(j, "status") != "Disconnected"};
    if (type == "signedIn") return SignedIn{Get<std::string>(j, "name")};
    if (type == "tableClosed")
        return TableClosed{Get<std::string>(j, "reason"), ChipsOf(j, "balance")};
    if (type == "gameOver") return GameOver{ChipsOf(j, "balance")};
    if (type == "error")
        return Refused{Get<std::string>(j, "request"), Get<std::string>(j, "reason")};
    if (type == "seatJoined")
        return Joined{SeatOf(j), Get<std::string>(j, "name"), AvatarOf(j), ChipsOf(j, "balance")};
    if (type == "seatLeft") return Event{SeatLeft{now, SeatOf(j), ChipsOf(j, "balance")}};
    if (type == "chat") return Event{ChatSent{now, SeatOf(j), Get<std::string>(j, "text")}};
    if (type == "gameStarted")
        return Event{GameStarted{now, Get<int>(j, "game"), SeatOf(j, "dealer"), SeatsOf(j, "seats"),
                                 ChipsOf(j, "currentBet")}};
    if (type == "cardDealt") {
        // A face-down card may come without its value and is then blank, but a face-up one must
        // have it.
        const bool faceUp = Get<bool>(j, "faceUp");
        const Model::Card card = j.contains("card") ? CardOf(j.at("card")) : Model::Card{};
        if (faceUp && !j.contains("card")) throw Bad("a face-up card that is not there");
        return Event{CardDealt{now, SeatOf(j), card, faceUp, Get<int>(j, "round")}};
    }
    if (type == "tableMessage") {
        // The table says one thing of its own; anything else is not ours to show.
        if (Get<std::string>(j, "text") != LAST_CARD_MESSAGE) throw Bad("an unknown message");
        return Event{TableMessage{now, LAST_CARD_MESSAGE}};
    }
    if (type == "turnStarted") {
        TurnStarted e{now, SeatOf(j), Deadline(j, now), Get<int>(j, "round"), ChipsOf(j, "toCall")};
        // Both members are optional; when one is absent the event keeps its own default.
        if (j.contains("opener")) e.opener = SeatOf(j, "opener");
        if (j.contains("minRaise")) e.minRaise = ChipsOf(j, "minRaise");
        return Event{e};
    }
    if (type == "actionTaken")
        return Event{ActionTaken{now, SeatOf(j), MoveNamed(Get<std::string>(j, "move")),
                                 ChipsOf(j, "amount"), Get<bool>(j, "timedOut")}};
    if (type == "pot")
        return Event{PotChanged{now, ChipsOf(j, "pot"), ChipsOf(j, "currentBet"), SeatOf(j),
                                ChipsOf(j, "balance"), ChipsOf(j, "committed")}};
    if (type == "roundOver") return Event{RoundOver{now, Get<int>(j, "round")}};
    if (type == "cardsShown") return Event{CardsShown{now, SeatOf(j), CardOf(j.at("card"))}};
    if (type == "settled") return Event{SettledOf(j, now)};
    // A new kind of frame needs a case above before this client can take it.
    throw Bad("a frame of an unknown kind: " + type);
}

// Taking a Json lets the builders below pass a braced list directly.
std::string Text(const Json& j) {
    return engine::ToJsonText(j);
}

}  // namespace

// error may be null. It is written only on a refusal, so after a success it still holds whatever
// the caller had in it.
std::optional<Frame> ReadFrame(std::string_view text, Micros now, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<Frame> {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto json = engine::ParseJson(text);
    if (!json || !json->is_object()) return refuse("not a JSON object");
    try {
        return Read(*json, now);
    } catch (const std::exception& e) {
        // Catching std::exception and not just Bad also covers what the JSON library throws, as
        // when a cardsShown frame has no "card".
        return refuse(e.what());
    }
}

std::string SitFrame(const std::string& stake, bool eights, RuleSet rules, bool single) {
    Json j{{"type", "sit"},
           {"stake", stake},
           {"eights", eights},
           {"rules", std::string(RuleSetName(rules))}};
    // Written only when true, so the frame for an ordinary table does not have the member at all.
    if (single) j["single"] = true;
    return Text(j);
}

std::string JoinFrame(const std::string& table, std::optional<int> seat) {
    Json j{{"type", "join"}, {"table", table}};
    // A seat out of range is left out and the join still goes: 0 is sent, -1 is not.
    if (seat && *seat >= 0 && *seat < MAX_SEATS) j["seat"] = *seat;
    return Text(j);
}

std::string LeaveFrame() {
    return Text({{"type", "leave"}});
}

// Only a bet and a rise name an amount; the other moves are sent by type alone.
std::optional<std::string> MoveFrame(const CommandBody& move) {
    if (const auto* c = std::get_if<Bet>(&move))
        return Text({{"type", "bet"}, {"amount", c->amount}});
    if (const auto* c = std::get_if<Rise>(&move))
        return Text({{"type", "rise"}, {"amount", c->amount}});
    if (std::holds_alternative<Call>(move)) return Text({{"type", "call"}});
    if (std::holds_alternative<AllIn>(move)) return Text({{"type", "allIn"}});
    if (std::holds_alternative<Fold>(move)) return Text({{"type", "fold"}});
    return std::nullopt;
}

std::string ChatFrame(const std::string& text) {
    return Text({{"type", "chat"}, {"text", text}});
}

}  // namespace ZidoDizi::Dealt
