#pragma once
// The game's session with the backend service. This holds the device's cache of the title data;
// signing in and the requests come with the account screens.
#include <map>
#include <string>
#include <vector>

#include "account/title_models.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class PokerBackendManager : public Singleton<PokerBackendManager> {
  public:
    // Whether a backend session is signed in (none is, until sign-in is built).
    bool IsLogIn() const { return _loggedIn; }

    // The cached title data of `key`, or `def` when the cache holds nothing for it.
    std::string GetTitleDataForKey(const std::string& key, const std::string& def) const;
    // Writes fetched title data into the cache: every pair returned, nothing else touched, and
    // the filler users of "FakeUsers" appended.
    void StoreFetchedTitleData(const std::map<std::string, std::string>& fetched);

    const std::vector<FakeUser>& FakeUsers() const { return _fakeUsers; }

  private:
    void UpdateTitleData(const std::string& key, const std::string& value);

    bool _loggedIn = false;
    std::vector<FakeUser> _fakeUsers;
};

}  // namespace ZidoDizi
