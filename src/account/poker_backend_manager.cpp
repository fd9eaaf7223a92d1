/*
 * Signs the player in to the backend as guest, by email or through Facebook, signs them out again,
 * and carries the requests for profile, balance, friends, rewards, hand history and title data. A
 * successful login request enters one chain: room token, profile, gaps in the profile, title data,
 * and only then the signed-in flag with its event. Requests go through Send, which drops an answer
 * once the manager is gone, so the callbacks can use the manager directly. The account's balance
 * is held in _playerStats and copied to the device, and a stored flag records that the device's
 * chips came from an account. Title data is kept in the preferences, so reading it needs no
 * request.
 */
#include "account/poker_backend_manager.h"

#include "account/facebook_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/realtime_auth.h"
#include "platform/room_service.h"

namespace ZidoDizi {
namespace {
// Both events sit in one struct held by the current world, so LoggedIn and LoggedOut hand out
// references into the same shared instance.
struct SessionEvents {
    engine::Event<> loggedIn;
    engine::Event<> loggedOut;
};

// Reads an optional text field without failing: a value that is not an object, or an object for
// which JsonString finds no text under the key, gives the default.
std::string TextOr(const engine::Json& object, const char* key, std::string def = "") {
    if (!object.is_object()) return def;
    return engine::JsonString(object, key).value_or(std::move(def));
}

// Statistics as name to decimal text; entries of another version are left out when one is asked.
std::map<std::string, std::string> StatisticsDict(const engine::Json& list,
                                                  std::optional<long long> version = {}) {
    std::map<std::string, std::string> dict;
    if (!list.is_array()) return dict;
    for (const auto& s : list) {
        if (!s.is_object()) continue;
        // An entry without a text name or without a whole-number value is skipped alone, and the
        // rest of the list still counts. For example, {"name": "Coins", "value": 1500} becomes
        // "Coins" to "1500", while a value of 1.5 is left out.
        auto name = engine::JsonString(s, "name");
        if (!name || !s.contains("value") || !s["value"].is_number_integer()) continue;
        // When a version is asked, an entry that has none is dropped just like one with a
        // different number.
        if (version && (!s.contains("version") || !s["version"].is_number_integer() ||
                        s["version"].get<long long>() != *version))
            continue;
        // If a name occurs twice, the later entry replaces the earlier one.
        dict[*name] = std::to_string(s["value"].get<long long>());
    }
    return dict;
}

}  // namespace

engine::Event<>& PokerBackendManager::LoggedIn() {
    return engine::World::Current().Static<SessionEvents>().loggedIn;
}
engine::Event<>& PokerBackendManager::LoggedOut() {
    return engine::World::Current().Static<SessionEvents>().loggedOut;
}

PokerBackendManager::LoginMethod PokerBackendManager::LastLogInMethod() {
    const int v = PrefManager::GetInt(PrefKeys::LAST_LOG_IN_METHOD, 0);
    // The stored number may be anything, so it is checked before the cast: 0 to 3 pass, while 7 or
    // -1 reads as None and leads to no automatic sign-in.
    return v >= 0 && v <= 3 ? static_cast<LoginMethod>(v) : LoginMethod::None;
}

void PokerBackendManager::SetLastLogInMethod(LoginMethod method) {
    PrefManager::SetInt(PrefKeys::LAST_LOG_IN_METHOD, static_cast<int>(method));
}

// Changes the method in memory and in the preferences together. The stored one is what
// TryAutoLogIn reads, so setting None here also turns off the next automatic sign-in.
void PokerBackendManager::SetMLoginMethod(LoginMethod method) {
    _mLoginMethod = method;
    SetLastLogInMethod(method);
}

void PokerBackendManager::SetIsLogIn(bool value) {
    // The events mark a change, not a call: signing in again while already signed in, as
    // ConnectToFacebook can do, does not raise LoggedIn a second time. The flag is set before the
    // event, so a handler that asks IsLogIn gets the new state.
    if (_isLogIn == value) return;
    _isLogIn = value;
    if (value)
        LoggedIn()();
    else
        LoggedOut()();
}

void PokerBackendManager::SetPlayerId(const std::string& id) {
    if (_playerId != id) _playerId = id;
}

void PokerBackendManager::SetAvatarUrl(const std::string& url) {
    // An unchanged address leaves ResourceManager alone. When an account has no picture and
    // _avatarUrl is already empty, the device's own picture therefore survives, and
    // UpdateProfileDetailsIfNeeded can offer it to the account.
    if (_avatarUrl == url) return;
    _avatarUrl = url;
    ResourceManager::SetAvatarUrl(url);
}

// Keeps chips held on the device from being overwritten by an account at 0. With 0 from the
// account and 500 on the device, only _playerStats changes and the 500 stay to be offered later;
// with 200 from the account, the device is set to 200.
void PokerBackendManager::SetPlayerStats(PlayerStats stats) {
    if (stats.Coins != 0 || ResourceManager::Coins() == 0)
        MirrorPlayerStats(stats);
    else
        _playerStats = stats;
}

// Makes the account's balance the one the device shows, whatever it held before. The flag set at
// the end stops UpdateProfileDetailsIfNeeded from offering these chips to another account as if
// they were the device's own.
void PokerBackendManager::MirrorPlayerStats(PlayerStats stats) {
    _playerStats = stats;
    ResourceManager::SetCoins(stats.Coins);
    PrefManager::SetBool(PrefKeys::COINS_FROM_ACCOUNT, true);
}

platform::BackendService& PokerBackendManager::Service() {
    return platform::BackendService::Of(GetWorld());
}

// The reference taken here is tested when the answer arrives, and without a living manager the
// callback is not run at all. Callbacks passed to this method may therefore capture this, but a
// caller must not count on being answered after the manager is destroyed.
void PokerBackendManager::Send(const std::string& operation, const engine::Json& body,
                               std::function<void(const platform::BackendResult&)> done) {
    engine::Ref<PokerBackendManager> self = this;
    Service().Send(operation, body, [self, done = std::move(done)](const auto& result) {
        if (self && done) done(result);
    });
}

// Turns a result into the form the completions use, where no value means success.
std::optional<BackendError> PokerBackendManager::ErrorOf(const platform::BackendResult& result) {
    if (result.Ok()) return std::nullopt;
    return BackendError{result.error->message, result.error->code};
}

// Stores what TryAutoLogIn needs to repeat an email sign-in. Both email paths call it before their
// request is sent, so the values are kept whatever the answer is.
void PokerBackendManager::RememberCredentials(const std::string& email,
                                              const std::string& password) {
    PrefManager::SetString(PrefKeys::LAST_EMAIL, email);
    PrefManager::SetRememberedPassword(password);
}

// --- signing in ---------------------------------------------------------------------------------

void PokerBackendManager::LogInAsGuest(const std::string& displayName, Completion completed) {
    const engine::Json body{{"titleId", TitleId()},
                            {"deviceId", GetWorld().App().DeviceUniqueIdentifier()},
                            {"createAccount", true}};
    Send("login/device", body, [this, displayName, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            // A refused guest login clears the stored method, so the next start does not try the
            // same way again by itself.
            SetMLoginMethod(LoginMethod::None);
            if (completed) completed(error);
            return;
        }
        // The given name is recommended only for an account made by this very request. A missing
        // "newlyCreated" counts as an existing account, for which no name is passed on.
        const bool created = engine::JsonBool(result.reply, "newlyCreated").value_or(false);
        AfterSignIn({LoginMethod::Guest, TextOr(result.reply, "playerId"),
                     created ? std::optional<std::string>(displayName) : std::nullopt, ""},
                    completed);
    });
}

