// With no server, the game's own online tables take a seat's buy-in from the embedded account
// and give its chips back when it stands up, in the embedded backend's ledger; an account short
// of the buy-in is told so and gets no seat; a seat a killed game left open comes back when the
// game starts again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/embedded_rooms.h"
#include "app/game_config.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/backend_service.h"
#include "platform/local/local_tables.h"
#include "platform/table_client.h"
#include "services/backend/storage.h"

namespace {

namespace fs = std::filesystem;
namespace backend = services::backend;

// Holds whatever the table sent, for the tests to poll between frames. The client is given its
// plain address, so each test declares it before the client, which is then destroyed first.
struct Heard final : platform::TableClientListener {
    void OnTableOpened() override { opened = true; }
    void OnTableFrame(const std::string& frame) override {
        // Text that doesn't parse is kept as an empty object, so that Has can still ask it for its
        // type.
        frames.push_back(engine::ParseJson(frame).value_or(engine::Json::object()));
    }
    void OnTableClosed(const std::string&) override {}
    // Looks through everything heard so far, so a type once received stays true and a later wait
    // for it ends at once.
    bool Has(const std::string& type) const {
        for (const auto& f : frames)
            if (f.value("type", "") == type) return true;
        return false;
    }
    bool opened = false;
    std::vector<engine::Json> frames;
};

class EmbeddedTableChips : public ::testing::Test {
  protected:
    // The folder is emptied first, as an earlier run with the same process id may have left one.
    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        fs::remove_all(data);
        fs::create_directories(data);
    }
    // Kept out of SetUp so that a test can write to the database before the game opens it.
    void Start() { app::ConnectServices(world, data.string(), ""); }
    // The backend is uninstalled before its folder is removed.
    void TearDown() override {
        platform::BackendService::Install(world, nullptr);
        fs::remove_all(data);
        engine::LogSinks::SetStderr(true);
    }
    // Frames of the World, the backend's worker done before each, until `done` (ten seconds of
    // game time).
    bool Until(const std::function<bool()>& done) {
        // 200 steps of 0.05 s make the ten seconds. `done` is asked before each step and once more
        // after the last, so what the last step brings still counts.
        for (int i = 0; i < 200 && !done(); ++i) {
            platform::BackendService::Of(world).WaitIdle(10000);
            world.Step(0.05);
        }
        return done();
    }
    // Signs in by device and waits for the reply, which arrives while Until runs. Returns an empty
    // id, with a failure noted, when no player id came.
    std::string Guest(const std::string& device) {
        std::string id;
        platform::BackendService::Of(world).Send(
            "login/device", {{"titleId", "T"}, {"deviceId", device}, {"createAccount", true}},
            [&id](const platform::BackendResult& r) { id = r.reply.value("playerId", ""); });
        EXPECT_TRUE(Until([&] { return !id.empty(); }));
        return id;
    }
    // The embedded database beside the game's own connection.
    std::unique_ptr<backend::Storage> Books() {
        return backend::OpenStorage((data / "backend.sqlite").string());
    }

    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path data =
        fs::temp_directory_path() / ("shortstud-embedded-chips-" + std::to_string(::getpid()));
    engine::World world;
    engine::World::Scope scope{world};
};

TEST_F(EmbeddedTableChips, ASeatTakesItsBuyInFromTheAccountAndGivesItsChipsBack) {
    Start();
    struct Case {
        const char* device;
        std::int64_t chips;
        bool seated;
    };
    // The bronze buy-in is 5000: 8000 covers it, 4999 is one chip short.
    for (const Case& c : {Case{"rich", 8000, true}, Case{"poor", 4999, false}}) {
        SCOPED_TRACE(c.device);
        const std::string id = Guest(c.device);
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(Books()->MoveChips(id, c.chips, backend::ChipReason::Grant, "test", 1).outcome,
                  backend::ChipMoveOutcome::Moved);
        Heard heard;
        auto client = app::EmbeddedTables().MakeClient(world);
        client->SetListener(&heard);
        client->Connect(id, app::EmbeddedRoomToken(id));
        ASSERT_TRUE(Until([&] { return heard.opened; }));
        client->Send(R"({"type":"sit","stake":"bronze","eights":true,"rules":"seed"})");
        // Either answer ends the wait, so a wrong one fails at the checks below instead of running
        // out the time.
        ASSERT_TRUE(Until([&] { return heard.Has("snapshot") || heard.Has("error"); }));
        auto rows = Books()->Ledger(id);
        if (!c.seated) {
            EXPECT_EQ(heard.frames.back()["reason"], "not enough chips for this stake level");
            EXPECT_EQ(rows.back().reason, "grant") << "nothing taken";
            client->Close();
            continue;
        }
        // The grant and the buy-in: 8000 - 5000 leaves 3000 in the account.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].reason, "buy-in");
        EXPECT_EQ(rows[1].amount, -5000);
        client->Send(R"({"type":"leave"})");
        // Waits on the ledger itself, read afresh after each step, until the cash-out makes a
        // third row.
        ASSERT_TRUE(Until([&] { return Books()->Ledger(id).size() == 3; }));
        rows = Books()->Ledger(id);
        EXPECT_EQ(rows[2].reason, "cash-out");
        // The shared reference ties the cash-out to the buy-in of the same seat.
        EXPECT_EQ(rows[2].reference, rows[1].reference);
        EXPECT_EQ(rows[2].amount, 5000) << "it stood up before a game was dealt";
        // 3000 left after the buy-in, and the 5000 back.
        EXPECT_EQ(rows[2].balance, 8000);
        client->Close();
    }
}

