#include <algorithm>
#include <cmath>
#include <ranges>

#include "app/embedded_rooms.h"
#include "app/game_art.h"
#include "app/history_parts.h"
#include "app/scene_parts.h"
#include "app/scenes.h"
#include "app/social_parts.h"
#include "app/table_layout.h"
#include "app/ui_build.h"
#include "engine/audio_source.h"
#include "engine/input_field.h"
#include "engine/rect_transform.h"
#include "engine/slider.h"
#include "platform/network_view.h"
#include "platform/table_client.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "session/multi_player/dealt_level_manager.h"
#include "session/multi_player/level_manager.h"
#include "session/single_player/device_level_manager.h"
#include "session/single_player/level_manager.h"
#include "social/invitation_panel.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"
#include "table_ui/chat_panel.h"
#include "table_ui/game_player_controller.h"
#include "table_ui/hand_history_panel.h"
#include "table_ui/invitation_seat_panel.h"
#include "table_ui/player_ui.h"
#include "table_ui/table_menu_panels.h"
#include "table_ui/ui_manager.h"

namespace app {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::World;
using namespace ui;

// Has to differ from the level manager's VIEW_ID, as both views belong to the same scene.
constexpr int DEALER_VIEW_ID = 1;
// The full height of the open group. The controller gets it as its target and GroupReveal measures
// against it, so the two stay in step.
constexpr float SLIDER_GROUP_HEIGHT = 84;

// The slider group opens by growing; its contents show once there is room for them.
class GroupReveal : public engine::Component {
  protected:
    void LateUpdate() override {
        // The contents appear from a height of 50.4 (0.6 of 84) and go again below it on the way
        // back.
        const bool open =
            GetComponent<engine::RectTransform>()->SizeDelta().y >= SLIDER_GROUP_HEIGHT * 0.6f;
        // Only the children are switched. The group itself stays active, or this check would stop
        // running and could not bring them back.
        for (auto* child : GetGameObject().Children()) child->SetActive(open);
    }
};

// The backing of a text: shown only while there is something to read, and (unless it keeps its
// size) as wide as the words need, up to `largest`; words that need more take more lines.
class LabelBacking : public engine::Component {
  public:
    engine::Ref<engine::Text> text;
    bool fitWidth = true;
    Vec2 largest = BET_LABEL_SIZE;  // one line's height
    float letterWidth = 11.5f;      // about, in the text's font

