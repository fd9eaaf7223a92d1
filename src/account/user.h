#pragma once
// The people the game shows besides the player: friends, leaderboard entries and filler players.
#include <map>
#include <optional>
#include <string>

namespace ZidoDizi {

// Presence as the messenger keeps it. There is no value 1.
enum class UserStatus : int { Offline = 0, Available = 2, Playing = 3 };

// The chip statistic, as the backend keeps it.
struct PlayerStats {
    int Coins = 0;

    // The whole decimal number under "Coins"; 0 when it is missing or not a whole number.
    static PlayerStats FromDict(const std::map<std::string, std::string>& dict);
    friend bool operator==(const PlayerStats& a, const PlayerStats& b) {
        return a.Coins == b.Coins;
    }
    std::size_t Hash() const { return static_cast<std::size_t>(Coins); }
};

class User {
  public:
    User() = default;
    User(std::string id, std::string name, std::string avatarUrl)
        : _id(std::move(id)), _name(std::move(name)), _avatarUrl(std::move(avatarUrl)) {}

    const std::string& Id() const { return _id; }
    void SetId(std::string id) { _id = std::move(id); }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::string& AvatarUrl() const { return _avatarUrl; }
    void SetAvatarUrl(std::string url) { _avatarUrl = std::move(url); }
    UserStatus Status() const { return _status; }
    void SetStatus(UserStatus status) { _status = status; }
    const std::optional<PlayerStats>& Stats() const { return _stats; }
    void SetStats(std::optional<PlayerStats> stats) { _stats = stats; }

  private:
    std::string _id;
    std::string _name;
    std::string _avatarUrl;
    UserStatus _status = UserStatus::Offline;
    std::optional<PlayerStats> _stats;
};

}  // namespace ZidoDizi
