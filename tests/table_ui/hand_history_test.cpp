/*
 * Checks the hand history from the backend's replies to the panels on screen. The first tests use
 * JSON replies directly: a list becomes rows, statistics become lines of text, and a recorded hand
 * becomes a replay that can be stepped, sought or played by the clock. The later tests put the
 * same replies into a recording backend, open the panels, let the world run until the answer
 * arrives and then read the texts. They also follow a hand from its row to its replay, the
 * clipboard and a saved file.
 */
#include "table_ui/hand_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "account/poker_backend_manager.h"
#include "account/recording_backend.h"
#include "account/resource_manager.h"
#include "cards/card_notation.h"
#include "engine/rect_transform.h"
#include "engine/world.h"
#include "history/hand_text.h"
#include "menu/shared_ui_manager.h"
#include "platform/clipboard.h"
#include "table_ui/hand_history_panel.h"
#include "table_ui/hand_replay.h"

namespace {

using namespace ZidoDizi;
using engine::Json;

// The parse result is used without a check, so pass only valid notation such as "9h".
Json CardJson(const char* notation) {
    return Model::ParseCardNotation(notation)->ToJson();
}

// The frames of a short recorded hand between Ann (seat 0, the player) and Bob (seat 2).
Json RecordedHand() {
    Json steps = Json::array();
    // Adds one frame with its time in milliseconds from the start of the hand. The replay tests
    // count these calls, nine in all, so adding or removing one shifts their positions.
    auto step = [&](long long at, Json frame) { steps.push_back({{"at", at}, {"frame", frame}}); };
    step(0, {{"type", "gameStarted"},
             {"game", 1},
             {"dealer", 0},
             {"seats", {0, 2}},
             {"currentBet", 0}});
    // Ann is the player, so even her face-down card carries its face. Bob's face-down card below
    // has no card field, and the replay must show it as a blank card.
    step(100, {{"type", "cardDealt"},
               {"seat", 0},
               {"faceUp", false},
               {"round", 0},
               {"card", CardJson("As")}});
    step(200, {{"type", "cardDealt"}, {"seat", 2}, {"faceUp", false}, {"round", 0}});
    step(300, {{"type", "cardDealt"},
               {"seat", 0},
               {"faceUp", true},
               {"round", 1},
               {"card", CardJson("Kd")}});
    step(400, {{"type", "cardDealt"},
               {"seat", 2},
               {"faceUp", true},
               {"round", 1},
               {"card", CardJson("9h")}});
    step(1500, {{"type", "actionTaken"},
                {"seat", 0},
                {"move", "bet"},
                {"amount", 20},
                {"timedOut", false}});
    // Has the same time as the bet before it, so playing by the clock takes both in one go. The
    // balance is the 500 Ann started with less the 20 she bet.
    step(1500, {{"type", "pot"},
                {"pot", 20},
                {"currentBet", 20},
                {"seat", 0},
                {"balance", 480},
                {"committed", 20}});
    step(2600, {{"type", "actionTaken"},
                {"seat", 2},
                {"move", "fold"},
                {"amount", 0},
                {"timedOut", false}});
    // Bob has folded, so Ann wins without a showdown and the 20 chips take her from 480 back to
    // 500.
    step(3000, {{"type", "settled"},
                {"showdown", false},
                {"winners", {0}},
                {"winType", 0},
                {"pot", 20},
                {"pots", {{{"amount", 20}, {"eligible", {0}}, {"winners", {0}}, {"winType", 0}}}},
                {"results", {{{"seat", 0}, {"isWin", true}, {"chips", 20}, {"handType", 0}}}}});
    // The balances are those before the first bet. Bob sits at seat 2 but is second in this list,
    // so the tests find him at index 1.
    return {{"id", 7},
            {"seats",
             {{{"seat", 0}, {"name", "Ann"}, {"balance", 500}},
              {{"seat", 2}, {"name", "Bob"}, {"balance", 300}}}},
            {"steps", steps}};
}

Json ListReply() {
    return {{"hands",
             {{{"id", 9},
               {"time", 1803902400},
               {"stake", "bronze"},
               {"net", 120},
               {"won", true},
               {"cards", {"As", "Kd", "9h"}}},
              {{"id", 8},
               {"time", 1803902000},
               {"stake", "silver"},
               {"net", -40},
               {"won", false},
               {"cards", {"8c"}}},
              // Malformed: no id. Left out.
              {{"time", 1803901000}, {"stake", "gold"}, {"net", 5}}}}};
}

TEST(HandHistoryRows, AListReplyReadsAsRowsAndMalformedEntriesAreLeftOut) {
    const auto rows = History::RowsOf(ListReply());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 9);
    // The time arrives as seconds since 1970 and is written in UTC, to the minute.
    EXPECT_EQ(rows[0].time, "2027-03-01 12:00");
    EXPECT_EQ(rows[0].stake, "bronze");
    EXPECT_EQ(rows[0].cards, "As Kd 9h");
    EXPECT_TRUE(rows[0].won);
    EXPECT_EQ(rows[1].net, -40);
    EXPECT_FALSE(rows[1].won);
    // A reply with no list of hands, or with something else in its place, gives no rows and no
    // error.
    EXPECT_TRUE(History::RowsOf(Json::object()).empty());
    EXPECT_TRUE(History::RowsOf(Json{{"hands", "none"}}).empty());
    // Only a gain gets a plus sign, and zero stands bare.
    EXPECT_EQ(History::NetText(120), "+120");
    EXPECT_EQ(History::NetText(-40), "-40");
    EXPECT_EQ(History::NetText(0), "0");
}

