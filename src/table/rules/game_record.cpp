/*
 * Converts a game record to JSON and back, strictly in both directions. Writing visits each
 * command with CommandWriter; reading goes through Reader objects that share one error string, so
 * the first problem found is the one reported. RecordFromJson checks the version, then the
 * top-level members and table settings, then seats, deck and commands, and gives up at the first
 * stage that fails. It judges form and sizes, leaving it to the rules whether the recorded moves
 * were possible.
 */
#include "table/rules/game_record.h"

#include <limits>
#include <set>

#include "cards/card_notation.h"
#include "table/rules/table_rules.h"

namespace ZidoDizi::Rules {
namespace {

using engine::Json;

// Checked before any command is read, so an overlong list is refused without building it.
constexpr std::size_t MAX_COMMANDS = 10'000;

// --- writing ---------------------------------------------------------------------------------

struct CommandWriter {
    Json& j;
    void operator()(const Join& c) {
        j["do"] = "join";
        j["seat"] = c.seat;
        j["id"] = c.id;
        j["name"] = c.name;
        j["balance"] = c.balance;
    }
    void operator()(const Leave& c) { Seat("leave", c.seat); }
    // std::visit needs an overload for every alternative of CommandBody, so the deal has one even
    // though it can only throw.
    void operator()(const Deal&) {
        throw std::logic_error("a record's commands never hold a deal: the deck is its own member");
    }
    void operator()(const Bet& c) { Amount("bet", c.seat, c.amount); }
    void operator()(const Call& c) { Seat("call", c.seat); }
    void operator()(const Rise& c) { Amount("rise", c.seat, c.amount); }
    void operator()(const AllIn& c) { Seat("allIn", c.seat); }
    void operator()(const Fold& c) { Seat("fold", c.seat); }
    void operator()(const TimeOut& c) { Seat("timeOut", c.seat); }
    void operator()(const Chat& c) {
        Seat("chat", c.seat);
        j["text"] = c.text;
    }
    void Seat(const char* kind, int seat) {
        j["do"] = kind;
        j["seat"] = seat;
    }
    void Amount(const char* kind, int seat, Chips amount) {
        Seat(kind, seat);
        j["amount"] = amount;
    }
};

// --- reading ---------------------------------------------------------------------------------

// Reads one JSON object member by member; the first problem sticks, with where it was found.
class Reader {
  public:
    // The object and the error string are held by reference and must outlive the reader. An empty
    // error string means success, so a reader built on one already filled reads nothing.
    Reader(const Json& object, std::string where, std::string& error)
        : _o(object), _where(std::move(where)), _error(error) {
        if (!_o.is_object()) Fail("must be a JSON object");
    }

    bool Ok() const { return _error.empty(); }

    // Yields 0 for a missing or mistyped member, and may yield a number outside the range after
    // failing, so results count only while Ok holds. `high` must not be negative, because it is
    // compared as unsigned.
    std::int64_t Int(std::string_view key, std::int64_t low, std::int64_t high) {
        const Json* v = Member(key);
        if (!v) return 0;
        if (!v->is_number_integer()) {
            Fail("\"" + std::string(key) + "\" must be a whole number");
            return 0;
        }
        // An unsigned value beyond the signed 64-bit range would turn negative in the signed read,
        // so it is compared as unsigned first.
        const bool tooLarge =
            v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(high);
        const auto n = tooLarge ? high : v->get<std::int64_t>();
        if (tooLarge || n < low || n > high)
            Fail("\"" + std::string(key) + "\" must run from " + std::to_string(low) + " to " +
                 std::to_string(high));
        return n;
    }
    // The bounds are ints, so the cast keeps every accepted value; one it could cut short has
    // already failed.
    int SmallInt(std::string_view key, int low, int high) {
        return static_cast<int>(Int(key, low, high));
    }
    std::string String(std::string_view key) {
        const Json* v = Member(key);
        if (!v) return {};
        if (!v->is_string()) {
            Fail("\"" + std::string(key) + "\" must be a string");
            return {};
        }
        return v->get<std::string>();
    }
    bool Bool(std::string_view key) {
        const Json* v = Member(key);
        if (!v) return false;
        if (!v->is_boolean()) Fail("\"" + std::string(key) + "\" must be true or false");
        // The type is tested again because Fail only notes the problem and does not leave the
        // function.
        return v->is_boolean() && v->get<bool>();
    }
    // Null after any earlier failure too, not just for this key, so check Ok before using the
    // pointer.
    const Json* Array(std::string_view key) {
        const Json* v = Member(key);
        if (v && !v->is_array()) {
            Fail("\"" + std::string(key) + "\" must be an array");
            return nullptr;
        }
        return v;
    }
    // Every member must have been read: anything else is not part of this version.
    void NothingElse() {
        // After a failure Member stops noting keys, so _read would be incomplete and the
        // comparison meaningless.
        if (!Ok()) return;
        for (const auto& [key, value] : _o.items())
            if (!_read.count(key)) {
                Fail("has the unknown member \"" + key + "\"");
                return;
            }
    }
    void Fail(const std::string& why) {
        if (Ok()) _error = _where + " " + why;
    }

