// The checks that keep a room whole: what breaks a rule is dropped, logged and seen by nobody,
// and the allowed neighbour of each case still goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "relay_harness.h"

namespace {

using namespace rooms_test;

constexpr ViewId View(ActorNumber actor, int n) {
    return actor * VIEW_IDS_PER_ACTOR + n;
}
// Lies below the first actor's range, so no player can instantiate it. The master can still call
// on it without any Instantiate.
constexpr ViewId SCENE_VIEW = 5;
// These come to 100001, 100002 and 200001, as the range size is 100000; the JSON text in a later
// test spells out the last of them.
constexpr ViewId M_SEAT = View(1, 1), ROOM_OBJECT = View(1, 2), P_SEAT = View(2, 1);

// The target is buffered on purpose: a call that got through by mistake would then also show in
// what a newcomer is told.
RemoteCall Call(ViewId view, std::string method = "SetStatus", Arguments args = {1}) {
    return RemoteCall{view, std::move(method), std::move(args), CallTarget::AllBuffered};
}

// The keys are distinct and none is "k", so they add to the one the room already has: 63 of them
// make 64, which is allowed, and 64 make 65, which is not.
PropertyMap ManyKeys(int n) {
    PropertyMap map;
    for (int i = 0; i < n; ++i) map.emplace("key" + std::to_string(i), i);
    return map;
}

// The values index Table::ids, so their order has to match the way the constructor fills that
// array.
enum Who { M, P, Q, LOBBY };

// A room "t": master m (actor 1) with its seat and a room object, p (2) with its seat, q (3),
// and a client in the lobby.
struct Table {
    Harness h;
    ConnectionId ids[4];

    // Join order decides the actor numbers 1, 2 and 3 that the cases rely on. Counting the
    // connect, m and p each send five messages here while the clock stands still, so a further
    // setup message could trip the smallest burst a test sets.
    explicit Table(RelayLimits limits = {}) : h(limits) {
        ids[M] = h.Creator("m", "t", {{"k", 1}});
        ids[P] = h.Joiner("p", "t");
        ids[Q] = h.Joiner("q", "t");
        ids[LOBBY] = h.Connect("lobby");
        // Stores an int under this key, so that the case writing 2.0f has a type to clash with.
        // Actor number 0 means the sender itself.
        h.relay.Handle(ids[P], SetPlayerProperties{0, {{"ExpectedIndex", 2}}});
        h.relay.Handle(ids[M], Instantiate{M_SEAT, "Player", false});
        h.relay.Handle(ids[M], Instantiate{ROOM_OBJECT, "Dealer", true});
        h.relay.Handle(ids[P], Instantiate{P_SEAT, "Player", false});
        // This call and the next fill two places in the room's buffer, which the test of the
        // buffer bounds counts on.
        h.relay.Handle(ids[P], Call(P_SEAT, "SetIndex", {2}));
        h.relay.Handle(ids[M], Call(SCENE_VIEW, "SetRound", {0}));
        // Limits handed in by a test must leave room for this setup; otherwise the failure shows
        // here and not in the step under test.
        EXPECT_TRUE(h.log.empty());
        h.ClearAll();
    }

