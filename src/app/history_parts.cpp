/*
 * Builds the hand history list, its replay window and the panel of a friend's statistics, and can
 * fill the first two with made-up data. Each builder creates a pop-up, places labels and buttons
 * in its box, and passes the pointers to the panel's Wire; from then on the panel's own methods do
 * the work. The list's rows come from a template registered under HAND_ROW, and a pager places
 * them. The sample functions put together JSON for a list, a hand and statistics, which
 * ShowSampleHands feeds to the panels through their Load methods.
 */
#include "app/history_parts.h"

#include <filesystem>

#include "app/game_art.h"
#include "app/game_config.h"
#include "app/list_layout.h"
#include "app/scene_parts.h"
#include "app/ui_build.h"
#include "cards/card_notation.h"
#include "engine/rect_transform.h"
#include "table_ui/hand_history_panel.h"

namespace app {
namespace {

using engine::GameObject;
using engine::Vec2;
using engine::World;
using namespace ui;

constexpr const char* HAND_ROW = "HandRow";
constexpr int HAND_ROWS_PER_PAGE = 8;
// The distance from one row to the next. The row itself is 44 high, which leaves a gap of 6.
constexpr float HAND_ROW_HEIGHT = 50;
constexpr Vec2 HAND_ROW_SIZE{640, HAND_ROW_HEIGHT - 6};
constexpr Vec2 REPLAY_CARD{40, 56};
// The replay's seats round its small table, seat 0 (the player's) at the bottom.
constexpr Vec2 REPLAY_SEATS[5] = {{0, 150}, {-330, 60}, {-220, -120}, {220, -120}, {330, 60}};

// Does nothing when the World already has the template, so BuildHandHistory can be called again
// for the same World.
void RegisterHandRow(World& w) {
    if (w.HasTemplate(HAND_ROW)) return;
    w.RegisterTemplate(HAND_ROW, [](World& world, GameObject* parent) {
        GameObject* o = world.CreateObject(HAND_ROW, parent);
        o->AddComponent<engine::RectTransform>()->SetSizeDelta(HAND_ROW_SIZE);
        Paint(o, PANEL, engine::Image::Shape::Rounded);
        // `x` is the middle of a column, not its left edge. Time, at -215 and 190 wide, runs from
        // -310 to -120, where Stake begins; Net ends at 310, inside the row's half width of 320.
        // Changing one width means checking its neighbours.
        auto text = [&](const char* name, float x, float width, engine::Color c, bool bold) {
            return Label(Element(world, o, name, {x, 0}, {width, 34}), "", 20, c, bold,
                         engine::Text::Align::Left);
        };
        ZidoDizi::HandRowUI::Parts parts;
        parts.time = text("Time", -215, 190, LIGHT, false);
        parts.stake = text("Stake", -70, 100, TEXT, false);
        parts.cards = text("Cards", 90, 200, TEXT, true);
        parts.net = text("Net", 250, 120, TEXT, true);
        parts.button = o->AddComponent<engine::Button>();
        o->AddComponent<ZidoDizi::HandRowUI>()->Wire(parts);
        return o;
    });
}

ZidoDizi::HandReplayPanel* BuildReplay(World& w, GameObject* root) {
    GameObject* box = nullptr;
    auto* replay =
        PopUpBox<ZidoDizi::HandReplayPanel>(w, root, "HandReplayPanel", {960, 620}, "Replay", &box);
    // The small table: the felt, the pot with a chip in the middle.
    GameObject* felt = Element(w, box, "Felt", {0, 10}, {820, 400});
    Paint(felt, {0.1f, 0.42f, 0.22f, 1}, engine::Image::Shape::Ellipse);
    const auto& chips = Art(w).pictures.chips;
    // The chip is decoration: without chip pictures the table is built without it, and front() is
    // not called on an empty vector.
    if (!chips.empty())
        Paint(Element(w, box, "Chip", {-70, 10}, {30, 30}), engine::WHITE,
              engine::Image::Shape::Ellipse, chips.front());
    ZidoDizi::HandReplayPanel::Parts parts;
    parts.pot = Label(Element(w, box, "Pot", {20, 10}, {160, 34}), "", 24, engine::WHITE, true);
    for (int s = 0; s < 5; ++s) {
        GameObject* seat =
            Element(w, box, "Seat " + std::to_string(s), REPLAY_SEATS[s], {220, 110});
        ZidoDizi::ReplaySeatView view;
        view.root = seat;
        GameObject* plate = Element(w, seat, "Plate", {0, 36}, {200, 40});
        Paint(plate, PANEL, engine::Image::Shape::Rounded);
        view.name = Label(Element(w, plate, "Name", {-30, 0}, {130, 34}), "", 17, TEXT, true,
                          engine::Text::Align::Left);
        view.balance = Label(Element(w, plate, "Balance", {68, 0}, {64, 34}), "", 17, GOLD, true);
        // The card centres run from -88 to 88 in steps of 44. With cards 40 wide that leaves gaps
        // of 4 and takes 216 of the seat's 220.
        for (int k = 0; k < 5; ++k) {
            GameObject* card =
                Element(w, seat, "Card " + std::to_string(k), {-88.0f + 44 * k, -18}, REPLAY_CARD);
            // The cards take no pointer hits, as nothing is to be clicked on them.
            Paint(card, engine::WHITE)->SetRaycastTarget(false);
            view.cards.emplace_back(card->AddComponent<ZidoDizi::Card>());
        }
        // Seats are added in order, so the index in parts.seats is the seat number.
        parts.seats.push_back(std::move(view));
    }
    parts.caption = Label(Element(w, box, "Caption", {0, 235}, {700, 34}), "", 22, TEXT, true);
    auto* previous = MakeButton(w, box, "Previous", {-200, 275}, {150, 48});
    auto* play = MakeButton(w, box, "Play", {0, 275}, {150, 48}, GOLD);
    auto* next = MakeButton(w, box, "Next", {200, 275}, {150, 48});
    parts.play = play->GetGameObject().GetComponentInChildren<engine::Text>(true);
    parts.position = Label(Element(w, box, "Position", {380, 275}, {120, 34}), "", 20, LIGHT);
    auto* copy = MakeButton(w, box, "Copy", {-400, -262}, {110, 44});
    auto* save = MakeButton(w, box, "Save", {-275, -262}, {110, 44});
    // Only the path is put together here; the folder itself is not created.
    parts.saveFolder = (std::filesystem::path(app::DataFolder()) / "hands").string();
    // The handlers hold a plain pointer to the panel, so the panel has to live as long as the
    // buttons in its box.
    copy->OnClick.Subscribe([replay] { replay->OnClickCopy(); });
    save->OnClick.Subscribe([replay] { replay->OnClickSave(); });
    previous->OnClick.Subscribe([replay] { replay->OnClickPrevious(); });
    play->OnClick.Subscribe([replay] { replay->OnClickPlay(); });
    next->OnClick.Subscribe([replay] { replay->OnClickNext(); });
    // Comes after the last part is set, because the move leaves `parts` empty.
    replay->Wire(std::move(parts));
    CloseButton(w, box, replay);
    return replay;
}

}  // namespace

ZidoDizi::HandHistoryPanel* BuildHandHistory(World& w, GameObject* root) {
    RegisterHandRow(w);
    GameObject* box = nullptr;
    auto* list = PopUpBox<ZidoDizi::HandHistoryPanel>(w, root, "HandHistoryPanel", {1000, 640},
                                                      "Hand History", &box);
    GameObject* content = Element(w, box, "Content", {-150, 10}, {660, 420});
    auto* note = Label(Element(w, box, "Note", {-150, -200}, {640, 30}), "", 20, LIGHT);
    // Beside the rows: how the player plays.
    auto* stats = Label(Element(w, box, "Stats", {340, -20}, {290, 400}), "", 17, TEXT, false,
                        engine::Text::Align::Left);
    // Has to exist before the Wire call below, which gives the list its replay.
    auto* replay = BuildReplay(w, root);
    list->Wire(HAND_ROW, content, note, stats, replay);
    auto* pager = AddPager(w, box, list, 270);
    // Asks the list for its rows on each call, so the pager sees the current ones after a reload.
    // No focus is set, so a fresh list opens on its first page.
    pager->rows = [list] { return RowObjects(list->Rows()); };
    pager->perPage = HAND_ROWS_PER_PAGE;
    // Centres a full page on y = 10: the first row is at 10 - 175 = -165 and the eighth at -165 +
    // 7 * 50 = 185. The 3.5 is half of the seven steps between eight rows, so it changes with
    // HAND_ROWS_PER_PAGE.
    pager->top = 10 - 3.5f * HAND_ROW_HEIGHT;
    pager->step = HAND_ROW_HEIGHT;
    pager->rowSize = HAND_ROW_SIZE;
    CloseButton(w, box, list);
    return list;
}

// The pop-up gets an empty heading and a title label of its own instead, because the friend's name
// is known only when a row opens the panel.
ZidoDizi::HandStatsPanel* BuildFriendStats(World& w, GameObject* root) {
    GameObject* box = nullptr;
    auto* panel =
        PopUpBox<ZidoDizi::HandStatsPanel>(w, root, "FriendStatsPanel", {560, 380}, "", &box);
    auto* title = Label(Element(w, box, "Title", {0, -150}, {440, 44}), "", 28, GOLD, true);
    auto* lines = Label(Element(w, box, "Lines", {0, 20}, {480, 280}), "", 20, TEXT, false,
                        engine::Text::Align::Left);
    panel->Wire(title, lines);
    CloseButton(w, box, panel);
    return panel;
}

}  // namespace app