void PokerBackendManager::LogInBackendUser(const std::string& email, const std::string& password,
                                           Completion completed) {
    RememberCredentials(email, password);
    const engine::Json body{{"titleId", TitleId()}, {"email", email}, {"password", password}};
    Send("login/email", body, [this, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            SetMLoginMethod(LoginMethod::None);
            if (completed) completed(error);
            return;
        }
        // "Guest" is only a suggestion: it is sent later if the loaded profile turns out to have
        // no display name.
        AfterSignIn({LoginMethod::Email, TextOr(result.reply, "playerId"), "Guest", ""}, completed);
    });
}

void PokerBackendManager::RegisterBackendUser(const std::string& displayName,
                                              const std::string& email, const std::string& password,
                                              Completion completed) {
    RememberCredentials(email, password);
    const engine::Json body{{"titleId", TitleId()},
                            {"displayName", displayName},
                            {"email", email},
                            {"password", password}};
    Send("register", body, [this, displayName, completed](const auto& result) {
        // Unlike the login calls, a failed registration leaves the stored login method as it was.
        if (auto error = ErrorOf(result)) {
            if (completed) completed(error);
            return;
        }
        AfterSignIn({LoginMethod::Email, TextOr(result.reply, "playerId"), displayName, ""},
                    completed);
    });
}

// Gets a Facebook token first, then hands over to the overload that talks to the backend. Its
// errors are given as exceptions, so a BackendError is rewrapped and only its message is kept, not
// its code.
void PokerBackendManager::LogInWithFacebook(ExceptionCompletion completed) {
    SetDebugText("LogInWithFacebook");
    auto* facebook = FacebookManager::Instance();
    if (facebook && facebook->IsLogIn()) {
        // Reading the token without a check relies on IsLogIn being true only while a token is
        // there.
        LogInWithFacebook(*facebook->AccessTokenNow(), [completed](std::optional<BackendError> e) {
            if (!completed) return;
            if (e)
                completed(std::runtime_error(e->ErrorMessage));
            else
                completed(std::nullopt);
        });
        return;
    }
    SetDebugText("Try LogIn Facebook Manager");
    if (!facebook) {
        SetDebugText("LogInWithFacebook Failed");
        if (completed) completed(std::runtime_error(SOMETHING_WENT_WRONG));
        return;
    }
    engine::Ref<PokerBackendManager> self = this;
    facebook->LogIn([self, completed](std::optional<FacebookManager::AccessToken> token) {
        if (!self) return;
        if (token) {
            // Starts the method over instead of using the token directly; Facebook is now expected
            // to be signed in, so this pass takes the branch above and converts errors in one
            // place.
            self->LogInWithFacebook(completed);
            return;
        }
        self->SetDebugText("LogInWithFacebook Failed");
        if (completed) completed(std::runtime_error(SOMETHING_WENT_WRONG));
    });
}