// Shared by the statistics test and the panel tests, so a changed number here must also change in
// their expected texts. The share of 0.625 is 62.5 percent and shows as 63%.
const Json STATS{{"playerId", "P1"},
                 {"handsPlayed", 40},
                 {"handsWon", 12},
                 {"showdownsReached", 9},
                 {"showdownsWon", 5},
                 {"voluntaryShare", 0.625},
                 {"biggestPotWon", 860},
                 {"netByStake",
                  {{{"stake", "bronze"}, {"hands", 30}, {"net", 210}},
                   {{"stake", "silver"}, {"hands", 10}, {"net", -90}}}}};

TEST(HandHistoryStats, TheProfileLines) {
    EXPECT_EQ(History::StatLines(STATS),
              (std::vector<std::string>{"Hands played: 40, won: 12", "Showdowns reached: 9, won: 5",
                                        "Chips put in by choice: 63% of hands",
                                        "Biggest pot won: 860", "Net at bronze: +210 in 30 hands",
                                        "Net at silver: -90 in 10 hands"}));
    // Works on a copy with one field removed. The result must then be no lines at all, not the
    // lines that could still be made.
    Json missing = STATS;
    missing.erase("handsWon");
    EXPECT_TRUE(History::StatLines(missing).empty());
}

TEST(HandReplay, StepsForwardAndBackReadTheSameAsPlayedThrough) {
    std::string error;
    auto replay = History::HandReplay::FromReply(RecordedHand(), &error);
    ASSERT_TRUE(replay) << error;
    ASSERT_EQ(replay->Steps(), 9);
    // At each position: the pot, Ann's and Bob's balance, the cards each shows, Bob folded.
    const struct Case {
        // The position counts the frames already applied: 0 is before the first, and 9 is after
        // the settlement. At 7 both the bet and the pot frame are in, so the pot is 20 and Ann has
        // 480.
        int position;
        Rules::Chips pot, ann, bob;
        std::size_t annCards, bobCards;
        bool bobFolded;
        const char* caption;
    } cases[] = {
        {0, 0, 500, 300, 0, 0, false, "The deal"},
        {2, 0, 500, 300, 1, 0, false, "Ann is dealt a card face down"},
        {3, 0, 500, 300, 1, 1, false, "Bob is dealt a card face down"},
        {5, 0, 500, 300, 2, 2, false, "Bob is dealt 9 of Hearts"},
        {7, 20, 480, 300, 2, 2, false, "Ann bets 20"},
        {8, 20, 480, 300, 2, 2, true, "Bob folds"},
        {9, 20, 500, 300, 2, 2, true, "Ann wins 20"},
    };
    auto check = [&](const Case& c) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(replay->Position(), c.position);
        EXPECT_EQ(replay->Pot(), c.pot);
        // Guards the indexing below. A failure here leaves only this lambda, and the test goes on
        // with the next position.
        ASSERT_EQ(replay->Seats().size(), 2u);
        EXPECT_EQ(replay->Seats()[0].balance, c.ann);
        EXPECT_EQ(replay->Seats()[1].balance, c.bob);
        EXPECT_EQ(replay->Seats()[0].cards.size(), c.annCards);
        EXPECT_EQ(replay->Seats()[1].cards.size(), c.bobCards);
        EXPECT_EQ(replay->Seats()[1].folded, c.bobFolded);
        EXPECT_EQ(replay->Caption(), c.caption);
    };
    for (const auto& c : cases) {
        // The listed positions skip some steps, so a seek has to apply the frames in between as
        // well.
        replay->Seek(c.position);
        check(c);
    }
    // Backwards, one step at a time, from the end.
    for (int i = static_cast<int>(std::size(cases)) - 1; i >= 0; --i) {
        while (replay->Position() > cases[i].position) replay->Previous();
        // Uses the same rows as on the way forward, so going back must undo everything: from 9 to
        // 8 Ann's 500 is 480 again, and before 8 Bob is no longer folded.
        check(cases[i]);
    }
    replay->Previous();
    EXPECT_EQ(replay->Position(), 0);  // stays at the deal
    // The player's own face-down card is known; Bob's is not.
    replay->Seek(3);
    EXPECT_EQ(replay->Seats()[0].cards[0].card, *Model::ParseCardNotation("As"));
    EXPECT_EQ(replay->Seats()[1].cards[0].card, Model::Card{});
}

