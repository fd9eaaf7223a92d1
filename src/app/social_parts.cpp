/*
 * Builds the interface for inviting friends: a paged pop-up list, a notice with accept and reject
 * buttons, and round buttons laid over the seats. Each builder creates its elements under the
 * given parent, hands them to a panel component through Wire and returns that component. List rows
 * are made from a template registered in the world, which the list panel knows only by name. The
 * notice and the seat layer are switched off once wired, so they start out hidden.
 */
#include "app/social_parts.h"

#include "app/list_layout.h"
#include "app/scene_parts.h"
#include "app/table_layout.h"
#include "app/ui_build.h"
#include "engine/animator.h"
#include "engine/rect_transform.h"
#include "menu/invitation_notification_panel.h"
#include "menu/leaders_board_panel.h"
#include "social/invitation_panel.h"
#include "table_ui/invitation_seat_panel.h"

namespace app {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::World;
using namespace ui;

constexpr const char* INVITATION_ROW = "InvitationRow";
constexpr int INVITATION_ROWS_PER_PAGE = 6;
// The distance from one row to the next: six rows take 348 of the 350 units of the list's content
// area.
constexpr float INVITATION_ROW_HEIGHT = 58;
// Six units shorter than the row distance, which leaves a gap between neighbours.
constexpr Vec2 INVITATION_ROW_SIZE{560, INVITATION_ROW_HEIGHT - 6};

// The name as the row shows it: cut to fit.
class FittedName : public engine::Component {
  public:
    engine::Ref<engine::Text> text;

  protected:
    // Runs every frame because the row's name is set elsewhere and may change. The cut name
    // replaces the full one in the label, so the full name cannot be read back from it.
    void LateUpdate() override {
        auto* t = text.Get();
        if (!t) return;
        const std::string fitted = Menu::FitName(t->GetText(), Menu::ROW_NAME_LETTERS);
        if (fitted != t->GetText()) t->SetText(fitted);
    }
};

void RegisterInvitationRow(World& w) {
    // The template is registered once per world, so building the list again there reuses it.
    if (w.HasTemplate(INVITATION_ROW)) return;
    w.RegisterTemplate(INVITATION_ROW, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(INVITATION_ROW, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta(INVITATION_ROW_SIZE);
        Paint(o, PANEL, engine::Image::Shape::Rounded);
        // Across the row, measured from its centre, the picture ends at -227, the texts run from
        // -215 to 75 and the button starts at 145.
        engine::Image* img = PictureSlot(Element(world, o, "Picture", {-248, 0}, {42, 42}));
        auto* name = Label(Element(world, o, "Name", {-70, -10}, {290, 28}), "", 22, TEXT, true,
                           engine::Text::Align::Left);
        o->AddComponent<FittedName>()->text = name;
        auto* status = Label(Element(world, o, "Status", {-70, 13}, {290, 22}), "", 17, LIGHT,
                             false, engine::Text::Align::Left);
        auto* invite = MakeButton(world, o, "Invite", {205, 0}, {120, 42}, GOLD);
        o->AddComponent<ZidoDizi::InvitationTileUI>()->Wire(name, status, img, invite,
                                                            PRESENCE_COLORS);
        return o;
    });
}

}  // namespace

ZidoDizi::InvitationPanel* BuildInvitationPanel(World& w, GameObject* root) {
    RegisterInvitationRow(w);
    GameObject* box = nullptr;
    auto* list = PopUpBox<ZidoDizi::InvitationPanel>(w, root, "InvitationPanel", {660, 500},
                                                     "Invite a Friend", &box);
    GameObject* content = Element(w, box, "Content", {0, 20}, {600, 350});
    auto* note = Label(Element(w, box, "Note", {0, -172}, {600, 30}), "", 20, LIGHT);
    list->Wire(INVITATION_ROW, content, note);
    auto* pager = AddPager(w, box, list, 212);
    // Asks the list for its tiles at each call, so the pager follows rows added or removed later;
    // the list must outlive these calls.
    pager->rows = [list] { return RowObjects(list->Tiles()); };
    pager->perPage = INVITATION_ROWS_PER_PAGE;
    // Centre of the first row: 20 - 2.5 * 58 = -125. The sixth lies at 165, so a full page is
    // centred on 20, like the content area.
    pager->top = 20 - 2.5f * INVITATION_ROW_HEIGHT;
    pager->step = INVITATION_ROW_HEIGHT;
    pager->rowSize = INVITATION_ROW_SIZE;
    CloseButton(w, box, list);
    return list;
}

ZidoDizi::InvitationNotificationPanel* BuildInvitationNotification(World& w, GameObject* shared) {
    // A notice at the top that leaves the table playable under it: no veil.
    // Over the title's place, clear of the balance at the top right and of the panels below.
    GameObject* o = Element(w, shared, "InvitationNotificationPanel", {-40, -288}, {600, 130});
    Paint(o, BOX, engine::Image::Shape::Rounded);
    engine::Image* img = PictureSlot(Element(w, o, "Picture", {-240, 0}, {84, 84}));
    auto* text = Label(Element(w, o, "Text", {50, -30}, {470, 56}), "", 22, TEXT, true);
    auto* reject = MakeButton(w, o, "Reject", {-40, 34}, {160, 46});
    auto* accept = MakeButton(w, o, "Accept", {140, 34}, {160, 46}, GOLD);
    auto* panel = o->AddComponent<ZidoDizi::InvitationNotificationPanel>();
    panel->SetAnimator(o->AddComponent<engine::Animator>());
    panel->Wire(img, text, reject, accept);
    o->SetActive(false);
    return panel;
}

ZidoDizi::InvitationSeatPanel* BuildInvitationSeatPanel(World& w, GameObject* table,
                                                        const std::vector<GameObject*>& seatViews,
                                                        ZidoDizi::InvitationPanel* list) {
    GameObject* layer = Cover(w, table, "InvitationSeatPanel");
    std::vector<ZidoDizi::SeatTileUI*> seats;
    // SEAT_CENTRES has five entries, so further views get no button; fewer views give fewer
    // buttons.
    for (int s = 0; s < static_cast<int>(seatViews.size()) && s < 5; ++s) {
        // From canvas coordinates to offsets from the middle of the 1280 x 720 table: seat 1 at
        // (175, 430) becomes (-465, 70).
        const Vec2 at{SEAT_CENTRES[s].x - 640, SEAT_CENTRES[s].y - 360};
        GameObject* seat = Element(w, layer, "InviteSeat " + std::to_string(s), at, {104, 104});
        Paint(seat, PANEL, engine::Image::Shape::Ellipse);
        // Neither text takes the pointer, so a click on the plus or the word reaches the seat
        // button beneath.
        Label(Element(w, seat, "Plus", {0, -14}, {90, 44}), "+", 40, GOLD, true)
            ->SetRaycastTarget(false);
        Label(Element(w, seat, "Label", {0, 24}, {96, 26}), "Invite", 20, TEXT, true)
            ->SetRaycastTarget(false);
        seats.push_back(seat->AddComponent<ZidoDizi::SeatTileUI>());
        seat->SetActive(false);
    }
    auto* panel = layer->AddComponent<ZidoDizi::InvitationSeatPanel>();
    // Buttons and views match by index. The list may be null here: the online table builds it
    // later and passes it through SetInvitationPanel.
    panel->Wire(seats, seatViews, list);
    layer->SetActive(false);
    return panel;
}

}  // namespace app
