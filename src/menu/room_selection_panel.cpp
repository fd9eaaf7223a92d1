/*
 * Shows the stake levels as tiles and passes on the chosen one. A tile click reaches
 * OnTileClicked, which compares the level's chips with the player's coins, then either calls
 * RoomSelectedListener or offers the store in a pop-up.
 */
#include "menu/room_selection_panel.h"

#include "account/resource_manager.h"
#include "menu/shared_ui_manager.h"
#include "ui/code_extensions.h"

namespace Menu {

std::optional<ZidoDizi::Model::RoomInfo> RoomTileUI::RoomInfo() const {
    return ZidoDizi::ResourceManager::GetRoomInfoById(_roomId);
}

// The labels are filled once, so Wire must have set the room id and the texts before this runs. An
// unknown id leaves them blank.
void RoomTileUI::Awake() {
    const auto info = RoomInfo();
    if (_nameTxt) _nameTxt->SetText(info ? info->Name() : "");
    if (_chipsTxt)
        _chipsTxt->SetText(info ? ZidoDizi::CodeExtensions::ToShortString(info->Chips()) : "");
}

void RoomSelectionPanel::Awake() {
    for (auto& tile : _roomTileUis)
        if (tile) Listen(tile->Clicked, [this](RoomTileUI* t) { OnTileClicked(t); });
}

void RoomSelectionPanel::OnTileClicked(RoomTileUI* tile) {
    const auto info = tile->RoomInfo();
    if (!info) return;
    // Having exactly the level's chips is enough: at 500, a player with 499 gets the pop-up.
    if (ZidoDizi::ResourceManager::Coins() < info->Chips()) {
        auto* popUp = SharedUIManager::PopUpPanel();
        if (!popUp) return;
        using ZidoDizi::PopUpPanel;
        popUp->SetMViewModel({"Not Enough Chips?",
                              "You don't have enough chips.Do you want to Open Store?",
                              {{"No", nullptr, PopUpPanel::POSITIVE_COLOR},
                               {"Yes",
                                [] {
                                    // The store is looked up when Yes is pressed, not when the
                                    // pop-up is built.
                                    if (auto* store = SharedUIManager::StorePanel())
                                        store->Show(true, nullptr);
                                },
                                PopUpPanel::NEGATIVE_COLOR}}});
        popUp->Show(true, nullptr);
        return;
    }
    if (RoomSelectedListener) RoomSelectedListener(info->Id());
}

}  // namespace Menu
