#include "session/single_player/level_manager.h"

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "session/game_manager.h"
#include "table/dealt_frames.h"
#include "table/player.h"
#include "table/rule_set_choice.h"

namespace ZidoDizi::SinglePlayer {

std::string LevelManager::SitRequest() const {
    return Dealt::SitFrame(GameManager::RoomInfo(), Settings::IncludeEight(), ChosenRuleSet(),
                           true);
}

std::string LevelManager::OwnAvatarUrl() const {
    return ResourceManager::AvatarUrl();
}

void LevelManager::TableOver(Rules::Chips balance) {
    MultiPlayer::DealtLevelManager::TableOver(balance);
    // Whoever cannot pay the minimum bet is out: the table screen shows the game-over panel when
    // the human is, or when at most one seat is left.
    const auto room = RoomInfo();
    const int minBet = room ? room->MinBet() : 1;
    for (const auto& p : Players())
        if (p && p->PlayerBalance() < std::max(1, minBet)) p->SetStatus(PlayerStatus::GameOver);
}

}  // namespace ZidoDizi::SinglePlayer
