#pragma once
// The game's side of the purchase service: it registers the chip products, starts purchases and
// reports each outcome by product id. A purchase the store delivers while nobody waits for it
// (one left over from an earlier run) is confirmed; with a redeemer it is first credited from its
// receipt, once.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "platform/purchase_service.h"

namespace ZidoDizi {

class Purchaser final : public platform::StoreListener {
  public:
    // What the backend made of a receipt: credited (with the chips, and the balance the account
    // holds since), refused for good (forged, or already redeemed), or not reached (try again at
    // the next start).
    struct Redemption {
        enum class Result { Credited, Refused, Unreachable } result = Result::Unreachable;
        int chips = 0;
        std::optional<int> balance;
    };
    using Redeemer =
        std::function<void(const platform::Purchase&, std::function<void(Redemption)>)>;

    engine::Event<const std::string&, bool> OnItemPurchased;

    Purchaser(std::vector<std::string> consumableItems, std::vector<std::string> nonConsumableItems,
              std::unique_ptr<platform::PurchaseService> service);

    const std::vector<std::string>& ConsumableItems() const { return _consumableItems; }
    const std::vector<std::string>& NonConsumableItems() const { return _nonConsumableItems; }
    bool Initialized() const { return _mStoreController && _mStoreExtensionProvider; }

    void Init();
    std::optional<std::string> GetPrice(const std::string& productId) const;
    void BuyProduct(const std::string& productId, std::function<void(bool)> completion);
    void BuyProductID(const std::string& productId);

    // Purchases are credited from their receipts by the backend when one is set (and the
    // completion of a waiting purchase then reports that credit); without it they complete as the
    // store approves them and crediting is the caller's.
    void SetRedeemer(Redeemer redeemer) { _redeemer = std::move(redeemer); }
    bool Redeems() const { return static_cast<bool>(_redeemer); }
    // Runs for every purchase the redeemer credited, waited for or not, before its outcome is
    // raised: the device balance follows the account's.
    std::function<void(const Redemption&)> Credit;

    // The service's listener.
    void OnInitialized(platform::StoreController* controller,
                       platform::ExtensionProvider* extensions) override;
    void OnInitializeFailed(platform::InitializationFailureReason reason) override;
    platform::PurchaseProcessingResult ProcessPurchase(const platform::Purchase& purchase) override;
    void OnPurchaseFailed(const std::string& productId,
                          platform::PurchaseFailureReason reason) override;

  private:
    void Finish(const platform::Purchase& purchase, bool waited, Redemption redemption);

    std::vector<std::string> _consumableItems;
    std::vector<std::string> _nonConsumableItems;
    std::unique_ptr<platform::PurchaseService> _service;
    // Held by the one Purchaser of the run, which lives as long as the resource manager.
    platform::StoreController* _mStoreController = nullptr;
    platform::ExtensionProvider* _mStoreExtensionProvider = nullptr;
    std::map<std::string, int> _waiting;  // purchases waited for, by product id
    Redeemer _redeemer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ZidoDizi
