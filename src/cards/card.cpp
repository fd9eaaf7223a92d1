/*
 * Turns a card into display text and into JSON, and reads a card back from outside JSON. Reading
 * runs from text to parsed value to checked card, and a failed check leaves through Refuse, so the
 * caller receives either a valid card or an empty result with the reason.
 */
#include "cards/card.h"

namespace ZidoDizi::Model {
namespace {

constexpr std::string_view RANK_MEMBER = "_rank";
constexpr std::string_view SUIT_MEMBER = "_suit";

// Sets the reason and yields the empty result in one step, so a check can refuse in a single
// return; `error` may be null when the caller does not want the reason.
std::optional<Card> Refuse(std::string* error, std::string_view why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

std::string_view CardSuitName(CardSuit suit) {
    switch (suit) {
        case CardSuit::Clubs:
            return "Clubs";
        case CardSuit::Hearts:
            return "Hearts";
        case CardSuit::Diamonds:
            return "Diamonds";
        case CardSuit::Spades:
            return "Spades";
    }
    return {};
}

std::string Card::NumberString() const {
    switch (_rank) {
        case CardRank::Jack:
            return "J";
        case CardRank::Queen:
            return "Q";
        case CardRank::King:
            return "K";
        case CardRank::Ace:
            return "A";
        default:
            // Eight, nine and ten end up here, so a ten takes two characters, unlike the single T
            // that CardNotation writes.
            return std::to_string(Number());
    }
}

std::string Card::ToString() const {
    return NumberString() + " of " + std::string(CardSuitName(_suit));
}

engine::Json Card::ToJson() const {
    engine::Json json = engine::Json::object();
    json[RANK_MEMBER] = Number();
    json[SUIT_MEMBER] = static_cast<int>(_suit);
    return json;
}

std::string Card::ToJsonText() const {
    return engine::ToJsonText(ToJson());
}

std::optional<Card> Card::FromJson(const engine::Json& json, std::string* error) {
    if (!json.is_object()) return Refuse(error, "a card must be a JSON object");
    // Peers write the two members in order; the order is not needed to read them, but any other
    // member means the text is not a card.
    if (json.size() != 2 || !json.contains(RANK_MEMBER) || !json.contains(SUIT_MEMBER))
        return Refuse(error, "a card has exactly the members \"_rank\" and \"_suit\"");
    const auto rank = engine::JsonInt(json, RANK_MEMBER);
    // The range must be checked before the casts below, because the Card constructor throws on a
    // bad value while bad input here has to come back as a refusal. A rank of 7 with a suit of 0
    // has the right members and is stopped at this point.
    if (!rank || !IsValidRank(*rank))
        return Refuse(error, "a card's \"_rank\" must be an integer from 8 to 14");
    const auto suit = engine::JsonInt(json, SUIT_MEMBER);
    if (!suit || !IsValidSuit(*suit))
        return Refuse(error, "a card's \"_suit\" must be an integer from 0 to 3");
    return Card(static_cast<CardSuit>(*suit), static_cast<CardRank>(*rank));
}

std::optional<Card> Card::FromJsonText(std::string_view text, std::string* error) {
    const auto json = engine::ParseJson(text);
    if (!json) return Refuse(error, "the text is not JSON");
    return FromJson(*json, error);
}

}  // namespace ZidoDizi::Model
