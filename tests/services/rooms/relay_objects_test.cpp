// Network objects, remote calls, the buffer and the master client.
#include <gtest/gtest.h>

#include "relay_harness.h"

namespace {

using namespace rooms_test;

// Multiplying the actor number by the range size gives each actor its own block of ids, so View(1,
// 1) and View(2, 1) can't collide while n stays below VIEW_IDS_PER_ACTOR.
constexpr ViewId View(ActorNumber actor, int n) {
    return actor * VIEW_IDS_PER_ACTOR + n;
}

// Buffered calls are kept for players who join later; with buffered false the call reaches just
// those in the room at that moment.
RemoteCall Call(ViewId view, std::string method, Arguments args, bool buffered = true) {
    return RemoteCall{view, std::move(method), std::move(args),
                      buffered ? CallTarget::AllBuffered : CallTarget::All};
}

// What a client that joins now would hear about objects and calls, in order.
std::vector<ServerMessage> LateJoinerHears(Harness& h, const std::string& room,
                                           std::vector<NetworkObject>* objects = nullptr) {
    // The connection counter makes the account name new on each visit, because an account already
    // seated at a table is refused a second seat there.
    ConnectionId late = h.Joiner("late" + std::to_string(h.nextId), room);
    auto got = h.Take(late);
    EXPECT_FALSE(got.empty());
    // EXPECT_FALSE above records a failure but carries on, so this return is what keeps got[0]
    // from being read on an empty vector.
    if (got.empty()) return {};
    if (objects) *objects = std::get<JoinedRoom>(got[0]).room.objects;
    // With JoinedRoom gone, what remains is the replay alone; the objects have to be copied out of
    // it first.
    got.erase(got.begin());
    // Gives the seat back, but the players still in the room hear of the visit, so a test should
    // take their inboxes before it calls this helper.
    h.relay.Disconnect(late);
    return got;
}

// Seven calls go out, six of them buffered: SetIndex, SetPlayerName, three SetCards and the live
// BetRPC are mixed on two objects. The newcomer must end up with one entry per object and method,
// in the order of the calls that survive.
TEST(RelayObjects, ALateJoinerRebuildsObjectsAndStateFromBufferedCallsInSendOrder) {
    Harness h;
    ConnectionId m = h.Creator("m", "t");
    ConnectionId p = h.Joiner("p", "t");
    h.relay.Handle(m, Instantiate{View(1, 1), "Player", false});
    h.relay.Handle(p, Instantiate{View(2, 1), "Player", false});
    h.relay.Handle(m, Call(View(1, 1), "SetIndex", {0}));
    h.relay.Handle(m, Call(View(2, 1), "SetCards", {"[1]"}));  // the master deals to p's seat
    h.relay.Handle(p, Call(View(2, 1), "SetPlayerName", {"Pat"}));
    h.relay.Handle(m, Call(View(2, 1), "SetCards", {"[1,2]"}));
    h.relay.Handle(m, Call(View(1, 1), "BetRPC", {100}, false));  // live only
    h.relay.Handle(m, Call(View(2, 1), "SetCards", {"[1,2,3]"}));
    // The streamed text is evaluated only when the assertion fails, so log[0] is not touched while
    // the log is empty.
    ASSERT_TRUE(h.log.empty()) << h.log[0];

    // p saw each call live, in send order, the master's own included once.
    auto live = h.TakeOf<RemoteCalled>(p);
    // The five are SetIndex, three SetCards and BetRPC, all sent by m. The relay does not echo p's
    // own SetPlayerName back to it.
    ASSERT_EQ(live.size(), 5u);
    EXPECT_EQ(live[3], (RemoteCalled{1, View(1, 1), "BetRPC", {100}}));
    EXPECT_EQ(live[4], (RemoteCalled{1, View(2, 1), "SetCards", {"[1,2,3]"}}));
    EXPECT_EQ(h.TakeOf<RemoteCalled>(m).size(), 1u) << "only p's own call reaches m";

    std::vector<NetworkObject> objects;
    auto replay = LateJoinerHears(h, "t", &objects);
    EXPECT_EQ(objects,
              (std::vector<NetworkObject>{{View(1, 1), "Player", 1}, {View(2, 1), "Player", 2}}));
    // The last SetCards stands for the earlier ones and comes where it was sent.
    EXPECT_EQ(replay, (std::vector<ServerMessage>{
                          RemoteCalled{1, View(1, 1), "SetIndex", {0}},
                          RemoteCalled{2, View(2, 1), "SetPlayerName", {"Pat"}},
                          RemoteCalled{1, View(2, 1), "SetCards", {"[1,2,3]"}},
                      }));
}

// The joiner arrives between a buffered call and a live one. Its inbox must hold the room first,
// then the replay, then the live call, or it would apply old state over new.
TEST(RelayObjects, BufferedCallsComeBeforeLiveTrafficForAJoiner) {
    Harness h;
    ConnectionId m = h.Creator("m", "t");
    h.relay.Handle(m, Instantiate{View(1, 1), "Player", false});
    h.relay.Handle(m, Call(View(1, 1), "SetStatus", {1}));
    ConnectionId p = h.Joiner("p", "t");
    h.relay.Handle(m, Call(View(1, 1), "StartTurnRPC", {}, false));
    auto got = h.Take(p);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<JoinedRoom>(got[0]));
    EXPECT_EQ(got[1], ServerMessage(RemoteCalled{1, View(1, 1), "SetStatus", {1}}));
    EXPECT_EQ(got[2], ServerMessage(RemoteCalled{1, View(1, 1), "StartTurnRPC", {}}));
}