TEST(HandReplay, PlayMovesOnAsTheGameClockReachesEachStep) {
    auto replay = History::HandReplay::FromReply(RecordedHand(), nullptr);
    ASSERT_TRUE(replay);
    replay->Play();
    EXPECT_TRUE(replay->Playing());
    // The seconds add up from Play. At 0 the first frame is due, at 0.25 those at 0, 100 and 200
    // ms, and at 1.25 those at 300 and 400. At 1.75 both frames of 1500 ms come together, so the
    // position goes from 5 to 7. At 2.75 the fold is in, and at 3.25 the settlement.
    const struct {
        double seconds;
        int position;
    } cases[] = {{0.0, 1}, {0.25, 3}, {1.0, 5}, {0.5, 7}, {1.0, 8}, {0.5, 9}};
    for (const auto& c : cases) {
        replay->Advance(c.seconds);
        EXPECT_EQ(replay->Position(), c.position) << "after " << c.seconds;
    }
    EXPECT_FALSE(replay->Playing());  // stopped at the end
    replay->Play();                   // from the end: again from the deal
    EXPECT_EQ(replay->Position(), 0);
    // The clock started again with Play: after 150 ms the frames at 0 and 100 are in.
    replay->Advance(0.15);
    EXPECT_EQ(replay->Position(), 2);
    replay->Next();  // a step by hand stops the playing
    EXPECT_FALSE(replay->Playing());
    // Ten seconds would reach the end if it were still playing, so staying at 3 shows that the
    // clock has no more effect.
    replay->Advance(10);
    EXPECT_EQ(replay->Position(), 3);
}

TEST(HandReplay, AReplyThatCannotBeShownSaysWhy) {
    Json badFrame = RecordedHand();
    badFrame["steps"][1]["frame"]["type"] = "nonsense";
    Json badSeat = RecordedHand();
    badSeat["seats"][0].erase("name");
    // An empty reply, one frame of an unknown type and one seat without a name are each enough to
    // refuse the whole hand, and the reason must not be empty.
    for (const Json& reply : {Json::object(), badFrame, badSeat}) {
        std::string error;
        EXPECT_FALSE(History::HandReplay::FromReply(reply, &error));
        EXPECT_FALSE(error.empty());
    }
}

