/*
 * Keeps the device's chip count and avatar choice, hands out card and avatar sprites, rooms and
 * products, and runs chip purchases. OnInit fills the sprites and products and builds the
 * purchaser; the static getters reach these through Instance() and give an empty or built-in
 * result while there is none. Changes of the count made here go through SetCoins, which stores the
 * value before raising CoinsChanged; EarnCoins and CreditPurchase raise EarnedCoins after that, so
 * its listeners already read the new count.
 */
#include "account/resource_manager.h"

#include <charconv>
#include <limits>

#include "account/data_provider.h"
#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "engine/log.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {

// Held by the World rather than as globals, so a subscription belongs to the World that was
// current when it was made.
struct Events {
    engine::Event<int> coinsChanged;
    engine::Event<int> earnedCoins;
};

struct PurchaseFactory {
    std::function<std::unique_ptr<platform::PurchaseService>()> make;
};

engine::World& W() {
    return engine::World::Current();
}

constexpr int BUILT_IN_AVATAR_COUNT = 8;

}  // namespace

engine::Event<int>& ResourceManager::CoinsChanged() {
    return W().Static<Events>().coinsChanged;
}
engine::Event<int>& ResourceManager::EarnedCoins() {
    return W().Static<Events>().earnedCoins;
}

int ResourceManager::Coins() {
    return PrefManager::GetInt(PrefKeys::COINS, DEFAULT_COINS);
}

void ResourceManager::SetCoins(int value) {
    // A loss larger than the count leaves 0, and CoinsChanged then reports that 0, not the value
    // passed in.
    if (value < 0) value = 0;
    // Only the device's count: signed in, the backend keeps the balance and this follows it.
    PrefManager::SetInt(PrefKeys::COINS, value);
    engine::Debug("CURRENT coins" + std::to_string(value));
    CoinsChanged()(value);
}

void ResourceManager::EarnCoins(int coins) {
    // Added in 64 bits because the int sum could overflow: 2,147,483,000 + 1,000 is stored as
    // 2,147,483,647, while EarnedCoins still reports the full 1,000.
    const long long sum = static_cast<long long>(Coins()) + coins;
    SetCoins(static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max())));
    engine::Debug("Earned Coins:" + std::to_string(coins));
    EarnedCoins()(coins);
}

// Until the player chooses one (or an account brings its own), the default: not stored, so that
// an account signed in later gets its own rather than the one this install showed before.
std::string ResourceManager::AvatarUrl() {
    const std::string stored = PrefManager::GetString(PrefKeys::AVATAR_URL, "");
    if (!stored.empty()) return stored;
    const auto urls = AvatarUrls();
    return urls.empty() ? stored : urls[SelectedAvatar()];
}

void ResourceManager::SetAvatarUrl(const std::string& url) {
    PrefManager::SetString(PrefKeys::AVATAR_URL, url);
    // The device's choice is already stored by now and stays whatever the backend answers, since
    // no completion is passed. Signed out, nothing is sent.
    if (auto* backend = PokerBackendManager::Instance(); backend && backend->IsLogIn())
        backend->UpdatePlayerAvatar(url, nullptr);
}

std::vector<std::string> ResourceManager::AvatarUrls() {
    std::vector<std::string> urls;
    const std::size_t n = Avatars().size();
    // The number is the index in Avatars(), which GetAvatarByUrl reads back out of the url.
    for (std::size_t i = 0; i < n; ++i) urls.push_back("local/" + std::to_string(i));
    return urls;
}

std::vector<engine::SpriteRef> ResourceManager::Avatars() {
    auto* rm = Instance();
    return rm ? rm->_avatars : std::vector<engine::SpriteRef>{};
}

int ResourceManager::SelectedAvatar() {
    // An index into Avatars(), or 0 when there are none, so callers check for an empty list first.
    // Signing in replaces the install's id with the player's, which can change the face shown by
    // default.
    return DefaultAvatarFor(PlayerOrDevice(), static_cast<int>(Avatars().size()));
}

// The player's id once signed in; before that the install's, which names its guest account.
std::string ResourceManager::PlayerOrDevice() {
    auto* backend = PokerBackendManager::Instance();
    if (backend && !backend->PlayerId().empty()) return backend->PlayerId();
    return W().App().DeviceUniqueIdentifier();
}

// From the id rather than a random draw: players who never chose a face get different ones
// (a random draw from a seed every bot and test shares gave them all the same), and a player
// the same one on every device.
int ResourceManager::DefaultAvatarFor(const std::string& id, int count) {
    if (count <= 0) return 0;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same on every machine
    for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ull;
    // The remainder keeps the index within 0 to count - 1; an empty id with 8 avatars gives 5.
    // Changing the number of avatars therefore gives many players another default face.
    return static_cast<int>(hash % static_cast<std::uint64_t>(count));
}

std::string ResourceManager::AvatarUrlOf(const std::string& playerId,
                                         const std::string& chosenUrl) {
    const int count = static_cast<int>(Avatars().size());
    // With no avatars loaded there is no index to name, so the empty url goes back as it came.
    if (!chosenUrl.empty() || count == 0) return chosenUrl;
    return "local/" + std::to_string(DefaultAvatarFor(playerId, count));
}

engine::SpriteRef ResourceManager::GetAvatarByUrl(const std::string& url) {
    // The part after the last slash, or the whole url without one, must be a plain index:
    // "local/3" gives avatar 3, while "local/", "local/3x" and an index past the end give null.
    const std::string piece =
        url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
    int index = -1;
    const char* end = piece.data() + piece.size();
    auto [ptr, ec] = std::from_chars(piece.data(), end, index);
    if (piece.empty() || ec != std::errc() || ptr != end) return nullptr;
    const auto avatars = Avatars();
    if (index < 0 || index >= static_cast<int>(avatars.size())) return nullptr;
    return avatars[index];
}

