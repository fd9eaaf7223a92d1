#pragma once
// The in-app purchase service, shaped like the phone stores' libraries: register products, hear
// back once the store is ready, start purchases, and have each approved purchase processed by the
// game, which either completes it at once or leaves it pending until it has been credited.
// Every callback comes on the main thread, in a frame after the call that caused it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace platform {

enum class ProductType { Consumable, NonConsumable };

struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
};

struct StoreProduct {
    std::string id;
    bool availableToPurchase = true;
    std::string localizedPriceString;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
enum class PurchaseFailureReason {
    PurchasingUnavailable,
    ExistingPurchasePending,
    ProductUnavailable,
    UserCancelled,
    PaymentDeclined,
    Unknown
};
enum class PurchaseProcessingResult { Complete, Pending };

// An approved purchase. The receipt is the store's proof of it, for the backend to check.
struct Purchase {
    std::string productId;
    std::string transactionId;
    std::string receipt;
};

class StoreController {
  public:
    virtual ~StoreController() = default;
    virtual std::optional<StoreProduct> WithID(const std::string& productId) const = 0;
    virtual void InitiatePurchase(const std::string& productId) = 0;
    // Completes a purchase that ProcessPurchase left pending.
    virtual void ConfirmPendingPurchase(const std::string& transactionId) = 0;
};

// The store's platform extras; none on this desktop build.
class ExtensionProvider {
  public:
    virtual ~ExtensionProvider() = default;
};

class StoreListener {
  public:
    virtual ~StoreListener() = default;
    virtual void OnInitialized(StoreController* controller, ExtensionProvider* extensions) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
    virtual PurchaseProcessingResult ProcessPurchase(const Purchase& purchase) = 0;
    virtual void OnPurchaseFailed(const std::string& productId, PurchaseFailureReason reason) = 0;
};

class PurchaseService {
  public:
    virtual ~PurchaseService() = default;
    // The listener must outlive the service.
    virtual void Initialize(StoreListener* listener, std::vector<ProductDefinition> products) = 0;
};

// No store on this device: initialisation fails, so every purchase fails.
class UnavailablePurchaseService final : public PurchaseService {
  public:
    void Initialize(StoreListener* listener, std::vector<ProductDefinition> products) override;

  private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The store of this desktop build and of the tests. The player (or a test) decides each purchase;
// an approved one gets a receipt signed with the install's store secret, so the backend can tell
// it from a forged one. A purchase approved while the game went away before hearing of it (the
// "close" choice) stays with the store and is delivered again at the next initialisation.
class StandInStore final : public PurchaseService,
                           public StoreController,
                           public ExtensionProvider {
  public:
    enum class Outcome { Approve, Decline, Cancel, ApproveWhileClosed };
    // Asks for the outcome of a purchase of `productId`; the answer may come later.
    using Decider = std::function<void(const std::string& productId, std::function<void(Outcome)>)>;
    // Where purchases that are approved but not yet confirmed are kept between runs.
    struct PendingStore {
        std::function<std::string()> load;
        std::function<void(const std::string&)> save;
    };

    StandInStore(engine::World& world, std::string secret, Decider decider,
                 std::map<std::string, std::string> prices, PendingStore pending = {});
    ~StandInStore() override;

    void Initialize(StoreListener* listener, std::vector<ProductDefinition> products) override;
    std::optional<StoreProduct> WithID(const std::string& productId) const override;
    void InitiatePurchase(const std::string& productId) override;
    void ConfirmPendingPurchase(const std::string& transactionId) override;

    const std::vector<Purchase>& PendingPurchases() const { return _pending; }
    // A fresh random secret for an install (64 hex digits).
    static std::string NewSecret();
    // The receipt text for a purchase: {"store","transactionId","productId","signature"}.
    static std::string SignReceipt(const std::string& secret, const std::string& transactionId,
                                   const std::string& productId);

  private:
    void Deliver(Purchase purchase);
    void Save();

    engine::World& _world;
    std::string _secret;
    Decider _decider;
    std::map<std::string, std::string> _prices;
    PendingStore _pendingStore;
    StoreListener* _listener = nullptr;
    std::vector<ProductDefinition> _products;
    std::vector<Purchase> _pending;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
