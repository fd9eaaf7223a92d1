#include "app/scenes.h"

#include "app/game_art.h"
#include "app/ui_build.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "platform/network_view.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "social/messenger_manager.h"
#include "table/player.h"
#include "table_ui/chat_panel.h"

namespace app {

// Declared outside the unnamed namespace on purpose: inside it they would be separate functions,
// local to this source.
void BuildMenuScene(engine::World& w);
void BuildTableScene(engine::World& w, const SceneOptions& options);

namespace {

using engine::GameObject;
using engine::World;

// The clip carries a name and nothing else is set on it.
engine::AudioClipRef Named(const char* name) {
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = name;
    return clip;
}

GameObject* MakeSeat(World& w, GameObject* parent) {
    const auto& sounds = Art(w).sounds;
    GameObject* o = w.CreateObject("Player", parent);
    o->AddComponent<engine::RectTransform>()->SetSizeDelta({10, 10});
    o->AddComponent<platform::NetworkView>();
    auto* seat = o->AddComponent<ZidoDizi::Player>();
    using Sound = ZidoDizi::Player::Sound;
    // Each sound falls back on its own, so a seat has a clip for all five even when the art made
    // only some.
    auto clip = [](const engine::AudioClipRef& made, const char* name) {
        return made ? made : Named(name);
    };
    seat->SetSounds({{Sound::TurnIn, clip(sounds.turnIn, "turn in")},
                     {Sound::TurnDing, clip(sounds.turnDing, "turn ding")},
                     {Sound::Chip, clip(sounds.chip, "chip")},
                     {Sound::Win, clip(sounds.win, "win")},
                     {Sound::Fold, clip(sounds.fold, "fold")}});
    return o;
}

GameObject* MakeChip(World& w, GameObject* parent) {
    const auto& chips = Art(w).pictures.chips;
    GameObject* o = w.CreateObject("Chip", parent);
    o->AddComponent<engine::RectTransform>()->SetSizeDelta({30, 30});
    auto* image = o->AddComponent<engine::Image>();
    image->SetShape(engine::Image::Shape::Ellipse);
    image->SetColor(chips.empty() ? engine::Color{0.85f, 0.1f, 0.1f, 1} : engine::WHITE);
    // The same emptiness test guards the random pick, which needs at least one picture to index.
    if (!chips.empty())
        image->SetSprite(chips[w.CosmeticRandom().Range(0, static_cast<int>(chips.size()))]);
    image->SetRaycastTarget(false);
    return o;
}

GameObject* MakeChatLine(World& w, GameObject* parent) {
    // Lines stack down the list in the order they are made.
    const float row = parent ? static_cast<float>(parent->ChildCount()) : 0;
    // The row is the number of children the parent already has, so it is counted before this line
    // is created: with two there, y is -125 + 50 * 2 = -25. Removing a child lets a later line
    // reuse a row.
    GameObject* o = ui::Element(w, parent, "ChatSuggestion", {0, -125.0f + 50 * row}, {440, 42});
    ui::Paint(o, ui::PANEL, engine::Image::Shape::Rounded);
    ui::Label(ui::Element(w, o, "Text", {0, 0}, {420, 40}), "", 22, ui::TEXT);
    o->AddComponent<ZidoDizi::ChatSuggestionTileUI>();
    return o;
}

}  // namespace

void RegisterScenes(World& world, const SceneOptions& options) {
    world.RegisterScene(ZidoDizi::MAIN_MENU_SCENE, BuildMenuScene);
    // `options` is captured by value because the builder can run after the caller's struct is
    // gone.
    world.RegisterScene(ZidoDizi::TABLE_SCENE,
                        [options](World& w) { BuildTableScene(w, options); });
    world.RegisterTemplate("Player", MakeSeat);
    world.RegisterTemplate("Chip", MakeChip);
    world.RegisterTemplate("ChatSuggestion", MakeChatLine);
    // Friends see the player at an online table for as long as it is open.
    World::Scope scope(world);
    ZidoDizi::MultiPlayer::LevelManager::AtTableChanged().Subscribe([](bool atTable) {
        ZidoDizi::MessengerManager::UpdateMyStatus(atTable ? ZidoDizi::UserStatus::Playing
                                                           : ZidoDizi::UserStatus::Available);
    });
}

}  // namespace app
