#pragma once
// The chip store: one tile per product with its chips and price; a tap buys it and, when the
// purchase goes through, credits the chips.
#include <optional>
#include <vector>

#include "account/title_models.h"
#include "engine/event.h"
#include "engine/pointer_handler.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class StoreTileUI : public engine::Component, public engine::PointerHandler {
  public:
    engine::Event<StoreTileUI*> Clicked;
    std::optional<Model::Product> Product() const;
    void Wire(int productIndex, engine::Text* price, engine::Text* chips) {
        _productIndex = productIndex;
        _priceTxt = price;
        _chips = chips;
    }
    void OnPointerClick(engine::Vec2) override { Clicked(this); }

  protected:
    void Awake() override;
    void OnEnable() override;

  private:
    int _productIndex = 0;
    engine::Ref<engine::Text> _priceTxt;
    engine::Ref<engine::Text> _chips;
};

class StorePanel : public ShowHidable {
  public:
    void Wire(std::vector<StoreTileUI*> tiles) { _tiles.assign(tiles.begin(), tiles.end()); }

  protected:
    void Awake() override;

  private:
    std::vector<engine::Ref<StoreTileUI>> _tiles;
};

}  // namespace ZidoDizi
