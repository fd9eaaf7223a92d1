#include "account/purchaser.h"

#include "engine/log.h"

namespace ZidoDizi {

Purchaser::Purchaser(std::vector<std::string> consumableItems,
                     std::vector<std::string> nonConsumableItems,
                     std::unique_ptr<platform::PurchaseService> service)
    : _consumableItems(std::move(consumableItems)),
      _nonConsumableItems(std::move(nonConsumableItems)),
      _service(service ? std::move(service)
                       : std::make_unique<platform::UnavailablePurchaseService>()) {
    Init();
}

void Purchaser::Init() {
    if (Initialized()) return;
    std::vector<platform::ProductDefinition> products;
    for (const auto& id : _consumableItems)
        products.push_back({id, platform::ProductType::Consumable});
    for (const auto& id : _nonConsumableItems)
        products.push_back({id, platform::ProductType::NonConsumable});
    _service->Initialize(this, std::move(products));
}

void Purchaser::OnInitialized(platform::StoreController* controller,
                              platform::ExtensionProvider* extensions) {
    _mStoreController = controller;
    _mStoreExtensionProvider = extensions;
}

void Purchaser::OnInitializeFailed(platform::InitializationFailureReason) {
    engine::Log("OnInilized Failed");
}

std::optional<std::string> Purchaser::GetPrice(const std::string& productId) const {
    if (!Initialized()) return std::nullopt;
    auto product = _mStoreController->WithID(productId);
    if (!product) return std::nullopt;
    return product->localizedPriceString;
}

void Purchaser::BuyProduct(const std::string& productId, std::function<void(bool)> completion) {
    // One waiter per call: it leaves at the first outcome for its own product id.
    auto id = std::make_shared<engine::ConnectionId>(0);
    ++_waiting[productId];
    *id = OnItemPurchased.Subscribe(
        [this, id, productId, completion](const std::string& purchased, bool success) {
            if (purchased != productId) return;
            OnItemPurchased.Unsubscribe(*id);
            if (--_waiting[productId] <= 0) _waiting.erase(productId);
            if (completion) completion(success);
        });
    BuyProductID(productId);
}

void Purchaser::BuyProductID(const std::string& productId) {
    if (!Initialized()) {
        OnItemPurchased(productId, false);
        Init();
        return;
    }
    auto product = _mStoreController->WithID(productId);
    if (product && product->availableToPurchase)
        _mStoreController->InitiatePurchase(productId);
    else
        OnItemPurchased(productId, false);
}

platform::PurchaseProcessingResult Purchaser::ProcessPurchase(const platform::Purchase& purchase) {
    engine::Debug("Purchased Product:" + purchase.productId);
    const bool waited = _waiting.contains(purchase.productId);
    if (!_redeemer) {
        // Nobody to check the receipt: a waiting purchase succeeds, a left-over one is confirmed
        // without chips (there is no way to know it was not paid for already).
        if (waited) OnItemPurchased(purchase.productId, true);
        return platform::PurchaseProcessingResult::Complete;
    }
    std::weak_ptr<bool> alive = _alive;
    _redeemer(purchase, [this, alive, purchase, waited](Redemption r) {
        if (alive.lock()) Finish(purchase, waited, r);
    });
    return platform::PurchaseProcessingResult::Pending;
}

void Purchaser::Finish(const platform::Purchase& purchase, bool waited, Redemption r) {
    using Result = Redemption::Result;
    // A refused receipt will never be credited: confirm it so that the store stops offering it.
    // One the backend did not hear stays pending and comes back at the next start.
    if (r.result != Result::Unreachable && _mStoreController)
        _mStoreController->ConfirmPendingPurchase(purchase.transactionId);
    const bool credited = r.result == Result::Credited;
    if (credited && r.chips > 0 && Credit) Credit(r);
    if (waited) OnItemPurchased(purchase.productId, credited);
}

void Purchaser::OnPurchaseFailed(const std::string& productId, platform::PurchaseFailureReason) {
    OnItemPurchased(productId, false);
}

}  // namespace ZidoDizi
