#include "app/scenes.h"

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "engine/audio_source.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "menu/shared_ui_manager.h"
#include "platform/network_view.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "session/single_player/level_manager.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table/player_controller.h"

namespace app {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::World;

engine::RectTransform* Ui(GameObject* o, Vec2 center, Vec2 size) {
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->Place({0, 0}, center, size);
    return rt;
}

engine::AudioClipRef Clip(const char* name) {
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = name;
    return clip;
}

// The managers that live for the whole run; every scene brings them, the first ones stay.
void BuildManagers(World& w) {
    w.CreateObject("GameManager")->AddComponent<ZidoDizi::GameManager>();
    w.CreateObject("ResourceManager")->AddComponent<ZidoDizi::ResourceManager>();
    w.CreateObject("PokerBackendManager")->AddComponent<ZidoDizi::PokerBackendManager>();

    GameObject* shared = w.CreateObject("SharedUIManager");
    auto* manager = shared->AddComponent<Menu::SharedUIManager>();
    GameObject* popUpObject = w.CreateObject("PopUpPanel", shared);
    popUpObject->AddComponent<engine::RectTransform>()->Stretch();
    auto* popUp = popUpObject->AddComponent<ZidoDizi::PopUpPanel>();
    auto* title = w.CreateObject("Title", popUpObject)->AddComponent<engine::Text>();
    auto* message = w.CreateObject("Message", popUpObject)->AddComponent<engine::Text>();
    std::vector<engine::Button*> buttons;
    for (int i = 0; i < 2; ++i) {
        GameObject* b = w.CreateObject("Button", popUpObject);
        Ui(b, {540.0f + 200 * i, 460}, {160, 56});
        b->AddComponent<engine::Image>();
        buttons.push_back(b->AddComponent<engine::Button>());
        w.CreateObject("Label", b)->AddComponent<engine::Text>();
    }
    popUp->Wire(title, message, buttons);
    popUpObject->SetActive(false);
    GameObject* progressObject = w.CreateObject("ProgressPanel", shared);
    auto* progress = progressObject->AddComponent<ZidoDizi::ProgressPanel>();
    progressObject->SetActive(false);
    manager->Wire(popUp, progress);
}

void BuildMainMenu(World& w) {
    BuildManagers(w);
}

// Seat places round the table; place 0, the local player's, at the bottom centre.
constexpr Vec2 SEAT_PLACES[5] = {{640, 600}, {170, 430}, {330, 150}, {950, 150}, {1110, 430}};
constexpr Vec2 TABLE_CENTRE{640, 330};
constexpr int DEALER_VIEW_ID = 1;

void BuildTable(World& w, const SceneOptions& options) {
    BuildManagers(w);

    GameObject* dealerObject = w.CreateObject("GameDealer");
    dealerObject->SetTag(ZidoDizi::GameDealer::TAG);
    auto* dealer = dealerObject->AddComponent<ZidoDizi::GameDealer>();
    auto* dealSound = dealerObject->AddComponent<engine::AudioSource>();
    dealSound->SetClip(Clip("deal"));
    dealer->SetDealSound(dealSound);
    // The dealer's table messages travel on the room's scene view 1.
    dealerObject->AddComponent<platform::NetworkView>()->SetSceneViewId(DEALER_VIEW_ID);

    GameObject* seats = w.CreateObject("Seats");
    std::vector<ZidoDizi::PlayerAdapter*> adapters;
    for (int i = 0; i < 5; ++i) {
        const Vec2 place = SEAT_PLACES[i];
        GameObject* view = w.CreateObject("Seat " + std::to_string(i), seats);
        Ui(view, place, {230, 150});
        auto* adapter = view->AddComponent<ZidoDizi::PlayerAdapter>();
        auto* audio = view->AddComponent<engine::AudioSource>();
        std::vector<ZidoDizi::Card*> cards;
        for (int c = 0; c < 5; ++c) {
            GameObject* card = w.CreateObject("Card " + std::to_string(c), view);
            auto* rt = card->AddComponent<engine::RectTransform>();
            rt->Place({0.5f, 0.0f}, {-84.0f + 42 * c, 10}, {56, 80});
            card->AddComponent<engine::Image>();
            cards.push_back(card->AddComponent<ZidoDizi::Card>());
        }
        GameObject* chipPoint = w.CreateObject("Chip Point", view);
        auto* point = Ui(chipPoint, place, {10, 10});
        GameObject* chipTarget = w.CreateObject("Chip Target", view);
        const Vec2 towards{place.x + (TABLE_CENTRE.x - place.x) * 0.45f,
                           place.y + (TABLE_CENTRE.y - place.y) * 0.45f};
        auto* target = Ui(chipTarget, towards, {10, 10});
        // Place them on the canvas, whatever the view's own layout.
        point->SetPosition(place);
        target->SetPosition(towards);
        adapter->Wire(cards, point, target, audio, "Chip", Clip("chip"));
        adapters.push_back(adapter);
        view->SetActive(false);
    }
    w.CreateObject("PlayerAdapterManager")
        ->AddComponent<ZidoDizi::PlayerAdapterManager>()
        ->Wire(adapters);

    if (options.autoplay)
        w.CreateObject("LocalControls")->AddComponent<ZidoDizi::AIPlayerController>();

    GameObject* single = w.CreateObject("SinglePlayerLevelManager");
    single->SetActive(false);
    single->AddComponent<ZidoDizi::SinglePlayer::LevelManager>();
    w.CreateObject("LevelManagerProvider")
        ->AddComponent<ZidoDizi::LevelManagerProvider>()
        ->Wire(single, nullptr);
}

GameObject* MakeSeat(World& w, GameObject* parent) {
    GameObject* o = w.CreateObject("Player", parent);
    Ui(o, {0, 0}, {10, 10});
    o->AddComponent<platform::NetworkView>();
    auto* seat = o->AddComponent<ZidoDizi::Player>();
    using Sound = ZidoDizi::Player::Sound;
    seat->SetSounds({{Sound::TurnIn, Clip("turn in")},
                     {Sound::TurnDing, Clip("turn ding")},
                     {Sound::Chip, Clip("chip")},
                     {Sound::Win, Clip("win")},
                     {Sound::Fold, Clip("fold")}});
    return o;
}

GameObject* MakeChip(World& w, GameObject* parent) {
    GameObject* o = w.CreateObject("Chip", parent);
    Ui(o, {0, 0}, {26, 26});
    auto* image = o->AddComponent<engine::Image>();
    image->SetShape(engine::Image::Shape::Ellipse);
    image->SetColor({0.85f, 0.1f, 0.1f, 1});
    image->SetRaycastTarget(false);
    return o;
}

}  // namespace

void RegisterScenes(World& world, const SceneOptions& options) {
    world.RegisterScene(ZidoDizi::MAIN_MENU_SCENE, BuildMainMenu);
    world.RegisterScene(ZidoDizi::TABLE_SCENE, [options](World& w) { BuildTable(w, options); });
    world.RegisterTemplate("Player", MakeSeat);
    world.RegisterTemplate("Chip", MakeChip);
}

}  // namespace app
