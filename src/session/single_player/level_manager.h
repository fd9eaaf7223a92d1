#pragma once
// The single-player table: the human against four computer opponents, game after game, until the
// human is out of chips or nobody is left to play against. It is a private table of the table
// service (the server's when signed in to one, else the one inside the game), so its results are
// the service's; this client shows it as it shows any dealt table.
#include "session/multi_player/dealt_level_manager.h"

namespace ZidoDizi::SinglePlayer {

class LevelManager : public MultiPlayer::DealtLevelManager {
  public:
    static constexpr const char* HUMAN_NAME = "You";
    static constexpr const char* AI_NAME_PREFIX = "AI - ";

    // Nobody is invited to a private table.
    std::string InvitationTable() const override { return {}; }

  protected:
    std::string SitRequest() const override;
    std::string OwnAvatarUrl() const override;
    bool AtOnlineTable() const override { return false; }
    void TableOver(Rules::Chips balance) override;
};

}  // namespace ZidoDizi::SinglePlayer
