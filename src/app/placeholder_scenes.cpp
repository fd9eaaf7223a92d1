/*
 * Builds a simple menu and a simple poker table from engine objects and offers them to the world
 * as scenes. RegisterPlaceholderScenes hands over BuildMenu and BuildTable as the scene builders,
 * and their Play and Leave buttons load each other's scene. Small helpers make the elements,
 * images, labels and buttons, which the builders nest into a tree. What happens afterwards is left
 * to components: MenuAvatar loads a picture, Grid places the avatar tiles, and PlaceholderTable
 * deals cards into images that BuildTable created hidden. BuildTable must fill PlaceholderTable's
 * pointers before its first update, which uses them unchecked.
 */
#include "app/placeholder_scenes.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "account/avatar_selection_panel.h"
#include "account/avatar_tile_ui.h"
#include "account/image_task.h"
#include "account/resource_manager.h"
#include "app/game_art.h"
#include "engine/animator.h"
#include "engine/audio_source.h"
#include "engine/button.h"
#include "engine/canvas_group.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/rect_transform.h"
#include "engine/slider.h"
#include "engine/text.h"
#include "engine/toggle.h"
#include "engine/tween.h"
#include "ui/code_extensions.h"

namespace app::placeholder {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
using engine::World;

constexpr Color GOLD{0.96f, 0.76f, 0.24f, 1};
constexpr Color PANEL{0.05f, 0.06f, 0.07f, 0.82f};
// The key under which the tile template is registered and which the selection panel is wired with;
// both must use the same string.
constexpr const char* AVATAR_TILE = "AvatarTile";

// Places an element with its centre at a canvas point (children: relative to the parent's
// centre).
GameObject* Element(World& w, GameObject* parent, const std::string& name, Vec2 at, Vec2 size) {
    GameObject* o = w.CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    // The anchor decides what `at` means: the parent's middle for a child, the canvas origin for a
    // root. A child at {0, -255} of a root centred on {640, 360} lands at canvas point {640, 105}.
    if (parent)
        rt->Place({0.5f, 0.5f}, at, size);
    else
        rt->Place({0, 0}, at, size);
    return o;
}

// Without a sprite the colour alone fills the shape, as for panels and buttons; callers that pass
// a picture use white so that it keeps its own colours.
Image* Paint(GameObject* o, Color c, Image::Shape shape = Image::Shape::Rectangle,
             engine::SpriteRef sprite = nullptr) {
    auto* img = o->AddComponent<Image>();
    img->SetColor(c);
    img->SetShape(shape);
    img->SetSprite(std::move(sprite));
    return img;
}

Text* Label(GameObject* o, const std::string& s, int size, Color c, bool bold = false,
            Text::Align align = Text::Align::Center) {
    auto* t = o->AddComponent<Text>();
    t->SetText(s);
    t->SetFontSize(size);
    t->SetColor(c);
    t->SetBold(bold);
    t->SetAlignment(align);
    return t;
}

// The title serves both as the object's name and as its text. The font size follows the height,
// cut to a whole number: a button 70 high gets size 29 (29.4). Callers attach the click handler to
// the returned button.
engine::Button* MakeButton(World& w, GameObject* parent, const std::string& title, Vec2 at,
                           Vec2 size, Color c) {
    GameObject* o = Element(w, parent, title, at, size);
    Paint(o, c, Image::Shape::Rounded);
    auto* b = o->AddComponent<engine::Button>();
    GameObject* l = Element(w, o, "Label", {0, 0}, size);
    Label(l, title, static_cast<int>(size.y * 0.42f), Color{0.08f, 0.08f, 0.1f, 1}, true);
    return b;
}

// The table in the background, darkened once in its pixels: a veil over it, or a colour tint,
// would cost the software renderer a blend over the whole screen on every frame.
engine::SpriteRef Dimmed(World& w, const engine::SpriteRef& picture) {
    // The cache remembers one result and not which picture it came from, so a later call with a
    // different picture still gets the first one's dimmed copy.
    struct Cache {
        engine::SpriteRef dimmed;
    };
    auto& cache = w.Static<Cache>();
    // A missing picture, or one without pixels, is handed back as it is and not cached, so a later
    // call can still do the work.
    if (cache.dimmed || !picture || !picture->pixels) return cache.dimmed ? cache.dimmed : picture;
    // The pixels are copied first because the table scene shows the same felt at full brightness.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(*picture->pixels);
    for (auto& p : *pixels) {
        auto* b = reinterpret_cast<std::uint8_t*>(&p);
        // Bytes 0 to 2 are the colour and byte 3 the alpha, which stays as it was. The product is
        // computed as an int, so it can't overflow a byte before the division: 200 becomes 11000 /
        // 100 = 110.
        for (int k = 0; k < 3; ++k) b[k] = static_cast<std::uint8_t>(b[k] * 55 / 100);
    }
    auto sprite = std::make_shared<engine::Sprite>(*picture);
    sprite->name = picture->name + "_dimmed";
    sprite->pixels = std::move(pixels);
    cache.dimmed = sprite;
    return sprite;
}

// --- the menu --------------------------------------------------------------------------------

class MenuAvatar : public engine::Component {
  public:
    // Must be set before a load finishes, since Load uses it without a check; BuildMenu sets it
    // right after adding the component.
    Image* img = nullptr;
    // Takes the address by value so that the coroutine keeps its own copy while it waits. If the
    // task ends without a sprite, the selected built-in avatar takes its place; with no avatars
    // either, the image keeps what it had.
    engine::Routine Load(std::string url) {
        auto task = ZidoDizi::ImageTask::Create(url);
        co_await task->Wait();
        if (task->Sprite())
            img->SetSprite(task->Sprite());
        else if (!ZidoDizi::ResourceManager::Avatars().empty())
            img->SetSprite(
                ZidoDizi::ResourceManager::Avatars()[ZidoDizi::ResourceManager::SelectedAvatar()]);
    }
    void Refresh() {
        // Ends a load still under way, so that an older, slower picture can't arrive late and
        // replace the newer choice.
        StopAllRoutines();
        StartRoutine(Load(ZidoDizi::ResourceManager::AvatarUrl()));
    }

