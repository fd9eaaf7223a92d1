#pragma once
// Crediting purchases on the device while no backend checks receipts: the stand-in store's
// signature is checked with the install's secret and each transaction is credited once, its id
// kept in the preferences. A backend, once signed in, is the better judge and replaces this.
#include <string>

#include "account/purchaser.h"

namespace ZidoDizi {

class LocalReceiptLedger {
  public:
    static constexpr const char* REDEEMED_KEY = "RedeemedPurchases";
    static Purchaser::Redeemer Make(std::string storeSecret);
    // The chips a receipt is worth here, or a refusal.
    static Purchaser::Redemption Redeem(const std::string& storeSecret,
                                        const platform::Purchase& purchase);
};

}  // namespace ZidoDizi
