/*
 * Redeems purchases on the device, running the done callback before the redeemer returns. A
 * receipt has to pass each check in turn: it parses and names the purchased product, its signature
 * equals one made anew with the secret, the product is worth chips, and its transaction is not in
 * the ledger yet. The ledger is a JSON array in the preferences and changes only for a credited
 * purchase.
 */
#include "account/local_receipt_ledger.h"

#include <algorithm>

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/json.h"
#include "engine/log.h"

namespace ZidoDizi {

Purchaser::Redeemer LocalReceiptLedger::Make(std::string storeSecret) {
    return [storeSecret](const platform::Purchase& purchase,
                         std::function<void(Purchaser::Redemption)> done) {
        done(Redeem(storeSecret, purchase));
    };
}

Purchaser::Redemption LocalReceiptLedger::Redeem(const std::string& storeSecret,
                                                 const platform::Purchase& purchase) {
    using Result = Purchaser::Redemption::Result;
    const auto receipt = engine::ParseJson(purchase.receipt);
    const auto given =
        receipt ? engine::JsonString(*receipt, "signature") : std::optional<std::string>();
    const auto transaction =
        receipt ? engine::JsonString(*receipt, "transactionId") : std::optional<std::string>();
    const auto product =
        receipt ? engine::JsonString(*receipt, "productId") : std::optional<std::string>();
    if (!given || !transaction || !product || *product != purchase.productId) {
        engine::Log("A purchase receipt that does not read was refused");
        return {Result::Refused, 0};
    }
    // Signs the receipt's own transaction and product again and compares just the signature field,
    // so the rest of the receipt's layout does not matter.
    const auto expected =
        engine::ParseJson(platform::StandInStore::SignReceipt(storeSecret, *transaction, *product));
    if (!expected || engine::JsonString(*expected, "signature") != given) {
        engine::Log("A purchase receipt the store did not sign was refused");
        return {Result::Refused, 0};
    }
    // Stays 0 for a product that is not in the list, which the test below refuses.
    int chips = 0;
    for (const auto& p : ResourceManager::Products())
        if (p.ProductId() == *product) chips = p.Value();
    if (chips <= 0) return {Result::Refused, 0};

    auto ledger = engine::ParseJson(PrefManager::GetString(REDEEMED_KEY, "[]"));
    if (!ledger || !ledger->is_array()) ledger = engine::Json::array();
    if (std::find(ledger->begin(), ledger->end(), *transaction) != ledger->end())
        return {Result::Refused, 0};
    // Recorded before Credited is returned: "T1" offered twice gives the chips the first time and
    // Refused the second.
    ledger->push_back(*transaction);
    PrefManager::SetString(REDEEMED_KEY, ledger->dump());
    return {Result::Credited, chips};
}

}  // namespace ZidoDizi