    // Everything a newcomer would be told, without the newcomer itself.
    std::vector<ServerMessage> SeenByNewcomer() {
        ConnectionId late = h.Joiner("late" + std::to_string(h.nextId), "t");
        auto got = h.Take(late);
        h.relay.Disconnect(late);
        // The visit itself sends messages to the seated players. Left in place, they would make a
        // later NothingDelivered fail.
        h.ClearAll();
        // Removes the newcomer, which joined last and so stands at the end of the list. Together
        // with the zeroed actor number this makes two visits comparable although each is made by a
        // different player.
        if (!got.empty()) std::get<JoinedRoom>(got[0]).room.players.pop_back();
        if (!got.empty()) std::get<JoinedRoom>(got[0]).actorNumber = 0;
        return got;
    }
};

TEST(RelayChecks, EveryBrokenRuleIsRefusedAndNothingElseIs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Leaves 200 bytes for the rest of the encoded message. The text below fills the whole limit
    // by itself, so anything around it takes the message over.
    const std::string nearLimit(MAX_MESSAGE_BYTES - 200, 'x');
    const std::string overLimit(MAX_MESSAGE_BYTES, 'x');
    struct Case {
        const char* what;
        Who from;
        ClientMessage message;
        bool refused;
    };
    // Each case runs on a fresh Table, so none depends on the one before. The limits are probed
    // from both sides where it matters, and who sends decides as much as what is sent: the same
    // Call(P_SEAT) is allowed from P and M and refused from Q.
    const Case cases[] = {
        // remote calls: owner or master
        {"owner calls on its object", P, Call(P_SEAT), false},
        {"master calls on another's object", M, Call(P_SEAT), false},
        {"master calls on a room object", M, Call(ROOM_OBJECT), false},
        {"master calls on a scene object", M, Call(SCENE_VIEW), false},
        {"third player calls on another's object", Q, Call(P_SEAT), true},
        {"player calls on a room object", P, Call(ROOM_OBJECT), true},
        {"player calls on a scene object", P, Call(SCENE_VIEW), true},
        {"call on no object", M, Call(View(1, 9)), true},
        {"call from the lobby", LOBBY, Call(SCENE_VIEW), true},
        {"call without a name", M, Call(M_SEAT, ""), true},
        {"call with a NaN", M, Call(M_SEAT, "SetX", {nan}), true},
        {"call with an infinity", P, Call(P_SEAT, "SetX", {1, -inf}), true},
        {"call just under the size limit", M, Call(M_SEAT, "SetX", {nearLimit}), false},
        {"call over the size limit", M, Call(M_SEAT, "SetX", {overLimit}), true},
        // room properties: the master only
        {"master writes room properties", M, SetRoomProperties{{{"GameCount", 1}}}, false},
        {"player writes room properties", P, SetRoomProperties{{{"GameCount", 1}}}, true},
        {"room property changes type", M, SetRoomProperties{{{"k", "one"}}}, true},
        {"room properties at the key limit", M, SetRoomProperties{ManyKeys(63)}, false},
        {"room properties over the key limit", M, SetRoomProperties{ManyKeys(64)}, true},
        {"empty key", M, SetRoomProperties{{{"", 1}}}, true},
        {"key too long", M, SetRoomProperties{{{std::string(65, 'k'), 1}}}, true},
        {"NaN property", M, SetRoomProperties{{{"f", nan}}}, true},
        // player properties: one's own only
        {"player writes its own by number", P, SetPlayerProperties{2, {{"ExpectedIndex", 3}}},
         false},
        {"player writes its own", P, SetPlayerProperties{0, {{"PlayFabId", "p"}}}, false},
        {"player writes another's", P, SetPlayerProperties{3, {{"ExpectedIndex", 3}}}, true},
        {"master writes a player's", M, SetPlayerProperties{2, {{"ExpectedIndex", 3}}}, true},
        {"lobby client names an actor", LOBBY, SetPlayerProperties{2, {{"ExpectedIndex", 3}}},
         true},
        {"player property changes type", P, SetPlayerProperties{0, {{"ExpectedIndex", 2.0f}}},
         true},
        {"player properties over the key limit", Q, SetPlayerProperties{0, ManyKeys(65)}, true},
        // objects
        {"player makes an object in its range", P, Instantiate{View(2, 2), "Chip", false}, false},
        {"master makes a room object", M, Instantiate{View(1, 3), "Chip", true}, false},
        {"player makes a room object", P, Instantiate{View(2, 2), "Chip", true}, true},
        {"object in another's range", P, Instantiate{View(1, 7), "Chip", false}, true},
        {"object in the scene range", M, Instantiate{SCENE_VIEW, "Chip", false}, true},
        {"view id used again", P, Instantiate{P_SEAT, "Chip", false}, true},
        {"view id zero", M, Instantiate{0, "Chip", false}, true},
        {"object without a template", P, Instantiate{View(2, 2), "", false}, true},
        {"owner destroys its object", P, Destroy{P_SEAT}, false},
        {"master destroys another's object", M, Destroy{P_SEAT}, false},
        {"master destroys a room object", M, Destroy{ROOM_OBJECT}, false},
        {"third player destroys another's object", Q, Destroy{P_SEAT}, true},
        {"player destroys a room object", P, Destroy{ROOM_OBJECT}, true},
        {"destroy of a scene object", M, Destroy{SCENE_VIEW}, true},
        // the rest
        {"nickname change", Q, SetNickname{"Quinn"}, false},
        {"nickname too long", Q, SetNickname{std::string(129, 'n')}, true},
        {"leave from the lobby", LOBBY, LeaveRoom{}, true},
        {"second connect", Q, Connect{"2.0", "", AuthValues{"q", "q", "x"}}, true},
    };
    for (const auto& c : cases) {
        Table t;
        // Taken before the message, as the baseline that a refused one must leave unchanged.
        auto before = t.SeenByNewcomer();
        t.h.log.clear();
        t.h.relay.Handle(t.ids[c.from], c.message);
        if (c.refused) {
            ASSERT_EQ(t.h.log.size(), 1u) << c.what;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. The assertion above makes sure there is a line to read.
            EXPECT_EQ(t.h.log[0].rfind("Relay refused ", 0), 0u) << t.h.log[0];
            // Has to come before the next check, because SeenByNewcomer clears every inbox.
            EXPECT_TRUE(t.h.NothingDelivered()) << c.what;
            EXPECT_EQ(t.SeenByNewcomer(), before) << c.what;
        } else {
            EXPECT_TRUE(t.h.log.empty()) << c.what << ": " << t.h.log[0];
            // Some inbox must hold a message, and the next line rules out the sender's, so another
            // player heard of the change.
            EXPECT_FALSE(t.h.NothingDelivered()) << c.what;
            EXPECT_TRUE(t.h.Take(t.ids[c.from]).empty()) << c.what << ": the sender hears nothing";
        }
    }
}

// Properties and buffer are bounded by what would be stored after the change, not by what was
// sent, so replacing an entry can succeed where adding one fails.
TEST(RelayChecks, StoredPropertiesAndTheBufferStayWithinTheirBounds) {
    RelayLimits limits;
    limits.maxPropertyMapBytes = 100;
    limits.maxBufferedCallsPerRoom = 3;
    limits.maxBufferedBytesPerRoom = 1000;
    Table t(limits);  // the table already buffered two calls
    auto& h = t.h;
    ConnectionId m = t.ids[M];

    h.relay.Handle(m, SetRoomProperties{{{"a", std::string(80, 'a')}}});
    // Refused: 80 and 20 characters already make 100, and the keys and "k" come on top. Once "a"
    // shrinks to 60, the same write fits.
    h.relay.Handle(m, SetRoomProperties{{{"b", std::string(20, 'b')}}});
    h.relay.Handle(m, SetRoomProperties{{{"a", std::string(60, 'a')}}});  // shrinks: fits again
    h.relay.Handle(m, SetRoomProperties{{{"b", std::string(20, 'b')}}});
    // Third entry, after the two from the setup, so the buffer is now full.
    h.relay.Handle(m, Call(M_SEAT, "SetA", {1}));
    h.relay.Handle(m, Call(M_SEAT, "SetB", {1}));  // a fourth entry
    h.relay.Handle(m, Call(M_SEAT, "SetA", {2}));  // takes SetA's place
    h.relay.Handle(m, Call(M_SEAT, "SetBig", {std::string(2000, 'x')}));
    // The three are the first write of "b", the call SetB and the oversized SetBig.
    ASSERT_EQ(h.log.size(), 3u);
    for (const auto& line : h.log) EXPECT_EQ(line.rfind("Relay refused ", 0), 0u) << line;
    auto seen = t.SeenByNewcomer();
    // The room itself and three buffered calls. SetA stands last with its newer argument, which
    // shows that a full buffer still takes a replacement.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(std::get<JoinedRoom>(seen[0]).room.properties,
              (PropertyMap{{"a", std::string(60, 'a')}, {"b", std::string(20, 'b')}, {"k", 1}}));
    EXPECT_EQ(seen[3], ServerMessage(RemoteCalled{1, M_SEAT, "SetA", {2}}));
}

