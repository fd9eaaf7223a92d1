/*
 * Looks keys up through PokerBackendManager, whose instance is fetched on each call, so its later
 * creation takes effect at once.
 */
#include "account/data_provider.h"

#include "account/poker_backend_manager.h"

namespace ZidoDizi {

std::string DataProvider::GetValue(const std::string& key, const std::string& def) {
    auto* backend = PokerBackendManager::Instance();
    if (!backend) return def;
    return backend->GetTitleDataForKey(key, def);
}

}  // namespace ZidoDizi
