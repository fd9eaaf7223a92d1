// The contract of the room service (platform/room_service.h), the same for every client: several
// Worlds at tables of the in-process relay, and of the server's relay over loopback WebSocket.
#include <gtest/gtest.h>

#include <algorithm>

#include "room_table.h"
#include "session/player_properties.h"
#include "session/room_properties.h"

namespace {

using namespace room_test;
using Lines = std::vector<std::string>;

// Serves both as the properties of each room built from TABLE and as the filter given to
// JoinRandomRoom, so a random join that passes STAKE and 5 matches such a room on every point.
const RoomPropertyMap STAKE{{"IncludeEight", true}, {"RoomInfo", "r1"}};
const RoomOptions TABLE{5, STAKE, {"IncludeEight", "RoomInfo"}, true, true};

// Selects the relay a test runs against; the name generator at the end of the file also turns it
// into the suffix of the test name.
enum class Transport { Local, Net };

// Anything other than Local gets the loopback server, so a further transport needs its own branch
// here.
std::unique_ptr<Table> MakeTable(Transport transport) {
    if (transport == Transport::Local) return std::make_unique<LocalTable>();
    return std::make_unique<NetTable>();
}

// gtest builds a new fixture for each test and each transport, so the relay, its log and the actor
// numbers start afresh every time.
class RoomContract : public ::testing::TestWithParam<Transport> {
  protected:
    std::unique_ptr<Table> table = MakeTable(GetParam());
};

TEST_P(RoomContract, EventsArriveAtTheNextFrameAndJoinRandomSeatsOnlyAnExactMatch) {
    Table& t = *table;
    Client& a = t.NewClient("a");
    a.rooms->Connect("2.0");
    EXPECT_TRUE(a.recorder->heard.empty()) << "nothing is heard before the next frame";
    EXPECT_EQ(a.rooms->State(), RoomConnection::Connecting);
    t.Settle();
    EXPECT_EQ(a.recorder->Take(), (Lines{"ConnectedToMaster", "JoinedLobby"}));
    EXPECT_TRUE(a.rooms->InLobby());

    // No room exists yet, so even a well-formed filter has to fail; the same call by b succeeds
    // further down, once a has opened a table.
    a.rooms->JoinRandomRoom(STAKE, 5);
    t.Settle();
    EXPECT_EQ(a.recorder->Take(), (Lines{"JoinRandomFailed 5"}));
    a.rooms->CreateRoom("", TABLE);
    t.Settle();
    EXPECT_EQ(a.recorder->Take(), (Lines{"CreatedRoom", "JoinedRoom"}));
    ASSERT_TRUE(a.rooms->CurrentRoom());
    EXPECT_TRUE(a.rooms->IsMasterClient());

    // Differs from STAKE in IncludeEight alone, which shows that one unequal property is enough to
    // rule a room out.
    Client& other = t.InLobby("other");
    other.rooms->JoinRandomRoom({{"IncludeEight", false}, {"RoomInfo", "r1"}}, 5);
    Client& b = t.InLobby("b");
    b.rooms->JoinRandomRoom(STAKE, 5);
    // InLobby steps every World, so the requests of other and b may be answered while c is still
    // connecting. Nothing is lost by that: each recorder keeps its lines until its own Take.
    Client& c = t.InLobby("c");
    c.rooms->JoinRoom("no such room");
    t.Settle();
    EXPECT_EQ(other.recorder->Take(), (Lines{"JoinRandomFailed 5"}));
    EXPECT_EQ(b.recorder->Take(), (Lines{"JoinedRoom"}));
    EXPECT_EQ(c.recorder->Take(), (Lines{"JoinFailed 2"}));
    // Actor numbers follow the order of successful joins: a created the room as 1 and b is 2. The
    // two refused clients used up no number.
    EXPECT_EQ(a.recorder->Take(), (Lines{"PlayerEntered 2"}));
    EXPECT_EQ(b.rooms->CurrentRoom()->name, a.rooms->CurrentRoom()->name);
    EXPECT_EQ(b.rooms->CurrentRoom()->PlayerCount(), 2);
    EXPECT_EQ(b.rooms->CurrentRoom()->masterClientActorNumber, 1);
    EXPECT_FALSE(b.rooms->IsMasterClient());
}

TEST_P(RoomContract, AnUnverifiedClientIsToldWhy) {
    Table& t = *table;
    // The leading number is the one Table hands to Issue for good tokens, and it lies after the
    // relay's fixed clock of 1'700'000'000. What is wrong is therefore the signature part, as the
    // cause in the expected line says.
    Client& a = t.NewClient("a", "1800000000." + std::string(64, '0'));
    a.rooms->Connect("2.0");
    t.Settle();
    EXPECT_EQ(a.recorder->Take(), (Lines{"Disconnected token not signed for this user"}));
    EXPECT_EQ(a.rooms->State(), RoomConnection::Disconnected);
    ASSERT_EQ(t.RelayLog().size(), 1u);
}

TEST_P(RoomContract, AnAccountOnTwoDevicesIsToldItSitsAtTheTableAlready) {
    Table& t = *table;
    Client& first = t.InLobby("a");
    first.rooms->CreateRoom("", TABLE);
    t.Settle();
    first.recorder->Take();
    const std::string name = first.rooms->CurrentRoom()->name;
    // The same user id in a second World: a separate client and connection, but the same account
    // to the relay.
    Client& second = t.InLobby("a");
    second.rooms->JoinRandomRoom(STAKE, 5);
    // Settling between the two attempts has the random join answered before the join by name goes
    // out, which fixes the order of the two lines expected below.
    t.Settle();
    second.rooms->JoinRoom(name);
    t.Settle();
    const int seated = static_cast<int>(RoomError::AlreadySeated);
    EXPECT_EQ(second.recorder->Take(), (Lines{"JoinRandomFailed " + std::to_string(seated),
                                              "JoinFailed " + std::to_string(seated)}));
    EXPECT_FALSE(second.rooms->InRoom());
    // The refused attempts never show up at the table: the seated client gets no PlayerEntered and
    // is not pushed out by the newer device.
    EXPECT_TRUE(first.recorder->Take().empty());
}

TEST_P(RoomContract, AnEndedSessionsClientIsDisconnectedAsSignedOut) {
    Table& t = *table;
    const std::string session(64, 'c');
    // The session goes into the token at issue, and EndSession later names the same string; that
    // is how the relay can tell which connection to close.
    Client& a = t.NewClient("a", t.issuer.Issue("a", 1'800'000'000, session));
    a.rooms->Connect("2.0");
    t.Settle();
    a.rooms->CreateRoom("", TABLE);
    t.Settle();
    Client& b = t.InLobby("b");
    b.rooms->JoinRoom(a.rooms->CurrentRoom()->name);
    t.Settle();
    a.recorder->Take();
    b.recorder->Take();
    t.EndSession(session);
    // Settle would not do here. On the loopback table it compares counts of messages, and no
    // client sends one for a sign-out, so it could return before the close has come through.
    // Waiting for the lines themselves avoids that: two for b, at least one for a.
    ASSERT_TRUE(
        t.Until([&] { return b.recorder->heard.size() >= 2 && !a.recorder->heard.empty(); }));
    EXPECT_EQ(a.recorder->Take(), (Lines{"Disconnected signed out"}));
    EXPECT_EQ(a.rooms->State(), RoomConnection::Disconnected);
    // The departure comes before the change of master, so a handler of MasterChanged can rely on
    // the old master being gone already.
    EXPECT_EQ(b.recorder->Take(), (Lines{"PlayerLeft 1", "MasterChanged 2"}));
    EXPECT_TRUE(b.rooms->IsMasterClient());
}

TEST_P(RoomContract, ALateJoinerRebuildsSeatsFromBufferedCallsAndTheSenderRunsItsCallAtOnce) {
    Table& t = *table;
    Client& a = t.InLobby("a");
    a.rooms->CreateRoom("t", TABLE);
    t.Settle();
    engine::World::Scope scope(*a.world);
    auto* seat = a.rooms->Instantiate("Seat")->GetComponent<Seat>();
    ASSERT_TRUE(seat);
    EXPECT_TRUE(seat->View().IsMine());
    // The first of two buffered SetA calls; the later one with 3 takes its place for anyone who
    // joins afterwards.
    seat->View().Rpc("SetA", RpcTarget::AllBuffered, {1});
    EXPECT_EQ(seat->heard, (Lines{"SetA 1"})) << "the sender's own call runs before Rpc returns";
    // One argument of each remaining value type, so the text b records shows that string, bool and
    // float all arrive with their type intact. Text prints 2.5f as 2.500000.
    seat->View().Rpc("SetB", RpcTarget::AllBuffered, {std::string("x"), true, 2.5f});
    // Sent to All without buffering while a is alone, so b must never hear this one.
    seat->View().Rpc("Ping", RpcTarget::All, {});
    seat->View().Rpc("SetA", RpcTarget::AllBuffered, {3});

    Client& b = t.InLobby("b");
    b.rooms->JoinRoom("t");
    t.Settle();
    ASSERT_EQ(b.Seats().size(), 1u);
    Seat* copy = b.SeatOf(1);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->View().IsMine());
    EXPECT_EQ(copy->View().ViewId(), seat->View().ViewId());
    // Four calls were made and two are replayed. The buffer holds the last call of each method, at
    // the place where that last call was sent: SetA 1 gives way to SetA 3, which therefore follows
    // SetB, and Ping was not kept.
    EXPECT_EQ(copy->heard, (Lines{"SetB x true 2.500000", "SetA 3"}));

    // Live traffic from here on, in send order.
    seat->View().Rpc("Ping", RpcTarget::All, {7});
    seat->View().Rpc("SetB", RpcTarget::AllBuffered, {std::string("y"), false, 0.0f});
    EXPECT_EQ(copy->heard.size(), 2u) << "others hear it at their next frame";
    t.Settle();
    EXPECT_EQ(copy->heard,
              (Lines{"SetB x true 2.500000", "SetA 3", "Ping 7", "SetB y false 0.000000"}));
}

TEST_P(RoomContract, PropertiesMergeForTheWriterAtOnceAndReachOthersAndLaterJoiners) {
    Table& t = *table;
    Client& a = t.NewClient("a");
    {
        // The property helpers take no World, so the scope decides whose room they read and write.
        // Each client's calls sit in a block of their own for that reason.
        engine::World::Scope scope(*a.world);
        EXPECT_EQ(ZidoDizi::RoomProperties::GetInt("GameCount", 0), 0) << "outside a room";
        ZidoDizi::RoomProperties::SetInt("GameCount", 5);  // nowhere to write: dropped
        // Set before connecting; it travels with the player.
        ZidoDizi::CodeExtensions::SetBackendId(a.rooms->LocalPlayer(), "a-backend");
    }
    a.rooms->Connect("2.0");
    t.Settle();
    a.rooms->CreateRoom("t", TABLE);
    // This also settles a's CreateRoom above, so room t exists by the time b asks to join it.
    Client& b = t.InLobby("b");
    {
        engine::World::Scope scope(*b.world);
        // -1 is what an index that was never set reads as.
        EXPECT_EQ(ZidoDizi::CodeExtensions::GetExpectedIndex(b.rooms->LocalPlayer()), -1);
        ZidoDizi::CodeExtensions::SetExpectedIndex(b.rooms->LocalPlayer(), 2);
        EXPECT_EQ(ZidoDizi::CodeExtensions::GetExpectedIndex(b.rooms->LocalPlayer()), 2);
    }
    b.rooms->JoinRoom("t");
    t.Settle();
    a.recorder->Take();
    b.recorder->Take();

    {
        engine::World::Scope scope(*a.world);
        EXPECT_EQ(ZidoDizi::RoomProperties::GetString("RoomFakeUsers", ""), "");
        EXPECT_TRUE(ZidoDizi::RoomProperties::GetBool("IncludeEight", false));
        ZidoDizi::RoomProperties::SetInt("GameCount", 3);
        ZidoDizi::RoomProperties::SetFloat("TimeLeftToRestart", 4.5f);
        EXPECT_EQ(ZidoDizi::RoomProperties::GetInt("GameCount", 0), 3)
            << "the writer reads it at once";
        const RoomPlayer* seenB = a.rooms->CurrentRoom()->FindPlayer(2);
        ASSERT_TRUE(seenB);
        EXPECT_EQ(ZidoDizi::CodeExtensions::GetExpectedIndex(*seenB), 2);
        // A player without a backend id reads as "1", not as empty.
        EXPECT_EQ(ZidoDizi::CodeExtensions::GetBackendId(*seenB), "1") << "b never set it";
    }
    {
        engine::World::Scope scope(*b.world);
        // The relay may have the write already, but b's World has not been stepped since, and its
        // copy of the room changes only in a step.
        EXPECT_EQ(ZidoDizi::RoomProperties::GetInt("GameCount", 0), 0)
            << "not before b's next frame";
        EXPECT_EQ(ZidoDizi::CodeExtensions::GetBackendId(*b.rooms->CurrentRoom()->FindPlayer(1)),
                  "a-backend");
    }
    t.Settle();
    // One event per write, or fewer when writes that followed each other travelled as one.
    Lines heard = b.recorder->Take();
    EXPECT_FALSE(heard.empty());
    EXPECT_LE(heard.size(), 2u);
    // The count equals the size only if every line is RoomProperties, so this also rules out other
    // events.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "RoomProperties"),
              static_cast<std::ptrdiff_t>(heard.size()));
    {
        engine::World::Scope scope(*b.world);
        EXPECT_EQ(ZidoDizi::RoomProperties::GetInt("GameCount", 0), 3);
        EXPECT_EQ(ZidoDizi::RoomProperties::GetFloat("TimeLeftToRestart", 0), 4.5f);
        // b is not the master: its own copy changes, nobody else's does.
        ZidoDizi::RoomProperties::SetInt("GameCount", 9);
        EXPECT_EQ(ZidoDizi::RoomProperties::GetInt("GameCount", 0), 9);
        // A key read as another type than it holds reads as the default.
        EXPECT_EQ(ZidoDizi::RoomProperties::GetString("GameCount", "none"), "none");
    }
    t.Settle();
    // b's write of 9 was refused by the relay, so a hears no update; the refusal is the single
    // line in the relay's log.
    EXPECT_TRUE(a.recorder->Take().empty());
    ASSERT_EQ(t.RelayLog().size(), 1u);

    Client& c = t.InLobby("c");
    c.rooms->JoinRoom("t");
    t.Settle();
    engine::World::Scope scope(*c.world);
    // A newcomer gets the relay's copy, which holds the master's 3 and not the 9 that b still sees
    // in its own World.
    EXPECT_EQ(ZidoDizi::RoomProperties::GetInt("GameCount", 0), 3);
    EXPECT_EQ(ZidoDizi::CodeExtensions::GetExpectedIndex(*c.rooms->CurrentRoom()->FindPlayer(2)),
              2);
}

TEST_P(RoomContract, TheMastersDepartureNamesTheLowestActorAndTakesOnlyItsOwnObjects) {
    Table& t = *table;
    Client& a = t.InLobby("a");
    a.rooms->CreateRoom("t", TABLE);
    t.Settle();
    Client& b = t.InLobby("b");
    b.rooms->JoinRoom("t");
    // Connecting c settles b's join first, which makes b actor 2 and c actor 3; the owner numbers
    // below depend on that order.
    Client& c = t.InLobby("c");
    c.rooms->JoinRoom("t");
    t.Settle();
    engine::GameObject* dealer = nullptr;
    {
        engine::World::Scope scope(*a.world);
        a.rooms->Instantiate("Seat");
        // A room object belongs to no player: its owner number is 0, which is how SeatOf(0) finds
        // it later.
        dealer = a.rooms->Instantiate("Seat", /*roomObject=*/true);
        ASSERT_TRUE(dealer);
        dealer->GetComponent<Seat>()->View().Rpc("SetA", RpcTarget::AllBuffered, {1});
    }
    {
        engine::World::Scope scope(*c.world);
        c.rooms->Instantiate("Seat");
    }
    t.Settle();
    for (Client* cl : {&a, &b, &c}) {
        // Each World holds the same three: a's seat, the room object and c's seat. b made none.
        ASSERT_EQ(cl->Seats().size(), 3u);
        cl->recorder->Take();
    }

    a.rooms->LeaveRoom();
    t.Settle();
    EXPECT_EQ(a.recorder->Take(), (Lines{"LeftRoom"}));
    EXPECT_TRUE(a.Seats().empty()) << "a client that leaves drops the room's objects";
    for (Client* cl : {&b, &c}) {
        EXPECT_EQ(cl->recorder->Take(), (Lines{"PlayerLeft 1", "MasterChanged 2"}));
        ASSERT_EQ(cl->Seats().size(), 2u) << "the master's own seat is gone, the room object stays";
        ASSERT_TRUE(cl->SeatOf(0));
        EXPECT_TRUE(cl->SeatOf(3));
    }
    EXPECT_TRUE(b.rooms->IsMasterClient());
    EXPECT_TRUE(b.SeatOf(0)->View().IsMine()) << "the new master steers the room object";
    EXPECT_FALSE(c.SeatOf(0)->View().IsMine());
    {
        engine::World::Scope scope(*b.world);
        // The relay has to accept this from b now, although a created the object; the empty log at
        // the end confirms that it did.
        b.SeatOf(0)->View().Rpc("SetB", RpcTarget::AllBuffered, {2});
    }
    t.Settle();
    // The object kept what it heard under the old master and went on under the new one, so it was
    // not rebuilt at the change.
    EXPECT_EQ(c.SeatOf(0)->heard, (Lines{"SetA 1", "SetB 2"}));
    EXPECT_TRUE(t.RelayLog().empty());
}

TEST_P(RoomContract, ARefusedCallRunsOnlyOnItsSender) {
    Table& t = *table;
    Client& a = t.InLobby("a");
    a.rooms->CreateRoom("t", TABLE);
    t.Settle();
    Client& b = t.InLobby("b");
    b.rooms->JoinRoom("t");
    Client& c = t.InLobby("c");
    c.rooms->JoinRoom("t");
    t.Settle();
    {
        engine::World::Scope scope(*b.world);
        b.rooms->Instantiate("Seat");
    }
    t.Settle();
    {
        engine::World::Scope scope(*c.world);
        // A sender runs its own call before the relay has judged it, so c keeps SetA 9 although
        // nobody else ever gets it. Nothing takes a refused call back.
        c.SeatOf(2)->View().Rpc("SetA", RpcTarget::AllBuffered, {9});  // not c's seat
    }
    {
        engine::World::Scope scope(*a.world);
        a.SeatOf(2)->View().Rpc("SetB", RpcTarget::AllBuffered, {4});  // the master may
    }
    t.Settle();
    // c's own call ran at once and a's arrived with a later frame, hence this order.
    EXPECT_EQ(c.SeatOf(2)->heard, (Lines{"SetA 9", "SetB 4"}));
    EXPECT_EQ(b.SeatOf(2)->heard, (Lines{"SetB 4"}));
    EXPECT_EQ(a.SeatOf(2)->heard, (Lines{"SetB 4"}));
    ASSERT_EQ(t.RelayLog().size(), 1u);
}

TEST_P(RoomContract, AClientThatDisconnectsMidCallLeavesTheOthersConsistent) {
    Table& t = *table;
    Client& a = t.InLobby("a");
    a.rooms->CreateRoom("t", TABLE);
    t.Settle();
    Client& b = t.InLobby("b");
    b.rooms->JoinRoom("t");
    t.Settle();
    b.recorder->Take();
    {
        engine::World::Scope scope(*b.world);
        Seat* seat = b.rooms->Instantiate("Seat")->GetComponent<Seat>();
        seat->View().Rpc("SetA", RpcTarget::AllBuffered, {5});
        seat->View().Rpc("Ping", RpcTarget::All, {});
        b.rooms->Disconnect();
        seat->View().Rpc("SetB", RpcTarget::AllBuffered, {6});  // after the line went dead
    }
    // Throws away the lines from creating the room and from b's arrival. No World has been stepped
    // since b hung up, so the PlayerLeft expected below cannot be among them.
    a.recorder->Take();
    // a hears the seat made, its calls, and then the seat and its player go.
    t.Settle();
    EXPECT_EQ(a.recorder->Take(), (Lines{"PlayerLeft 2"}));
    EXPECT_TRUE(a.Seats().empty());
    EXPECT_EQ(b.recorder->Take(), (Lines{"Disconnected disconnected by this client"}));
    EXPECT_TRUE(b.Seats().empty());
    EXPECT_EQ(a.rooms->CurrentRoom()->PlayerCount(), 1);

    Client& c = t.InLobby("c");
    c.rooms->JoinRoom("t");
    t.Settle();
    // b's buffered SetA went with its seat; otherwise c would be handed an object whose owner has
    // left.
    EXPECT_TRUE(c.Seats().empty());
    EXPECT_EQ(c.rooms->CurrentRoom()->PlayerCount(), 2);
    EXPECT_TRUE(t.RelayLog().empty());
}

}  // namespace