void PokerBackendManager::LogInWithFacebook(const platform::SocialAccessToken& accessToken,
                                            Completion completed) {
    SetDebugText("LogInWithFacebook With AccessToke");
    const engine::Json body{
        {"titleId", TitleId()}, {"accessToken", accessToken.tokenString}, {"createAccount", true}};
    // The Facebook user id is copied because the answer comes after accessToken, a reference, may
    // be gone. The picture address is built from it.
    const std::string socialId = accessToken.userId;
    Send("login/social", body, [this, socialId, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            SetMLoginMethod(LoginMethod::None);
            if (completed) completed(error);
            SetDebugText("LogInWithFacebook With AccessToken Failed!");
            return;
        }
        SetDebugText("LogInWithFacebook With AccessToken: requesting the room token");
        auto* facebook = FacebookManager::Instance();
        // The name and picture taken from Facebook fill gaps only: the chain uses them when the
        // loaded profile has no name or no picture of its own.
        AfterSignIn({LoginMethod::Facebook, TextOr(result.reply, "playerId"),
                     facebook ? facebook->FullName() : std::nullopt,
                     FacebookManager::BuildAvatarUrl(socialId)},
                    completed);
    });
}

// Links Facebook to the current account in three requests, each started by the success of the one
// before: link, display name, then a full Facebook sign-in. It reports true only when the whole
// row succeeded, so false can also mean that the link was made and a later step failed.
void PokerBackendManager::ConnectToFacebook(std::function<void(bool)> completed) {
    auto report = [completed](bool ok) {
        if (completed) completed(ok);
    };
    auto* facebook = FacebookManager::Instance();
    if (!facebook) return report(false);
    if (!facebook->IsLogIn()) {
        engine::Ref<PokerBackendManager> self = this;
        // After a successful Facebook login the method runs again from the top, now with a token
        // to read; completed is passed on unwrapped because the new call builds its own report.
        facebook->LogIn([self, completed, report](std::optional<FacebookManager::AccessToken> t) {
            if (!self) return;
            if (t)
                self->ConnectToFacebook(completed);
            else
                report(false);
        });
        return;
    }
    // The token is copied and carried through the callbacks, so the last step signs in with the
    // same token that was linked, even if Facebook's current one changes in between.
    const auto token = *facebook->AccessTokenNow();
    Send("link/social", {{"accessToken", token.tokenString}},
         [this, token, report](const auto& result) {
             if (!result.Ok()) return report(false);
             auto* fb = FacebookManager::Instance();
             UpdatePlayerDisplayName(
                 fb ? fb->FullName() : std::nullopt,
                 [this, token, report](std::optional<BackendError> e) {
                     if (e) return report(false);
                     // Signing in anew makes Facebook the stored login method and reloads the
                     // profile through the normal chain.
                     LogInWithFacebook(token,
                                       [report](std::optional<BackendError> e2) { report(!e2); });
                 });
         });
}

void PokerBackendManager::TryAutoLogIn(std::function<void(bool)> completed) {
    auto report = [completed](bool ok) {
        if (completed) completed(ok);
    };
    // An existing session reports false, since the result tells whether this call signed the
    // player in, not whether somebody is signed in.
    if (_isLogIn) return report(false);
    engine::Ref<PokerBackendManager> self = this;
    // Takes any arguments and ignores them, so one callback fits both completion types. It asks
    // IsLogIn instead, which works because LoadPlayer sets that flag before it calls its
    // completion.
    auto after = [self, report](auto&&...) { report(self && self->IsLogIn()); };
    switch (LastLogInMethod()) {
        case LoginMethod::Guest:
            LogInAsGuest("", after);
            return;
        case LoginMethod::Facebook:
            LogInWithFacebook(ExceptionCompletion(after));
            return;
        case LoginMethod::Email:
            // Uses the address and password stored by RememberCredentials. SignOut forgets the
            // password but also sets the method to None, so this case is not reached after a
            // sign-out.
            LogInBackendUser(PrefManager::GetString(PrefKeys::LAST_EMAIL, ""),
                             PrefManager::GetRememberedPassword(), after);
            return;
        case LoginMethod::None:
            break;
    }
    report(false);
}