bool ResourceManager::IsLocalUrl(const std::string& url) {
    return url.starts_with("local");
}

engine::SpriteRef ResourceManager::CardDeckSprite() {
    auto* rm = Instance();
    return rm ? rm->_cardDeckSprite : nullptr;
}

engine::SpriteRef ResourceManager::GetCardSprite(Model::CardSuit suit, Model::CardRank rank) {
    auto* rm = Instance();
    // Faces are stored from rank 8 up, seven to a suit: 8 is index 0 and 14 is index 6. OnInit
    // names them by the same offset, so the two must change together.
    const int i = static_cast<int>(rank) - 8;
    if (!rm || i < 0 || i >= 7) return nullptr;
    for (const auto& s : rm->_cardsSuitCardSprites)
        if (s.suit == suit) return s.cardSprites[i];
    return nullptr;
}

std::vector<Model::RoomInfo> ResourceManager::RoomInfos() {
    auto* rm = Instance();
    const auto builtIn = rm ? rm->_defaultRoomInfos : RoomInfos::BuiltIn();
    // A room list found by DataProvider replaces the default one whole; the two are not merged.
    if (auto cached = DataProvider::GetValue<RoomInfosJson>("RoomInfos")) return cached->_roomInfos;
    return builtIn;
}

std::optional<Model::RoomInfo> ResourceManager::GetRoomInfoById(const std::string& id) {
    for (const auto& r : RoomInfos())
        if (r.Id() == id) return r;
    return std::nullopt;
}

std::vector<Model::Product> ResourceManager::Products() {
    auto* rm = Instance();
    return rm ? rm->_products : std::vector<Model::Product>{};
}

std::string ResourceManager::GetPriceForProduct(const std::string& productId) {
    auto* rm = Instance();
    if (!rm || !rm->_purchaser) return {};
    // Empty both for an unknown product and while the store has not finished initializing, so an
    // empty price may be filled in later.
    return rm->_purchaser->GetPrice(productId).value_or("");
}

void ResourceManager::BuyProduct(const std::string& productId,
                                 std::function<void(bool)> completed) {
    auto* rm = Instance();
    if (!rm || !rm->_purchaser) {
        if (completed) completed(false);
        return;
    }
    if (rm->_purchaser->Redeems()) {
        // The backend credits it from the receipt (the purchaser's Credit) before this succeeds.
        rm->_purchaser->BuyProduct(productId, std::move(completed));
        return;
    }
    // The chips are looked up before the purchase starts and captured by value, so the amount does
    // not depend on the product list when the store answers. An id not in the list earns 0.
    int chips = 0;
    for (const auto& p : Products())
        if (p.ProductId() == productId) chips = p.Value();
    rm->_purchaser->BuyProduct(productId, [chips, completed](bool success) {
        // Chips first, so that the completion already sees the new count.
        if (success) EarnCoins(chips);
        if (completed) completed(success);
    });
}

void ResourceManager::CreditPurchase(int chips, int balance) {
    // Sets the balance given instead of adding to the count: with 1,000 chips credited and a
    // balance of 1,500, the device shows 1,500 whatever it held. The chips serve only the log and
    // the EarnedCoins event.
    SetCoins(balance);
    engine::Debug("Earned Coins:" + std::to_string(chips));
    EarnedCoins()(chips);
}

void ResourceManager::UsePurchaseService(
    engine::World& world, std::function<std::unique_ptr<platform::PurchaseService>()> make) {
    // OnInit asks for the factory once, so it has to be set before the manager is initialized; a
    // later one does not replace the purchaser's service.
    world.Static<PurchaseFactory>().make = std::move(make);
}

engine::SpriteRef ResourceManager::Named(std::string name) {
    auto s = std::make_shared<engine::Sprite>();
    s->name = std::move(name);
    return s;
}

void ResourceManager::OnInit() {
    // Built-in sprites fill only what is still empty, so sprites already in place are kept. The
    // products below are appended instead.
    if (_avatars.empty())
        for (int i = 0; i < BUILT_IN_AVATAR_COUNT; ++i)
            _avatars.push_back(Named("avatar " + std::to_string(i)));
    if (_cardsSuitCardSprites.empty()) {
        for (int s = 0; s < Model::SUIT_COUNT; ++s) {
            CardSuitCardSprites faces{static_cast<Model::CardSuit>(s), {}};
            for (int r = 0; r < 7; ++r)
                faces.cardSprites[r] =
                    Named("card " + std::to_string(r + 8) + " " + std::to_string(s));
            _cardsSuitCardSprites.push_back(std::move(faces));
        }
    }
    if (!_cardDeckSprite) _cardDeckSprite = Named("card back");

    const auto products = Store::Default();
    _products.insert(_products.end(), products.begin(), products.end());
    auto& factory = GetWorld().Static<PurchaseFactory>().make;
    std::vector<std::string> ids;
    for (const auto& p : _products) ids.push_back(p.ProductId());
    // All products are registered as consumables, so each can be bought again. Without a factory
    // the purchaser gets null and puts its unavailable service in place.
    _purchaser = std::make_unique<ZidoDizi::Purchaser>(std::move(ids), std::vector<std::string>{},
                                                       factory ? factory() : nullptr);
    _purchaser->Credit = [](const ZidoDizi::Purchaser::Redemption& r) {
        // A reported balance already includes the chips, so it is shown as it is; adding them
        // again would count them twice. Only without one are they added to the device's count.
        if (r.balance)
            CreditPurchase(r.chips, *r.balance);
        else
            EarnCoins(r.chips);
    };
}

}  // namespace ZidoDizi
