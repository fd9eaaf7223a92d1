/*
 * Builds the main menu as a tree of objects: title, balance, main panel and the pop-ups reached
 * from it. BuildMenuScene runs through it once from top to bottom; a section creates a panel,
 * places its labels and buttons, hands them over through Wire and connects clicks to the panel's
 * methods. Lists whose rows appear later register a template first and give the panel its name.
 * AvatarGrid, StackLayout and RowPager then place those rows while the menu runs. The UIManager
 * comes last, because its Wire needs pointers to panels that must already exist.
 */
#include <algorithm>

#include "account/avatar_selection_panel.h"
#include "account/avatar_tile_ui.h"
#include "account/coin_text.h"
#include "account/image_task.h"
#include "account/resource_manager.h"
#include "app/game_art.h"
#include "app/history_parts.h"
#include "app/list_layout.h"
#include "app/scene_parts.h"
#include "app/scenes.h"
#include "app/social_parts.h"
#include "app/ui_build.h"
#include "engine/input_field.h"
#include "engine/rect_transform.h"
#include "engine/toggle.h"
#include "menu/friend_request_watch.h"
#include "menu/friends_panel.h"
#include "menu/leaders_board_panel.h"
#include "menu/main_menu_panel.h"
#include "menu/room_selection_panel.h"
#include "menu/sign_in_panels.h"
#include "menu/social_identity_panel.h"
#include "menu/ui_manager.h"
#include "rewards/daily_reward_panel.h"
#include "rewards/royalty_achievement.h"
#include "rewards/royalty_bonus_panel.h"
#include "social/invitation_panel.h"
#include "table_ui/hand_history_panel.h"
#include "ui/code_extensions.h"

namespace app {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::World;
using namespace ui;

// The template names are used twice, when a template is registered and when the panel that makes
// the rows is wired. Both have to use the same constant.
constexpr const char* AVATAR_TILE = "AvatarTile";
constexpr const char* IDENTITY_ROW = "IdentityRow";
constexpr const char* ROYALTY_TILE = "RoyaltyTile";
constexpr Vec2 ROYALTY_TILE_SIZE{128, 196};
constexpr const char* LEADER_ROW = "LeaderRow";
constexpr int LEADER_ROWS_PER_PAGE = 8;
constexpr float LEADER_ROW_HEIGHT = 50;
constexpr const char* FRIEND_ROW = "FriendRow";
constexpr int FRIEND_ROWS_PER_PAGE = 6;
constexpr float FRIEND_ROW_HEIGHT = 56;

// Lays the avatar tiles out in two rows: of five, or of six when the social network's picture
// comes first in front of the ten built-in ones.
class AvatarGrid : public engine::Component {
  public:
    engine::Ref<GameObject> content;

