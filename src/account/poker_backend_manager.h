#pragma once
// The game's session with the backend service, and the device's cache of its title data. It
// shows nothing itself: every request reports to the completion the calling screen gives.
//
// This build has no backend service behind it: every sign-in reports an error at the next frame,
// and the session stays signed out.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/title_models.h"
#include "engine/event.h"
#include "ui/singleton.h"

namespace ZidoDizi {

struct BackendError {
    std::string ErrorMessage;
};

class PokerBackendManager : public Singleton<PokerBackendManager> {
  public:
    enum class LoginMethod : int { None = 0, Guest = 1, Facebook = 2, Email = 3 };
    using Completion = std::function<void(std::optional<BackendError>)>;

    static constexpr const char* UNAVAILABLE = "The game's online services are not available";

    static engine::Event<>& LoggedIn();
    static engine::Event<>& LoggedOut();

    bool IsLogIn() const { return _loggedIn; }
    const std::string& PlayerName() const { return _playerName; }
    LoginMethod MLoginMethod() const { return _mLoginMethod; }
    static LoginMethod LastLogInMethod();

    void LogInAsGuest(const std::string& displayName, Completion completed);
    void LogInBackendUser(const std::string& email, const std::string& password,
                          Completion completed);
    void RegisterBackendUser(const std::string& displayName, const std::string& email,
                             const std::string& password, Completion completed);
    void LogInWithFacebook(Completion completed);
    void ConnectToFacebook(std::function<void(bool)> completed);
    // One sign-in with the last method; reports whether the session is signed in.
    void TryAutoLogIn(std::function<void(bool)> completed);

    // The cached title data of `key`, or `def` when the cache holds nothing for it.
    std::string GetTitleDataForKey(const std::string& key, const std::string& def) const;
    // Writes fetched title data into the cache: every pair returned, nothing else touched, and
    // the filler users of "FakeUsers" appended.
    void StoreFetchedTitleData(const std::map<std::string, std::string>& fetched);

    const std::vector<FakeUser>& FakeUsers() const { return _fakeUsers; }

  private:
    void UpdateTitleData(const std::string& key, const std::string& value);
    // Reports the failure at the next frame, as a request to the service would.
    void Unavailable(Completion completed);

    bool _loggedIn = false;
    std::string _playerName;
    LoginMethod _mLoginMethod = LoginMethod::None;
    std::vector<FakeUser> _fakeUsers;
};

}  // namespace ZidoDizi
