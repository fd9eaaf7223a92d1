#pragma once
// Typed access to the custom properties of the current room, where an online table keeps the
// values every client must see. A getter answers its default outside a room and for a missing
// key; a setter sends one key, and this client reads the new value back at once. Other clients'
// writes show up between frames.
#include <optional>
#include <string>

#include "platform/room_service.h"

namespace ZidoDizi {

// The room property keys of the game; they travel to other clients, so they never change.
namespace RoomKeys {
inline constexpr const char* LEVEL_MANAGER_CURRENT_STATE = "LevelManagerCurrentState";  // int
inline constexpr const char* TIME_LEFT_TO_RESTART = "TimeLeftToRestart";                // float
inline constexpr const char* GAME_COUNT = "GameCount";                                  // int
inline constexpr const char* ROOM_FAKE_USERS = "RoomFakeUsers";                         // string
inline constexpr const char* INCLUDE_EIGHT = "IncludeEight";                            // bool
inline constexpr const char* ROOM_INFO = "RoomInfo";                                    // string
inline constexpr const char* RULE_SET = "RuleSet";                                      // string
inline constexpr const char* FIRST_PLAYER_INDEX = "FirstPlayerIndex";                   // int
inline constexpr const char* TOP_CARD_INDEX = "TopCardIndex";                           // int
inline constexpr const char* PLAYER_STATUS = "PlayerStatus";  // int: the dealer's play status
inline constexpr const char* TURN_TIME_ELAPSED = "TurnTimeElapsed";  // float
inline constexpr const char* TOTAL_BET = "TotalBet";                 // float
inline constexpr const char* CURRENT_BET = "CurrentBet";             // int
inline constexpr const char* TO_CALL = "ToCall";                     // int
inline constexpr const char* MIN_RAISE = "MinRaise";                 // int
// The running game's record and how many of its events have been shown (docs/game-record.md).
inline constexpr const char* GAME_RECORD = "GameRecord";             // string
inline constexpr const char* GAME_EVENTS_SHOWN = "GameEventsShown";  // int
inline constexpr const char* ROUND = "Round";                        // int
inline constexpr const char* CURRENT_ROUND_FIRST_PLAYER_REAL_INDEX =
    "CurrentRoundFirstPlayerRealIndex";                                           // int
inline constexpr const char* CURRENT_PLAYER_INDEX = "CurrentPlayerIndex";         // int
inline constexpr const char* CURRENT_GAME_CARDS_ORDER = "CurrentGameCardsOrder";  // string
}  // namespace RoomKeys

class RoomProperties {
  public:
    RoomProperties() = delete;

    // A value of another type than asked for can only come from a misbehaving peer (our own
    // writers keep one type per key): it reads as the default, with a log line.
    static int GetInt(const std::string& key, int def);
    static float GetFloat(const std::string& key, float def);
    static bool GetBool(const std::string& key, bool def);
    static std::string GetString(const std::string& key, const std::string& def);

    // Outside a room there is nothing to write to: the value is dropped with a log line.
    static void SetInt(const std::string& key, int val);
    static void SetFloat(const std::string& key, float val);
    static void SetBool(const std::string& key, bool val);
    static void SetString(const std::string& key, const std::string& val);

    // The value as stored, of whatever type; nothing outside a room or for a missing key.
    static std::optional<platform::RoomValue> Find(const std::string& key);
    static void Set(const std::string& key, platform::RoomValue value);
};

}  // namespace ZidoDizi