// Both objects get a buffered call of the same method, so the test shows that the buffer is
// cleared by view id and not by method name.
TEST(RelayObjects, DestroyingAnObjectDropsItsBufferedCalls) {
    Harness h;
    ConnectionId m = h.Creator("m", "t");
    ConnectionId p = h.Joiner("p", "t");
    h.relay.Handle(m, Instantiate{View(1, 1), "Player", false});
    h.relay.Handle(m, Instantiate{View(1, 2), "Player", false});
    h.relay.Handle(m, Call(View(1, 1), "SetIndex", {3}));
    h.relay.Handle(m, Call(View(1, 2), "SetIndex", {4}));
    // Drops the messages about joining and creation, so that the next Take shows the effect of
    // Destroy alone.
    h.ClearAll();
    h.relay.Handle(m, Destroy{View(1, 1)});
    EXPECT_EQ(h.Take(p), (std::vector<ServerMessage>{Destroyed{View(1, 1)}}));
    EXPECT_TRUE(h.Take(m).empty());

    std::vector<NetworkObject> objects;
    auto replay = LateJoinerHears(h, "t", &objects);
    EXPECT_EQ(objects, (std::vector<NetworkObject>{{View(1, 2), "Player", 1}}));
    EXPECT_EQ(replay, (std::vector<ServerMessage>{RemoteCalled{1, View(1, 2), "SetIndex", {4}}}));
}