// The panels over the recording backend, with rows made from a small template.
struct Panels : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};
    // Points into the backend that the service takes over in SetUp, so tests can set its replies
    // and read what was sent.
    RecordingBackend* backend = nullptr;
    HandHistoryPanel* list = nullptr;
    HandReplayPanel* replay = nullptr;
    engine::Text* note = nullptr;
    engine::Text* stats = nullptr;
    engine::Text* caption = nullptr;
    const std::filesystem::path saveFolder =
        std::filesystem::path(::testing::TempDir()) / "hand-history-saves";

    static engine::Text* AddText(engine::World& w, engine::GameObject* parent) {
        return w.CreateObject("Text", parent)->AddComponent<engine::Text>();
    }

    void SetUp() override {
        // The plain pointer is taken before the move, as the unique pointer is empty afterwards.
        // The backend is installed before the managers are created.
        auto b = std::make_unique<RecordingBackend>(world);
        backend = b.get();
        platform::BackendService::Install(world, std::move(b));
        engine::GameObject* managers = world.CreateObject("Managers");
        managers->AddComponent<PokerBackendManager>();
        managers->AddComponent<ResourceManager>();
        // Builds one row with four texts and a button. HandRowUI takes them by position, so their
        // order here must match its Wire.
        world.RegisterTemplate("HandRow", [](engine::World& w, engine::GameObject* parent) {
            engine::GameObject* o = w.CreateObject("HandRow", parent);
            o->AddComponent<HandRowUI>()->Wire({AddText(w, o), AddText(w, o), AddText(w, o),
                                                AddText(w, o), o->AddComponent<engine::Button>()});
            return o;
        });
        // The replay panel comes first because the list is wired to it and opens its hands there.
        engine::GameObject* r = world.CreateObject("HandReplayPanel");
        replay = r->AddComponent<HandReplayPanel>();
        caption = AddText(world, r);
        replay->Wire({{}, nullptr, caption, nullptr, nullptr, saveFolder.string()});
        engine::GameObject* l = world.CreateObject("HandHistoryPanel");
        list = l->AddComponent<HandHistoryPanel>();
        note = AddText(world, l);
        stats = AddText(world, l);
        list->Wire("HandRow", world.CreateObject("Content", l), note, stats, replay);
        // One frame for the new components to start before a test opens a panel.
        world.Step(1.0 / 60);
    }
    // Requests aren't answered within the call that sends them as far as these tests rely on it,
    // so they let the world run a little before reading the panels.
    void Settle() { world.RunFor(0.2); }
};

TEST_F(Panels, TheListShowsTheBackendsHandsAsColouredRows) {
    backend->account.handList = ListReply();
    backend->account.handStats[""] = STATS;
    list->Open();
    Settle();
    ASSERT_EQ(backend->Count("history/list"), 1);
    // The first 26 characters are the first statistics line and its line break.
    EXPECT_EQ(stats->GetText().substr(0, 26), "Hands played: 40, won: 12\n");
    EXPECT_EQ(backend->sent[0].op, "history/list");
    EXPECT_EQ(backend->sent[0].body["limit"], PokerBackendManager::HISTORY_PAGE);
    const auto rows = list->Rows();
    // The reply has three entries, but the one without an id gets no row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->Net()->GetText(), "+120");
    EXPECT_EQ(rows[0]->Net()->GetColor(), HISTORY_WIN);
    EXPECT_EQ(rows[1]->Net()->GetText(), "-40");
    EXPECT_EQ(rows[1]->Net()->GetColor(), HISTORY_LOSS);
    EXPECT_EQ(note->GetText(), "");
}

