#pragma once
// The seat's standing, its last action and its result: small records that travel between
// clients as JSON text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cards/hand_type.h"
#include "engine/json.h"

namespace ZidoDizi {

enum class PlayerStatus : std::int32_t {
    None = 0,
    Available = 1,
    Playing = 2,
    GameOver = 3,
    Disconnected = 4,  // only shown, for a seat place with no seat
};
std::string_view PlayerStatusName(PlayerStatus status);

enum class PlayerRoundStatus : std::int32_t { None = 0, Playing = 1, Folded = 2 };

// A check is a call of nothing, which only the standard betting has; it keeps the number of the
// rules' own move.
enum class TurnActionType : std::int32_t {
    Call = 0,
    Bet = 1,
    Rise = 2,
    Fold = 3,
    AllIn = 4,
    Check = 5
};

struct TurnAction {
    TurnActionType type = TurnActionType::Call;
    int value = 0;  // the chips the action put in; 0 for a fold

    friend bool operator==(const TurnAction&, const TurnAction&) = default;
    std::string ToJsonText() const;
    // Text from a peer: nothing unless it is {"type": 0..5, "value": int}.
    static std::optional<TurnAction> FromJsonText(std::string_view text);
};

struct PlayerGameResult {
    bool isWin = false;
    int chips = 0;
    Model::HandType handType = static_cast<Model::HandType>(0);

    friend bool operator==(const PlayerGameResult&, const PlayerGameResult&) = default;
    std::string ToJsonText() const;
    static std::optional<PlayerGameResult> FromJsonText(std::string_view text);
    // A losing seat's result: no win, no chips, hand type value 0.
    static PlayerGameResult Loss() { return {}; }
};

}  // namespace ZidoDizi