// Clears the session on this device without any request. The coin count shown and
// COINS_FROM_ACCOUNT are left alone: chips copied from this account stay marked as an account's
// and are not offered to the next one.
void PokerBackendManager::LogOut() {
    SetPlayerId("");
    _playerName.clear();
    // The avatar goes from this device only: signing out must not wipe the account's picture on
    // the backend, so nothing is sent (the session is still signed in at this point).
    _avatarUrl.clear();
    PrefManager::SetString(PrefKeys::AVATAR_URL, "");
    // What the backend confirmed belongs to the account signed out of.
    _playerStats = {};
    Service().ForgetTicket();
    // Comes last because it raises LoggedOut, and handlers should find the id, name, statistics
    // and ticket already cleared.
    SetIsLogIn(false);
}

void PokerBackendManager::SignOut(Completion completed) {
    // The request carries the ticket as it is now; LogOut below forgets it here.
    Send("logout", engine::Json::object(), [completed](const auto& result) {
        // The local sign-out below does not wait for this answer. An error here means that the
        // backend did not confirm the end of the session, not that the player is still signed in
        // on this device.
        auto error = ErrorOf(result);
        if (error)
            engine::Log("Sign-out: the backend did not end the session: " + error->ErrorMessage);
        if (completed) completed(error);
    });
    // Without the password and with the method at None, TryAutoLogIn has nothing to sign back in
    // with at the next start.
    PrefManager::ForgetRememberedPassword();
    SetMLoginMethod(LoginMethod::None);
    if (auto* facebook = FacebookManager::Instance()) facebook->LogOut();
    // The room connection is closed before its identity is replaced by an empty one, so the
    // connection does not outlive the values it was opened with.
    platform::RoomService::Of(GetWorld()).Disconnect();
    platform::SetRealtimeAuth(GetWorld(), {});
    LogOut();
}

// --- the after-sign-in chain --------------------------------------------------------------------

void PokerBackendManager::AfterSignIn(Way way, Completion completed) {
    // The chain starts with the room token, and if that fails nothing of the profile is loaded.
    const std::string playerId = way.playerId;
    RequestRealtimeToken(playerId, [this, way, completed](std::optional<BackendError> error) {
        if (error) {
            if (completed) completed(error);
            return;
        }
        // Recorded before the profile is read, so a failure further down the chain still leaves a
        // method for TryAutoLogIn to try next time.
        SetMLoginMethod(way.method);
        LoadPlayer(way, completed);
    });
}

// Runs the rest of the sign-in one request after another. An error from the profile or from
// filling its gaps ends the chain with the player not signed in, and is passed to completed.
void PokerBackendManager::LoadPlayer(Way way, Completion completed) {
    const std::string pushToken = PrefManager::GetString(PrefKeys::TOKEN, "");
    // Sent on the side with no completion: the sign-in neither waits for it nor fails with it.
    if (!pushToken.empty()) UpdatePushToken(pushToken, nullptr);
    LoadPlayerProfile(way.playerId, [this, way, completed](std::optional<BackendError> error) {
        if (error) {
            if (completed) completed(error);
            return;
        }
        UpdateProfileDetailsIfNeeded(
            [this, completed](std::optional<BackendError> error) {
                if (error) {
                    if (completed) completed(error);
                    return;
                }
                // The error is ignored on purpose of the flow: without fresh title data the player
                // is still signed in, and the values stored by an earlier load remain in use.
                LoadTitleData([this, completed](std::optional<BackendError>) {
                    // Set before completed runs, since callers such as TryAutoLogIn read IsLogIn
                    // in their completion.
                    SetIsLogIn(true);
                    if (completed) completed(std::nullopt);
                });
            },
            way.recommendedName, way.avatarUrl, true);
    });
}

void PokerBackendManager::LoadPlayerProfile(const std::string& userId, Completion completed) {
    LoadProfile(userId, true, std::move(completed));
}

