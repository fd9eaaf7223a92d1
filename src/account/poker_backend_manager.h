#pragma once
// The game's session with the backend service: the ways of signing in, the after-sign-in chain,
// the player's profile, chip statistic, leaderboard and friends, and the device's cache of the
// title data. It shows nothing itself: every request reports to the completion the calling
// screen gives, on the main thread in a later frame.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "account/title_models.h"
#include "account/user.h"
#include "engine/event.h"
#include "engine/json.h"
#include "engine/routine.h"
#include "platform/backend_service.h"
#include "platform/social_sdk.h"
#include "ui/singleton.h"

namespace ZidoDizi {

struct BackendError {
    std::string ErrorMessage;
    std::string Code;  // the API's error code, empty when none came
};

// The backend client's built-in settings.
struct BackendSettings {
    static constexpr const char* TITLE_ID = "ShortStud";
    // The room service's application ids at the backend's token operation.
    static constexpr const char* ROOMS_APP_ID = "rooms";
    static constexpr const char* CHAT_APP_ID = "chat";
    // The game server's address; empty: the embedded backend.
    std::string ServerUrl;
};

class PokerBackendManager : public Singleton<PokerBackendManager> {
  public:
    enum class LoginMethod : int { None = 0, Guest = 1, Facebook = 2, Email = 3 };
    using Completion = std::function<void(std::optional<BackendError>)>;
    // The social sign-in's first form reports an exception (its message is the text to show).
    using ExceptionCompletion = std::function<void(std::optional<std::runtime_error>)>;
    using UsersCompletion = std::function<void(std::vector<User>, std::optional<BackendError>)>;

    static constexpr const char* SOMETHING_WENT_WRONG = "Some thing went wrong!";
    static constexpr const char* TITLE_DATA_KEYS[] = {
        "FakeUsers", "Store", "RoomInfos", "GameSettings", "RoyaltyBonus", "ServerTables"};
    // Whether the server deals its online tables (its "ServerTables" title data says "dealt",
    // or says nothing); false when it runs them relayed.
    static bool ServerDealsTables();

    static engine::Event<>& LoggedIn();
    static engine::Event<>& LoggedOut();

    // --- session --------------------------------------------------------------------------------
    bool IsLogIn() const { return _isLogIn; }
    const std::string& PlayerId() const { return _playerId; }
    const std::string& PlayerName() const { return _playerName; }
    const std::string& AvatarUrl() const { return _avatarUrl; }
    const PlayerStats& GetPlayerStats() const { return _playerStats; }
    std::string TitleId() const { return BackendSettings::TITLE_ID; }
    const std::vector<User>& FakeUsers() const { return _fakeUsers; }
    LoginMethod MLoginMethod() const { return _mLoginMethod; }
    void SetMLoginMethod(LoginMethod method);
    static LoginMethod LastLogInMethod();
    static void SetLastLogInMethod(LoginMethod method);
    const std::string& DebugMessage() const { return _debugMessage; }

    // --- signing in and out ---------------------------------------------------------------------
    void LogInAsGuest(const std::string& displayName, Completion completed);
    void LogInBackendUser(const std::string& email, const std::string& password,
                          Completion completed);
    void RegisterBackendUser(const std::string& displayName, const std::string& email,
                             const std::string& password, Completion completed);
    void LogInWithFacebook(ExceptionCompletion completed);
    void LogInWithFacebook(const platform::SocialAccessToken& accessToken, Completion completed);
    void ConnectToFacebook(std::function<void(bool)> completed);
    // One sign-in with the last method; reports whether the session is signed in.
    void TryAutoLogIn(std::function<void(bool)> completed);
    // Forgets the session here; the account on the backend keeps its avatar.
    void LogOut();
    // The player's sign-out: ends the session on the backend (its ticket and realtime tokens stop
    // working there, its table and chat connections close), and on this device at once, whether
    // the backend answers or not: the room connection goes, the remembered password, the way of
    // signing in and the social network's session are forgotten (the next start does not sign
    // in by itself), then LogOut. Reports the backend's answer.
    void SignOut(Completion completed);

    // --- the player's data ----------------------------------------------------------------------
    void LoadPlayerProfile(const std::string& userId, Completion completed);
    // The backend keeps the balance; the device shows it. A balance the device held before the
    // account had any becomes the account's once, if the backend takes it (an account with
    // chips, or one that took a device's before, keeps its own). Either way the device then
    // shows the backend's balance.
    void ClaimDeviceBalance(int coins, Completion completed);
    // Reads the account's balance back from the backend, after chips moved there (a table's
    // buy-in or cash-out), and shows it on the device.
    void RefreshBalance(Completion completed);
    // After leaving a table: the seat's chips reach the account when the table pays them (at
    // once, or when the hand a seat left mid-way ends), so the balance is read again every
    // CASH_OUT_READ_SECONDS while the backend says a seat of the account is open, for as long
    // as a seat can stay open.
    void FollowCashOut();
    static constexpr float CASH_OUT_READ_SECONDS = 2;
    static constexpr int CASH_OUT_READS = 300;
    void UpdatePlayerAvatar(const std::string& url, Completion completed);
    void UpdatePushToken(const std::string& token, Completion completed);
    void GetLeadersBoard(const std::string& stats, UsersCompletion completed);
    void GetFriends(UsersCompletion completed);