namespace app {
namespace {

// The notation has to be a valid card, since the parse result is dereferenced directly.
engine::Json SampleCard(const char* notation) {
    return ZidoDizi::Model::ParseCardNotation(notation)->ToJson();
}

// Twelve hands, newest first, made from four patterns that repeat. Entry 5, for example, has id
// 95, a time 9000 before the first, and pattern 5 % 4 = 1: silver, a net of -60 and two cards.
// Twelve rows at eight to a page also give the pager a second page.
engine::Json SampleList() {
    engine::Json hands = engine::Json::array();
    const char* stakes[] = {"bronze", "silver", "bronze", "gold"};
    // A nullptr ends a row with fewer than five cards; the full first row needs none.
    const char* cards[][5] = {{"As", "Kd", "Ks", "9h", "Ac"},
                              {"8c", "Jd", nullptr},
                              {"Qh", "Qs", "Td", "9c", nullptr},
                              {"Tc", "8d", "Jh", nullptr}};
    const long long nets[] = {340, -60, -120, 80};
    for (int i = 0; i < 12; ++i) {
        engine::Json shown = engine::Json::array();
        for (const char* c : cards[i % 4]) {
            if (!c) break;
            shown.push_back(c);
        }
        hands.push_back({{"id", 100 - i},
                         {"time", 1803902400 - 1800LL * i},
                         {"stake", stakes[i % 4]},
                         {"net", nets[i % 4]},
                         {"won", nets[i % 4] > 0},
                         {"cards", shown}});
    }
    return {{"hands", hands}};
}

engine::Json SampleHand() {
    engine::Json steps = engine::Json::array();
    long long at = 0;
    // Stamps a frame with the current time and then moves the clock on by 400, so gameStarted is
    // at 0, the first card at 400 and the last of the fourteen steps at 5200.
    auto step = [&](engine::Json frame) {
        steps.push_back({{"at", at}, {"frame", std::move(frame)}});
        at += 400;
    };
    step({{"type", "gameStarted"},
          {"game", 1},
          {"dealer", 0},
          {"seats", {0, 1, 3}},
          {"currentBet", 0}});
    const int seats[] = {0, 1, 3};
    // Seat 0 is the player, so only its face-down card is known. The other two frames go out
    // without a `card` key.
    const char* down[] = {"As", nullptr, nullptr};
    const char* up[][2] = {{"Kd", "Ks"}, {"9h", "Jc"}, {"Th", "Qd"}};
    for (int i = 0; i < 3; ++i) {
        engine::Json frame{
            {"type", "cardDealt"}, {"seat", seats[i]}, {"faceUp", false}, {"round", 0}};
        if (down[i]) frame["card"] = SampleCard(down[i]);
        step(frame);
    }
    // The outer loop is the round, so cards go round the table one at a time: Kd, 9h, Th, then Ks,
    // Jc, Qd. The face-down cards were round 0, hence the + 1.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3; ++i)
            step({{"type", "cardDealt"},
                  {"seat", seats[i]},
                  {"faceUp", true},
                  {"round", round + 1},
                  {"card", SampleCard(up[i][round])}});
    // A move takes two frames, the action and then the pot it leads to. The sums follow the
    // opening balances at the end: seat 0 goes from 1000 to 960 with 40 in the pot, and seat 1
    // calls from 500 to 460, which makes 80.
    step({{"type", "actionTaken"},
          {"seat", 0},
          {"move", "bet"},
          {"amount", 40},
          {"timedOut", false}});
    step({{"type", "pot"},
          {"pot", 40},
          {"currentBet", 40},
          {"seat", 0},
          {"balance", 960},
          {"committed", 40}});
    step({{"type", "actionTaken"},
          {"seat", 1},
          {"move", "call"},
          {"amount", 40},
          {"timedOut", false}});
    step({{"type", "pot"},
          {"pot", 80},
          {"currentBet", 40},
          {"seat", 1},
          {"balance", 460},
          {"committed", 40}});
    return {{"id", 100},
            {"seats",
             {{{"seat", 0}, {"name", "Guest"}, {"balance", 1000}},
              {{"seat", 1}, {"name", "Mira Kovalenko"}, {"balance", 500}},
              {{"seat", 3}, {"name", "Dario"}, {"balance", 750}}}},
            {"steps", steps}};
}

}  // namespace

void ShowSampleHands(World& w) {
    if (auto* list = w.FindObjectOfType<ZidoDizi::HandHistoryPanel>(true)) {
        list->Load(SampleList(), std::nullopt);
        // The figures agree with each other: 150 bronze and 62 silver hands make the 212 played.
        // Keep that so when changing them.
        list->LoadStats({{"playerId", "sample-me"},
                         {"handsPlayed", 212},
                         {"handsWon", 61},
                         {"showdownsReached", 48},
                         {"showdownsWon", 27},
                         {"voluntaryShare", 0.58},
                         {"biggestPotWon", 2400},
                         {"netByStake",
                          {{{"stake", "bronze"}, {"hands", 150}, {"net", 1320}},
                           {{"stake", "silver"}, {"hands", 62}, {"net", -480}}}}},
                        std::nullopt);
    }
    if (auto* replay = w.FindObjectOfType<ZidoDizi::HandReplayPanel>(true)) {
        replay->Load(SampleHand(), std::nullopt);
        // The sample hand has fourteen steps: the start, nine dealt cards and four frames for the
        // bet and the call. Twelve presses stay within that number.
        for (int i = 0; i < 12; ++i) replay->OnClickNext();
    }
}

}  // namespace app
