// The table screen of an online table: its menu bar, the chat as seat bubbles on every client,
// and the game-over panel of a player out of chips.
#include "engine/text.h"
#include "online_tables.h"
#include "table/player_adapter.h"
#include "table_ui/chat_panel.h"
#include "table_ui/table_menu_panels.h"
#include "table_ui/ui_manager.h"

namespace online_test {
namespace {

ShowHidable* PanelNamed(Client& c, const char* name) {
    return c.In([&]() -> ShowHidable* {
        auto* o = c.world->Find(name, true);
        return o ? o->GetComponent<ShowHidable>() : nullptr;
    });
}

TEST_F(OnlineTables, TheOnlineMenuBarChatAndGameOverPanelServeTheTable) {
    Client& a = Seated(Online());
    Client& b = Seated(Online());
    ASSERT_EQ(b.rooms->CurrentRoom()->name, a.rooms->CurrentRoom()->name);
    Seconds(1);
    EXPECT_TRUE(PanelNamed(a, "OnlineMenuBar")->Showing());
    EXPECT_FALSE(PanelNamed(a, "MenuBar")->Showing());
    EXPECT_FALSE(PanelNamed(a, "ConnectingPanel")->Showing());

    // b's line shows in the bubble over b's seat on a's screen.
    b.In([&] {
        auto* chat = UIManager::Instance()->GetChatPanel();
        chat->Show(false, nullptr);
        chat->SendChatMessage("Good luck!");
        return 0;
    });
    Seconds(0.5);
    const int idOfB = Mine(b)->Id();
    a.In([&] {
        Player* seatOfB = nullptr;
        for (auto* p : a.world->FindObjectsOfType<Player>())
            if (p->Id() == idOfB) seatOfB = p;
        if (!seatOfB) return (ADD_FAILURE() << "no seat of b", 0);
        auto* bubble = seatOfB->GetPlayerAdapter()->GetGameObject().FindChild("ChatBubble");
        EXPECT_TRUE(bubble->ActiveSelf());
        EXPECT_EQ(bubble->GetComponentInChildren<engine::Text>(true)->GetText(), "Good luck!");
        return 0;
    });

    // b is out of chips at the next reset: its game-over panel, and the way out.
    b.In([&] { return (Mine(b)->SetPlayerBalance(50), 0); });
    ASSERT_TRUE(Until([&] { return Mine(b)->Status() == PlayerStatus::GameOver; }, 60));
    Seconds(1);
    EXPECT_TRUE(PanelNamed(b, "OnlineGameOverPanel")->Showing());
    EXPECT_FALSE(PanelNamed(a, "OnlineGameOverPanel")->Showing());
    b.In([&] {
        return (dynamic_cast<MultiPlayer::GameOverPanel*>(PanelNamed(b, "OnlineGameOverPanel"))
                    ->OnClickExit(),
                0);
    });
    Frames(2);
    EXPECT_EQ(SceneOf(b), MAIN_MENU_SCENE);
    ASSERT_TRUE(Until([&] { return SeatObjects(a).size() == 1 || SeatObjects(a).size() == 2; }, 5));
    for (auto* p : SeatObjects(a)) EXPECT_NE(p->Id(), 2);
}

// The master settles the game; every client says who won, from the results that reach it.
TEST_F(OnlineTables, EveryClientSaysWhoWonTheGame) {
    Client& a = Seated(Online());
    Client& b = Seated(Online());
    ASSERT_TRUE(Until([&] { return Settled(a) && Settled(b); }, 300));
    Frames(2);
    std::vector<std::string> lines;
    for (Client* c : {&a, &b}) {
        c->In([&] {
            auto* line = c->world->Find("GameResult");
            if (!line) return (ADD_FAILURE() << "no result line", 0);
            EXPECT_TRUE(line->ActiveSelf());
            const std::string text = line->GetComponent<engine::Text>()->GetText();
            int winners = 0;
            for (auto* p : SeatObjects(*c)) {
                if (!p->PlayerGameResult() || !p->PlayerGameResult()->isWin) continue;
                ++winners;
                EXPECT_NE(text.find(p->PlayerName() + " wins "), std::string::npos) << text;
            }
            EXPECT_GT(winners, 0);
            lines.push_back(text);
            return 0;
        });
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
}

}  // namespace
}  // namespace online_test