    // --- friend requests ------------------------------------------------------------------------
    struct FriendRequests {
        std::vector<User> Incoming;  // waiting for this player's answer
        std::vector<User> Outgoing;  // sent by this player, not answered yet
    };
    using FriendRequestsCompletion =
        std::function<void(FriendRequests, std::optional<BackendError>)>;
    // `to` is a player id or a display name; `accepted` tells that the other player had asked
    // already, so the two are friends now.
    using FriendRequestCompletion = std::function<void(bool accepted, std::optional<BackendError>)>;
    void SendFriendRequest(const std::string& to, FriendRequestCompletion completed);
    void GetFriendRequests(FriendRequestsCompletion completed);
    void AnswerFriendRequest(const std::string& fromPlayerId, bool accept, Completion completed);

    // --- the daily reward and the loyalty bonus, decided by the backend -------------------------
    // The reply's object, or the refusal. A claim's reply carries the account's new balance,
    // which becomes the balance shown before the completion runs.
    using RewardCompletion = std::function<void(const engine::Json&, std::optional<BackendError>)>;
    void GetDailyReward(RewardCompletion completed);
    void ClaimDailyReward(RewardCompletion completed);
    // With startUp, the backend runs the loyalty bonus's start-up check first: once a sign-in.
    void GetLoyalty(bool startUp, RewardCompletion completed);
    void ClaimLoyalty(RewardCompletion completed);

    // --- the hands the player took part in, kept by the backend --------------------------------
    // Each reports the reply's object, or what failed (and an empty object).
    using JsonCompletion = std::function<void(const engine::Json&, std::optional<BackendError>)>;
    static constexpr int HISTORY_PAGE = 50;
    // The player's last hands, newest first.
    void GetHandHistory(JsonCompletion completed);
    // One of them, with the seats as dealt and the steps the player's seat saw.
    void GetHand(long long handId, JsonCompletion completed);
    // The player's statistics; with a friend's id, that friend's.
    void GetHistoryStats(const std::string& playerId, JsonCompletion completed);

    // --- title data -----------------------------------------------------------------------------
    void LoadTitleData(Completion completed);
    // The cached title data of `key`, or `def` when the cache holds nothing for it.
    std::string GetTitleDataForKey(const std::string& key, const std::string& def) const;
    // Writes fetched title data into the cache: every pair returned, nothing else touched, and
    // the filler users of "FakeUsers" appended.
    void StoreFetchedTitleData(const std::map<std::string, std::string>& fetched);

  private:
    bool _followingCashOut = false;
    struct Way {
        LoginMethod method;
        std::string playerId;
        std::optional<std::string> recommendedName;
        std::string avatarUrl;
    };

    platform::BackendService& Service();
    // Sends one operation; the completion runs only while this manager still exists.
    void Send(const std::string& operation, const engine::Json& body,
              std::function<void(const platform::BackendResult&)> done);
    static std::optional<BackendError> ErrorOf(const platform::BackendResult& result);
    void SendReward(const std::string& operation, const engine::Json& body,
                    RewardCompletion completed);
    void SendForReply(const std::string& operation, const engine::Json& body,
                      JsonCompletion completed);

    void SetIsLogIn(bool value);
    void SetPlayerId(const std::string& id);
    void SetAvatarUrl(const std::string& url);
    // The balance the profile load found: a balance of 0 leaves a device's own chips alone until
    // the sign-in has offered them to the account.
    void SetPlayerStats(PlayerStats stats);
    // A balance the backend confirmed: the device shows it, whatever it held.
    void MirrorPlayerStats(PlayerStats stats);
    void SetDebugText(std::string text) { _debugMessage = std::move(text); }
    void RememberCredentials(const std::string& email, const std::string& password);

    engine::Routine ReadUntilCashedOut();

    void AfterSignIn(Way way, Completion completed);
    void LoadPlayer(Way way, Completion completed);
    void LoadProfile(const std::string& userId, bool mayMigrate, Completion completed);
    void UpdateProfileDetailsIfNeeded(Completion completed,
                                      std::optional<std::string> recommendedUserNameIfNull,
                                      std::string avatarUrl, bool offerDeviceBalance);
    void UpdatePlayerDisplayName(const std::optional<std::string>& displayName,
                                 Completion completed);
    void RequestRealtimeToken(const std::string& playerId, Completion completed);
    void AuthenticateWithRealtime(const std::string& playerId, const std::string& token);
    void UpdateTitleData(const std::string& key, const std::string& value);

    std::string _playerId;
    LoginMethod _mLoginMethod = LoginMethod::None;
    PlayerStats _playerStats;
    std::string _playerName;
    std::string _debugMessage;
    std::string _avatarUrl;
    std::vector<User> _fakeUsers;
    bool _isLogIn = false;
};

}  // namespace ZidoDizi
