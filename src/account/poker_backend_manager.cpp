#include "account/poker_backend_manager.h"

#include "account/pref_manager.h"

namespace ZidoDizi {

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