// The migration reloads the profile once at most: when the reload still finds no statistic (the
// user data held nothing but the push token, say), the normal case takes over.
void PokerBackendManager::LoadProfile(const std::string& userId, bool mayMigrate,
                                      Completion completed) {
    SetDebugText("LoadPlayerProfile");
    Send("player/info", engine::Json::object(),
         [this, userId, mayMigrate, completed](const auto& result) {
             if (auto error = ErrorOf(result)) {
                 SetDebugText("Load Player Failed!");
                 if (completed) completed(error);
                 return;
             }
             const auto& reply = result.reply;
             const engine::Json statistics =
                 reply.contains("statistics") ? reply["statistics"] : engine::Json::array();
             std::map<std::string, std::string> userData;
             // Only text values are taken over, because PlayerStats::FromDict works on a
             // dictionary of texts; other entries are skipped.
             if (reply.contains("userData") && reply["userData"].is_object())
                 for (auto it = reply["userData"].begin(); it != reply["userData"].end(); ++it)
                     if (it->is_string()) userData[it.key()] = it->template get<std::string>();
             // A missing list, an empty one and a value that is not a list all count as an account
             // without statistics.
             const bool noStatistics = !statistics.is_array() || statistics.empty();
             // A balance an older game kept in the user data is offered to the account as a
             // device's own would be: the backend takes it once, and only at 0.
             if (mayMigrate && noStatistics && !userData.empty()) {
                 // Example: no statistics and user data with "Coins" at "800" leads to a claim for
                 // 800 and then a second read. With no coins in the user data the claim is skipped
                 // and the second read follows at once.
                 const PlayerStats migrated = PlayerStats::FromDict(userData);
                 auto reload = [this, userId, completed](std::optional<BackendError> error) {
                     if (error) {
                         if (completed) completed(error);
                         return;
                     }
                     // Passing false is what ends the recursion: the second read goes on to the
                     // normal case whatever it finds.
                     LoadProfile(userId, false, completed);
                 };
                 if (migrated.Coins > 0)
                     ClaimDeviceBalance(migrated.Coins, reload);
                 else
                     reload(std::nullopt);
                 return;
             }
             // Goes through SetPlayerStats and not MirrorPlayerStats, so that an account at 0 does
             // not wipe the device's chips before the next step can offer them.
             SetPlayerStats(PlayerStats::FromDict(StatisticsDict(statistics)));
             const engine::Json profile =
                 reply.contains("profile") ? reply["profile"] : engine::Json::object();
             SetAvatarUrl(TextOr(profile, "avatarUrl"));
             _playerName = TextOr(profile, "displayName");
             engine::Debug("Avatar Url:" + _avatarUrl);
             SetDebugText("LoadPlayerProfile Loaded");
             // The id from the login answer stands in when this reply carries none.
             SetPlayerId(TextOr(reply, "playerId", userId));
             if (completed) completed(std::nullopt);
         });
}

// Fills the gaps of a loaded profile in order: balance, name, picture. After a request for the
// balance or the name it calls itself again and continues at the next gap, so completed runs once
// at the end or at the first error. It expects LoadProfile to have set the statistics, name and
// picture already.
void PokerBackendManager::UpdateProfileDetailsIfNeeded(
    Completion completed, std::optional<std::string> recommendedUserNameIfNull,
    std::string avatarUrl, bool offerDeviceBalance) {
    if (offerDeviceBalance) {
        // A new account, or one at 0, while this device holds chips of its own (never an
        // account's): the backend decides whether they become the account's.
        if (_playerStats.Coins == 0 && ResourceManager::Coins() > 0 &&
            !PrefManager::GetBool(PrefKeys::COINS_FROM_ACCOUNT, false)) {
            // Example: an account at 0 and 500 unmarked chips on the device send a claim for 500;
            // once it is settled, the next pass skips the balance and looks at the name.
            auto next = [this, completed, recommendedUserNameIfNull,
                         avatarUrl](std::optional<BackendError> error) {
                if (error) {
                    if (completed) completed(error);
                    return;
                }
                UpdateProfileDetailsIfNeeded(completed, recommendedUserNameIfNull, avatarUrl,
                                             false);
            };
            ClaimDeviceBalance(ResourceManager::Coins(), next);
            return;
        }
        // From here on the device shows the account's balance, 0 included.
        MirrorPlayerStats(_playerStats);
    }
    if (_playerName.empty()) {
        UpdatePlayerDisplayName(recommendedUserNameIfNull, [this, completed,
                                                            recommendedUserNameIfNull, avatarUrl](
                                                               std::optional<BackendError> error) {
            if (error) {
                if (completed) completed(error);
                return;
            }
            // A backend that took the request but left the name empty would loop here forever.
            if (_playerName.empty()) {
                if (completed) completed(std::nullopt);
                return;
            }
            // The name is no longer empty here, so the next pass goes straight on to the picture.
            UpdateProfileDetailsIfNeeded(completed, recommendedUserNameIfNull, avatarUrl, false);
        });
        return;
    }
    if (_avatarUrl.empty()) {
        // The picture recommended by the login way comes first, otherwise the device's own is
        // sent. completed is handed over directly, so a refused picture also counts as a failure
        // of the whole step.
        UpdatePlayerAvatar(avatarUrl.empty() ? ResourceManager::AvatarUrl() : avatarUrl, completed);
        return;
    }
    if (completed) completed(std::nullopt);
}

// --- the player's data --------------------------------------------------------------------------

namespace {
// The "Coins" of a reply's statistics, when it has them.
std::optional<PlayerStats> BalanceIn(const engine::Json& reply) {
    if (!reply.is_object() || !reply.contains("statistics")) return std::nullopt;
    const auto dict = StatisticsDict(reply["statistics"]);
    // Missing coins give no value instead of 0, which lets each caller choose what an absent
    // balance means.
    if (!dict.contains("Coins")) return std::nullopt;
    return PlayerStats::FromDict(dict);
}
}  // namespace

