/*
 * Declares the tiles for the stake levels and the panel that holds them. A tile keeps only its
 * room id and reports clicks through its event; the panel listens to its tiles and hands an
 * affordable level's id to whoever set the listener.
 */
#pragma once
// The stake levels to choose from for an online table.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/title_models.h"
#include "engine/event.h"
#include "engine/pointer_handler.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace Menu {

class RoomTileUI : public engine::Component, public engine::PointerHandler {
  public:
    engine::Event<RoomTileUI*> Clicked;
    // Looked up by id on each call; empty when the id is unknown, which callers must check.
    std::optional<ZidoDizi::Model::RoomInfo> RoomInfo() const;
    const std::string& RoomId() const { return _roomId; }
    void Wire(std::string roomId, engine::Text* name, engine::Text* chips) {
        _roomId = std::move(roomId);
        _nameTxt = name;
        _chipsTxt = chips;
    }
    void OnPointerClick(engine::Vec2) override { Clicked(this); }

  protected:
    void Awake() override;

  private:
    std::string _roomId;
    engine::Ref<engine::Text> _nameTxt;
    engine::Ref<engine::Text> _chipsTxt;
};

class RoomSelectionPanel : public ZidoDizi::ShowHidable {
  public:
    using RoomSelectedDelegate = std::function<void(const std::string& roomInfoId)>;
    // Holds a single listener, so setting it replaces the one before. It may be empty, and a click
    // on an affordable level then does nothing.
    RoomSelectedDelegate RoomSelectedListener;

    // Must come before Awake, which subscribes only to the tiles present at that time.
    void Wire(std::vector<RoomTileUI*> tiles) { _roomTileUis.assign(tiles.begin(), tiles.end()); }
    void OnTileClicked(RoomTileUI* tile);

  protected:
    void Awake() override;

  private:
    std::vector<engine::Ref<RoomTileUI>> _roomTileUis;
};

}  // namespace Menu
