#pragma once
// The two custom properties each client publishes for its own player before it asks to join a
// room: the seat an invitation offered it and its backend account id.
#include <string>

#include "platform/room_service.h"

namespace ZidoDizi {

namespace PlayerKeys {
inline constexpr const char* EXPECTED_INDEX = "ExpectedIndex";  // int, -1: no wish
inline constexpr const char* PLAYFAB_ID = "PlayFabId";          // string
}  // namespace PlayerKeys

namespace CodeExtensions {

// -1 when the player never set it.
int GetExpectedIndex(const platform::RoomPlayer& player);
void SetExpectedIndex(const platform::RoomPlayer& player, int index);
// "1" when the player never set it.
std::string GetBackendId(const platform::RoomPlayer& player);
void SetBackendId(const platform::RoomPlayer& player, const std::string& id);

}  // namespace CodeExtensions

}  // namespace ZidoDizi
