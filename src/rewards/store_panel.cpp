/*
 * Shows each store tile's chips and price, and turns a tap on a tile into a purchase. A tile keeps
 * only an index and looks its product up afresh each time, so an index outside the list leaves its
 * chips text empty and its taps without effect.
 */
#include "rewards/store_panel.h"

#include "account/resource_manager.h"
#include "ui/code_extensions.h"

namespace ZidoDizi {

std::optional<Model::Product> StoreTileUI::Product() const {
    const auto products = ResourceManager::Products();
    if (_productIndex < 0 || _productIndex >= static_cast<int>(products.size()))
        return std::nullopt;
    return products[_productIndex];
}

void StoreTileUI::Awake() {
    const auto product = Product();
    if (_chips) _chips->SetText(product ? CodeExtensions::ToShortString(product->Value()) : "");
}

void StoreTileUI::OnEnable() {
    const auto product = Product();
    if (!_priceTxt || !product) return;
    const std::string price = ResourceManager::GetPriceForProduct(product->ProductId());
    // The looked-up price wins; the product's own price fills in when the lookup gives an empty
    // string.
    _priceTxt->SetText(price.empty() ? product->Price() : price);
}

void StorePanel::Awake() {
    for (auto& tile : _tiles) {
        if (!tile) continue;
        Listen(tile->Clicked, [](StoreTileUI* t) {
            const auto product = t->Product();
            if (!product) return;
            // A successful purchase has its chips on the balance already (credited once, from
            // its receipt); a failed one shows nothing.
            ResourceManager::BuyProduct(product->ProductId(), nullptr);
        });
    }
}

}  // namespace ZidoDizi
