#pragma once
// The game's shared resources and the player's chip balance: avatars and their addresses, card
// pictures, stake levels, store products and the purchase service.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/purchaser.h"
#include "account/title_models.h"
#include "cards/card.h"
#include "engine/event.h"
#include "engine/sprite.h"
#include "platform/purchase_service.h"
#include "ui/singleton.h"

namespace ZidoDizi {

struct CardSuitCardSprites {
    Model::CardSuit suit = Model::CardSuit::Clubs;
    std::array<engine::SpriteRef, 7> cardSprites;  // by rank minus 8: eight first, ace last
};

class ResourceManager : public Singleton<ResourceManager> {
  public:
    static constexpr int DEFAULT_COINS = 10000;

    // The chip balance, never below 0.
    static int Coins();
    static void SetCoins(int value);
    // Adds a signed amount; the result is kept between 0 and the largest balance.
    static void EarnCoins(int coins);
    static engine::Event<int>& CoinsChanged();
    static engine::Event<int>& EarnedCoins();

    static std::string AvatarUrl();
    static void SetAvatarUrl(const std::string& url);
    static std::vector<std::string> AvatarUrls();
    static std::vector<engine::SpriteRef> Avatars();
    // The built-in avatar of a player who has not chosen one: picked from the player id (the
    // install's device id before a sign-in).
    static int SelectedAvatar();
    static int DefaultAvatarFor(const std::string& id, int count);
    // What another player's tile shows: the picture the player chose, else that player's default.
    static std::string AvatarUrlOf(const std::string& playerId, const std::string& chosenUrl);
    static engine::SpriteRef GetAvatarByUrl(const std::string& url);
    static bool IsLocalUrl(const std::string& url);

    static engine::SpriteRef CardDeckSprite();
    static engine::SpriteRef GetCardSprite(Model::CardSuit suit, Model::CardRank rank);

    static std::vector<Model::RoomInfo> RoomInfos();
    static std::optional<Model::RoomInfo> GetRoomInfoById(const std::string& id);

    static std::vector<Model::Product> Products();
    static std::string GetPriceForProduct(const std::string& productId);
    // One purchase; on success its chips are on the balance before `completed` runs.
    static void BuyProduct(const std::string& productId, std::function<void(bool)> completed);
    // A purchase the backend credited: the balance becomes the account's, and the chips count
    // as earned (the loyalty bonus).
    static void CreditPurchase(int chips, int balance);
    ZidoDizi::Purchaser* Purchaser() const { return _purchaser.get(); }

    // Which purchase service start-up creates in this World (none available by default).
    static void UsePurchaseService(
        engine::World& world, std::function<std::unique_ptr<platform::PurchaseService>()> make);

    // Scene data, set before the manager wakes; what is left unset gets plain named pictures.
    void SetAvatars(std::vector<engine::SpriteRef> avatars) { _avatars = std::move(avatars); }
    void SetCardSprites(std::vector<CardSuitCardSprites> faces, engine::SpriteRef back) {
        _cardsSuitCardSprites = std::move(faces);
        _cardDeckSprite = std::move(back);
    }
    void SetDefaultRoomInfos(std::vector<Model::RoomInfo> levels) {
        _defaultRoomInfos = std::move(levels);
    }

  protected:
    void OnInit() override;

  private:
    static std::string PlayerOrDevice();
    static engine::SpriteRef Named(std::string name);

    std::vector<CardSuitCardSprites> _cardsSuitCardSprites;
    engine::SpriteRef _cardDeckSprite;
    std::vector<engine::SpriteRef> _avatars;
    std::vector<Model::RoomInfo> _defaultRoomInfos = RoomInfos::BuiltIn();
    std::vector<Model::Product> _products;
    std::unique_ptr<ZidoDizi::Purchaser> _purchaser;
};

}  // namespace ZidoDizi
