#pragma once
// What the menu (or an accepted invitation) asks the table scene to set up.
#include <optional>
#include <string>

namespace ZidoDizi {

struct LoadGameData {
    bool MultiPlayer = false;
    std::string RoomInfoId;
    // One particular room to join (an invitation); empty means any room of the stake level.
    std::optional<std::string> ExpectRoomId;
    // The real seat index an invitation offered; none means no preference.
    std::optional<int> ExpectIndex;

    friend bool operator==(const LoadGameData&, const LoadGameData&) = default;
};

}  // namespace ZidoDizi