  protected:
    void LateUpdate() override {
        auto* t = text.Get();
        auto* image = GetComponent<engine::Image>();
        if (!t || !image) return;
        const bool shown = t->GetGameObject().ActiveSelf() && !t->GetText().empty();
        if (image->Enabled() != shown) image->SetEnabled(shown);
        if (!shown || !fitWidth) return;
        // Each line of the text as wide as its letters, wrapped where it is wider than room.
        const float room = largest.x - 24;
        float widest = 0, lines = 0;
        for (const auto part : std::views::split(t->GetText(), '\n')) {
            const float words = letterWidth * static_cast<float>(std::ranges::distance(part));
            widest = std::max(widest, std::min(words, room));
            lines += std::max(1.0f, std::ceil(words / room));
        }
        const Vec2 size{24 + widest,
                        largest.y + (lines - 1) * (static_cast<float>(t->FontSize()) + 4)};
        auto* rt = GetComponent<engine::RectTransform>();
        if (rt->SizeDelta().x != size.x || rt->SizeDelta().y != size.y) rt->SetSizeDelta(size);
    }
};

// Turns a canvas position into an offset from the middle of the 1280 x 720 table: {150, 40}
// becomes {-490, -320}.
Vec2 Rel(Vec2 canvas) {
    return {canvas.x - 640, canvas.y - 360};
}

// Builds seat view s, which must be 0 to 4 because it indexes the layout arrays directly. The
// adapter receives the cards, chip points and sounds, the PlayerUI the texts and pictures; both
// sit on the view object, so hiding the view hides the whole seat.
ZidoDizi::PlayerAdapter* BuildSeat(World& w, GameObject* table, int s) {
    const GameArt& art = Art(w);
    const Vec2 centre = SEAT_CENTRES[s];
    GameObject* view = Element(w, table, "Seat " + std::to_string(s), Rel(centre), {110, 110});
    auto* adapter = view->AddComponent<ZidoDizi::PlayerAdapter>();
    auto* audio = view->AddComponent<engine::AudioSource>();

    std::vector<ZidoDizi::Card*> cards;
    for (int k = 0; k < 5; ++k) {
        // CardPlace answers in canvas coordinates, while the card is a child of the seat. For seat
        // 0, card 0 at {730, 590} less the centre {640, 600} gives {90, -10}.
        const Vec2 p = CardPlace(s, k);
        GameObject* card = Element(w, view, "Card " + std::to_string(k),
                                   {p.x - centre.x, p.y - centre.y}, CARD_SIZE);
        Paint(card, engine::WHITE)->SetRaycastTarget(false);
        cards.push_back(card->AddComponent<ZidoDizi::Card>());
    }

    // A disc of 118 made before the photo of 100, so the photo covers its middle and a rim of 9 is
    // left to show the turn.
    GameObject* timer = Element(w, view, "TurnIndicator", {0, 0}, {118, 118});
    auto* fill = Paint(timer, GOLD, engine::Image::Shape::Ellipse);
    fill->SetType(engine::Image::Type::Filled);
    auto* indicator = timer->AddComponent<ZidoDizi::TurnIndicator>();
    auto* photo = Paint(Element(w, view, "Photo", {0, 0}, {100, 100}), engine::WHITE,
                        engine::Image::Shape::Ellipse);
    // A folded seat's face is dimmed under its "Fold", so the word reads and the face stays
    // recognisable.
    GameObject* veil = Element(w, view, "FoldVeil", {0, 0}, {100, 100});
    Paint(veil, {0.05f, 0.05f, 0.08f, 0.62f}, engine::Image::Shape::Ellipse)
        ->SetRaycastTarget(false);
    // Made after the veil so that the word lies on top of it.
    auto* round = Label(Element(w, view, "RoundStatus", {0, 0}, {100, 40}), "", 26,
                        {1, 0.55f, 0.5f, 1}, true);
    // The veil has no switch of its own: it shows exactly while the round status is active and has
    // text.
    auto* veilBacking = veil->AddComponent<LabelBacking>();
    veilBacking->text = round;
    // Fitting would squeeze the round veil to the size of a bet label.
    veilBacking->fitWidth = false;
    GameObject* dealer = Element(w, view, "Dealer", {-44, -42}, {30, 30});
    Paint(dealer, engine::WHITE, engine::Image::Shape::Ellipse);
    Label(Element(w, dealer, "D", {0, 0}, {30, 30}), "D", 18, DARK_TEXT, true);

    GameObject* plate = Element(w, view, "Plate", {0, 72}, {150, 50});
    Paint(plate, PANEL, engine::Image::Shape::Rounded);
    auto* name = Label(Element(w, plate, "Name", {0, -10}, {140, 24}), "", 20, engine::WHITE, true);
    auto* balance = Label(Element(w, plate, "Balance", {0, 12}, {140, 22}), "", 18, GOLD);
    // Shares its place with the balance, so the two would overprint each other if both were shown.
    auto* status = Label(Element(w, plate, "Status", {0, 12}, {140, 22}), "", 18, LIGHT);

    // The seat's bet lies on the felt, towards the pot; its amount, or the winning hand at a
    // showdown, on a dark backing that reads over the felt and over any card.
    const Vec2 label = BET_LABELS[s];
    GameObject* backing =
        Element(w, view, "BetBacking", {label.x - centre.x, label.y - centre.y}, BET_LABEL_SIZE);
    Paint(backing, PANEL, engine::Image::Shape::Rounded)->SetRaycastTarget(false);
    auto* bet =
        Label(Element(w, backing, "Bet", {0, 0}, BET_LABEL_SIZE), "", 20, engine::WHITE, true);
    // Keeps the default fitWidth, so this plate shrinks to its words.
    backing->AddComponent<LabelBacking>()->text = bet;

    GameObject* bubble = Element(w, view, "ChatBubble", {0, -95}, {220, 46});
    Paint(bubble, engine::WHITE, engine::Image::Shape::Rounded)->SetRaycastTarget(false);
    Label(Element(w, bubble, "Text", {0, 0}, {210, 40}), "", 18, DARK_TEXT);

    const Vec2 from = CHIP_POINTS[s], to = BET_PLACES[s];
    auto* chipPoint =
        Element(w, view, "Chip Point", {from.x - centre.x, from.y - centre.y}, {10, 10})
            ->GetComponent<engine::RectTransform>();
    auto* chipTarget = Element(w, view, "Chip Target", {to.x - centre.x, to.y - centre.y}, {10, 10})
                           ->GetComponent<engine::RectTransform>();
    // "Chip" is the name of the template that RegisterScenes registers.
    adapter->Wire(cards, chipPoint, chipTarget, audio, "Chip", art.sounds.chips);

    auto* ui = view->AddComponent<ZidoDizi::PlayerUI>();
    // The values go in by position, so their order has to follow the fields of the struct that
    // Wire takes.
    ui->Wire({dealer, name, balance, bet, photo, indicator, status, round, art.pictures.avatars,
              bubble});
    // The view starts hidden, with an empty name and no photo, and is shown once a player sits in
    // it.
    view->SetActive(false);
    return adapter;
}

ZidoDizi::GamePlayerController* BuildControls(World& w, GameObject* table) {
    GameObject* o = Element(w, table, "Controls", {440, 318}, {360, 56});
    auto* controls = o->AddComponent<ZidoDizi::GamePlayerController>();
    ZidoDizi::GamePlayerController::Controls c{};
    const Vec2 size{116, 52};
    c.foldButton = MakeButton(w, o, "Fold", {-122, 0}, size);
    // Bet, Call and All In share the middle place, and Rise and Raise the right one. They are
    // alternatives: the controller has to show no more than one at each place.
    c.betButton = MakeButton(w, o, "Bet", {0, 0}, size);
    c.callButton = MakeButton(w, o, "Call", {0, 0}, size);
    c.allInButton = MakeButton(w, o, "All In", {0, 0}, size, {0.95f, 0.45f, 0.35f, 1});
    c.betRiseButton = MakeButton(w, o, "Rise", {122, 0}, size, GOLD);
    c.raiseButton = MakeButton(w, o, "Raise", {122, 0}, size, GOLD);
    GameObject* group = w.CreateObject("SliderGroup", o);
    auto* rt = group->AddComponent<engine::RectTransform>();
    // With y running down, these anchors span the top edge of the controls and the pivot is the
    // group's lower edge. The group therefore sits 8 above the buttons and grows upwards, away
    // from the bottom of the canvas.
    rt->SetAnchors({0, 0}, {1, 0});
    rt->SetPivot({0.5f, 1});
    rt->SetAnchoredPosition({0, -8});
    // Width 0 means as wide as the controls, because the anchors stretch; height 0 is the closed
    // state.
    rt->SetSizeDelta({0, 0});
    Paint(group, PANEL, engine::Image::Shape::Rounded);
    group->AddComponent<GroupReveal>();
    c.betTxt = Label(Element(w, group, "Amount", {0, -18}, {300, 32}), "", 26, GOLD, true);
    c.betSlider = Element(w, group, "Slider", {0, 20}, {320, 28})->AddComponent<engine::Slider>();
    c.riseSliderGroup = rt;
    c.expandedSliderHeight = SLIDER_GROUP_HEIGHT;
    controls->Wire(c);
    o->SetActive(false);
    return controls;
}

// What the UI manager needs from an online table. The null defaults are what a single-player table
// passes on.
struct OnlineParts {
    ZidoDizi::ShowHidable* menuBar = nullptr;
    ZidoDizi::ShowHidable* gameOver = nullptr;
    ZidoDizi::ShowHidable* connecting = nullptr;
    ZidoDizi::InvitationPanel* invitations = nullptr;
    ZidoDizi::InvitationSeatPanel* seats = nullptr;
};

// Under a menu bar: the hands the player took part in.
void AddHandsButton(World& w, GameObject* bar, ZidoDizi::HandHistoryPanel* history) {
    MakeButton(w, bar, "Hands", {-65, 52}, {120, 40})->OnClick.Subscribe([history] {
        history->Open();
    });
}

OnlineParts BuildOnlineParts(World& w, GameObject* table, ZidoDizi::ShowHidable* chat,
                             ZidoDizi::InvitationSeatPanel* seats,
                             ZidoDizi::HandHistoryPanel* history) {
    // The online table's bar: leave, and the chat.
    GameObject* onlineBar = Element(w, table, "OnlineMenuBar", Rel({150, 40}), {260, 56});
    auto* onlineMenu = onlineBar->AddComponent<ZidoDizi::MultiPlayer::MainMenuPanel>();
    MakeButton(w, onlineBar, "Leave", {-65, 0}, {120, 48})->OnClick.Subscribe([onlineMenu] {
        onlineMenu->OnClickMenu();
    });
    MakeButton(w, onlineBar, "Chat", {65, 0}, {120, 48})->OnClick.Subscribe([onlineMenu] {
        onlineMenu->OnClickChat();
    });
    AddHandsButton(w, onlineBar, history);
    onlineBar->SetActive(false);

    onlineMenu->Wire(chat);

    GameObject* box = nullptr;
    auto* onlineOver = PopUpBox<ZidoDizi::MultiPlayer::GameOverPanel>(
        w, table, "OnlineGameOverPanel", {520, 280}, "Game Over", &box);
    Label(Element(w, box, "Message", {0, -10}, {460, 60}), "You are out of chips.", 26, TEXT);
    MakeButton(w, box, "Back to Menu", {0, 80}, {260, 60}, GOLD)->OnClick.Subscribe([onlineOver] {
        onlineOver->OnClickExit();
    });

    auto* connecting =
        PopUpBox<ZidoDizi::ShowHidable>(w, table, "ConnectingPanel", {420, 140}, "", &box);
    Label(Element(w, box, "Label", {0, 0}, {380, 50}), "Connecting...", 30, TEXT, true);

    auto* invitations = BuildInvitationPanel(w, table);
    seats->SetInvitationPanel(invitations);
    return {onlineMenu, onlineOver, connecting, invitations, seats};
}

}  // namespace

