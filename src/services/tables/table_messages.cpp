/*
 * Turns one raw text frame into a typed message, or into an error that says why it was refused.
 * Size and nesting are checked first, then the text is parsed, then the members are checked for
 * the kind at hand, and only then are values copied into the message. The order matters: the
 * copying step indexes the object without asking again whether a member is there or has the right
 * type. Nothing is kept between frames.
 */
#include "services/tables/table_messages.h"

#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/json/json_nesting.h"

namespace services::tables {
namespace {

using nlohmann::json;
using ZidoDizi::Rules::Chips;
using ZidoDizi::Rules::MAX_BALANCE;

// Our messages are flat objects; anything nested deeper is not ours and is refused unparsed.
constexpr int MAX_DEPTH = 2;
// Bounds stake and table ids, and also cuts an unknown member's name before it is echoed, so a
// refusal does not grow with what was sent.
constexpr std::size_t MAX_ID_BYTES = 32;

enum class Kind { Text, Flag, Amount, Seat };
struct Member {
    std::string_view name;
    Kind kind;
    bool required = true;
};

// Why the object does not hold exactly these members (besides "type"), of these kinds.
std::optional<std::string> CheckMembers(const json& object, std::initializer_list<Member> members) {
    for (const auto& [name, value] : object.items()) {
        if (name == "type") continue;
        const Member* found = nullptr;
        for (const auto& m : members)
            if (m.name == name) found = &m;
        if (!found) return "unknown member \"" + name.substr(0, MAX_ID_BYTES) + "\"";
        switch (found->kind) {
            case Kind::Text:
                if (!value.is_string()) return "\"" + name + "\" must be a string";
                break;
            case Kind::Flag:
                if (!value.is_boolean()) return "\"" + name + "\" must be true or false";
                break;
            case Kind::Amount:
                // The parser keeps a whole number without a minus sign as unsigned, one with a
                // minus sign as signed, and one too big for 64 bits as a float. So -5 fails the
                // signed check below, 0 the unsigned one, and 200.0 or a 30-digit number is
                // refused as not whole.
                if (!value.is_number()) return "\"" + name + "\" must be a number";
                if (value.is_number_float())
                    return "\"" + name + "\" must be a whole number of chips";
                if (value.is_number_unsigned() ? value.get<std::uint64_t>() > MAX_BALANCE
                                               : value.get<std::int64_t>() > MAX_BALANCE)
                    return "\"" + name + "\" is more chips than a table holds";
                if (!value.is_number_unsigned() && value.get<std::int64_t>() <= 0)
                    return "\"" + name + "\" must be more than nothing";
                if (value.is_number_unsigned() && value.get<std::uint64_t>() == 0)
                    return "\"" + name + "\" must be more than nothing";
                break;
            case Kind::Seat:
                // An unsigned value beyond the signed range, such as 18446744073709551615, reads
                // back as -1 here and fails the lower bound, so the later conversion to int gets a
                // seat in range.
                if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
                    value.get<std::int64_t>() >= ZidoDizi::Rules::MAX_SEATS)
                    return "\"" + name + "\" must be a seat from 0 to 4";
                break;
        }
    }
    // Runs after the loop, so a frame with both an unknown and a missing member is refused for the
    // unknown one.
    for (const auto& m : members)
        if (m.required && !object.contains(m.name))
            return "missing member \"" + std::string(m.name) + "\"";
    return std::nullopt;
}

std::optional<std::string> CheckId(const std::string& value, std::string_view what) {
    if (value.empty() || value.size() > MAX_ID_BYTES)
        return std::string(what) + " must be 1 to " + std::to_string(MAX_ID_BYTES) + " bytes";
    return std::nullopt;
}

// Each branch must call members() before it touches `o`: operator[] on a const object has no
// defined result for an absent key, and get throws on a wrong type.
Decoded Read(const std::string& type, const json& o) {
    auto refuse = [&](std::string reason) -> Decoded {
        return DecodeError{type, std::move(reason)};
    };
    auto members = [&](std::initializer_list<Member> m) { return CheckMembers(o, m); };
    if (type == "sit") {
        if (auto why = members({{"stake", Kind::Text},
                                {"eights", Kind::Flag},
                                {"rules", Kind::Text},
                                {"single", Kind::Flag, false}}))
            return refuse(*why);
        Sit sit{o["stake"].get<std::string>(), o["eights"].get<bool>()};
        sit.single = o.value("single", false);
        if (auto why = CheckId(sit.stake, "a stake level")) return refuse(*why);
        const auto rules = ZidoDizi::Rules::RuleSetNamed(o["rules"].get<std::string>());
        if (!rules) return refuse("unknown rule set");
        sit.rules = *rules;
        return sit;
    }
    if (type == "join") {
        if (auto why = members({{"table", Kind::Text}, {"seat", Kind::Seat, false}}))
            return refuse(*why);
        JoinTable join{o["table"].get<std::string>()};
        if (o.contains("seat")) join.seat = o["seat"].get<int>();
        if (auto why = CheckId(join.table, "a table id")) return refuse(*why);
        return join;
    }
    if (type == "bet" || type == "rise") {
        if (auto why = members({{"amount", Kind::Amount}})) return refuse(*why);
        const Chips amount = o["amount"].get<Chips>();
        if (type == "bet") return BetChips{amount};
        return RiseBet{amount};
    }
    if (type == "chat") {
        if (auto why = members({{"text", Kind::Text}})) return refuse(*why);
        ChatLine line{o["text"].get<std::string>()};
        if (line.text.empty() || line.text.size() > ZidoDizi::Rules::MAX_CHAT_BYTES)
            return refuse("a chat line is 1 to " + std::to_string(ZidoDizi::Rules::MAX_CHAT_BYTES) +
                          " bytes");
        return line;
    }
    // Kinds that carry nothing besides their type. The empty member list still refuses extras: a
    // "fold" with a "seat" comes back as an unknown member.
    const std::array<std::pair<std::string_view, ClientMessage>, 4> bare{
        {{"leave", LeaveTable{}}, {"call", CallBet{}}, {"allIn", GoAllIn{}}, {"fold", FoldHand{}}}};
    for (const auto& [name, message] : bare) {
        if (name != type) continue;
        if (auto why = members({})) return refuse(*why);
        return message;
    }
    return DecodeError{"", "unknown kind"};
}

}  // namespace

std::string_view KindName(const ClientMessage& message) {
    // Must follow the order of the variant's alternatives: RiseBet has index 5, which gives
    // "rise". A name too many does not compile, but one too few leaves an empty name at the end.
    static constexpr std::array<std::string_view, std::variant_size_v<ClientMessage>> NAMES{
        "sit", "join", "leave", "bet", "call", "rise", "allIn", "fold", "chat"};
    return NAMES[message.index()];
}

Decoded DecodeClientMessage(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes) return DecodeError{"", "the frame is too big"};
    if (::services::json::NestsDeeperThan(text, MAX_DEPTH))
        return DecodeError{"", "the frame nests too deeply"};
    // With exceptions switched off, a syntax error yields a discarded value instead of a throw.
    const json o = json::parse(text, nullptr, false);
    if (o.is_discarded()) return DecodeError{"", "the frame is not JSON"};
    if (!o.is_object()) return DecodeError{"", "the frame is not a JSON object"};
    const auto type = o.find("type");
    if (type == o.end() || !type->is_string()) return DecodeError{"", "the frame has no kind"};
    return Read(type->get<std::string>(), o);
}

}  // namespace services::tables