  protected:
    void OnEnable() override { Refresh(); }
};

void RegisterAvatarTile(World& w) {
    // BuildMenu runs again when the player leaves the table, so the template may already be there.
    if (w.HasTemplate(AVATAR_TILE)) return;
    w.RegisterTemplate(AVATAR_TILE, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(AVATAR_TILE, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta({104, 104});
        // The gold disc is created before the picture and lies beneath it. Being 104 wide against
        // 92, it shows as a rim 6 pixels wide when the tile is selected.
        GameObject* ring = Element(world, o, "Selected", {0, 0}, {104, 104});
        Paint(ring, GOLD, Image::Shape::Ellipse);
        ring->SetActive(false);
        GameObject* pic = Element(world, o, "Picture", {0, 0}, {92, 92});
        Image* img = Paint(pic, Color{0.3f, 0.3f, 0.32f, 1}, Image::Shape::Ellipse);
        auto* tile = o->AddComponent<ZidoDizi::AvatarTileUI>();
        tile->Wire(img, ring);
        return o;
    });
}

// Builds the whole menu under one root of 1280 x 720, so child positions count from the middle of
// the screen. The avatar chooser is created last to lie over the rest, and stays hidden until the
// second "Avatar" element, the button, shows it.
void BuildMenu(World& w) {
    RegisterAvatarTile(w);
    const GameArt& art = Art(w);
    GameObject* root = Element(w, nullptr, "Menu", {640, 360}, {1280, 720});
    Paint(root, Color{1, 1, 1, 1}, Image::Shape::Rectangle, Dimmed(w, art.pictures.tableFelt));

    GameObject* title = Element(w, root, "Title", {0, -255}, {900, 110});
    Label(title, "Short Stud", 84, GOLD, true);
    GameObject* sub = Element(w, root, "Subtitle", {0, -185}, {900, 40});
    Label(sub, "Five-card stud with a short deck", 26, Color{0.92f, 0.92f, 0.88f, 1});

    GameObject* panel = Element(w, root, "Panel", {0, 60}, {560, 380});
    Paint(panel, PANEL, Image::Shape::Rounded);
    GameObject* avatar = Element(w, panel, "Avatar", {-180, -110}, {120, 120});
    auto* avatarImg = Paint(avatar, Color{1, 1, 1, 1}, Image::Shape::Ellipse);
    auto* menuAvatar = avatar->AddComponent<MenuAvatar>();
    menuAvatar->img = avatarImg;

    GameObject* nameField = Element(w, panel, "Name", {70, -135}, {300, 52});
    auto* field = nameField->AddComponent<engine::InputField>();
    field->SetPlaceholder("Your name");
    field->SetCharacterLimit(16);
    GameObject* coins = Element(w, panel, "Coins", {70, -80}, {300, 40});
    // Read once while building; the label doesn't follow later changes to the coins.
    Label(coins, std::to_string(ZidoDizi::ResourceManager::Coins()) + " $", 30, GOLD, true,
          Text::Align::Left);

    GameObject* eights = Element(w, panel, "IncludeEight", {-60, 0}, {380, 40});
    eights->AddComponent<engine::Toggle>();
    GameObject* eightsLabel = Element(w, eights, "Label", {30, 0}, {320, 40});
    Label(eightsLabel, "Include eights", 26, Color{0.95f, 0.95f, 0.92f, 1}, false,
          Text::Align::Left);

    auto* play = MakeButton(w, panel, "Play", {-135, 110}, {230, 70}, GOLD);
    // The handler holds the world by reference, so the world must outlive the button.
    play->OnClick.Subscribe([&w] { w.LoadScene("Main"); });
    auto* choose =
        MakeButton(w, panel, "Avatar", {135, 110}, {230, 70}, Color{0.85f, 0.87f, 0.9f, 1});
    auto* quit = MakeButton(w, root, "Quit", {560, -310}, {120, 48}, Color{0.85f, 0.87f, 0.9f, 1});
    quit->OnClick.Subscribe([&w] { w.App().Quit(); });

    // The avatar choice, over everything.
    GameObject* chooser = Element(w, root, "AvatarSelectionPanel", {0, 0}, {1280, 720});
    Paint(chooser, Color{0, 0, 0, 0.6f});
    GameObject* box = Element(w, chooser, "Box", {0, 20}, {700, 330});
    Paint(box, Color{0.12f, 0.13f, 0.15f, 0.97f}, Image::Shape::Rounded);
    GameObject* boxTitle = Element(w, box, "Title", {0, -130}, {600, 44});
    Label(boxTitle, "Choose your avatar", 30, GOLD, true);
    GameObject* content = Element(w, box, "Content", {0, 30}, {640, 240});
    auto* panelComp = chooser->AddComponent<ZidoDizi::AvatarSelectionPanel>();
    panelComp->SetAnimator(chooser->AddComponent<engine::Animator>());
    panelComp->Wire(AVATAR_TILE, content);
    chooser->SetActive(false);
    // Lay the tiles out in rows of five whenever the panel fills them.
    struct Grid : engine::Component {
        // A Ref, which LateUpdate checks before use, so the layout simply stops if the content
        // object is gone.
        engine::Ref<GameObject> content;
        MenuAvatar* avatar = nullptr;
        bool wasShowing = false;
        // Runs each frame after the ordinary updates, so tiles added in the same frame are placed
        // too. Hidden children don't advance the count and leave no gap. Tile 0 goes to {-240,
        // -58}; tile 7 is column 2 of row 1, at {0, 60}.
        void LateUpdate() override {
            auto* c = content.Get();
            if (!c) return;
            int i = 0;
            for (auto* child : c->Children()) {
                if (!child->ActiveSelf()) continue;
                child->GetComponent<engine::RectTransform>()->Place(
                    {0.5f, 0.5f}, {(i % 5 - 2) * 120.0f, (i / 5) * 118.0f - 58}, {104, 104});
                ++i;
            }
        }
        // Closing the chooser reloads the menu's picture, which brings in a newly chosen avatar.
        void OnDisable() override { avatar->Refresh(); }
    };
    // Added after the chooser has been hidden, so that first hiding can't call OnDisable while
    // `avatar` is still null.
    auto* grid = chooser->AddComponent<Grid>();
    grid->content = content;
    grid->avatar = menuAvatar;
    choose->OnClick.Subscribe([panelComp] { panelComp->Show(true, nullptr); });
}

// --- the table -------------------------------------------------------------------------------

class PlaceholderTable : public engine::Component {
  public:
    // Indexed by seat, then by round. Deal needs five images per seat, in the order in which they
    // are dealt.
    std::array<std::vector<Image*>, 5> cards;
    std::array<Image*, 5> timers{};
    Text* pot = nullptr;
    engine::AudioSource* audio = nullptr;

