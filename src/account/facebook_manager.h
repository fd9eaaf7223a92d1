#pragma once
// The player's social-network session: the access token, the full name and the picture
// addresses the backend sign-in needs. The network's SDK is reached through platform::SocialSdk
// and started on the first sign-in, not at start-up.
#include <functional>
#include <optional>
#include <string>

#include "platform/social_sdk.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class FacebookManager : public Singleton<FacebookManager> {
  public:
    using AccessToken = platform::SocialAccessToken;
    static constexpr const char* PERMISSIONS[] = {"public_profile", "email", "user_friends"};

    bool Initialized() const { return _initialized; }
    const std::optional<std::string>& FullName() const { return _fullName; }
    bool FBInitialized() const;
    bool IsLogIn() const { return AccessTokenNow().has_value(); }
    std::optional<AccessToken> AccessTokenNow() const;
    // The current person's large picture; empty without a session.
    std::string AvatarUrl() const;

    void Init();
    // The token, or none when the sign-in failed or was cancelled. Reported once.
    void LogIn(std::function<void(std::optional<AccessToken>)> completed);
    void LogOut();
    // The normal-size picture of any person of the network.
    static std::string BuildAvatarUrl(const std::string& playerId);

  protected:
    void OnInit() override;

  private:
    static platform::SocialSdk& Sdk();
    void SignInNow(std::function<void(std::optional<AccessToken>)> completed);

    bool _initialized = false;
    std::optional<std::string> _fullName;
};

}  // namespace ZidoDizi
