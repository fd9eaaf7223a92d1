/*
 * Puts an invite button over the seats whose player display is inactive and turns a press into
 * opening the friend list for that seat. Buttons and displays are paired by index, so Wire must
 * receive both lists in seat-view order.
 */
#include "table_ui/invitation_seat_panel.h"

#include <stdexcept>

#include "engine/errors.h"
#include "session/game_manager.h"
#include "session/level_manager.h"

namespace ZidoDizi {

void InvitationSeatPanel::Wire(std::vector<SeatTileUI*> seats,
                               std::vector<engine::GameObject*> targetSeatPlayers,
                               InvitationPanel* invitationPanel) {
    _seats.clear();
    _targetSeatPlayers.clear();
    for (auto* s : targetSeatPlayers) _targetSeatPlayers.emplace_back(s);
    _invitationPanel = invitationPanel;
    for (std::size_t i = 0; i < seats.size(); ++i) {
        _seats.emplace_back(seats[i]);
        const int view = static_cast<int>(i);
        // The index is captured by value, so a button keeps its own seat view after the loop ends.
        seats[i]->Clicked.Subscribe([this, view](SeatTileUI*) { OnSeatClicked(view); });
    }
}

void InvitationSeatPanel::UpdateSeats() {
    if (_seats.size() != _targetSeatPlayers.size()) throw std::runtime_error(MISMATCH);
    for (std::size_t i = 0; i < _seats.size(); ++i) {
        auto* seat = _seats[i].Get();
        auto* player = _targetSeatPlayers[i].Get();
        if (!seat) continue;
        // A display that is gone counts as an empty seat.
        const bool empty = !player || !player->ActiveSelf();
        if (seat->GetGameObject().ActiveSelf() != empty) seat->GetGameObject().SetActive(empty);
    }
}

void InvitationSeatPanel::OnSeatClicked(int seatView) {
    if (!GameManager::MultiPlayer()) throw engine::InvalidOperation();
    auto* list = _invitationPanel.Get();
    if (!list || list->Showing()) return;
    auto* driver = LevelManager::Instance();
    // Without a driver there is no rotation to undo, so the view index is passed on unchanged.
    list->SetTargetSeatIndex(driver ? driver->ThisIndexToRealIndex(seatView) : seatView);
    list->Show(true, nullptr);
}

}  // namespace ZidoDizi