  protected:
    void Start() override { StartRoutine(Deal()); }
    void Update() override {
        // The turn timer runs round the table, ten seconds a seat, from the first deal on.
        const double t = GetWorld().TimeSinceStart() - _dealStart;
        // At 23 seconds the turn is seat 2, whose disc is 0.7 full. Nothing shows until ten cards,
        // two rounds, are out, though the clock is already running by then. After seat 4 the turn
        // returns to seat 0.
        const int turn = static_cast<int>(t / 10) % 5;
        for (int i = 0; i < 5; ++i) {
            timers[i]->GetGameObject().SetActive(i == turn && _dealt >= 10);
            timers[i]->SetFillAmount(1 - static_cast<float>(std::fmod(t, 10.0) / 10));
        }
    }

  private:
    engine::Routine Deal() {
        _dealStart = GetWorld().TimeSinceStart();
        // Numbers 0 to 27 stand for four suits of seven ranks. Number 17 is suit 17 / 7 = 2 and
        // rank 8 + 17 % 7 = 11. Five rounds for five seats take 25 cards, so the deck can't run
        // out.
        std::vector<int> deck(28);
        std::iota(deck.begin(), deck.end(), 0);
        auto& random = GetWorld().CosmeticRandom();
        // A Fisher-Yates shuffle, working down from the last card.
        for (int i = 27; i > 0; --i) std::swap(deck[i], deck[random.Range(0, i + 1)]);
        const GameArt& art = Art(GetWorld());
        int next = 0;
        for (int round = 0; round < 5; ++round)
            for (int seat = 0; seat < 5; ++seat) {
                co_await engine::WaitSeconds{DEAL_INTERVAL};
                Image* card = cards[seat][round];
                const int c = deck[next++];
                const auto suit = static_cast<ZidoDizi::Model::CardSuit>(c / 7);
                const auto rank = static_cast<ZidoDizi::Model::CardRank>(8 + c % 7);
                // The first card of the other seats shows its back; seat 0, the local player, sees
                // its own.
                card->SetSprite(round == 0 && seat != 0
                                    ? ZidoDizi::ResourceManager::CardDeckSprite()
                                    : ZidoDizi::ResourceManager::GetCardSprite(suit, rank));
                auto* rt = card->GetComponent<engine::RectTransform>();
                // The final place is read before the card is moved to the middle, as the tween
                // needs it as its target. The move takes 0.25 seconds, less than DEAL_INTERVAL, so
                // a card has arrived before the next one sets out.
                const Vec2 place = rt->Position();
                rt->SetPosition(TABLE_CENTRE);
                card->GetGameObject().SetActive(true);
                engine::DoMove(*rt, place, 0.25f);
                if (audio && art.sounds.deal) audio->PlayOneShot(art.sounds.deal);
                ++_dealt;
                pot->SetText("Pot  " + ZidoDizi::CodeExtensions::ToShortString(_dealt * 100));
            }
    }

