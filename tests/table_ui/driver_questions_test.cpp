// The table screen asks whichever driver runs the table, through the driver base: a stand-in
// driver of neither kind answers here, with its own seat offset and connection state.
#include <gtest/gtest.h>

#include "engine/world.h"
#include "session/game_constants.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "social/invitation_panel.h"
#include "table_ui/invitation_seat_panel.h"
#include "table_ui/ui_manager.h"

namespace {

using namespace ZidoDizi;
using engine::World;

constexpr int SEATS = 5;

// Answers from two plain fields and starts no game, so what the screen shows can only come from
// these answers.
class StandInDriver : public LevelManager {
  public:
    int offset = 0;
    ConnectionState connection = ConnectionState::None;

    ConnectionState GetConnectionState() const override { return connection; }
    // Turns a seat as seen on screen into the table's own seat: with offset 4, view 3 gives 7 % 5
    // = 2.
    int ThisIndexToRealIndex(int index) const override { return (index + offset) % SEATS; }
    void StartTheGame() override {}
};

struct DriverQuestions : ::testing::Test {
    World world;
    World::Scope scope{world};
    // The scene builder copies offset and connection into the driver when the table loads. A test
    // must set them before OpenOnlineTable, as a later change doesn't reach the driver already
    // built.
    int offset = 0;
    ConnectionState connection = ConnectionState::None;
    InvitationPanel* list = nullptr;
    InvitationSeatPanel* seats = nullptr;
    ShowHidable* connecting = nullptr;

    void SetUp() override {
        // The builder runs at each load of the table scene, not here. Each load makes new panels
        // and points the fixture's members at them.
        world.RegisterScene(TABLE_SCENE, [this](World& w) {
            auto* driver = w.CreateObject("Driver")->AddComponent<StandInDriver>();
            driver->offset = offset;
            driver->connection = connection;
            list = Panel<InvitationPanel>(w, "InvitationPanel");
            connecting = Panel<ShowHidable>(w, "ConnectingPanel");
            seats = Panel<InvitationSeatPanel>(w, "InvitationSeatPanel");
            seats->Wire({}, {}, list);
            UIManager::Panels panels{};
            panels.connectingPanel = connecting;
            panels.invitationPanel = list;
            panels.invitationSeatPanel = seats;
            // Made last, when the driver and the panels it is wired to already exist.
            w.CreateObject("UIManager")->AddComponent<UIManager>()->Wire(panels);
        });
    }

    template <class T>
    static T* Panel(World& w, const char* name) {
        engine::GameObject* o = w.CreateObject(name);
        // Switched off before the component is added, so a panel that shows later was opened by
        // the code under test.
        o->SetActive(false);
        return o->AddComponent<T>();
    }

    void OpenOnlineTable() {
        GameManager::LoadTheGame(LoadGameData{true, "bronze", std::nullopt, std::nullopt});
        // The steps let the requested scene be built and started before a test uses its panels.
        world.Step(0.02);
        world.Step(0.02);
    }
};

TEST_F(DriverQuestions, AnInviteButtonOffersTheRealSeatThatTheDriverNames) {
    // The real seat is (view + offset) % 5. The third case wraps round, and the last shows that
    // view 0 need not be seat 0.
    const struct {
        int offset, seatView, realSeat;
    } cases[] = {{0, 3, 3}, {2, 1, 3}, {4, 3, 2}, {3, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", view " + std::to_string(c.seatView));
        offset = c.offset;
        OpenOnlineTable();
        ASSERT_NE(seats, nullptr);
        seats->OnSeatClicked(c.seatView);
        EXPECT_TRUE(list->Showing());
        EXPECT_EQ(list->TargetSeatIndex(), c.realSeat);
    }
}

TEST_F(DriverQuestions, TheScreenStartsFromTheConnectionStateTheDriverReports) {
    // No change of state is announced after the load, so the right panel must show from the state
    // read at the start.
    const struct {
        ConnectionState state;
        bool connectingShown, seatsShown;
    } cases[] = {{ConnectionState::Connecting, true, false},
                 {ConnectionState::Connected, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        connection = c.state;
        OpenOnlineTable();
        EXPECT_EQ(connecting->Showing(), c.connectingShown);
        EXPECT_EQ(seats->Showing(), c.seatsShown);
    }
}

}  // namespace