TEST(RelayChecks, TextThatDoesNotDecodeIsRefusedAndLogged) {
    Table t;
    t.h.log.clear();
    // JSON cut off in the middle, then text one byte over the size limit, then a connection that
    // never connected: each is worth one log line.
    t.h.relay.HandleText(t.ids[P], "{\"type\":\"RemoteCall\",\"viewId\":");
    t.h.relay.HandleText(t.ids[P], std::string(MAX_MESSAGE_BYTES + 1, ' '));
    t.h.relay.HandleText(99, "{}");
    EXPECT_EQ(t.h.log.size(), 3u);
    EXPECT_TRUE(t.h.NothingDelivered());
    // The bad texts above did not cost p its seat. The text names neither arguments nor target,
    // and the call still arrives, with empty arguments.
    t.h.relay.HandleText(t.ids[P], R"({"type":"RemoteCall","viewId":200001,"method":"FoldRPC"})");
    EXPECT_EQ(t.h.TakeOf<RemoteCalled>(t.ids[M]),
              (std::vector<RemoteCalled>{{2, P_SEAT, "FoldRPC", {}}}));
}

// Each message costs one token from a bucket that holds 10 and gains one every 100 ms. At a 90 ms
// pace each message loses a net 0.1, so message 91 still finds exactly 1.0 and passes, while
// message 92 finds 0.9 and ends the connection.
TEST(RelayChecks, AClientOverItsMessageRateIsCutOffAndItsRoomSeesItLeave) {
    RelayLimits limits;
    limits.messagesPerSecond = 10;
    limits.messageBurst = 10;
    struct Case {
        const char* what;
        int messages;
        std::int64_t millisBetween;
        int admitted;  // of the messages; fewer than all: cut off
    };
    const Case cases[] = {
        {"the whole burst at once", 10, 0, 10},
        {"one more than the burst", 11, 0, 10},
        {"a steady pace at the rate", 100, 100, 100},
        {"a pace a little over it", 100, 90, 91},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t(limits);
        // Ten seconds at 10 a second is far more than the setup used, and the bucket stops at its
        // burst size, so each case starts with 10.
        t.h.millis += 10'000;  // the bucket is full again
        t.h.log.clear();
        const ConnectionId p = t.ids[P];
        for (int i = 0; i < c.messages; ++i) {
            t.h.relay.Handle(p, SetPlayerProperties{0, {{"n", i}}});
            t.h.millis += c.millisBetween;
        }
        // The master's inbox serves as the count of admitted messages, as p hears nothing about
        // its own changes.
        const auto seen = t.h.TakeOf<PlayerPropertiesChanged>(t.ids[M]);
        EXPECT_EQ(static_cast<int>(seen.size()), c.admitted);
        const bool cut = c.admitted < c.messages;
        // One cut-off and one log line, however many messages follow it: in the 90 ms case eight
        // more arrive and are dropped silently.
        EXPECT_EQ(t.h.relay.RateCutOffs(), cut ? 1u : 0u);
        EXPECT_EQ(t.h.log.size(), cut ? 1u : 0u);
        if (!cut) {
            EXPECT_TRUE(t.h.Take(p).empty());
            continue;
        }
        EXPECT_EQ(t.h.Take(p), (std::vector<ServerMessage>{Disconnected{"message rate"}}));
        // TakeOf also throws away the property changes and the destroyed seat waiting for q.
        // Without that, NothingDelivered below would fail.
        EXPECT_EQ(t.h.TakeOf<PlayerLeft>(t.ids[Q]), (std::vector<PlayerLeft>{{2}}));
        // Until its transport lets it go, what it sends goes nowhere, not even into the log.
        t.h.relay.Handle(p, SetPlayerProperties{0, {{"late", 1}}});
        t.h.relay.HandleText(p, "garbage");
        EXPECT_TRUE(t.h.NothingDelivered());
        EXPECT_EQ(t.h.log.size(), 1u);
        t.h.relay.Disconnect(p);
        // Of the four connections, m, q and the lobby client remain.
        EXPECT_EQ(t.h.relay.ConnectionCount(), 3u);
    }
}

// The clock stands still during the loop, so nothing is refilled and the sixth text finds the
// bucket empty. Text that fails to decode must use up tokens too, or a client could send it
// without limit.
TEST(RelayChecks, TextThatDoesNotDecodeCountsAgainstTheRate) {
    RelayLimits limits;
    limits.messageBurst = 5;
    Table t(limits);
    t.h.millis += 10'000;
    t.h.log.clear();
    for (int i = 0; i < 6; ++i) t.h.relay.HandleText(t.ids[P], "not a message");
    EXPECT_EQ(t.h.log.size(), 6u);  // five refusals, then the cut-off
    EXPECT_EQ(t.h.relay.RateCutOffs(), 1u);
    // The five refusals told p nothing; the cut-off is the first thing it hears.
    EXPECT_EQ(t.h.Take(t.ids[P]), (std::vector<ServerMessage>{Disconnected{"message rate"}}));
}

}  // namespace
