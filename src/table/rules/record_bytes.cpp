/*
 * Packs a game record into a byte string and unpacks it again. The writer lays values down with no
 * field names or separators, so RecordFromBytes must read the same fields, in the same order and
 * encodings, as RecordToBytes writes them. A reader that fails gives zeros and empty texts from
 * then on, so parsing can run on and be judged once at the end.
 */
#include "table/rules/record_bytes.h"

#include <cstdint>

namespace ZidoDizi::Rules {
namespace {

// Stands first in the bytes and must match exactly, so a change of layout needs a new number here.
constexpr std::uint8_t BYTES_VERSION = 1;
constexpr std::size_t MAX_COMMANDS = 10000;

class Writer {
  public:
    void Byte(int value) { _out.push_back(static_cast<char>(value)); }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02, and a value below 128 takes one byte.
    void Unsigned(std::uint64_t value) {
        while (value >= 0x80) {
            Byte(static_cast<int>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        Byte(static_cast<int>(value));
    }
    // Zig-zag: small numbers of either sign stay short.
    void Signed(std::int64_t value) {
        // The right shift gives all ones for a negative value, which flips the doubled bits: 0
        // gives 0, -1 gives 1, 1 gives 2 and -3 gives 5.
        Unsigned((static_cast<std::uint64_t>(value) << 1) ^
                 static_cast<std::uint64_t>(value >> 63));
    }
    void Text(const std::string& text) {
        Unsigned(text.size());
        _out += text;
    }
    std::string Done() { return std::move(_out); }

  private:
    std::string _out;
};

class Reader {
  public:
    explicit Reader(std::string_view in) : _in(in) {}
    bool Ok() const { return _ok; }
    bool AtEnd() const { return _at == _in.size(); }
    int Byte() {
        if (_at >= _in.size()) return Fail();
        return static_cast<std::uint8_t>(_in[_at++]);
    }
    std::uint64_t Unsigned() {
        std::uint64_t value = 0;
        // Shifts run from 0 to 63, so at most ten bytes are read; a tenth that still announces
        // another is a failure.
        for (int shift = 0; shift < 64; shift += 7) {
            const int b = Byte();
            if (!_ok) return 0;
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return value;
        }
        return static_cast<std::uint64_t>(Fail());
    }
    std::int64_t Signed() {
        const std::uint64_t v = Unsigned();
        // Undoes the zig-zag: 5 splits into 2 and a set low bit, and 2 xor -1 is -3.
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    // Numbers the rules read as int: anything wider is no record of ours.
    int Int() {
        const std::int64_t v = Signed();
        if (v < INT32_MIN || v > INT32_MAX) return Fail();
        return static_cast<int>(v);
    }
    std::string Text(std::size_t max) {
        const std::uint64_t size = Unsigned();
        // The length is held against the bytes left before anything is cut out. The position never
        // passes the end, so the subtraction cannot wrap.
        if (!_ok || size > max || size > _in.size() - _at) return Fail(), std::string();
        std::string text(_in.substr(_at, size));
        _at += size;
        return text;
    }
    // Moving to the end makes later reads fail too, and the 0 lets callers return the failure as
    // their own value.
    int Fail() {
        _ok = false;
        _at = _in.size();
        return 0;
    }

  private:
    std::string_view _in;
    std::size_t _at = 0;
    bool _ok = true;
};

int SeatOf(const CommandBody& body) {
    return std::visit(
        [](const auto& c) {
            if constexpr (requires { c.seat; })
                return c.seat;
            else
                return 0;
        },
        body);
}

}  // namespace

std::string RecordToBytes(const GameRecord& record) {
    Writer w;
    w.Byte(BYTES_VERSION);
    w.Byte((record.config.rules == RuleSet::Standard ? 1 : 0) |
           (record.config.includeEight ? 2 : 0));
    w.Signed(record.config.minBet);
    w.Signed(record.config.turnTime);
    w.Signed(record.game);
    w.Signed(record.lastWinner);
    w.Signed(record.dealAt);
    w.Unsigned(record.seats.size());
    for (const auto& s : record.seats) {
        w.Byte(s.seat);
        w.Signed(s.id);
        w.Text(s.name);
        w.Signed(s.balance);
    }
    w.Byte(static_cast<int>(record.deck.size()));
    for (const auto& card : record.deck.Cards()) w.Byte(card.Index());
    w.Unsigned(record.commands.size());
    Micros last = record.dealAt;
    for (const auto& c : record.commands) {
        // The kind and the seat share a byte: kinds below 16, seats below 8.
        w.Byte(static_cast<int>(c.body.index()) << 3 | SeatOf(c.body));
        // The step is signed, so a command stamped earlier than the one before it still packs.
        // With the deal at 1,000,000 and the first command at 3,500,000, the step is 2,500,000.
        w.Signed(c.at - last);
        last = c.at;
        if (const auto* bet = std::get_if<Bet>(&c.body)) w.Signed(bet->amount);
        if (const auto* rise = std::get_if<Rise>(&c.body)) w.Signed(rise->amount);
        if (const auto* join = std::get_if<Join>(&c.body)) {
            w.Signed(join->id);
            w.Text(join->name);
            w.Signed(join->balance);
        }
        if (const auto* chat = std::get_if<Chat>(&c.body)) w.Text(chat->text);
    }
    return w.Done();
}

std::optional<GameRecord> RecordFromBytes(std::string_view bytes) {
    Reader r(bytes);
    // Empty input ends here as well, since a failed read gives 0.
    if (r.Byte() != BYTES_VERSION) return std::nullopt;
    GameRecord record;
    const int flags = r.Byte();
    if (flags > 3) return std::nullopt;
    record.config.rules = (flags & 1) ? RuleSet::Standard : RuleSet::Seed;
    record.config.includeEight = (flags & 2) != 0;
    record.config.minBet = r.Signed();
    record.config.turnTime = r.Signed();
    record.game = r.Int();
    record.lastWinner = r.Int();
    record.dealAt = r.Signed();
    const std::uint64_t seats = r.Unsigned();
    if (seats > MAX_SEATS) return std::nullopt;
    for (std::uint64_t i = 0; i < seats && r.Ok(); ++i) {
        RecordedSeat s;
        s.seat = r.Byte();
        s.id = r.Int();
        s.name = r.Text(MAX_NAME_BYTES);
        s.balance = r.Signed();
        record.seats.push_back(std::move(s));
    }
    const int deckSize = r.Byte();
    if (deckSize > static_cast<int>(Deck::MAX_SIZE)) return std::nullopt;
    std::vector<Model::Card> cards;
    for (int i = 0; i < deckSize && r.Ok(); ++i) {
        const int index = r.Byte();
        if (index >= Model::CARD_INDEX_COUNT) return std::nullopt;
        cards.push_back(Model::Card::FromIndex(index));
    }
    record.deck = Deck(cards);
    const std::uint64_t count = r.Unsigned();
    if (count > MAX_COMMANDS) return std::nullopt;
    Micros at = record.dealAt;
    for (std::uint64_t i = 0; i < count && r.Ok(); ++i) {
        // 26 is kind 3, a bet, from seat 2: 26 >> 3 is 3 and 26 & 7 is 2. The case numbers are
        // positions in the CommandBody variant, so reordering its types would change the stored
        // form.
        const int head = r.Byte();
        const int seat = head & 7;
        at += r.Signed();
        Command c{at, {}};
        switch (head >> 3) {
            case 0: {
                Join join{seat, r.Int(), {}, 0};
                join.name = r.Text(MAX_NAME_BYTES);
                join.balance = r.Signed();
                c.body = std::move(join);
                break;
            }
            case 1:
                c.body = Leave{seat};
                break;
            case 3:
                c.body = Bet{seat, r.Signed()};
                break;
            case 4:
                c.body = Call{seat};
                break;
            case 5:
                c.body = Rise{seat, r.Signed()};
                break;
            case 6:
                c.body = AllIn{seat};
                break;
            case 7:
                c.body = Fold{seat};
                break;
            case 8:
                c.body = TimeOut{seat};
                break;
            case 9:
                c.body = Chat{seat, r.Text(MAX_CHAT_BYTES)};
                break;
            default:
                return std::nullopt;  // a deal, or no command at all
        }
        record.commands.push_back(std::move(c));
    }
    // A failed reader also stands at the end, so AtEnd alone would let a cut-off record through;
    // it is there to refuse extra bytes behind a complete one.
    if (!r.Ok() || !r.AtEnd()) return std::nullopt;
    return record;
}

}  // namespace ZidoDizi::Rules