// Offers chips to the account and settles which balance the device shows. Two refusals still end
// in success, because the account's own balance then applies. Any other error leaves the device's
// chips and their flag untouched, so they can be offered again at a later sign-in.
void PokerBackendManager::ClaimDeviceBalance(int coins, Completion completed) {
    Send("player/deviceBalance", {{"coins", coins}}, [this, completed](const auto& result) {
        if (result.Ok()) {
            // If the reply names no balance, the last one known for the account is used.
            MirrorPlayerStats(BalanceIn(result.reply).value_or(_playerStats));
            if (completed) completed(std::nullopt);
            return;
        }
        const std::string code = result.error->code;
        // The account took a device's chips before: its balance stands, the device shows it.
        if (code == "DeviceBalanceTaken") {
            MirrorPlayerStats(_playerStats);
            if (completed) completed(std::nullopt);
            return;
        }
        // Chips reached the account since its profile was read: read them again.
        if (code == "AccountHasChips") {
            RefreshBalance(completed);
            return;
        }
        if (completed) completed(ErrorOf(result));
    });
}

void PokerBackendManager::RefreshBalance(Completion completed) {
    Send("player/info", engine::Json::object(), [this, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            if (completed) completed(error);
            return;
        }
        // Unlike the claim, a successful reply without coins falls back to fresh statistics, not
        // to the ones held before.
        MirrorPlayerStats(BalanceIn(result.reply).value_or(PlayerStats{}));
        if (completed) completed(std::nullopt);
    });
}

void PokerBackendManager::FollowCashOut() {
    if (_followingCashOut || !IsLogIn()) return;
    // The flag keeps a second call from starting another routine beside the first. It is set
    // before the start because the routine clears it when it ends.
    _followingCashOut = true;
    StartRoutine(ReadUntilCashedOut());
}

// Polls the account until its chips have left the tables, updating the balance shown after each
// successful read. It ends when no seat is open, when the player signs out, or after
// CASH_OUT_READS reads. With seatsOpen at 1, 1 and then 0, it makes three requests and waits twice
// between them.
engine::Routine PokerBackendManager::ReadUntilCashedOut() {
    for (int read = 0; read < CASH_OUT_READS && IsLogIn(); ++read) {
        bool answered = false;
        int seatsOpen = 0;
        // Captures the loop's local variables by reference. That holds only because the routine
        // does not leave this pass until answered is true, so the wait below must stay within the
        // same scope.
        Send("player/info", engine::Json::object(), [&, this](const auto& result) {
            // Set before the error check; a failed request that returned first would keep the
            // routine waiting forever.
            answered = true;
            if (ErrorOf(result)) return;
            MirrorPlayerStats(BalanceIn(result.reply).value_or(_playerStats));
            const engine::Json& reply = result.reply;
            if (reply.is_object() && reply.contains("seatsOpen") &&
                reply["seatsOpen"].is_number_integer())
                seatsOpen = reply["seatsOpen"].template get<int>();
        });
        co_await engine::WaitUntil{[&] { return answered; }};
        // A failed read or a reply without the field leaves the count at 0, so it ends the polling
        // as well.
        if (seatsOpen == 0) break;
        co_await engine::WaitSeconds{CASH_OUT_READ_SECONDS};
    }
    _followingCashOut = false;
}

void PokerBackendManager::UpdatePlayerDisplayName(const std::optional<std::string>& displayName,
                                                  Completion completed) {
    engine::Json body = engine::Json::object();
    // With no name to offer, the field is sent as an explicit null instead of being left out.
    body["displayName"] = displayName ? engine::Json(*displayName) : engine::Json(nullptr);
    Send("player/displayname", body, [this, displayName, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            if (completed) completed(error);
            return;
        }
        // The name in the reply wins over the one sent, and the sent one is used only when the
        // reply has none. The result may still be empty, which UpdateProfileDetailsIfNeeded checks
        // for.
        _playerName = TextOr(result.reply, "displayName", displayName.value_or(""));
        if (completed) completed(std::nullopt);
    });
}

void PokerBackendManager::UpdatePlayerAvatar(const std::string& url, Completion completed) {
    Send("player/avatar", {{"avatarUrl", url}}, [this, url, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            if (completed) completed(error);
            return;
        }
        // The device takes the new picture only after the backend accepted it, so a refusal leaves
        // the old one in place.
        SetAvatarUrl(url);
        if (completed) completed(std::nullopt);
    });
}

void PokerBackendManager::UpdatePushToken(const std::string& token, Completion completed) {
    Send("player/data", {{"data", {{"token", token}}}}, [completed](const auto& result) {
        if (completed) completed(ErrorOf(result));
    });
}

