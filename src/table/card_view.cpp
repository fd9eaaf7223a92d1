/*
 * Each setter stores one of three independent values, the card, its side and its visibility, and
 * Redraw rebuilds the picture from all of them, so the setters may be called in any order.
 */
#include "table/card_view.h"

#include "account/resource_manager.h"
#include "engine/image.h"

namespace ZidoDizi {

void Card::Awake() {
    Redraw();
}

void Card::SetCardModel(std::optional<Model::Card> card) {
    _cardModel = card;
    Redraw();
}

void Card::SetFaceUp(bool faceUp) {
    _faceUp = faceUp;
    Redraw();
}

void Card::SetActive(bool active) {
    _active = active;
    Redraw();
}

void Card::Redraw() {
    auto* image = GetComponent<engine::Image>();
    // Without an Image the values are kept for a later redraw.
    if (!image) return;
    image->SetEnabled(_active);
    if (!_faceUp)
        image->SetSprite(ResourceManager::CardDeckSprite());
    else
        image->SetSprite(
            _cardModel ? ResourceManager::GetCardSprite(_cardModel->Suit(), _cardModel->Rank())
                       : nullptr);
}

}  // namespace ZidoDizi
