#include "platform/purchase_service.h"

#include <sodium.h>

#include <algorithm>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"

namespace platform {
namespace {

// sodium_bin2hex also writes a closing zero, so the buffer has one character more than the digits
// and drops it afterwards: 16 bytes need 33 characters and return 32.
std::string Hex(const unsigned char* data, std::size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, n);
    out.pop_back();
    return out;
}

std::string NewTransactionId() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

}  // namespace

void UnavailablePurchaseService::Initialize(StoreListener* listener,
                                            std::vector<ProductDefinition>) {
    // The posted task holds a weak reference, so it does nothing when the service is destroyed
    // before the task runs.
    std::weak_ptr<bool> alive = _alive;
    engine::World::Current().Post([alive, listener] {
        if (alive.lock() && listener)
            listener->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
    });
}

StandInStore::StandInStore(engine::World& world, std::string secret, Decider decider,
                           std::map<std::string, std::string> prices, PendingStore pending)
    : _world(world),
      _secret(std::move(secret)),
      _decider(std::move(decider)),
      _prices(std::move(prices)),
      _pendingStore(std::move(pending)) {
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    if (!_pendingStore.load) return;
    // What an earlier run left approved and unconfirmed; a file that does not read is no
    // purchase (a receipt the store cannot vouch for would be refused by the backend anyway).
    const auto json = engine::ParseJson(_pendingStore.load());
    if (!json || !json->is_array()) return;
    for (const auto& p : *json) {
        if (!p.is_object()) continue;
        Purchase purchase{engine::JsonString(p, "productId").value_or(""),
                          engine::JsonString(p, "transactionId").value_or(""),
                          engine::JsonString(p, "receipt").value_or("")};
        // An entry needs both ids to be kept, since the transaction id is what confirms it later;
        // one without a receipt still loads.
        if (!purchase.productId.empty() && !purchase.transactionId.empty())
            _pending.push_back(std::move(purchase));
    }
}

StandInStore::~StandInStore() = default;

std::string StandInStore::NewSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

// The signature is an HMAC-SHA256 over "standin:<transaction>:<product>", so transaction ab12 for
// product coins signs "standin:ab12:coins". The secret's characters are the key as they stand, not
// decoded from hex; the init, update and final calls are used because they accept a key of any
// length. Changing the message layout changes the signature of every receipt.
std::string StandInStore::SignReceipt(const std::string& secret, const std::string& transactionId,
                                      const std::string& productId) {
    const std::string message = "standin:" + transactionId + ":" + productId;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    engine::Json receipt = {{"store", "standin"},
                            {"transactionId", transactionId},
                            {"productId", productId},
                            {"signature", Hex(mac, sizeof mac)}};
    return receipt.dump();
}

void StandInStore::Initialize(StoreListener* listener, std::vector<ProductDefinition> products) {
    _listener = listener;
    _products = std::move(products);
    std::weak_ptr<bool> alive = _alive;
    _world.Post([this, alive] {
        if (!alive.lock() || !_listener) return;
        _listener->OnInitialized(this, this);
        // Purchases the game never confirmed are handed over again, as a phone store does.
        const auto leftOver = _pending;
        // Walks a copy, because ConfirmPendingPurchase erases from _pending during the loop. The
        // copy is taken after OnInitialized, so a purchase confirmed in that callback is not
        // handed over again.
        for (const auto& p : leftOver) {
            if (_listener->ProcessPurchase(p) == PurchaseProcessingResult::Complete)
                ConfirmPendingPurchase(p.transactionId);
        }
    });
}

// Finds only products passed to Initialize. One without a listed price is still offered, with an
// empty price string.
std::optional<StoreProduct> StandInStore::WithID(const std::string& productId) const {
    for (const auto& p : _products) {
        if (p.id != productId) continue;
        auto price = _prices.find(productId);
        return StoreProduct{p.id, true, price == _prices.end() ? "" : price->second};
    }
    return std::nullopt;
}

void StandInStore::InitiatePurchase(const std::string& productId) {
    std::weak_ptr<bool> alive = _alive;
    // The decider may keep this function and call it later, so it captures the product id by
    // value.
    auto answer = [this, alive, productId](Outcome outcome) {
        // The answer is heard in the next frame, as a store's would be.
        _world.Post([this, alive, productId, outcome] {
            if (!alive.lock() || !_listener) return;
            switch (outcome) {
                case Outcome::Decline:
                    _listener->OnPurchaseFailed(productId, PurchaseFailureReason::PaymentDeclined);
                    return;
                case Outcome::Cancel:
                    _listener->OnPurchaseFailed(productId, PurchaseFailureReason::UserCancelled);
                    return;
                case Outcome::Approve:
                case Outcome::ApproveWhileClosed: {
                    const std::string id = NewTransactionId();
                    Purchase p{productId, id, SignReceipt(_secret, id, productId)};
                    _pending.push_back(p);
                    // Saved before delivery, so an approved purchase outlasts a game that stops
                    // while processing it. ApproveWhileClosed ends here, and the listener first
                    // sees the purchase at the next Initialize.
                    Save();
                    if (outcome == Outcome::Approve) Deliver(std::move(p));
                    return;
                }
            }
        });
    };
    if (_decider)
        _decider(productId, std::move(answer));
    else
        answer(Outcome::Cancel);
}

// Takes its own copy: confirming erases the entry from _pending while the transaction id is still
// being compared, so a reference into that list would not do. A Pending result leaves the entry
// there until the game confirms it.
void StandInStore::Deliver(Purchase purchase) {
    if (_listener->ProcessPurchase(purchase) == PurchaseProcessingResult::Complete)
        ConfirmPendingPurchase(purchase.transactionId);
}

void StandInStore::ConfirmPendingPurchase(const std::string& transactionId) {
    const auto before = _pending.size();
    std::erase_if(_pending, [&](const Purchase& p) { return p.transactionId == transactionId; });
    // An unknown or already confirmed id removes nothing, and then nothing is written.
    if (_pending.size() != before) Save();
}

// Writes the whole list each time, under the same three keys the constructor reads. Without a save
// function, pending purchases last only as long as this object.
void StandInStore::Save() {
    if (!_pendingStore.save) return;
    engine::Json list = engine::Json::array();
    for (const auto& p : _pending)
        list.push_back({{"productId", p.productId},
                        {"transactionId", p.transactionId},
                        {"receipt", p.receipt}});
    _pendingStore.save(list.dump());
}

}  // namespace platform