TEST_F(EmbeddedTableChips, ASeatAKilledGameLeftOpenComesBackAtTheStart) {
    {
        // What a game killed mid-hand left: a seat bought in, its balance after one settled hand.
        auto books = Books();
        const auto id = books->DeviceAccount("dev", true, "acct-dev", 1)->accountId;
        books->MoveChips(id, 8000, backend::ChipReason::Grant, "test", 1);
        books->OpenSeat({"embedded/r1/t1:1", id, "embedded", false, 5000}, 2);
        // Changes the open seat's chips without a ledger row: the three rows below are grant,
        // buy-in and cash-out.
        books->WriteSeatChips({{"embedded/r1/t1:1", 6300}});
    }
    Start();
    auto books = Books();
    // No frame is stepped after Start, so the seat must be closed by the time ConnectServices
    // returns.
    EXPECT_TRUE(books->OpenSeats("embedded").empty());
    const auto rows = books->Ledger("acct-dev");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].reason, "cash-out");
    EXPECT_EQ(rows[2].amount, 6300);
    // 8000 - 5000 + 6300: the seat's last written chips come back, not its buy-in.
    EXPECT_EQ(rows[2].balance, 9300);
}

}  // namespace

// Plays one hand at a single-player table, then asks the backend for the list of hands and for
// that hand by its listed id.
TEST_F(EmbeddedTableChips, ASinglePlayersHandsAreKeptAndShownBackAsItsSeatSawThem) {
    Start();
    const std::string id = Guest("alone");
    ASSERT_EQ(Books()->MoveChips(id, 8000, backend::ChipReason::Grant, "test", 1).outcome,
              backend::ChipMoveOutcome::Moved);
    Heard heard;
    auto client = app::EmbeddedTables().MakeClient(world);
    client->SetListener(&heard);
    client->Connect(id, app::EmbeddedRoomToken(id));
    ASSERT_TRUE(Until([&] { return heard.opened; }));
    client->Send(R"({"type":"sit","stake":"bronze","eights":true,"rules":"seed","single":true})");
    // Its turns are called until the first hand is settled (at most ten minutes of game time).
    std::size_t read = 0;
    // 12000 steps of 0.05 s are the ten minutes. Until isn't used here, as the turns must be
    // answered between steps.
    for (int i = 0; i < 12000 && !heard.Has("settled"); ++i) {
        // `read` carries over from step to step, so each turnStarted for seat 0 is answered with
        // one call.
        for (; read < heard.frames.size(); ++read)
            if (heard.frames[read].value("type", "") == "turnStarted" &&
                heard.frames[read].value("seat", -1) == 0)
                client->Send(R"({"type":"call"})");
        platform::BackendService::Of(world).WaitIdle(10000);
        world.Step(0.05);
    }
    ASSERT_TRUE(heard.Has("settled"));
    engine::Json listed;
    // Sends one request and waits for its reply. `listed` is set back to null first, since a reply
    // left from the request before would end the wait at once.
    auto ask = [&](const std::string& op, const engine::Json& body) {
        listed = engine::Json();
        platform::BackendService::Of(world).Send(
            op, body, [&](const platform::BackendResult& r) { listed = r.reply; });
        EXPECT_TRUE(Until([&] { return !listed.is_null(); }));
        return listed;
    };
    const auto hands = ask("history/list", engine::Json::object())["hands"];
    // The loop stopped at the first settled hand, so there is one to list.
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0]["stake"], "bronze");
    EXPECT_GE(hands[0]["cards"].size(), 2u) << "the face-down card and one face up at least";
    const auto hand = ask("history/hand", {{"id", hands[0]["id"]}});
    EXPECT_EQ(hand["seats"].size(), 5u);
    // Stops the test here when there are no steps, as the next line reads the first.
    ASSERT_FALSE(hand["steps"].empty());
    EXPECT_EQ(hand["steps"][0]["frame"]["type"], "gameStarted");
    client->Close();
}