  protected:
    // Lays the tiles out again on every late update, so tiles added or removed later need no call
    // from the panel. Tiles waiting to be destroyed are left out of both loops; otherwise a
    // refilled grid would count old and new together and pick the wrong number of columns.
    void LateUpdate() override {
        auto* c = content.Get();
        if (!c) return;
        int count = 0;
        for (auto* child : c->Children()) count += !child->IsDestroyPending();
        const int columns = count > 10 ? 6 : 5;
        const float step = columns == 6 ? 106.0f : 120.0f;
        const float size = columns == 6 ? 96.0f : 104.0f;
        // Counts placed tiles only, so the grid has no holes. With eleven tiles there are 6
        // columns: tile 0 is at x = -2.5 * 106 = -265, y = -58, and tile 6 starts the second row
        // at x = -265, y = 60. With ten, x runs from -240 to 240.
        int i = 0;
        for (auto* child : c->Children()) {
            if (child->IsDestroyPending()) continue;
            child->GetComponent<engine::RectTransform>()->Place(
                {0.5f, 0.5f},
                {(i % columns - (columns - 1) / 2.0f) * step, (i / columns) * 118.0f - 58},
                {size, size});
            ++i;
        }
    }
};

// The felt darkened once in its pixels: a veil over it would cost the software renderer a
// blend over the whole screen on every frame.
engine::SpriteRef Dimmed(World& w, const engine::SpriteRef& picture) {
    // Kept per World, one sprite in all. The cache does not look at `picture` again once it is
    // filled, so Dimmed serves a single picture per World.
    struct Cache {
        engine::SpriteRef dimmed;
    };
    auto& cache = w.Static<Cache>();
    // A missing picture, or one without pixels, is returned as it came. Nothing is cached then, so
    // a later call can still make the dimmed copy.
    if (cache.dimmed || !picture || !picture->pixels) return cache.dimmed ? cache.dimmed : picture;
    // Works on a copy, because the pixels are shared with the sprite that was passed in and would
    // darken wherever else it is shown.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(*picture->pixels);
    for (auto& p : *pixels) {
        auto* b = reinterpret_cast<std::uint8_t*>(&p);
        // Halves the first three bytes of a pixel, 200 becoming 100 and 51 becoming 25, and leaves
        // the fourth alone. The product is an int, at most 255 * 50, so it does not overflow the
        // byte.
        for (int k = 0; k < 3; ++k) b[k] = static_cast<std::uint8_t>(b[k] * 50 / 100);
    }
    auto sprite = std::make_shared<engine::Sprite>(*picture);
    sprite->name = picture->name + " dimmed";
    sprite->pixels = std::move(pixels);
    cache.dimmed = sprite;
    return sprite;
}

engine::InputField* Field(World& w, GameObject* box, const char* name, const char* hint, float y,
                          bool password = false) {
    GameObject* o = Element(w, box, name, {0, y}, {380, 50});
    auto* f = o->AddComponent<engine::InputField>();
    f->SetPlaceholder(hint);
    f->SetCharacterLimit(64);
    if (password) f->SetContentType(engine::InputField::ContentType::Password);
    return f;
}

engine::Text* Status(World& w, GameObject* box, float y) {
    return Label(Element(w, box, "Status", {0, y}, {440, 36}), "", 22, Menu::STATUS_RED);
}

void RegisterAvatarTile(World& w) {
    w.RegisterTemplate(AVATAR_TILE, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(AVATAR_TILE, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta({104, 104});
        // The ring is created before the picture, which covers its middle: 104 against 92 leaves a
        // rim of 6 all round. It starts hidden, and the tile receives it through Wire.
        GameObject* ring = Element(world, o, "Selected", {0, 0}, {104, 104});
        Paint(ring, GOLD, engine::Image::Shape::Ellipse);
        ring->SetActive(false);
        engine::Image* img = PictureSlot(Element(world, o, "Picture", {0, 0}, {92, 92}));
        o->AddComponent<ZidoDizi::AvatarTileUI>()->Wire(img, ring);
        return o;
    });
}

void RegisterIdentityRow(World& w) {
    w.RegisterTemplate(IDENTITY_ROW, [](World& world, GameObject* parent) {
        // A row is a plain button whose own label becomes the row's text. It is made with an empty
        // caption, so the object gets its name afterwards. StackLayout decides its final place.
        auto* button = MakeButton(world, parent, "", {0, 0}, {420, 52});
        GameObject& o = button->GetGameObject();
        o.SetName(IDENTITY_ROW);
        o.AddComponent<Menu::IdentityRow>()->Wire(o.GetComponentInChildren<engine::Text>(true),
                                                  button);
        return &o;
    });
}

// One day of the loyalty bonus: its number, the chips to move and the reward; a gold rim marks
// today's tile.
void RegisterRoyaltyTile(World& w) {
    w.RegisterTemplate(ROYALTY_TILE, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(ROYALTY_TILE, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta(ROYALTY_TILE_SIZE);
        // Larger than the tile by 10 each way and created before the back, so that a rim of 5
        // shows on every side. At 138 wide it still fits the step of 142 between the tiles.
        GameObject* today = Element(world, o, "Today", {0, 0},
                                    {ROYALTY_TILE_SIZE.x + 10, ROYALTY_TILE_SIZE.y + 10});
        Paint(today, GOLD, engine::Image::Shape::Rounded);
        Paint(Element(world, o, "Back", {0, 0}, ROYALTY_TILE_SIZE), PANEL,
              engine::Image::Shape::Rounded);
        auto* day = Label(Element(world, o, "Day", {0, -70}, {120, 34}), "", 24, TEXT, true);
        Label(Element(world, o, "Play", {0, -34}, {120, 24}), "play", 18, LIGHT);
        auto* threshold = Label(Element(world, o, "Threshold", {0, -8}, {120, 32}), "", 24, TEXT);
        Label(Element(world, o, "Win", {0, 32}, {120, 24}), "win", 18, LIGHT);
        auto* reward = Label(Element(world, o, "Reward", {0, 62}, {124, 36}), "", 26, GOLD, true);
        o->AddComponent<ZidoDizi::RoyaltyTileUI>()->Wire(
            day, threshold, reward, today, o->AddComponent<engine::CanvasGroup>(), 0.45f);
        return o;
    });
}

void RegisterLeaderRow(World& w) {
    w.RegisterTemplate(LEADER_ROW, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(LEADER_ROW, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta({600, LEADER_ROW_HEIGHT - 6});
        Paint(o, PANEL, engine::Image::Shape::Rounded);
        // A translucent gold layer over the row's own colour, made before the labels so that they
        // stay on top of it. It starts hidden, and the tile receives it as the mark of the
        // player's own row.
        GameObject* mine = Element(world, o, "Mine", {0, 0}, {600, LEADER_ROW_HEIGHT - 6});
        Paint(mine, {0.96f, 0.76f, 0.24f, 0.28f}, engine::Image::Shape::Rounded);
        mine->SetActive(false);
        auto* no = Label(Element(world, o, "No", {-262, 0}, {60, 40}), "", 22, LIGHT, true);
        engine::Image* img = PictureSlot(Element(world, o, "Picture", {-202, 0}, {38, 38}));
        auto* name = Label(Element(world, o, "Name", {-20, 0}, {300, 40}), "", 22, TEXT, false,
                           engine::Text::Align::Left);
        auto* coins = Label(Element(world, o, "Coins", {205, 0}, {160, 40}), "", 22, GOLD, true,
                            engine::Text::Align::Right);
        o->AddComponent<Menu::LeaderBoardTileUI>()->Wire(no, name, coins, img, mine, {TEXT, GOLD});
        return o;
    });
}

Menu::LeadersBoardPanel* BuildLeadersBoard(World& w, GameObject* root) {
    RegisterLeaderRow(w);
    GameObject* box = nullptr;
    auto* board = PopUpBox<Menu::LeadersBoardPanel>(w, root, "LeadersBoardPanel", {720, 600},
                                                    "Leaderboard", &box);
    GameObject* content = Element(w, box, "Content", {0, 0}, {620, 420});
    // The loading line and the error group share the middle of the box with the rows, so both
    // start hidden and are handed to the panel through Wire.
    GameObject* loading = Element(w, box, "Loading", {0, 0}, {400, 50});
    Label(loading, "Loading...", 26, LIGHT);
    loading->SetActive(false);
    GameObject* errorGroup = Element(w, box, "Error", {0, 0}, {500, 160});
    auto* errorTxt =
        Label(Element(w, errorGroup, "Text", {0, -40}, {480, 44}), "", 26, Menu::STATUS_RED);
    // A child of the error group, so it appears and disappears together with the message.
    MakeButton(w, errorGroup, "Try Again", {0, 35}, {220, 56}, GOLD)->OnClick.Subscribe([board] {
        board->OnClickTryAgain();
    });
    errorGroup->SetActive(false);
    board->Wire(content, loading, LEADER_ROW, errorGroup, errorTxt);

    auto* pager = AddPager(w, box, board, 252);
    pager->rows = [board] { return RowObjects(board->Tiles()); };
    pager->perPage = LEADER_ROWS_PER_PAGE;
    // Eight rows 50 apart run from -175 to -175 + 7 * 50 = 175, centred in the content. Changing
    // the number of rows or their height means working this out again.
    pager->top = -175;
    pager->step = LEADER_ROW_HEIGHT;
    pager->rowSize = {600, LEADER_ROW_HEIGHT - 6};
    // Gives the index of the player's own row, in the same order as `rows`, or -1 when the player
    // is not on the board. Index 19 at eight rows to a page opens the third page, which holds rows
    // 16 to 23.
    pager->focus = [board] {
        const auto tiles = board->Tiles();
        for (std::size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i]->MViewModel().IsMine) return static_cast<int>(i);
        return -1;
    };
    CloseButton(w, box, board);
    return board;
}