// Asks for up to 100 entries from the top and keeps them in the order of the reply.
void PokerBackendManager::GetLeadersBoard(const std::string& stats, UsersCompletion completed) {
    Send("leaderboard", {{"statistic", stats}, {"start", 0}, {"max", 100}},
         [completed](const auto& result) {
             if (!completed) return;
             if (auto error = ErrorOf(result)) return completed({}, error);
             std::vector<User> users;
             const auto& reply = result.reply;
             // The board's version filters each player's statistics: on a board of version 4, a
             // value marked 3 is left out. Without a version in the reply, 0 is used, and only
             // values marked 0 pass.
             const long long version =
                 reply.contains("version") && reply["version"].is_number_integer()
                     ? reply["version"].template get<long long>()
                     : 0;
             if (reply.contains("entries") && reply["entries"].is_array())
                 for (const auto& e : reply["entries"]) {
                     User user(TextOr(e, "playerId"), TextOr(e, "displayName"),
                               TextOr(e, "avatarUrl"));
                     user.SetStats(PlayerStats::FromDict(StatisticsDict(
                         e.is_object() && e.contains("statistics") ? e["statistics"]
                                                                   : engine::Json::array(),
                         version)));
                     users.push_back(std::move(user));
                 }
             completed(std::move(users), std::nullopt);
         });
}

// The users returned carry id, name and picture but no statistics; a reply without a friends list
// gives an empty result, not an error.
void PokerBackendManager::GetFriends(UsersCompletion completed) {
    Send("friends", {{"includeSocialFriends", true}}, [completed](const auto& result) {
        if (!completed) return;
        if (auto error = ErrorOf(result)) return completed({}, error);
        std::vector<User> users;
        if (result.reply.contains("friends") && result.reply["friends"].is_array())
            for (const auto& f : result.reply["friends"])
                users.emplace_back(TextOr(f, "playerId"), TextOr(f, "displayName"),
                                   TextOr(f, "avatarUrl"));
        completed(std::move(users), std::nullopt);
    });
}

void PokerBackendManager::SendFriendRequest(const std::string& to,
                                            FriendRequestCompletion completed) {
    Send("friends/request", {{"to", to}}, [completed](const auto& result) {
        if (!completed) return;
        if (auto error = ErrorOf(result)) return completed(false, error);
        // True means that the two are friends already. Any other state gives false without an
        // error, so callers must look at the error to tell a request still open from a failed one.
        completed(TextOr(result.reply, "state") == "accepted", std::nullopt);
    });
}

void PokerBackendManager::GetFriendRequests(FriendRequestsCompletion completed) {
    Send("friends/requests", engine::Json::object(), [completed](const auto& result) {
        if (!completed) return;
        if (auto error = ErrorOf(result)) return completed({}, error);
        // Reads both lists the same way; one that is missing or is not a list comes out empty.
        auto users = [&](const char* key) {
            std::vector<User> out;
            if (result.reply.contains(key) && result.reply[key].is_array())
                for (const auto& r : result.reply[key])
                    out.emplace_back(TextOr(r, "playerId"), TextOr(r, "displayName"),
                                     TextOr(r, "avatarUrl"));
            return out;
        };
        // The order matters to the receiver: incoming requests first, outgoing second.
        completed({users("incoming"), users("outgoing")}, std::nullopt);
    });
}

void PokerBackendManager::AnswerFriendRequest(const std::string& fromPlayerId, bool accept,
                                              Completion completed) {
    Send("friends/answer", {{"from", fromPlayerId}, {"accept", accept}},
         [completed](const auto& result) {
             if (completed) completed(ErrorOf(result));
         });
}

void PokerBackendManager::RequestRealtimeToken(const std::string& playerId, Completion completed) {
    SetDebugText("RequestRealtimeToken");
    Send("realtime/token", {{"appId", BackendSettings::ROOMS_APP_ID}},
         [this, playerId, completed](const auto& result) {
             if (auto error = ErrorOf(result)) {
                 SetDebugText("RequestRealtimeToken Failed!");
                 if (completed) completed(error);
                 return;
             }
             SetDebugText("RequestRealtimeToken Succeeded");
             // The room service gets its identity before completed runs, so the steps that follow
             // in the sign-in chain can rely on it.
             AuthenticateWithRealtime(playerId, TextOr(result.reply, "token"));
             if (completed) completed(std::nullopt);
         });
}

// The player id serves as the nickname in rooms, not the display name, which is not loaded yet at
// this point of the sign-in.
void PokerBackendManager::AuthenticateWithRealtime(const std::string& playerId,
                                                   const std::string& token) {
    platform::RoomService::Of(GetWorld()).SetNickName(playerId);
    platform::SetRealtimeAuth(GetWorld(), platform::RoomAuthValues{playerId, playerId, token});
}

// --- the daily reward and the loyalty bonus -----------------------------------------------------