namespace {

// The session driver's view: built with the scene, the same id everywhere, steered by the master.
std::vector<std::string>* SceneDriver(Client& c, int sceneViewId) {
    engine::World::Scope scope(*c.world);
    auto* view = c.world->CreateObject("Driver")->AddComponent<NetworkView>();
    // Kept by the World and not in a plain static, so every client has its own list and the
    // pointer returned here stays usable after this function ends.
    auto* heard = &c.world->Static<std::vector<std::string>>();
    view->RegisterRpc("OnJoinedPlayerIn", [heard](const RpcArgs& args) {
        heard->push_back(Text(args.at(0)) + "@" + Text(args.at(1)));
    });
    // Instantiate is not involved for a scene object, so nothing hands out a shared id; the copies
    // find each other only because each client passes the same number.
    view->SetSceneViewId(sceneViewId);
    return heard;
}

// Works only after SceneDriver has run for this client, since that is what creates the object
// under this name.
NetworkView& DriverView(Client& c) {
    return *c.world->Find("Driver")->GetComponent<NetworkView>();
}

TEST_P(RoomContract, SceneObjectsCarryTheMastersCallsToEveryone) {
    Table& t = *table;
    Client& a = t.InLobby("a");
    // The three clients build their scene at different moments: a before creating the room, b
    // before joining it, c after joining. The view has to work in each case.
    auto* heardA = SceneDriver(a, 1);
    a.rooms->CreateRoom("t", TABLE);
    t.Settle();
    Client& b = t.InLobby("b");
    auto* heardB = SceneDriver(b, 1);
    b.rooms->JoinRoom("t");
    t.Settle();
    Client& c = t.InLobby("c");
    c.rooms->JoinRoom("t");
    t.Settle();
    auto* heardC = SceneDriver(c, 1);  // its scene is built after it joined

    {
        engine::World::Scope scope(*a.world);
        EXPECT_TRUE(DriverView(a).IsMine());
        DriverView(a).Rpc("OnJoinedPlayerIn", RpcTarget::All, {2, 1});
    }
    {
        engine::World::Scope scope(*b.world);
        EXPECT_FALSE(DriverView(b).IsMine());
        DriverView(b).Rpc("OnJoinedPlayerIn", RpcTarget::All, {9, 9});  // not the master's
    }
    t.Settle();
    EXPECT_EQ(*heardA, (Lines{"2@1"}));
    // b's refused call still ran locally, and did so before the master's call arrived.
    EXPECT_EQ(*heardB, (Lines{"9@9", "2@1"}));
    EXPECT_EQ(*heardC, (Lines{"2@1"}));
    EXPECT_EQ(t.RelayLog().size(), 1u);

    // Out of the room the view is this client's alone again.
    b.rooms->LeaveRoom();
    {
        engine::World::Scope scope(*b.world);
        DriverView(b).Rpc("OnJoinedPlayerIn", RpcTarget::All, {3, 3});
    }
    t.Settle();
    // Still the one earlier call, and the log has not grown either: the call made after leaving
    // was not sent at all, as opposed to sent and refused.
    EXPECT_EQ(heardA->size(), 1u);
    EXPECT_EQ(heardB->back(), "3@3");
    EXPECT_EQ(t.RelayLog().size(), 1u);
}

// The relay in this process keeps each client's message rate in that client's game time: a
// table played faster than real time is no flood, a burst within one frame is.
TEST(LocalRelayRate, IsKeptInEachClientsGameTime) {
    // Uses LocalTable directly instead of the parameter, because only the in-process relay
    // measures the rate in game time.
    LocalTable t;
    Client& a = t.InLobby("a");
    a.rooms->CreateRoom("t", TABLE);
    t.Settle();
    Client& b = t.InLobby("b");
    b.rooms->JoinRoom("t");
    t.Settle();
    a.recorder->Take();
    b.recorder->Take();
    // Empties a's recorder as it counts, so each use covers only what came since the previous one.
    // The 2 is b's actor number.
    auto propertyWrites = [&] {
        auto heard = a.recorder->Take();
        return std::count(heard.begin(), heard.end(), "PlayerProperties 2");
    };
    // A minute of play with a write every frame, done in a fraction of a real second.
    for (int frame = 0; frame < 3600; ++frame) {
        // Actor 0 stands for the caller itself, as a hears these writes under number 2.
        b.rooms->SetPlayerProperties(0, {{"n", frame}});
        t.Frames(1);
    }
    t.Settle();
    EXPECT_EQ(propertyWrites(), 3600);
    EXPECT_TRUE(b.recorder->Take().empty());
    EXPECT_TRUE(t.RelayLog().empty());

    // No World is stepped inside this loop, so b's game time stands still and all 2000 writes
    // count as one moment.
    for (int i = 0; i < 2000; ++i) b.rooms->SetPlayerProperties(0, {{"n", i}});
    t.Settle();
    // Of the 2000 writes, 1200 get through and the other 800 are lost with the connection.
    EXPECT_EQ(propertyWrites(), 1200);  // the burst, then the cut
    EXPECT_EQ(b.recorder->Take(), (Lines{"Disconnected message rate"}));
    EXPECT_EQ(b.rooms->State(), RoomConnection::Disconnected);
}

}  // namespace

// Runs every RoomContract test once per transport. A new transport must be listed here as well as
// in MakeTable.
INSTANTIATE_TEST_SUITE_P(Transports, RoomContract,
                         ::testing::Values(Transport::Local, Transport::Net),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             // gtest requires these names to be unique within the suite; they end
                             // the full test name, as in
                             // Transports/RoomContract.AnUnverifiedClientIsToldWhy/Net.
                             return info.param == Transport::Local ? "Local" : "Net";
                         });