// Whoever leaves takes the objects it owns and the calls buffered on them. Room objects and other
// players' objects stay, together with their buffered calls, even where the leaver sent those
// calls.
TEST(RelayMaster, TheMastersDepartureNamesTheLowestActorAndTakesOnlyItsOwnObjects) {
    Harness h;
    ConnectionId m = h.Creator("m", "t");                         // actor 1
    ConnectionId p2 = h.Joiner("p2", "t");                        // actor 2
    ConnectionId p3 = h.Joiner("p3", "t");                        // actor 3
    h.relay.Handle(m, Instantiate{View(1, 1), "Player", false});  // the master's seat
    h.relay.Handle(m, Instantiate{View(1, 2), "Player", false});  // a filler seat it made
    // The id comes from actor 1's range, but the last argument makes ROOM_OWNER the owner, which
    // is why this object outlives actor 1.
    h.relay.Handle(m, Instantiate{View(1, 3), "Dealer", true});   // a room object
    h.relay.Handle(p3, Instantiate{View(3, 1), "Player", false});
    h.relay.Handle(m, Call(View(1, 1), "SetIndex", {0}));
    h.relay.Handle(m, Call(View(1, 3), "SetRound", {2}));
    h.relay.Handle(m, Call(View(3, 1), "SetCards", {"[9]"}));  // dealt by the master to p3
    h.ClearAll();

    h.relay.Handle(m, LeaveRoom{});
    // The order counts: the objects go first, then the player, and the new master is named last.
    // Actor 2 is the lowest number still seated.
    const std::vector<ServerMessage> expected{Destroyed{View(1, 1)}, Destroyed{View(1, 2)},
                                              PlayerLeft{1}, MasterChanged{2}};
    EXPECT_EQ(h.Take(p2), expected);
    EXPECT_EQ(h.Take(p3), expected);

    // The new master steers the room object; the old one's calls on what stays still stand.
    h.relay.Handle(p2, Call(View(1, 3), "SetRound", {3}));
    // Calls on a room object are for the master alone, so p3 hearing this one from actor 2 shows
    // that the right has moved.
    EXPECT_EQ(h.TakeOf<RemoteCalled>(p3),
              (std::vector<RemoteCalled>{{2, View(1, 3), "SetRound", {3}}}));
    std::vector<NetworkObject> objects;
    auto replay = LateJoinerHears(h, "t", &objects);
    EXPECT_EQ(objects, (std::vector<NetworkObject>{{View(1, 3), "Dealer", ROOM_OWNER},
                                                   {View(3, 1), "Player", 3}}));
    // SetRound {3} from actor 2 replaced SetRound {2} from actor 1, so the sender plays no part in
    // which entry is replaced. The new entry goes to the end, behind SetCards, and SetCards still
    // carries sender 1 although that actor is gone.
    EXPECT_EQ(replay, (std::vector<ServerMessage>{RemoteCalled{1, View(3, 1), "SetCards", {"[9]"}},
                                                  RemoteCalled{2, View(1, 3), "SetRound", {3}}}));
    EXPECT_TRUE(h.log.empty());
}

TEST(RelayObjects, AClientThatDisconnectsMidGameLeavesTheOthersConsistent) {
    Harness h;
    ConnectionId m = h.Creator("m", "t");
    ConnectionId p = h.Joiner("p", "t");
    ConnectionId q = h.Joiner("q", "t");
    h.relay.Handle(p, Instantiate{View(2, 1), "Player", false});
    h.relay.Handle(m, Call(View(2, 1), "SetTurning", {true}));
    // p bets and vanishes before anything else happens.
    h.relay.Handle(p, Call(View(2, 1), "BetRPC", {50}, false));
    h.relay.Handle(p, Call(View(2, 1), "SetPlayerTotalBet", {50}));
    h.relay.Disconnect(p);
    h.relay.Handle(p, Call(View(2, 1), "FoldRPC", {}, false));  // too late: nobody hears it

    for (ConnectionId id : {m, q}) {
        auto got = h.Take(id);
        // Guards the iterator arithmetic below. The earlier messages differ between m and q, since
        // m does not hear its own SetTurning, so just the last four are compared.
        ASSERT_GE(got.size(), 4u);
        std::vector<ServerMessage> tail(got.end() - 4, got.end());
        EXPECT_EQ(tail, (std::vector<ServerMessage>{
                            RemoteCalled{2, View(2, 1), "BetRPC", {50}},
                            RemoteCalled{2, View(2, 1), "SetPlayerTotalBet", {50}},
                            Destroyed{View(2, 1)}, PlayerLeft{2}}));
    }
    std::vector<NetworkObject> objects;
    // SetTurning came from m and SetPlayerTotalBet from p, yet both were buffered on p's object
    // and went with it.
    EXPECT_TRUE(LateJoinerHears(h, "t", &objects).empty());
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(h.log.size(), 1u) << "the call after the disconnection is refused";
}

// Two method names alternate and every third call is buffered, so buffered entries keep being
// replaced while live calls pass between them. Delivery to a player already present must neither
// merge nor reorder any of the 200.
TEST(RelayObjects, CallsFromOneSenderKeepTheirOrder) {
    Harness h;
    ConnectionId m = h.Creator("m", "t");
    ConnectionId p = h.Joiner("p", "t");
    h.relay.Handle(m, Instantiate{View(1, 1), "Player", false});
    h.Take(p);
    for (int i = 0; i < 200; ++i)
        h.relay.Handle(m, Call(View(1, 1), i % 2 ? "A" : "B", {i}, i % 3 == 0));
    auto got = h.TakeOf<RemoteCalled>(p);
    ASSERT_EQ(got.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i].args, Arguments{i});
}

}  // namespace