void RegisterFriendRow(World& w) {
    w.RegisterTemplate(FRIEND_ROW, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(FRIEND_ROW, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta({600, FRIEND_ROW_HEIGHT - 6});
        Paint(o, PANEL, engine::Image::Shape::Rounded);
        engine::Image* img = PictureSlot(Element(world, o, "Picture", {-268, 0}, {40, 40}));
        auto* name = Label(Element(world, o, "Name", {-85, -10}, {300, 28}), "", 22, TEXT, true,
                           engine::Text::Align::Left);
        auto* state = Label(Element(world, o, "State", {-85, 13}, {300, 22}), "", 16, LIGHT, false,
                            engine::Text::Align::Left);
        auto* accept = MakeButton(world, o, "Accept", {138, 0}, {104, 40}, GOLD);
        auto* decline = MakeButton(world, o, "Decline", {248, 0}, {96, 40});
        auto* tile = o->AddComponent<Menu::FriendTileUI>();
        tile->Wire(name, state, img, accept, decline, PRESENCE_COLORS);
        // A friend's row, in the place of a request's Decline: how the friend plays.
        auto* stats = MakeButton(world, o, "Stats", {248, 0}, {96, 40});
        tile->WireStats(stats);
        // The handler holds a Ref instead of a plain pointer and checks it on the click, so a row
        // that is gone by then does nothing.
        engine::Ref<Menu::FriendTileUI> self = tile;
        stats->OnClick.Subscribe([self] {
            auto* t = self.Get();
            // The panel is looked up when the button is clicked, because BuildMenuScene creates it
            // only after the friends list. In a scene without that panel the click has no effect.
            auto* panel =
                t ? t->GetWorld().FindObjectOfType<ZidoDizi::HandStatsPanel>(true) : nullptr;
            if (panel) panel->Open(t->GetUser().Id(), t->GetUser().Name());
        });
        return o;
    });
}

