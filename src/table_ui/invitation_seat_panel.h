#pragma once
// Invite buttons over the empty seats of an online table: a seat view without a player shows
// one; pressing it opens the friend list for that seat (the seat's table-wide index).
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/pointer_handler.h"
#include "social/invitation_panel.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class SeatTileUI : public engine::Component, public engine::PointerHandler {
  public:
    engine::Event<SeatTileUI*> Clicked;
    void OnPointerClick(engine::Vec2) override { Clicked(this); }
};

class InvitationSeatPanel : public ShowHidable {
  public:
    static constexpr const char* MISMATCH = "Seats and Target Players not match";

    // Seat button i shows exactly while player display i is hidden (the seat is empty).
    void UpdateSeats();
    void OnSeatClicked(int seatView);
    const std::vector<engine::Ref<SeatTileUI>>& Seats() const { return _seats; }

    // Scene data: one seat button per seat view, the seat views' player displays in the same
    // order, and the friend list the buttons open.
    void Wire(std::vector<SeatTileUI*> seats, std::vector<engine::GameObject*> targetSeatPlayers,
              InvitationPanel* invitationPanel);
    void SetInvitationPanel(InvitationPanel* list) { _invitationPanel = list; }

  protected:
    void Update() override { UpdateSeats(); }

  private:
    std::vector<engine::Ref<SeatTileUI>> _seats;
    std::vector<engine::Ref<engine::GameObject>> _targetSeatPlayers;
    engine::Ref<InvitationPanel> _invitationPanel;
};

}  // namespace ZidoDizi
