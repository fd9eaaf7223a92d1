/*
 * Creates the manager objects and the interface that lies above the scenes. BuildManagers makes
 * the managers first, then one shared root, and under it the store, free chips, busy indicator,
 * test store dialog, invitation notice and pop-up. The panels built here come from PopUpBox as
 * hidden boxes; the builders fill them and pass the labels and buttons on through Wire. Creation
 * order matters twice: some managers need others to exist before they start, and later panels lie
 * above earlier ones.
 */
#include "app/scene_parts.h"

#include "account/facebook_manager.h"
#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "app/game_art.h"
#include "app/social_parts.h"
#include "engine/rect_transform.h"
#include "menu/shared_ui_manager.h"
#include "rewards/daily_reward_panel.h"
#include "rewards/stand_in_store_dialog.h"
#include "rewards/store_panel.h"
#include "session/game_manager.h"
#include "social/invitation_manager.h"
#include "social/messenger_manager.h"

namespace app {

using engine::GameObject;
using engine::Vec2;
using engine::World;

// The box must have a RectTransform with its size already set, since the place is worked out once.
// y runs down, so the top edge is negative: a 900 x 400 box puts the button at {416, -166}. Being
// 44 wide, it keeps 12 pixels from both edges.
void CloseButton(World& w, GameObject* box, ZidoDizi::ShowHidable* panel) {
    const Vec2 size = box->GetComponent<engine::RectTransform>()->SizeDelta();
    auto* close = ui::MakeButton(w, box, "X", {size.x / 2 - 34, -size.y / 2 + 34}, {44, 44});
    // Held as a Ref and checked at the click, so nothing happens if the panel is gone or isn't
    // showing.
    engine::Ref<ZidoDizi::ShowHidable> target = panel;
    close->OnClick.Subscribe([target] {
        if (target && target->Showing()) target->Exit();
    });
}

namespace {

// The empty title makes PopUpBox leave out its own heading; the label made here is wired instead,
// so the panel can change its text. The buttons go in left to right, at x -120 and 120, and that
// order is their index in the list.
ZidoDizi::PopUpPanel* BuildPopUp(World& w, GameObject* shared) {
    GameObject* box = nullptr;
    auto* popUp = PopUpBox<ZidoDizi::PopUpPanel>(w, shared, "PopUpPanel", {620, 300}, "", &box);
    auto* title =
        ui::Label(ui::Element(w, box, "Title", {0, -100}, {560, 44}), "", 30, ui::GOLD, true);
    auto* message =
        ui::Label(ui::Element(w, box, "Message", {0, -20}, {560, 100}), "", 24, ui::TEXT);
    std::vector<engine::Button*> buttons;
    for (int i = 0; i < 2; ++i)
        buttons.push_back(ui::MakeButton(w, box, "Button", {-120.0f + 240 * i, 90}, {200, 60}));
    popUp->Wire(title, message, buttons);
    return popUp;
}

// Lays out four product tiles at x -300, -100, 100 and 300 with 20 pixels between them. Price and
// chip labels start empty and are handed to the tile's component. `storeBox` receives the box,
// which BuildFreeChips needs for its button.
ZidoDizi::ShowHidable* BuildStore(World& w, GameObject* shared, GameObject** storeBox) {
    GameObject* box = nullptr;
    auto* store =
        PopUpBox<ZidoDizi::StorePanel>(w, shared, "StorePanel", {900, 400}, "Chip Store", &box);
    *storeBox = box;
    std::vector<ZidoDizi::StoreTileUI*> tiles;
    const auto& art = Art(w);
    for (int i = 0; i < 4; ++i) {
        GameObject* tile = ui::Element(w, box, "Product", {-300.0f + 200 * i, 30}, {180, 240});
        ui::Paint(tile, ui::PANEL, engine::Image::Shape::Rounded);
        if (i < static_cast<int>(art.pictures.chips.size()))
            ui::Paint(ui::Element(w, tile, "Chip", {0, -50}, {90, 90}), engine::WHITE,
                      engine::Image::Shape::Ellipse, art.pictures.chips[i + 1 < 5 ? i + 1 : i]);
        auto* chips =
            ui::Label(ui::Element(w, tile, "Chips", {0, 30}, {160, 40}), "", 30, ui::GOLD, true);
        GameObject* price = ui::Element(w, tile, "Price", {0, 85}, {140, 44});
        ui::Paint(price, ui::GOLD, engine::Image::Shape::Rounded);
        auto* priceText = ui::Label(ui::Element(w, price, "Label", {0, 0}, {140, 44}), "", 22,
                                    ui::DARK_TEXT, true);
        auto* t = tile->AddComponent<ZidoDizi::StoreTileUI>();
        // The loop index tells the tile which product it stands for, so the order of the tiles
        // matters.
        t->Wire(i, priceText, chips);
        tiles.push_back(t);
    }
    store->Wire(tiles);
    CloseButton(w, box, store);
    return store;
}

// Free chips, from the store wherever the store opens: above it, and back to it when closed.
void BuildFreeChips(World& w, GameObject* shared, GameObject* storeBox) {
    // Needs the box from BuildStore, and must run after it so that this panel lies above the
    // store.
    GameObject* box = nullptr;
    auto* panel = PopUpBox<ZidoDizi::FreeChipsPanel>(w, shared, "FreeChipsPanel", {560, 380},
                                                     "Free Chips", &box);
    const auto& art = Art(w);
    // Taking the front of an empty list would be undefined, so without chip pictures the panel
    // goes without one.
    if (!art.pictures.chips.empty())
        ui::Paint(ui::Element(w, box, "Chip", {0, -75}, {80, 80}), engine::WHITE,
                  engine::Image::Shape::Ellipse, art.pictures.chips.front());
    ui::Label(ui::Element(w, box, "Note", {0, 0}, {500, 36}), "Watch a short video for chips.", 24,
              ui::TEXT);
    // This button sits inside the panel it calls, so a plain pointer will do.
    ui::MakeButton(w, box, "Watch Video", {0, 62}, {260, 60}, ui::GOLD)->OnClick.Subscribe([panel] {
        panel->OnClickWatchVideo();
    });
    panel->Wire(ui::Label(ui::Element(w, box, "Status", {0, 137}, {500, 60}), "", 20, ui::LIGHT));
    CloseButton(w, box, panel);
    // The opening button belongs to the store's box, not to this panel, so it holds a Ref and
    // checks it. Its y of -166 puts it level with the store's "X".
    engine::Ref<ZidoDizi::FreeChipsPanel> target = panel;
    ui::MakeButton(w, storeBox, "Free Chips", {-340, -166}, {170, 44})->OnClick.Subscribe([target] {
        if (target) target->Show(true, nullptr);
    });
}

// Offers four answers in two rows of two and passes the chosen one to the dialog. There is no "X";
// "Cancel" is one of the answers.
ZidoDizi::StandInStoreDialog* BuildStandInStoreDialog(World& w, GameObject* shared) {
    using Outcome = ZidoDizi::StandInStoreDialog::Outcome;
    GameObject* box = nullptr;
    auto* dialog = PopUpBox<ZidoDizi::StandInStoreDialog>(w, shared, "StandInStoreDialog",
                                                          {620, 400}, "Test Store", &box);
    dialog->Wire(ui::Label(ui::Element(w, box, "Message", {0, -65}, {580, 130}), "", 22, ui::TEXT));
    const struct {
        const char* title;
        Outcome outcome;
        Vec2 at;
        engine::Color colour;
    } choices[] = {
        {"Approve", Outcome::Approve, {-140, 60}, ui::GOLD},
        {"Decline", Outcome::Decline, {140, 60}, ui::LIGHT},
        {"Cancel", Outcome::Cancel, {-140, 140}, ui::LIGHT},
        {"Approve later", Outcome::ApproveWhileClosed, {140, 140}, ui::LIGHT},
    };
    for (const auto& c : choices) {
        // Copied for the handler, because the list of choices is gone once this function returns.
        const Outcome outcome = c.outcome;
        ui::MakeButton(w, box, c.title, c.at, {260, 60}, c.colour)
            ->OnClick.Subscribe([dialog, outcome] { dialog->Choose(outcome); });
    }
    return dialog;
}

}  // namespace

// Call this before anything that relies on the managers. The order of the lines is part of the
// design, both for start-up and for what covers what.
void BuildManagers(World& w) {
    w.CreateObject("GameManager")->AddComponent<ZidoDizi::GameManager>();
    // Before the resource manager, whose start-up reads the cached store through it.
    w.CreateObject("PokerBackendManager")->AddComponent<ZidoDizi::PokerBackendManager>();
    w.CreateObject("FacebookManager")->AddComponent<ZidoDizi::FacebookManager>();
    w.CreateObject("ResourceManager")->AddComponent<ZidoDizi::ResourceManager>();
    // Idle until the start-up gives it a chat client factory and the backend session
    // (MessengerManager::Configure).
    w.CreateObject("MessengerManager")->AddComponent<ZidoDizi::MessengerManager>();
    // Before the shared panels, which hand it their invitation notice when they start.
    w.CreateObject("InvitationManager")->AddComponent<ZidoDizi::InvitationManager>();

    // Above every scene, and kept across them.
    GameObject* shared = ui::Element(w, nullptr, "SharedUIManager", {640, 360}, {1280, 720});
    shared->SetSortingOrder(100);
    auto* manager = shared->AddComponent<Menu::SharedUIManager>();
    GameObject* storeBox = nullptr;
    auto* store = BuildStore(w, shared, &storeBox);
    BuildFreeChips(w, shared, storeBox);
    GameObject* box = nullptr;
    // Has no button of its own to close it, so code that shows it must also hide it.
    auto* progress =
        PopUpBox<ZidoDizi::ProgressPanel>(w, shared, "ProgressPanel", {360, 120}, "", &box);
    ui::Label(ui::Element(w, box, "Label", {0, 0}, {320, 50}), "Please wait...", 28, ui::TEXT,
              true);
    BuildStandInStoreDialog(w, shared);  // above the store it answers for
    auto* notice = BuildInvitationNotification(w, shared);
    auto* popUp = BuildPopUp(w, shared);  // last: above the store and the busy indicator
    // Comes last, when the four panels it takes exist. The free chips panel and the test store
    // dialog aren't passed on.
    manager->Wire(popUp, progress, store, notice);
}

}  // namespace app
