/*
 * Turns a seat's action and its result into JSON text and back, and gives the names of the
 * standings. Reading checks the members and the enum's number before casting, so a text that fails
 * any check yields nothing rather than a half-filled record.
 */
#include "table/turn_action.h"

namespace ZidoDizi {
namespace {

// Exactly the members named, each an integer (or the bool where said); anything else is refused.
bool OnlyMembers(const engine::Json& j, std::initializer_list<const char*> names) {
    // Equal size plus every name found leaves no room for an extra member, as long as the names
    // differ: type, value and a third one fail on 3 != 2.
    if (!j.is_object() || j.size() != names.size()) return false;
    for (const char* n : names)
        if (!j.contains(n)) return false;
    return true;
}

}  // namespace

std::string_view PlayerStatusName(PlayerStatus status) {
    switch (status) {
        case PlayerStatus::None:
            return "None";
        case PlayerStatus::Available:
            return "Available";
        case PlayerStatus::Playing:
            return "Playing";
        case PlayerStatus::GameOver:
            return "GameOver";
        case PlayerStatus::Disconnected:
            return "Disconnected";
    }
    // Reached only when status holds a number outside the enum.
    return "";
}

std::string TurnAction::ToJsonText() const {
    // The enum travels as its number, so renumbering TurnActionType would change what a peer
    // reads.
    return engine::ToJsonText(engine::Json{{"type", static_cast<int>(type)}, {"value", value}});
}

std::optional<TurnAction> TurnAction::FromJsonText(std::string_view text) {
    auto j = engine::ParseJson(text);
    if (!j || !OnlyMembers(*j, {"type", "value"})) return std::nullopt;
    auto type = engine::JsonInt(*j, "type");
    auto value = engine::JsonInt(*j, "value");
    // Check has the highest number, 5, so 6 is refused; an action added after it has to move this
    // bound.
    if (!type || !value || *type < 0 || *type > static_cast<int>(TurnActionType::Check))
        return std::nullopt;
    return TurnAction{static_cast<TurnActionType>(*type), *value};
}

std::string PlayerGameResult::ToJsonText() const {
    return engine::ToJsonText(
        engine::Json{{"isWin", isWin}, {"chips", chips}, {"handType", static_cast<int>(handType)}});
}

std::optional<PlayerGameResult> PlayerGameResult::FromJsonText(std::string_view text) {
    auto j = engine::ParseJson(text);
    if (!j || !OnlyMembers(*j, {"isWin", "chips", "handType"})) return std::nullopt;
    auto win = engine::JsonBool(*j, "isWin");
    auto chips = engine::JsonInt(*j, "chips");
    auto type = engine::JsonInt(*j, "handType");
    // Hand type 0 must pass, because the result of a losing seat carries it.
    if (!win || !chips || !type || *type < 0 || *type > 10) return std::nullopt;
    return PlayerGameResult{*win, *chips, static_cast<Model::HandType>(*type)};
}

}  // namespace ZidoDizi