void PokerBackendManager::SendReward(const std::string& operation, const engine::Json& body,
                                     RewardCompletion completed) {
    Send(operation, body, [this, completed](const auto& result) {
        if (auto error = ErrorOf(result)) {
            if (completed) completed(engine::Json::object(), error);
            return;
        }
        // The server credited the chips: its balance is the one to show, never a sum made here.
        if (auto balance = engine::JsonInt(result.reply, "balance")) {
            _playerStats.Coins = *balance;
            ResourceManager::SetCoins(*balance);
        }
        if (completed) completed(result.reply, std::nullopt);
    });
}

void PokerBackendManager::GetDailyReward(RewardCompletion completed) {
    SendReward("rewards/daily", engine::Json::object(), std::move(completed));
}

void PokerBackendManager::ClaimDailyReward(RewardCompletion completed) {
    SendReward("rewards/daily/claim", engine::Json::object(), std::move(completed));
}

void PokerBackendManager::GetLoyalty(bool startUp, RewardCompletion completed) {
    SendReward("rewards/loyalty", {{"startUp", startUp}}, std::move(completed));
}

void PokerBackendManager::ClaimLoyalty(RewardCompletion completed) {
    SendReward("rewards/loyalty/claim", engine::Json::object(), std::move(completed));
}

// --- the kept hands ------------------------------------------------------------------------------

void PokerBackendManager::SendForReply(const std::string& operation, const engine::Json& body,
                                       JsonCompletion completed) {
    Send(operation, body, [completed](const auto& result) {
        if (!completed) return;
        if (auto error = ErrorOf(result)) return completed(engine::Json::object(), error);
        completed(result.reply, std::nullopt);
    });
}

void PokerBackendManager::GetHandHistory(JsonCompletion completed) {
    SendForReply("history/list", {{"limit", HISTORY_PAGE}}, std::move(completed));
}

void PokerBackendManager::GetHand(long long handId, JsonCompletion completed) {
    SendForReply("history/hand", {{"id", handId}}, std::move(completed));
}

void PokerBackendManager::GetHistoryStats(const std::string& playerId, JsonCompletion completed) {
    engine::Json body = engine::Json::object();
    // An empty id is left out of the request, which leaves the choice of player to the backend.
    if (!playerId.empty()) body["playerId"] = playerId;
    SendForReply("history/stats", body, std::move(completed));
}

// --- title data ---------------------------------------------------------------------------------

void PokerBackendManager::LoadTitleData(Completion completed) {
    engine::Json keys = engine::Json::array();
    for (const char* k : TITLE_DATA_KEYS) keys.push_back(k);
    Send("titledata", {{"keys", keys}}, [this, completed](const auto& result) {
        // On failure nothing is stored or removed, so GetTitleDataForKey goes on returning the
        // values of the last successful load.
        if (auto error = ErrorOf(result)) {
            if (completed) completed(error);
            engine::Log("Error Load Title Data");
            return;
        }
        std::map<std::string, std::string> fetched;
        if (result.reply.contains("data") && result.reply["data"].is_object())
            for (auto it = result.reply["data"].begin(); it != result.reply["data"].end(); ++it)
                if (it->is_string()) fetched[it.key()] = it->template get<std::string>();
        StoreFetchedTitleData(fetched);
        if (completed) completed(std::nullopt);
    });
}

// Answers from the stored title data. Missing or unreadable text gives true; only an object such
// as {"tables": "relayed"} gives false.
bool PokerBackendManager::ServerDealsTables() {
    const auto text =
        PrefManager::GetString(std::string(PrefKeys::TITLE_DATA_PREFIX) + "ServerTables", "");
    const auto json = engine::ParseJson(text);
    return !(json && json->is_object() && json->value("tables", "") == "relayed");
}

// Reads the stored copy under the same prefix that UpdateTitleData writes with; the two must keep
// matching or fetched values would not be found.
std::string PokerBackendManager::GetTitleDataForKey(const std::string& key,
                                                    const std::string& def) const {
    return PrefManager::GetString(PrefKeys::TITLE_DATA_PREFIX + key, def);
}

void PokerBackendManager::UpdateTitleData(const std::string& key, const std::string& value) {
    PrefManager::SetString(PrefKeys::TITLE_DATA_PREFIX + key, value);
}

void PokerBackendManager::StoreFetchedTitleData(const std::map<std::string, std::string>& fetched) {
    // Keys absent from this answer keep their stored values, as nothing is deleted here.
    for (const auto& [key, value] : fetched) UpdateTitleData(key, value);
    auto it = fetched.find("FakeUsers");
    if (it == fetched.end()) return;
    // The text is already stored at this point. If it cannot be parsed or does not describe users,
    // only the list in memory stays as it was.
    auto json = engine::ParseJson(it->second);
    if (!json) return;
    // New users are added behind those already held, not put in their place.
    if (auto users = ZidoDizi::FakeUsers::FromJson(*json))
        _fakeUsers.insert(_fakeUsers.end(), users->users.begin(), users->users.end());
}

}  // namespace ZidoDizi