    double _dealStart = 0;
    int _dealt = 0;
};

// Builds the table and hands PlaceholderTable the images and the label it will change. Seats and
// cards are given in canvas points, so 640 and 360 are taken off to make them relative to the
// root's centre: seat 1 at {175, 455} becomes {-465, 95}.
void BuildTable(World& w) {
    const GameArt& art = Art(w);
    GameObject* root = Element(w, nullptr, "Table", {640, 360}, {1280, 720});
    Paint(root, Color{1, 1, 1, 1}, Image::Shape::Rectangle, art.pictures.tableFelt);
    auto* table = root->AddComponent<PlaceholderTable>();
    table->audio = root->AddComponent<engine::AudioSource>();

    // The pot: a few chips and the amount.
    for (std::size_t i = 0; i < art.pictures.chips.size(); ++i) {
        GameObject* chip = Element(w, root, "Chip", {-60 + 30.0f * i, 0}, {44, 44});
        Paint(chip, Color{1, 1, 1, 1}, Image::Shape::Ellipse, art.pictures.chips[i]);
    }
    GameObject* pot = Element(w, root, "Pot", {0, 46}, {300, 36});
    table->pot = Label(pot, "Pot  0", 26, Color{1, 1, 1, 1}, true);

    const std::array<std::string, 5> names = {"You", "Rosa", "Marek", "Ines", "Tom"};
    const auto avatars = ZidoDizi::ResourceManager::Avatars();
    for (int s = 0; s < 5; ++s) {
        const Vec2 c = SEAT_CENTRES[s];
        const Vec2 rel{c.x - 640, c.y - 360};
        GameObject* seat = Element(w, root, "Seat" + std::to_string(s), rel, {110, 110});
        // Lies under the photo, which is 16 smaller, so the shrinking fill shows as a ring 8
        // pixels wide.
        GameObject* timer = Element(w, seat, "TurnIndicator", {0, 0}, {116, 116});
        Image* fill = Paint(timer, GOLD, Image::Shape::Ellipse);
        fill->SetType(Image::Type::Filled);
        table->timers[s] = fill;
        timer->SetActive(false);
        GameObject* photo = Element(w, seat, "Photo", {0, 0}, {100, 100});
        // The step of 3 spreads the seats over the list: with five avatars they get 1, 4, 2, 0 and
        // 3. The empty check also keeps the remainder from dividing by zero.
        Paint(photo, Color{1, 1, 1, 1}, Image::Shape::Ellipse,
              avatars.empty() ? nullptr : avatars[(s * 3 + 1) % avatars.size()]);
        GameObject* plate = Element(w, seat, "Plate", {0, 72}, {150, 50});
        Paint(plate, PANEL, Image::Shape::Rounded);
        GameObject* name = Element(w, plate, "Name", {0, -10}, {140, 24});
        Label(name, names[s], 20, Color{1, 1, 1, 1}, true);
        GameObject* balance = Element(w, plate, "Balance", {0, 12}, {140, 22});
        Label(balance, ZidoDizi::CodeExtensions::ToShortString(10000 - 500 * s), 18, GOLD);
        for (int k = 0; k < 5; ++k) {
            const Vec2 p = CardPlace(s, k);
            // A child of the root, not of the seat, because CardPlace gives canvas points. It
            // stays hidden until Deal gives it a sprite.
            GameObject* card = Element(w, root, "Card", {p.x - 640, p.y - 360}, CARD_SIZE);
            table->cards[s].push_back(Paint(card, Color{1, 1, 1, 1}));
            card->SetActive(false);
        }
    }

    // The local player's controls.
    GameObject* controls = Element(w, root, "Controls", {470, 300}, {300, 110});
    GameObject* raise = Element(w, controls, "RaiseAmount", {0, -34}, {280, 28});
    auto* slider = raise->AddComponent<engine::Slider>();
    slider->SetMaxValue(1000);
    slider->SetValue(300);
    MakeButton(w, controls, "Fold", {-100, 22}, {90, 50}, Color{0.85f, 0.87f, 0.9f, 1});
    MakeButton(w, controls, "Call", {0, 22}, {90, 50}, Color{0.85f, 0.87f, 0.9f, 1});
    MakeButton(w, controls, "Raise", {100, 22}, {90, 50}, GOLD);
    auto* leave =
        MakeButton(w, root, "Leave", {-560, -310}, {120, 48}, Color{0.85f, 0.87f, 0.9f, 1});
    leave->OnClick.Subscribe([&w] { w.LoadScene("MainMenu"); });
}

}  // namespace