Menu::FriendsPanel* BuildFriends(World& w, GameObject* root) {
    RegisterFriendRow(w);
    GameObject* box = nullptr;
    auto* friends =
        PopUpBox<Menu::FriendsPanel>(w, root, "FriendsPanel", {720, 600}, "Friends", &box);
    GameObject* fieldObject = Element(w, box, "AddFriend", {-90, -200}, {420, 50});
    auto* field = fieldObject->AddComponent<engine::InputField>();
    field->SetPlaceholder("Player name or id");
    field->SetCharacterLimit(64);
    MakeButton(w, box, "Add Friend", {220, -200}, {160, 50}, GOLD)->OnClick.Subscribe([friends] {
        friends->OnClickAdd();
    });
    auto* status =
        Label(Element(w, box, "Status", {0, -150}, {640, 32}), "", 20, Menu::STATUS_GREEN);
    GameObject* content = Element(w, box, "Content", {0, 55}, {620, 340});
    GameObject* loading = Element(w, box, "Loading", {0, 55}, {400, 50});
    Label(loading, "Loading...", 26, LIGHT);
    loading->SetActive(false);
    friends->Wire(content, loading, FRIEND_ROW, status, field);

    auto* pager = AddPager(w, box, friends, 260);
    pager->rows = [friends] { return RowObjects(friends->Tiles()); };
    pager->perPage = FRIEND_ROWS_PER_PAGE;
    // Six rows 56 apart run from -140 to -140 + 5 * 56 = 140, centred in the 340 high content.
    pager->top = -85 - 55;  // relative to the content's centre
    pager->step = FRIEND_ROW_HEIGHT;
    pager->rowSize = {600, FRIEND_ROW_HEIGHT - 6};
    CloseButton(w, box, friends);
    return friends;
}

}  // namespace