void BuildTableScene(World& w, const SceneOptions& options) {
    BuildManagers(w);
    // Fillers need names and faces even when no backend sent its title data.
    // (Once the managers have woken: at the start of the next frame.)
    if (options.embeddedFakeUsers && ZidoDizi::GameManager::MultiPlayer())
        w.Post([] { ProvideEmbeddedFakeUsers(); });
    const GameArt& art = Art(w);
    GameObject* table = Element(w, nullptr, "Table", {640, 360}, {1280, 720});
    Paint(table, art.pictures.tableFelt ? engine::WHITE : engine::Color{0.1f, 0.4f, 0.22f, 1},
          engine::Image::Shape::Rectangle, art.pictures.tableFelt);

    GameObject* dealerObject = w.CreateObject("GameDealer");
    dealerObject->SetTag(ZidoDizi::GameDealer::TAG);
    // The dealer's table messages travel on the room's scene view 1.
    dealerObject->AddComponent<platform::NetworkView>()->SetSceneViewId(DEALER_VIEW_ID);
    auto* dealer = dealerObject->AddComponent<ZidoDizi::GameDealer>();
    auto* dealSound = dealerObject->AddComponent<engine::AudioSource>();
    dealSound->SetClip(art.sounds.deal);
    dealer->SetDealSound(dealSound);

    // The pot in the middle; a chip marks it (never collected by a winner).
    GameObject* marker =
        Element(w, table, ZidoDizi::PlayerAdapter::POT_CHIP_NAME, Rel(TABLE_CENTRE), {48, 48});
    marker->SetTag(ZidoDizi::PlayerAdapter::CHIP_TAG);
    Paint(marker, {0.85f, 0.1f, 0.1f, 1}, engine::Image::Shape::Ellipse,
          art.pictures.chips.empty() ? nullptr : art.pictures.chips.back())
        ->SetRaycastTarget(false);
    auto* pot =
        Label(Element(w, table, "Pot", Rel({640, 395}), {320, 36}), "", 28, engine::WHITE, true);
    auto* currentBet =
        Label(Element(w, table, "CurrentBet", Rel({640, 428}), {320, 28}), "", 22, GOLD);
    // Once the pot is paid its place says who took it.
    // Between the pot's chip and the local seat's bet, clear of the cards on either side.
    GameObject* result = Element(w, table, "GameResult", Rel(RESULT_LINE), RESULT_LINE_SIZE);
    Paint(result, PANEL, engine::Image::Shape::Rounded)->SetRaycastTarget(false);
    auto* resultText = Label(result, "", 22, engine::WHITE, true);
    auto* resultBacking = result->AddComponent<LabelBacking>();
    resultBacking->text = resultText;
    resultBacking->largest = RESULT_LINE_SIZE;
    resultBacking->letterWidth = 13;

    std::vector<ZidoDizi::PlayerAdapter*> adapters;
    for (int s = 0; s < 5; ++s) adapters.push_back(BuildSeat(w, table, s));
    // Online: invite buttons over the empty seats, under everything that pops up over the table.
    ZidoDizi::InvitationSeatPanel* seatPanel = nullptr;
    if (ZidoDizi::GameManager::MultiPlayer()) {
        std::vector<GameObject*> seatViews;
        for (auto* a : adapters) seatViews.push_back(&a->GetGameObject());
        seatPanel = BuildInvitationSeatPanel(w, table, seatViews, nullptr);
    }
    w.CreateObject("PlayerAdapterManager")
        ->AddComponent<ZidoDizi::PlayerAdapterManager>()
        ->Wire(adapters);

    if (options.autoplay)
        w.CreateObject("LocalControls")->AddComponent<ZidoDizi::AIPlayerController>();
    else
        BuildControls(w, table);

    // The banner across the top.
    GameObject* toast = Element(w, table, "Banner", Rel({640, 48}), {620, 54});
    Paint(toast, PANEL, engine::Image::Shape::Rounded);
    auto* toastText = Label(toast, "", 28, GOLD, true);
    toast->SetActive(false);

    // The in-game menu bar.
    GameObject* bar = Element(w, table, "MenuBar", Rel({150, 40}), {260, 56});
    auto* menuPanel = bar->AddComponent<ZidoDizi::SinglePlayer::MainMenuPanel>();
    MakeButton(w, bar, "Leave", {-65, 0}, {120, 48})->OnClick.Subscribe([menuPanel] {
        menuPanel->OnClickMenu();
    });
    MakeButton(w, bar, "Restart", {65, 0}, {120, 48})->OnClick.Subscribe([menuPanel] {
        menuPanel->OnClickRestart();
    });
    auto* history = BuildHandHistory(w, table);
    AddHandsButton(w, bar, history);
    bar->SetActive(false);

    // Quits the game (after asking), from any table; in the corner across from the menu bar.
    engine::Button* exit = MakeButton(w, table, "Exit", Rel(EXIT_BUTTON), {120, 48});
    auto* exitButton = exit->GetGameObject().AddComponent<ZidoDizi::ExitButton>();
    exit->OnClick.Subscribe([exitButton] { exitButton->OnClicked(); });

    GameObject* box = nullptr;
    auto* over = PopUpBox<ZidoDizi::SinglePlayer::GameOverPanel>(w, table, "GameOverPanel",
                                                                 {520, 280}, "Game Over", &box);
    Label(Element(w, box, "Message", {0, -10}, {460, 60}), "The table is over.", 26, TEXT);
    MakeButton(w, box, "Back to Menu", {0, 80}, {260, 60}, GOLD)->OnClick.Subscribe([over] {
        over->OnClickExit();
    });

    // The chat: ready-made lines or your own.
    auto* chat = PopUpBox<ZidoDizi::ChatPanel>(w, table, "ChatPanel", {520, 480}, "Chat", &box);
    GameObject* lines = Element(w, box, "Lines", {0, 20}, {460, 300});
    auto* input = Element(w, box, "Input", {0, 200}, {460, 50})->AddComponent<engine::InputField>();
    input->SetPlaceholder("Say something");
    input->SetCharacterLimit(80);
    chat->Wire(
        "ChatSuggestion", lines,
        {"Nice hand!", "Good luck!", "Well played", "All in? Really?", "Hurry up!", "Thanks!"},
        input);
    CloseButton(w, box, chat);
    // The online table's own pieces; a single-player table has no use for them.
    OnlineParts online;
    if (ZidoDizi::GameManager::MultiPlayer())
        online = BuildOnlineParts(w, table, chat, seatPanel, history);

    w.CreateObject("UIManager")
        ->AddComponent<ZidoDizi::UIManager>()
        ->Wire({toastText, over, pot, currentBet, menuPanel, chat, online.gameOver,
                online.connecting, online.menuBar, online.invitations, online.seats, resultText});

    GameObject* single = w.CreateObject("SinglePlayerLevelManager");
    single->SetActive(false);
    // A private table of the table service; with none on this device (the headless runs that
    // replay a seed's games), the device deals.
    if (platform::TableClient::Of(w).Serves())
        single->AddComponent<ZidoDizi::SinglePlayer::LevelManager>();
    else
        single->AddComponent<ZidoDizi::SinglePlayer::DeviceLevelManager>();
    GameObject* multi = w.CreateObject("MultiPlayerLevelManager");
    multi->SetActive(false);
    if (ZidoDizi::GameManager::DealtTables()) {
        // Online tables dealt by the table service.
        multi->AddComponent<ZidoDizi::MultiPlayer::DealtLevelManager>();
    } else {
        // Relayed tables, run by their master client. The driver's own remote calls
        // ("OnJoinedPlayerIn") travel on the room's scene view 2.
        multi->AddComponent<platform::NetworkView>()->SetSceneViewId(
            ZidoDizi::MultiPlayer::LevelManager::VIEW_ID);
        multi->AddComponent<ZidoDizi::MultiPlayer::LevelManager>();
    }
    w.CreateObject("LevelManagerProvider")
        ->AddComponent<ZidoDizi::LevelManagerProvider>()
        ->Wire(single, multi);
}

}  // namespace app