TEST_F(Panels, TheListSaysWhenThereAreNoHandsOrWhatFailed) {
    const struct {
        bool fail;
        const char* note;
    } cases[] = {{false, HandHistoryPanel::NO_HANDS},
                 {true, "The hands could not be loaded: the backend is away"}};
    for (const auto& c : cases) {
        // Clears the handlers so that no failure set up for one case is left for another.
        backend->handlers.clear();
        if (c.fail) backend->FailOperation("history/list", "the backend is away");
        list->Open();
        Settle();
        EXPECT_TRUE(list->Rows().empty());
        EXPECT_EQ(note->GetText(), c.note);
    }
    // No statistics in the recording backend: the refusal says so.
    EXPECT_EQ(stats->GetText(), "The statistics could not be loaded: Not friends");
}

TEST_F(Panels, ARowOpensItsHandsReplay) {
    backend->account.handList = ListReply();
    // Only hand 9 is stored, though the list also names 8. The end of the test uses that gap for a
    // refusal.
    backend->account.hands[9] = RecordedHand();
    list->Open();
    Settle();
    ASSERT_FALSE(list->Rows().empty());
    list->Rows()[0]->GetButton()->Click();
    Settle();
    EXPECT_EQ(backend->sent.back().op, "history/hand");
    EXPECT_EQ(backend->sent.back().body["id"], 9);
    ASSERT_TRUE(replay->Replay());
    EXPECT_EQ(replay->Replay()->Steps(), 9);
    replay->OnClickPlay();
    // The last frame is due at 3 seconds, so 4 seconds play the whole hand.
    world.RunFor(4);
    EXPECT_EQ(replay->Replay()->Position(), 9);
    EXPECT_EQ(caption->GetText(), "Ann wins 20");
    // The hand as text, on the clipboard and in a file of its own: the same text both ways.
    replay->OnClickCopy();
    const std::string text = platform::Clipboard::Of(world).GetText();
    EXPECT_EQ(text, history::HandText(RecordedHand()));
    EXPECT_NE(text.find("*** SUMMARY ***"), std::string::npos);
    EXPECT_EQ(replay->Caption(), "The hand is copied as text.");
    // Clears the folder first, so a file left by an earlier run can't pass for the one saved now,
    // and saving has to work without the folder being there.
    std::filesystem::remove_all(saveFolder);
    replay->OnClickSave();
    // The file is named after the id inside the recorded hand, 7, and not after the 9 that was
    // asked for. It is read as binary so that line ends are compared exactly as written.
    std::ifstream saved(saveFolder / "hand-7.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), text);
    EXPECT_EQ(replay->Caption(), "Saved to " + (saveFolder / "hand-7.txt").string());
    // A hand the backend refuses: its message, and no replay.
    list->OpenHand(8);
    Settle();
    EXPECT_FALSE(replay->Replay());
    EXPECT_EQ(caption->GetText(), "The hand could not be loaded: No such hand");
}

}  // namespace

namespace {

TEST_F(Panels, AFriendsStatisticsOpenAndAStrangersAreRefused) {
    engine::GameObject* o = world.CreateObject("FriendStatsPanel");
    auto* panel = o->AddComponent<HandStatsPanel>();
    auto* title = AddText(world, o);
    auto* lines = AddText(world, o);
    panel->Wire(title, lines);
    // Only F1 has statistics in the backend, so the request for S1 is refused.
    backend->account.handStats["F1"] = STATS;
    const struct {
        const char* playerId;
        const char* firstLine;
    } cases[] = {{"F1", "Hands played: 40, won: 12"},
                 {"S1", "The statistics could not be loaded: Not friends"}};
    // Both cases use the same panel, so the refusal must also replace the lines left by the
    // friend's statistics.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playerId);
        panel->Open(c.playerId, "Fay");
        Settle();
        EXPECT_EQ(backend->sent.back().op, "history/stats");
        EXPECT_EQ(backend->sent.back().body, (Json{{"playerId", c.playerId}}));
        EXPECT_EQ(title->GetText(), "Fay");
        // Compares the text up to the first line break. A refusal has just one line, and then the
        // whole text is compared.
        EXPECT_EQ(lines->GetText().substr(0, lines->GetText().find('\n')), c.firstLine);
    }
}

}  // namespace