// Positions are those of an element's middle, measured from the middle of its parent, and y grows
// downwards. The title at y = -265 is therefore near the top of the 720 high root, and a panel's
// Collect or Close button further down has a larger y.
void BuildMenuScene(World& w) {
    BuildManagers(w);
    // Every menu start is a start-up check of the loyalty bonus; the copy it makes goes again.
    w.CreateObject("RoyaltyAchievement")->AddComponent<ZidoDizi::RoyaltyAchievement>();
    const GameArt& art = Art(w);
    GameObject* root = Element(w, nullptr, "Menu", {640, 360}, {1280, 720});
    // Without a felt picture the root is painted a plain dark green. Dimmed passes the missing
    // picture through, so Paint is called the same way in both cases.
    Paint(root, art.pictures.tableFelt ? engine::WHITE : engine::Color{0.08f, 0.18f, 0.11f, 1},
          engine::Image::Shape::Rectangle, Dimmed(w, art.pictures.tableFelt));

    Label(Element(w, root, "Title", {0, -265}, {900, 100}), "Short Stud", 80, GOLD, true);
    Label(Element(w, root, "Subtitle", {0, -200}, {900, 36}), "Five-card stud with a short deck",
          24, TEXT);

    // The balance, top right.
    GameObject* coins = Element(w, root, "Coins", {500, -320}, {240, 50});
    Paint(coins, PANEL, engine::Image::Shape::Rounded);
    // Takes the fourth chip picture when there are at least four, and otherwise the first. With no
    // pictures the balance is shown without a chip.
    if (!art.pictures.chips.empty())
        Paint(Element(w, coins, "Chip", {-95, 0}, {38, 38}), engine::WHITE,
              engine::Image::Shape::Ellipse,
              art.pictures.chips[3 < art.pictures.chips.size() ? 3 : 0]);
    Label(Element(w, coins, "Amount", {15, 0}, {180, 40}), "", 26, GOLD, true)
        ->GetGameObject()
        .AddComponent<ZidoDizi::CoinsText>();

    // The main menu.
    GameObject* main = Element(w, root, "MainMenuPanel", {0, 60}, {600, 420});
    Paint(main, PANEL, engine::Image::Shape::Rounded);
    auto* mainPanel = main->AddComponent<Menu::MainMenuPanel>();
    GameObject* avatar = Element(w, main, "Avatar", {-200, -130}, {120, 120});
    auto* avatarImg = Paint(avatar, engine::WHITE, engine::Image::Shape::Ellipse);
    // The picture is its own button. The same image also goes to the panel in Wire below.
    avatar->AddComponent<engine::Button>()->OnClick.Subscribe(
        [mainPanel] { mainPanel->OnClickAvatar(); });
    // Shares its place with the profile group below: one is for a signed-out player, the other for
    // a signed-in one. The profile starts hidden, and the panel receives both.
    auto* logIn = MakeButton(w, main, "Sign In", {60, -130}, {260, 60});
    GameObject* profile = Element(w, main, "Profile", {60, -130}, {300, 100});
    auto* name = Label(Element(w, profile, "Name", {0, -40}, {300, 36}), "", 28, TEXT, true,
                       engine::Text::Align::Left);
    auto* facebook = MakeButton(w, profile, "Connect Facebook", {-55, 30}, {190, 40});
    auto* friendsButton = MakeButton(w, profile, "Friends", {100, 30}, {100, 40});
    friendsButton->OnClick.Subscribe([mainPanel] { mainPanel->OnClickFriends(); });
    // Beside the name, in the panel's margin: the row below is full.
    MakeButton(w, profile, "Sign Out", {192, -40}, {84, 30})->OnClick.Subscribe([mainPanel] {
        mainPanel->OnClickSignOut();
    });
    // The hands the player took part in, and how the player plays.
    auto* history = BuildHandHistory(w, root);
    // The last button that fits this row. Its right edge is at 197 + 42 = 239 in the profile,
    // which is 299 in the main panel, whose edge is at 300.
    MakeButton(w, profile, "Hands", {197, 30}, {84, 40})->OnClick.Subscribe([history] {
        history->Open();
    });
    // What is added to the profile further down, such as the id, its Copy button and the badge on
    // Friends, is hidden along with it.
    profile->SetActive(false);
    mainPanel->Wire(logIn, profile, avatarImg, name, facebook);
    // The own id, for friends to add by: the whole of it, and a button that copies it.
    auto* copy = MakeButton(w, profile, "Copy", {197, -10}, {70, 26});
    copy->GetGameObject().GetComponentInChildren<engine::Text>(true)->SetFontSize(14);
    // Runs from -150 to 154, just short of the Copy button, which starts at 162. A wider label
    // would run under the button.
    auto* id = Label(Element(w, profile, "Id", {2, -10}, {304, 22}), "", 14, LIGHT, false,
                     engine::Text::Align::Left);
    id->SetWrap(false);  // one line, however the font measures it at this size
    mainPanel->WireId(id, copy);
    // The friend requests waiting for an answer, on the Friends button's corner.
    GameObject* badge = Element(w, &friendsButton->GetGameObject(), "Badge", {40, -12}, {24, 24});
    Paint(badge, ALERT, engine::Image::Shape::Ellipse);
    auto* badgeCount = Label(Element(w, badge, "Count", {0, 0}, {24, 24}), "", 14, TEXT, true);
    logIn->OnClick.Subscribe([mainPanel] { mainPanel->OnClickLogIn(); });
    facebook->OnClick.Subscribe([mainPanel] { mainPanel->OnClickConnectToFacebook(); });

    MakeButton(w, main, "Single Player", {0, -10}, {420, 76}, GOLD)->OnClick.Subscribe([mainPanel] {
        mainPanel->OnClickSinglePlayer();
    });
    MakeButton(w, main, "Multiplayer", {0, 80}, {420, 64})->OnClick.Subscribe([mainPanel] {
        mainPanel->OnClickMultiPlayer();
    });
    const char* small[] = {"Store", "Settings", "Leaders", "Bonus"};
    // Four buttons with their middles at -210, -70, 70 and 210.
    for (int i = 0; i < 4; ++i) {
        auto* b = MakeButton(w, main, small[i], {-210.0f + 140 * i, 165}, {128, 48});
        const std::string which = small[i];
        // The caption also selects the action. A caption changed in `small` has to be changed in
        // these comparisons too, or its button does nothing. The string is captured by value,
        // because the handler runs long after the loop.
        b->OnClick.Subscribe([mainPanel, which] {
            if (which == "Store") mainPanel->OnClickStore();
            if (which == "Settings") mainPanel->OnClickSettings();
            if (which == "Leaders") mainPanel->OnClickLeadersboard();
            if (which == "Bonus") mainPanel->OnClickBonus();
        });
    }

    // Sign-in choice and screens.
    GameObject* box = nullptr;
    // `box` is shared by the pop-ups that follow: PopUpBox points it at the newest one. Whatever
    // belongs to a pop-up has to be added before the next PopUpBox call, or it ends up in the
    // wrong window.
    auto* group =
        PopUpBox<Menu::LogInGroupPanel>(w, root, "LogInGroupPanel", {520, 380}, "Sign In", &box);
    MakeButton(w, box, "With E-mail", {0, -50}, {360, 60})->OnClick.Subscribe([group] {
        group->OnClickLogInWithEmail();
    });
    MakeButton(w, box, "As Guest", {0, 25}, {360, 60})->OnClick.Subscribe([group] {
        group->OnClickLogInAsGuest();
    });
    MakeButton(w, box, "With Facebook", {0, 100}, {360, 60}, {0.45f, 0.6f, 0.95f, 1})
        ->OnClick.Subscribe([group] { group->OnClickLogInWithFacebook(); });
    CloseButton(w, box, group);

    auto* email = PopUpBox<Menu::LogInEmailPanel>(w, root, "LogInEmailPanel", {520, 420},
                                                  "E-mail Sign In", &box);
    // C++ does not fix the order in which these arguments are evaluated, so the fields may be
    // created in another order than written. Their places come from the y values, not from that
    // order.
    email->Wire(Status(w, box, 60), Field(w, box, "Email", "E-mail", -80),
                Field(w, box, "Password", "Password", -15, true));
    MakeButton(w, box, "Log In", {-100, 140}, {180, 56}, GOLD)->OnClick.Subscribe([email] {
        email->OnClickLogIn();
    });
    MakeButton(w, box, "Register", {100, 140}, {180, 56})->OnClick.Subscribe([email] {
        email->OnClickRegister();
    });
    CloseButton(w, box, email);

    auto* guest = PopUpBox<Menu::LogInAsGuestPanel>(w, root, "LogInAsGuestPanel", {520, 340},
                                                    "Play as Guest", &box);
    guest->Wire(Status(w, box, 30), Field(w, box, "Name", "Your name", -40));
    MakeButton(w, box, "Play", {0, 110}, {220, 56}, GOLD)->OnClick.Subscribe([guest] {
        guest->OnClickLogIn();
    });
    CloseButton(w, box, guest);

    auto* reg =
        PopUpBox<Menu::RegisterPanel>(w, root, "RegisterPanel", {520, 460}, "Register", &box);
    reg->Wire(Status(w, box, 110), Field(w, box, "Name", "Your name", -100),
              Field(w, box, "Email", "E-mail", -35),
              Field(w, box, "Password", "Password", 30, true));
    MakeButton(w, box, "Register", {0, 170}, {220, 56}, GOLD)->OnClick.Subscribe([reg] {
        reg->OnClickRegister();
    });
    CloseButton(w, box, reg);

    // The stake levels of online tables: every level after the single-player one.
    auto* rooms = PopUpBox<Menu::RoomSelectionPanel>(w, root, "RoomSelectionPanel", {1000, 360},
                                                     "Choose a Table", &box);
    std::vector<Menu::RoomTileUI*> tiles;
    const auto levels = ZidoDizi::ResourceManager::RoomInfos();
    // At most four tiles, with their middles at -360, -120, 120 and 360. At 210 wide they leave
    // gaps of 30, and the last one ends at 465, inside the box's half width of 500. With fewer
    // levels the row simply stops earlier.
    for (std::size_t i = 1; i < levels.size() && i <= 4; ++i) {
        GameObject* tile = Element(w, box, "Room", {-360.0f + 240 * (i - 1), 30}, {210, 200});
        Paint(tile, PANEL, engine::Image::Shape::Rounded);
        auto* tileName = Label(Element(w, tile, "Name", {0, -50}, {200, 40}), "", 24, TEXT, true);
        auto* chips = Label(Element(w, tile, "Chips", {0, 20}, {200, 50}), "", 34, GOLD, true);
        auto* t = tile->AddComponent<Menu::RoomTileUI>();
        // The tile is given its level's id, so the choice does not depend on the tile's position
        // in the row.
        t->Wire(levels[i].Id(), tileName, chips);
        tiles.push_back(t);
    }
    // Comes after the loop, when the list of tiles is complete.
    rooms->Wire(tiles);
    CloseButton(w, box, rooms);

    auto* settings =
        PopUpBox<ZidoDizi::SettingsPanel>(w, root, "SettingsPanel", {480, 300}, "Settings", &box);
    // Each box and its words are one control: a click on the words ticks the box too.
    auto setting = [&w, box](const char* name, float y, const char* words) {
        // `box` was copied when the lambda was made, so this stays the settings box whatever `box`
        // points to later.
        GameObject* o = Element(w, box, name, {10, y}, {340, 40});
        auto* toggle = o->AddComponent<engine::Toggle>();
        Label(Element(w, o, "Label", {25, 0}, {290, 40}), words, 24, TEXT, false,
              engine::Text::Align::Left);
        return toggle;
    };
    auto* eights = setting("IncludeEight", -25, "Play with the eights");
    auto* standard = setting("StandardRules", 35, "Standard betting");
    // Under its words, in smaller ones.
    Label(Element(w, box, "StandardRulesNote", {55, 72}, {330, 30}),
          "A raise reopens betting; side pots", 18, LIGHT, false, engine::Text::Align::Left);
    settings->Wire(eights, standard);
    CloseButton(w, box, settings);

    RegisterAvatarTile(w);
    auto* avatars = PopUpBox<ZidoDizi::AvatarSelectionPanel>(
        w, root, "AvatarSelectionPanel", {700, 360}, "Choose your avatar", &box);
    GameObject* content = Element(w, box, "Content", {0, 30}, {640, 240});
    avatars->Wire(AVATAR_TILE, content);
    // The grid sits on the panel's object and is pointed at the content, whose children it lays
    // out. Without `content` it would return at once and the tiles would stay where they were
    // created.
    avatars->GetGameObject().AddComponent<AvatarGrid>()->content = content;
    CloseButton(w, box, avatars);

    // The stand-in social network's sign-in screen, above the busy indicator it replaces.
    RegisterIdentityRow(w);
    // A root of its own, so that the sorting order set on it lifts this screen without lifting the
    // rest of the menu.
    GameObject* socialRoot = Element(w, nullptr, "SocialSignIn", {640, 360}, {1280, 720});
    socialRoot->SetSortingOrder(150);
    auto* identities = PopUpBox<Menu::SocialIdentityPanel>(w, socialRoot, "SocialIdentityPanel",
                                                           {560, 460}, "Sign in as", &box);
    GameObject* rows = Element(w, box, "Rows", {0, 30}, {460, 330});
    identities->Wire(IDENTITY_ROW, rows);
    auto* rowList = identities->GetGameObject().AddComponent<StackLayout>();
    rowList->content = rows;
    // Five rows fit the 330 high area, at y = -120, -60, 0, 60 and 120. A sixth, at 180, would run
    // past the bottom edge at 165.
    rowList->first = {0, -120};
    rowList->step = {0, 60};
    rowList->size = {420, 52};
    CloseButton(w, box, identities);
    Menu::SocialIdentityPanel::InstallPicker(w);
    // The daily reward, and the loyalty bonus above it: both may open after a sign-in.
    auto* daily = PopUpBox<ZidoDizi::DailyRewardPanel>(w, root, "DailyRewardPanel", {520, 380},
                                                       "Daily Reward", &box);
    Label(Element(w, box, "Note", {0, -90}, {460, 30}), "Your chips for today", 22, LIGHT);
    // back() needs a vector that is not empty; without pictures the panel has just its texts and
    // buttons.
    if (!art.pictures.chips.empty())
        Paint(Element(w, box, "Chip", {0, -25}, {84, 84}), engine::WHITE,
              engine::Image::Shape::Ellipse, art.pictures.chips.back());
    daily->Wire(Label(Element(w, box, "Amount", {0, 50}, {400, 56}), "", 46, GOLD, true));
    MakeButton(w, box, "Collect", {0, 130}, {240, 60}, GOLD)->OnClick.Subscribe([daily] {
        daily->Collect();
    });
    CloseButton(w, box, daily);

    RegisterRoyaltyTile(w);
    auto* loyalty = PopUpBox<ZidoDizi::RoyaltyBonusPanel>(w, root, "RoyaltyBonusPanel", {1080, 470},
                                                          "Loyalty Bonus", &box);
    Label(Element(w, box, "Note", {0, -150}, {1000, 30}),
          "Move the day's chips on seven days in a row; collect from the next day on.", 22, LIGHT);
    GameObject* tilesRow = Element(w, box, "Tiles", {0, 10}, {1040, 210});
    GameObject* progressGroup = Element(w, box, "Progress", {0, 170}, {1000, 60});
    Label(Element(w, progressGroup, "Label", {0, 0}, {1000, 40}),
          "Nothing to collect yet: keep playing every day.", 24, TEXT);
    // Takes the same place as the progress line. It is hidden below, so the panel starts with the
    // line showing, and the Collect button inside it is hidden with it.
    GameObject* rewardGroup = Element(w, box, "Reward", {0, 170}, {1000, 60});
    MakeButton(w, rewardGroup, "Collect", {0, 0}, {240, 60}, GOLD)->OnClick.Subscribe([loyalty] {
        loyalty->OnClickCollect();
    });
    rewardGroup->SetActive(false);
    loyalty->Wire(tilesRow, ROYALTY_TILE, progressGroup, rewardGroup);
    auto* tileRow = loyalty->GetGameObject().AddComponent<StackLayout>();
    tileRow->content = tilesRow;
    // The step has to be set before `first`, which is worked out from it. It is 128 + 14 = 142, so
    // the first of seven tiles is at -426 and the last at 426. Together they take 852 + 128 = 980
    // of the row's 1040.
    tileRow->step = {ROYALTY_TILE_SIZE.x + 14, 0};
    tileRow->first = {-3 * tileRow->step.x, 0};
    tileRow->size = ROYALTY_TILE_SIZE;
    CloseButton(w, box, loyalty);

    // A new friend request, or one of the player's accepted: over the subtitle for a moment; a
    // tap opens the friends list. Below every panel.
    auto* notice = MakeButton(w, root, "", {0, -200}, {620, 44}, BOX);
    // The button was made with an empty caption, so its object is named here. Its label gets its
    // words from the watch below.
    notice->GetGameObject().SetName("FriendNotice");
    auto* noticeText = notice->GetGameObject().GetComponentInChildren<engine::Text>(true);
    noticeText->SetColor(GOLD);
    noticeText->SetFontSize(20);
    w.CreateObject("FriendRequestWatch")
        ->AddComponent<Menu::FriendRequestWatch>()
        ->Wire(badge, badgeCount, notice, noticeText);

    auto* leaders = BuildLeadersBoard(w, root);
    auto* friendsPanel = BuildFriends(w, root);
    // The returned pointer is not kept: the Stats button of a friend's row finds this panel in the
    // World by its type.
    BuildFriendStats(w, root);
    auto* invitationPanel = BuildInvitationPanel(w, root);

    // Comes last, since the pointers in the list must be set by now. They are passed by position,
    // so a new panel has to go where Wire expects it. The hand history and friend statistics
    // panels are not among them: the first is opened by the Hands button, the second from a
    // friend's row.
    w.CreateObject("UIManager")
        ->AddComponent<Menu::UIManager>()
        ->Wire({mainPanel, email, guest, reg, group, rooms, avatars, settings, leaders, loyalty,
                daily, friendsPanel, invitationPanel});
}

}  // namespace app