  private:
    const Json* Member(std::string_view key) {
        if (!Ok()) return nullptr;
        // Noted before the lookup, so the set holds every key asked for, which is what NothingElse
        // compares against.
        _read.insert(std::string(key));
        auto it = _o.find(key);
        if (it == _o.end()) {
            Fail("lacks \"" + std::string(key) + "\"");
            return nullptr;
        }
        return &*it;
    }

    const Json& _o;
    std::string _where;
    std::string& _error;
    std::set<std::string, std::less<>> _read;
};

constexpr std::int64_t INT_LOW = std::numeric_limits<int>::min();
constexpr std::int64_t INT_HIGH = std::numeric_limits<int>::max();
// Times and chips are read this wide and left to the rules to judge; a quarter of the widest, so
// that adding a turn to a time never overflows.
constexpr std::int64_t WIDE = std::numeric_limits<std::int64_t>::max() / 4;

// Braced initialisers run left to right, so in a bet the seat is read, and its problem reported,
// before the amount. A body can come back although a member failed; the caller has to check the
// reader as well.
std::optional<CommandBody> ReadBody(Reader& r, const std::string& kind) {
    // A record says what was asked; whether it could be is for the rules to say.
    const auto seat = [&] { return r.SmallInt("seat", INT_LOW, INT_HIGH); };
    const auto amount = [&] { return r.Int("amount", -WIDE, WIDE); };
    if (kind == "join") {
        Join j;
        j.seat = seat();
        j.id = r.SmallInt("id", INT_LOW, INT_HIGH);
        j.name = r.String("name");
        j.balance = r.Int("balance", -WIDE, WIDE);
        return j;
    }
    if (kind == "leave") return Leave{seat()};
    if (kind == "bet") return Bet{seat(), amount()};
    if (kind == "call") return Call{seat()};
    if (kind == "rise") return Rise{seat(), amount()};
    if (kind == "allIn") return AllIn{seat()};
    if (kind == "fold") return Fold{seat()};
    if (kind == "timeOut") return TimeOut{seat()};
    if (kind == "chat") return Chat{seat(), r.String("text")};
    if (kind == "deal")
        r.Fail("is another deal: a record holds one game");
    else
        r.Fail("has the unknown kind \"" + kind + "\"");
    return std::nullopt;
}

// Callers may pass a null `error` when they only need to know that reading failed.
std::optional<GameRecord> Refuse(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

}  // namespace

// Names and members must stay in step with RecordFromJson, which refuses both a missing member and
// an extra one.
Json RecordToJson(const GameRecord& r) {
    Json seats = Json::array();
    for (const auto& s : r.seats)
        seats.push_back(
            Json{{"seat", s.seat}, {"id", s.id}, {"name", s.name}, {"balance", s.balance}});
    Json deck = Json::array();
    for (const auto& card : r.deck.Cards()) deck.push_back(Model::CardNotation(card));
    Json commands = Json::array();
    for (const auto& c : r.commands) {
        Json j = Json::object();
        j["at"] = c.at;
        // The visitor adds its members to the object that already holds "at", so each command is
        // one flat object.
        std::visit(CommandWriter{j}, c.body);
        commands.push_back(std::move(j));
    }
    return Json{{"version", GameRecord::VERSION},
                {"rules", std::string(RuleSetName(r.config.rules))},
                {"minBet", r.config.minBet},
                {"turnTime", r.config.turnTime},
                {"includeEight", r.config.includeEight},
                {"game", r.game},
                {"lastWinner", r.lastWinner},
                {"seats", std::move(seats)},
                {"dealAt", r.dealAt},
                {"deck", std::move(deck)},
                {"commands", std::move(commands)}};
}

std::string RecordToText(const GameRecord& record) {
    return engine::ToJsonText(RecordToJson(record));
}

std::optional<GameRecord> RecordFromJson(const Json& json, std::string* error) {
    if (!json.is_object()) return Refuse(error, "a game record must be a JSON object");
    // The version first: a later record may differ in anything else.
    const auto version = json.find("version");
    if (version == json.end() || !version->is_number_integer())
        return Refuse(error, "not a game record: it has no whole-number \"version\"");
    // The same unsigned care as in Reader::Int: a huge version has to be called too new, not wrap
    // round to a negative number and be called too small.
    if (version->is_number_unsigned() ? version->get<std::uint64_t>() > GameRecord::VERSION
                                      : version->get<std::int64_t>() > GameRecord::VERSION)
        return Refuse(error, "the game record is of version " + version->dump() +
                                 ", newer than this game reads (up to version " +
                                 std::to_string(GameRecord::VERSION) + ")");
    if (version->get<std::int64_t>() < 1)
        return Refuse(error, "a game record's version is 1 or more");

    // Shared by every reader below. It is copied to the caller's `error` only on refusal, so a
    // successful read leaves that string untouched.
    std::string why;
    GameRecord r;
    Reader top(json, "the record", why);
    // Already checked above; read again so that NothingElse counts it as known.
    top.Int("version", 1, GameRecord::VERSION);
    const std::string rules = top.String("rules");
    r.config.minBet = top.Int("minBet", 1, MAX_BALANCE);
    r.config.turnTime = top.Int("turnTime", 1, WIDE);
    r.config.includeEight = top.Bool("includeEight");
    r.game = top.SmallInt("game", 1, INT_HIGH);
    r.lastWinner = top.SmallInt("lastWinner", -1, MAX_SEATS - 1);
    r.dealAt = top.Int("dealAt", 0, WIDE);
    // These three point into `json` and are null if anything failed, so they are not followed
    // until `why` has been found empty.
    const Json* seats = top.Array("seats");
    const Json* deck = top.Array("deck");
    const Json* commands = top.Array("commands");
    top.NothingElse();
    // The name is looked up only when the rest read well; otherwise `rules` may be empty merely
    // because an earlier member failed.
    if (top.Ok()) {
        if (auto parsed = RuleSetNamed(rules))
            r.config.rules = *parsed;
        else
            top.Fail("has the unknown rule set \"" + rules + "\"");
    }
    if (!why.empty()) return Refuse(error, why);
    if (auto bad = CheckConfig(r.config)) return Refuse(error, "the record's table: " + *bad);

    if (seats->size() > MAX_SEATS) return Refuse(error, "a table has at most five seats");
    // Stops after the first bad entry. That entry is still appended, but the whole record is then
    // dropped.
    for (std::size_t i = 0; i < seats->size() && why.empty(); ++i) {
        Reader s((*seats)[i], "seat entry " + std::to_string(i), why);
        RecordedSeat seat;
        seat.seat = s.SmallInt("seat", INT_LOW, INT_HIGH);
        seat.id = s.SmallInt("id", INT_LOW, INT_HIGH);
        seat.name = s.String("name");
        seat.balance = s.Int("balance", -WIDE, WIDE);
        s.NothingElse();
        r.seats.push_back(std::move(seat));
    }
    if (!why.empty()) return Refuse(error, why);

    // Tested here because the Deck constructor throws on more cards, while a bad record should
    // come back as a refusal.
    if (deck->size() > Deck::MAX_SIZE) return Refuse(error, "a deck has at most 28 cards");
    std::vector<Model::Card> cards;
    for (std::size_t i = 0; i < deck->size(); ++i) {
        const Json& c = (*deck)[i];
        std::string bad;
        const auto card =
            c.is_string() ? Model::ParseCardNotation(c.get<std::string>(), &bad) : std::nullopt;
        if (!card)
            return Refuse(error, "deck card " + std::to_string(i) + ": " +
                                     (c.is_string() ? bad : "a card is written as a string"));
        cards.push_back(*card);
    }
    // Only the notation and the upper limit have been checked by now: an order of 10 cards still
    // reads. Deck::Check is the test for a whole deck.
    r.deck = Deck(cards);

    if (commands->size() > MAX_COMMANDS)
        return Refuse(error,
                      "a game record holds at most " + std::to_string(MAX_COMMANDS) + " commands");
    for (std::size_t i = 0; i < commands->size() && why.empty(); ++i) {
        Reader c((*commands)[i], "command " + std::to_string(i), why);
        Command command;
        command.at = c.Int("at", 0, WIDE);
        const std::string kind = c.String("do");
        // Without a readable time and kind there is no body to choose; the check after the loop
        // reports the failure.
        if (!c.Ok()) break;
        auto body = ReadBody(c, kind);
        // Runs once the body has taken its own members, so what counts as unknown depends on the
        // kind: "amount" is fine in a bet but refused in a call.
        c.NothingElse();
        if (body && c.Ok()) {
            command.body = std::move(*body);
            r.commands.push_back(std::move(command));
        }
    }
    if (!why.empty()) return Refuse(error, why);
    return r;
}

// Text that does not parse is refused here; parsed JSON of the wrong shape gets its more exact
// message from RecordFromJson.
std::optional<GameRecord> RecordFromText(std::string_view text, std::string* error) {
    const auto json = engine::ParseJson(text);
    if (!json) return Refuse(error, "a game record must be JSON");
    return RecordFromJson(*json, error);
}

}  // namespace ZidoDizi::Rules
