#pragma once
// The in-app purchase service for the chip products (all consumable).
#include <functional>
#include <string>
#include <vector>

namespace platform {

class PurchaseService {
  public:
    virtual ~PurchaseService() = default;
    virtual void Initialize(const std::vector<std::string>& consumableProductIds) = 0;
    // The store's display price, or empty when the store offers none.
    virtual std::string GetPrice(const std::string& productId) const = 0;
    // The completion reports whether the purchase went through; it may come in a later frame.
    virtual void Buy(const std::string& productId, std::function<void(bool)> completed) = 0;
};

// No store on this device: prices are unknown and every purchase fails.
class UnavailablePurchaseService final : public PurchaseService {
  public:
    void Initialize(const std::vector<std::string>&) override {}
    std::string GetPrice(const std::string&) const override { return {}; }
    void Buy(const std::string&, std::function<void(bool)> completed) override {
        if (completed) completed(false);
    }
};

}  // namespace platform
