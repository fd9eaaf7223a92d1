#include "account/poker_backend_manager.h"

#include "account/pref_manager.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {
struct SessionEvents {
    engine::Event<> loggedIn;
    engine::Event<> loggedOut;
};
}  // namespace

engine::Event<>& PokerBackendManager::LoggedIn() {
    return engine::World::Current().Static<SessionEvents>().loggedIn;
}
engine::Event<>& PokerBackendManager::LoggedOut() {
    return engine::World::Current().Static<SessionEvents>().loggedOut;
}

PokerBackendManager::LoginMethod PokerBackendManager::LastLogInMethod() {
    const int v = PrefManager::GetInt(PrefKeys::LAST_LOG_IN_METHOD, 0);
    return v >= 0 && v <= 3 ? static_cast<LoginMethod>(v) : LoginMethod::None;
}

void PokerBackendManager::Unavailable(Completion completed) {
    GetWorld().Post([completed = std::move(completed)] {
        if (completed) completed(BackendError{UNAVAILABLE});
    });
}

void PokerBackendManager::LogInAsGuest(const std::string&, Completion completed) {
    Unavailable(std::move(completed));
}

void PokerBackendManager::LogInBackendUser(const std::string&, const std::string&,
                                           Completion completed) {
    Unavailable(std::move(completed));
}

void PokerBackendManager::RegisterBackendUser(const std::string&, const std::string&,
                                              const std::string&, Completion completed) {
    Unavailable(std::move(completed));
}

void PokerBackendManager::LogInWithFacebook(Completion completed) {
    Unavailable(std::move(completed));
}

void PokerBackendManager::ConnectToFacebook(std::function<void(bool)> completed) {
    Unavailable([completed = std::move(completed)](auto) {
        if (completed) completed(false);
    });
}

void PokerBackendManager::TryAutoLogIn(std::function<void(bool)> completed) {
    if (LastLogInMethod() == LoginMethod::None) {
        if (completed) completed(false);
        return;
    }
    Unavailable([completed = std::move(completed)](auto) {
        if (completed) completed(false);
    });
}

std::string PokerBackendManager::GetTitleDataForKey(const std::string& key,
                                                    const std::string& def) const {
    return PrefManager::GetString(PrefKeys::TITLE_DATA_PREFIX + key, def);
}

void PokerBackendManager::UpdateTitleData(const std::string& key, const std::string& value) {
    PrefManager::SetString(PrefKeys::TITLE_DATA_PREFIX + key, value);
}

void PokerBackendManager::StoreFetchedTitleData(const std::map<std::string, std::string>& fetched) {
    for (const auto& [key, value] : fetched) UpdateTitleData(key, value);
    auto it = fetched.find("FakeUsers");
    if (it == fetched.end()) return;
    auto json = engine::ParseJson(it->second);
    if (!json) return;
    if (auto users = ZidoDizi::FakeUsers::FromJson(*json))
        _fakeUsers.insert(_fakeUsers.end(), users->users.begin(), users->users.end());
}

}  // namespace ZidoDizi