// Returns the card's centre as a canvas point; `seat` must be 0 to 4, as it isn't checked. Cards
// run left to right at all seats, so the right-hand seats start four steps further out and end
// beside the seat. Seat 4 at x 1105 starts at 1105 - 100 - 120 = 885, and its last card lies at
// 1005. Cards are 60 wide, so they overlap by 14 pixels for seat 0 and by 30 elsewhere.
engine::Vec2 CardPlace(int seat, int index) {
    const Vec2 c = SEAT_CENTRES[seat];
    // Cards lie between the seat and the table's middle: beside the seat on the sides, above it
    // at the bottom and below it at the top.
    const float step = seat == 0 ? 46 : 30;
    Vec2 first;
    if (seat == 0)
        first = {c.x + 90, c.y - 10};
    else if (seat == 1 || seat == 4)
        first = {seat == 1 ? c.x + 100 : c.x - 100 - 4 * step, c.y - 30};
    else
        first = {seat == 2 ? c.x + 95 : c.x - 95 - 4 * step, c.y + 20};
    return {first.x + step * index, first.y};
}

// The check sees just the names registered so far, so call this after the real builders have had
// their turn. A second call changes nothing.
void RegisterPlaceholderScenes(World& world) {
    if (!world.HasScene("MainMenu")) world.RegisterScene("MainMenu", &BuildMenu);
    if (!world.HasScene("Main")) world.RegisterScene("Main", &BuildTable);
}

}  // namespace app::placeholder
