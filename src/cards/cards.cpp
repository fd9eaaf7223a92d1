/*
 * Writes a list of cards as a JSON object with a single array member and reads it back, leaving
 * the form of each card to Model::Card. Reading is all or nothing: the wrapper is checked first,
 * then the items in order, and the first bad one ends the read with no list returned.
 */
#include "cards/cards.h"

namespace ZidoDizi {
namespace {

constexpr std::string_view CARDS_MEMBER = "_cards";

}  // namespace

engine::Json Cards::ToJson() const {
    engine::Json list = engine::Json::array();
    for (const auto& card : _cards) list.push_back(card.ToJson());
    engine::Json json = engine::Json::object();
    json[CARDS_MEMBER] = std::move(list);
    return json;
}

std::string Cards::ToJsonText() const {
    return engine::ToJsonText(ToJson());
}

std::optional<Cards> Cards::FromJson(const engine::Json& json, std::string* error) {
    auto refuse = [error](std::string why) -> std::optional<Cards> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!json.is_object()) return refuse("a card list must be a JSON object");
    if (json.size() != 1 || !json.contains(CARDS_MEMBER))
        return refuse("a card list has exactly the one member \"_cards\"");
    const auto& list = json.find(CARDS_MEMBER).value();
    if (!list.is_array()) return refuse("a card list's \"_cards\" must be an array");
    std::vector<Model::Card> cards;
    // An empty array passes through the loop untouched and gives an empty list, not a refusal.
    cards.reserve(list.size());
    std::string why;
    for (const auto& item : list) {
        auto card = Model::Card::FromJson(item, &why);
        // The number of cards accepted so far is the zero-based position of the bad one: after two
        // good cards the message starts with "card 2: ", followed by the card reader's own reason.
        if (!card) return refuse("card " + std::to_string(cards.size()) + ": " + why);
        cards.push_back(*card);
    }
    return Cards(std::move(cards));
}

std::optional<Cards> Cards::FromJsonText(std::string_view text, std::string* error) {
    const auto json = engine::ParseJson(text);
    if (!json) {
        if (error) *error = "the text is not JSON";
        return std::nullopt;
    }
    return FromJson(*json, error);
}

}  // namespace ZidoDizi
