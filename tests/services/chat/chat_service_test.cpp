/*
 * Runs the chat service inside a harness that plays the transport, the friends backend, the
 * session store and the clock, and checks what each connection is sent. A usual test sets up
 * friendships first, signs accounts in, empties their queues with Take, sends a request and reads
 * the answers by type with TakeOf. Taking removes what it returns, so leaving out a Take lets
 * earlier frames be counted in a later check. Time is moved by adding to h.millis. Each test
 * builds its own Harness, so no connection, friendship or token bucket carries over.
 */
#include <gtest/gtest.h>

#include "chat_harness.h"
#include "services/chat/push_identity.h"

namespace chat_test {
namespace {

// ---- signing in ----------------------------------------------------------------------------

TEST(ChatConnect, RefusalsCloseTheConnectionAndSayWhy) {
    struct Case {
        const char* name;
        // A function rather than a ready message, because the token comes from the Harness and
        // each case creates a new one.
        std::function<Connect(Harness&)> make;
        const char* reason;
    };
    // The rows stay valid apart from the point they test, so that the reason is unambiguous. For
    // the empty user id, the token is issued for that same empty id: token and user agree, and
    // only the id itself can be refused.
    const Case cases[] = {
        {"other application",
         [](Harness& h) {
             return Connect{"rooms", "2.0", "a", {{"token", h.Token("a")}}};
         },
         "unknown application"},
        {"no token",
         [](Harness&) {
             return Connect{"chat", "2.0", "a", {}};
         },
         "no token"},
        {"token of another account",
         [](Harness& h) {
             return Connect{"chat", "2.0", "a", {{"token", h.Token("b")}}};
         },
         "token not signed for this user"},
        {"expired token",
         [](Harness& h) {
             return Connect{"chat", "2.0", "a", {{"token", h.Token("a", NOW - 1)}}};
         },
         "token expired"},
        {"user name is not the user id",
         [](Harness& h) {
             return Connect{"chat", "2.0", "a", {{"username", "b"}, {"token", h.Token("a")}}};
         },
         "user name and user id differ"},
        {"empty user id",
         [](Harness& h) {
             return Connect{"chat", "2.0", "", {{"token", h.Token("")}}};
         },
         "bad user id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The test picks the connection id itself; the service first hears of connection 7 through
        // this message.
        h.service.Handle(7, c.make(h));
        auto refused = h.TakeOf<Refused>(7);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].request, "Connect");
        EXPECT_EQ(refused[0].reason, c.reason);
        EXPECT_TRUE(h.transport.closed.count(7));
        // A refused connection leaves no entry behind in the service.
        EXPECT_EQ(h.service.ConnectionCount(), 0u);
    }
}

TEST(ChatConnect, RequestsBeforeSigningInAreRefusedAndClosed) {
    Harness h;
    h.service.HandleText(3, R"({"type":"SendPrivate","to":"b","text":"hi"})");
    auto refused = h.TakeOf<Refused>(3);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason, "not connected");
    EXPECT_TRUE(h.transport.closed.count(3));
    // Before signing in, text that cannot be decoded also closes the connection. A signed-in one
    // survives such a frame, as OversizedFramesAreRefused shows.
    h.service.HandleText(4, "not json");
    EXPECT_TRUE(h.transport.closed.count(4));
}

TEST(ChatConnect, ASecondSignInOfTheSameAccountTakesOverAndTheFirstIsToldAndClosed) {
    Harness h;
    h.friends.Befriend("a", "b");
    auto first = h.Online("a");
    auto b = h.Online("b");
    // Clears what signing in and b's arrival left in the queue, before the takeover is checked.
    h.Take(first);

    auto second = h.Connect("a");
    EXPECT_TRUE(h.service.SignedIn(second));
    EXPECT_FALSE(h.service.SignedIn(first));
    auto told = h.TakeOf<Disconnected>(first);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reason, REASON_SIGNED_IN_ELSEWHERE);
    EXPECT_TRUE(h.transport.closed.count(first));
    EXPECT_FALSE(h.transport.closed.count(second));
    // The two are b and second; the connection that was replaced is no longer counted.
    EXPECT_EQ(h.service.ConnectionCount(), 2u);
    // The old connection going away afterwards does not touch the new one.
    h.service.Disconnect(first);
    EXPECT_TRUE(h.service.SignedIn(second));

    // Friends reach the account where it is now, and it watches them from there.
    h.service.Handle(b, SendPrivate{"a", "where are you?"});
    auto got = h.TakeOf<PrivateMessage>(second);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "where are you?");
    h.service.Handle(second, AddFriends{{"b"}});
    auto status = h.TakeOf<StatusUpdate>(second);
    // Exactly one update: the answer to AddFriends with b's present status, since b went online
    // before second existed.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].user, "b");
    EXPECT_EQ(status[0].status, STATUS_AVAILABLE);
}

// The opposite of the rule for accounts: for a push id the connection that is already there wins,
// and the newcomer is refused and closed.
TEST(ChatConnect, ASecondConnectionOfADevicesPushIdIsRefusedAndTheFirstKeepsListening) {
    Harness h;
    const std::string device = NewPushId();
    // Push tokens are issued under a secret derived from SECRET, not under SECRET itself, which
    // keeps them apart from account tokens.
    services::rooms::TokenVerifier pushIssuer(PushTokenSecret(SECRET));
    auto connect = [&](ConnectionId id) {
        h.service.Handle(
            id, services::chat::Connect{
                    "chat", "2.0", device, {{"token", pushIssuer.Issue(device, NOW + 60)}}});
        return h.Take(id);
    };
    connect(1);
    // Subscribed before the second attempt, so that the Publish at the end can show that the
    // subscription outlived it.
    h.service.Handle(1, Subscribe{{TOPIC_ALL}});
    h.Take(1);
    auto got = connect(2);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Refused>(got[0]));
    EXPECT_EQ(std::get<Refused>(got[0]).reason, "already connected elsewhere");
    EXPECT_TRUE(h.transport.closed.count(2));
    EXPECT_FALSE(h.transport.closed.count(1));
    // Publish returns how many subscribers it reached: 1 is the first connection, still
    // subscribed.
    EXPECT_EQ(h.service.Publish(TOPIC_ALL, "still listening"), 1u);
}

TEST(ChatConnect, ATokenGetsInOnlyWhileItsSessionHolds) {
    struct Case {
        const char* what;
        std::string session;
        bool ended;
        bool signsIn;
    };
    const Case cases[] = {
        {"a session that holds", std::string(64, 'a'), false, true},
        {"a session that ended", std::string(64, 'b'), true, false},
        {"no session", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // The session has ended before the sign-in, so this tests the check made at Connect.
        // EndSession on a live connection has its own test below.
        if (c.ended) h.endedSessions.insert(c.session);
        h.service.Handle(
            1, Connect{"chat", "2.0", "a", {{"token", h.Token("a", NOW + 60, c.session)}}});
        auto got = h.Take(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(std::holds_alternative<Connected>(got[0]), c.signsIn);
        if (!c.signsIn) {
            EXPECT_EQ(std::get<Refused>(got[0]).reason, "token of a session that ended");
        }
        // Both sides are booleans: the connection has to be open exactly when the sign-in
        // succeeded.
        EXPECT_EQ(h.transport.closed.count(1) == 0, c.signsIn);
    }
}

TEST(ChatConnect, AnEndedSessionsConnectionIsToldAndClosedAndItsFriendsSeeItGo) {
    Harness h;
    h.friends.Befriend("a", "b");
    const std::string session(64, 'c'), other(64, 'd');
    auto a = h.Connect("a", session);
    // a is signed in with a plain Connect, so it needs a status here; otherwise b would have no
    // change to offline to see.
    h.service.Handle(a, SetStatus{STATUS_AVAILABLE, std::nullopt});
    auto b = h.Connect("b", other);
    auto c = h.Connect("c");
    h.service.Handle(b, AddFriends{{"a"}});
    // Drops the frames from before the end of the session. b has just been told that a is
    // available, and that update would make two below instead of one.
    h.Take(a);
    h.Take(b);

    h.service.EndSession(session);
    auto told = h.TakeOf<Disconnected>(a);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reason, services::rooms::REASON_SIGNED_OUT);
    EXPECT_TRUE(h.transport.closed.count(a));
    auto seen = h.TakeOf<StatusUpdate>(b);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, STATUS_OFFLINE);
    // Other sessions, and tokens of none, are not touched, not even by an empty session id.
    h.service.EndSession("");
    for (auto id : {b, c}) {
        EXPECT_TRUE(h.service.SignedIn(id));
        EXPECT_FALSE(h.transport.closed.count(id));
    }
}

TEST(ChatConnect, AConnectOnAConnectedConnectionIsRefusedWithoutClosing) {
    Harness h;
    auto a = h.Connect("a");
    // The token is valid for b, so the refusal can only come from the connection being signed in
    // already, not from the credentials.
    h.service.Handle(a, Connect{"chat", "2.0", "b", {{"token", h.Token("b")}}});
    auto refused = h.TakeOf<Refused>(a);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason, "already connected");
    EXPECT_FALSE(h.transport.closed.count(a));
}

// ---- presence ------------------------------------------------------------------------------

TEST(ChatPresence, StatusReachesFriendsWhoWatchAndNobodyElse) {
    Harness h;
    h.friends.Befriend("a", "b");
    // b signs in before a and is already watching when a arrives, so the single update it gets is
    // a's change to available.
    auto b = h.Online("b");
    auto stranger = h.Online("c");
    // The stranger asks for a's presence; it is not given.
    h.service.Handle(stranger, AddFriends{{"a"}});
    auto a = h.Online("a");

    auto atB = h.TakeOf<StatusUpdate>(b);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].user, "a");
    EXPECT_EQ(atB[0].status, STATUS_AVAILABLE);
    EXPECT_TRUE(h.TakeOf<StatusUpdate>(stranger).empty());

    h.service.Handle(a, SetStatus{STATUS_PLAYING, std::string("at a table")});
    atB = h.TakeOf<StatusUpdate>(b);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].status, STATUS_PLAYING);
    EXPECT_TRUE(atB[0].gotMessage);
    EXPECT_EQ(atB[0].message, "at a table");
    // The own status comes back to the own connection, which watches itself.
    auto atA = h.TakeOf<StatusUpdate>(a);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].user, "a");
    EXPECT_TRUE(h.TakeOf<StatusUpdate>(stranger).empty());

    // A dropped connection counts as going offline: b is told without a sending any status.
    h.service.Disconnect(a);
    atB = h.TakeOf<StatusUpdate>(b);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].user, "a");
    EXPECT_EQ(atB[0].status, STATUS_OFFLINE);
}

TEST(ChatPresence, AddingAFriendWhoIsOnlineTellsTheirStatusAtOnce) {
    Harness h;
    h.friends.Befriend("a", "b");
    auto a = h.Online("a");
    h.service.Handle(a, SetStatus{STATUS_PLAYING, std::nullopt});
    // Signed in with Connect, so that b watches nobody until the AddFriends below and the only
    // status it gets is the answer to that request.
    auto b = h.Connect("b");
    h.service.Handle(b, AddFriends{{"a", "a"}});
    auto got = h.TakeOf<StatusUpdate>(b);
    ASSERT_EQ(got.size(), 1u);  // adding twice tells once
    // The status in force is told, not the ones before it: a was available first and is playing
    // now.
    EXPECT_EQ(got[0].status, STATUS_PLAYING);
}

TEST(ChatPresence, AFriendshipMadeAfterSigningInCountsOnceTheBackendHasIt) {
    Harness h;
    auto a = h.Online("a");
    auto b = h.Online("b");
    h.Take(a);
    h.Take(b);
    // Accepted while both were connected: the backend has it, the connections not yet.
    h.friends.Befriend("a", "b");
    // Within a second of the last read the list is not read again: still strangers.
    h.service.Handle(a, AddFriends{{"b"}});
    EXPECT_TRUE(h.TakeOf<StatusUpdate>(a).empty());
    h.service.Handle(a, SendPrivate{"b", "hi"});
    ASSERT_EQ(h.TakeOf<Refused>(a).size(), 1u);

    // Exactly 1000 ms after the last read is late enough for the list to be read again.
    h.millis += 1000;
    h.service.Handle(a, AddFriends{{"b"}});
    auto atA = h.TakeOf<StatusUpdate>(a);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].user, "b");
    h.service.Handle(a, SendPrivate{"b", "hi"});
    // b's connection has not read the new friendship yet and still gets the message: the sender's
    // list decides.
    ASSERT_EQ(h.TakeOf<PrivateMessage>(b).size(), 1u);
    // b's own connection reads it too when b asks, and then sees a's changes.
    h.service.Handle(b, AddFriends{{"a"}});
    // Removes the answer about a's present status, so that the next update can only be the change
    // to playing.
    h.Take(b);
    h.service.Handle(a, SetStatus{STATUS_PLAYING, std::nullopt});
    auto atB = h.TakeOf<StatusUpdate>(b);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].status, STATUS_PLAYING);
}

TEST(ChatPresence, StatusValuesOutsideTheRangeAreRefused) {
    Harness h;
    auto a = h.Online("a");
    // The nearest values outside the range on both sides. The refusal does not end the connection,
    // as the accepted status further down shows.
    for (int status : {-1, MAX_STATUS + 1}) {
        h.service.Handle(a, SetStatus{status, std::nullopt});
        auto refused = h.TakeOf<Refused>(a);
        ASSERT_EQ(refused.size(), 1u) << status;
        EXPECT_EQ(refused[0].reason, "unknown status");
    }
    // 1 is carried as it is: the debug key cycles through 0, 1 and 2.
    h.service.Handle(a, SetStatus{1, std::nullopt});
    auto got = h.TakeOf<StatusUpdate>(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 1);
}

// ---- private messages ----------------------------------------------------------------------

TEST(ChatPrivate, TheSenderIsTheAuthenticatedAccountWhateverTheClientWrites) {
    Harness h;
    h.friends.Befriend("a", "b");
    auto a = h.Online("a");
    auto b = h.Online("b");
    // Sent as text, because SendPrivate has no sender to fill in. The extra member is skipped on
    // decoding, and the name b sees comes from the connection.
    h.service.HandleText(a, R"({"type":"SendPrivate","to":"b","text":"hi","sender":"mallory"})");
    auto got = h.TakeOf<PrivateMessage>(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, "a");
    EXPECT_EQ(got[0].text, "hi");
}

TEST(ChatPrivate, RefusalsToTheSender) {
    struct Case {
        const char* to;
        std::size_t textBytes;
        const char* reason;
    };
    // The last row goes to a friend who is online, so only its length can be at fault. d never
    // signs in, which leaves the friendship intact and the delivery impossible.
    const Case cases[] = {
        {"c", 5, "not a friend"},   // c is online but no friend of a
        {"d", 5, "not connected"},  // a friend who is offline
        {"b", 4097, "message too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Harness h;
        h.friends.Befriend("a", "b");
        h.friends.Befriend("a", "d");
        auto a = h.Online("a");
        auto b = h.Online("b");
        auto stranger = h.Online("c");
        h.service.Handle(a, SendPrivate{c.to, std::string(c.textBytes, 'x')});
        auto refused = h.TakeOf<Refused>(a);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].reason, c.reason);
        // The refusal names the recipient, so that a client can tell which of its messages was not
        // delivered.
        EXPECT_EQ(refused[0].to, c.to);
        EXPECT_TRUE(h.TakeOf<PrivateMessage>(b).empty());
        EXPECT_TRUE(h.TakeOf<PrivateMessage>(stranger).empty());
    }
}

// ---- limits --------------------------------------------------------------------------------

TEST(ChatLimits, RequestsBeyondTheRateAreRefusedUntilTheBucketRefills) {
    ChatLimits limits;
    limits.requestsPerSecond = 10;
    limits.requestBurst = 5;
    Harness h(limits);
    h.friends.Befriend("a", "b");
    // Signing in leaves the burst of 5 whole, and a makes no other request before the loop; one
    // more would change the counts below.
    auto a = h.Connect("a");
    auto b = h.Online("b");
    h.Take(a);
    // The clock stands still during the loop, so nothing refills: messages 0 to 4 use up the burst
    // of 5, and 5 to 7 are refused.
    for (int i = 0; i < 8; ++i) h.service.Handle(a, SendPrivate{"b", std::to_string(i)});
    EXPECT_EQ(h.TakeOf<PrivateMessage>(b).size(), 5u);
    auto refused = h.TakeOf<Refused>(a);
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].reason, "too many requests");
    // 200 ms at 10 requests a second give back 2, so of the next three requests two pass and one
    // is refused.
    h.millis += 200;  // two requests' worth
    for (int i = 0; i < 3; ++i) h.service.Handle(a, SendPrivate{"b", "later"});
    EXPECT_EQ(h.TakeOf<PrivateMessage>(b).size(), 2u);
    // Three refusals from the first loop and one from the second.
    EXPECT_EQ(h.service.Counters().rateLimited, 4u);
}

TEST(ChatLimits, AConnectionThatDoesNotReadIsClosedAndGoesOffline) {
    ChatLimits limits;
    // Kept below the six updates sent further down, so that b's queue has to overflow within the
    // loop.
    limits.maxQueuedFrames = 4;
    Harness h(limits);
    h.friends.Befriend("a", "b");
    // a watches b only, so that a's own statuses do not fill a's queue too.
    auto a = h.Connect("a");
    h.service.Handle(a, AddFriends{{"b"}});
    auto b = h.Online("b");
    h.Take(a);
    // b never reads: each status of a waits in b's queue.
    for (int i = 0; i < 6; ++i) h.service.Handle(a, SetStatus{i % 2 ? 3 : 2, std::nullopt});
    EXPECT_TRUE(h.transport.closed.count(b));
    EXPECT_FALSE(h.transport.closed.count(a));
    // Only a is left: overflowing removes b from the service as well as closing its transport.
    EXPECT_EQ(h.service.ConnectionCount(), 1u);
    auto atA = h.TakeOf<StatusUpdate>(a);
    ASSERT_FALSE(atA.empty());
    // Only the last update matters, as b's earlier statuses may precede it. Being closed for not
    // reading looks to friends like any other departure.
    EXPECT_EQ(atA.back().user, "b");
    EXPECT_EQ(atA.back().status, STATUS_OFFLINE);
}

TEST(ChatLimits, OversizedFramesAreRefused) {
    Harness h;
    auto a = h.Online("a");
    // The message alone fills MAX_FRAME_BYTES, so the JSON around it takes the frame over the
    // limit. The text is well formed otherwise, which leaves the length as the only reason.
    std::string text =
        R"({"type":"SetStatus","status":2,"message":")" + std::string(MAX_FRAME_BYTES, 'x') + "\"}";
    h.service.HandleText(a, text);
    auto refused = h.TakeOf<Refused>(a);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason, "message too long");
    EXPECT_FALSE(h.transport.closed.count(a));
}

// ---- topics --------------------------------------------------------------------------------

TEST(ChatTopics, OnlyTheKnownTopicCanBeSubscribedAndPublishReachesItsSubscribers) {
    Harness h;
    auto a = h.Online("a");
    auto b = h.Online("b");
    h.service.Handle(a, Subscribe{{TOPIC_ALL, "/topics/mine"}});
    auto subscribed = h.TakeOf<Subscribed>(a);
    ASSERT_EQ(subscribed.size(), 1u);
    // Results follow the order of the topics asked for. An unknown topic gets false in its place
    // and does not spoil the others in the same request.
    EXPECT_EQ(subscribed[0].results, (std::vector<bool>{true, false}));

    EXPECT_EQ(h.service.Publish(TOPIC_ALL, "free chips tonight"), 1u);
    auto got = h.TakeOf<TopicMessage>(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].topic, TOPIC_ALL);
    EXPECT_EQ(got[0].sender, "operator");
    EXPECT_EQ(got[0].text, "free chips tonight");
    // Take returns frames of any type, so b got nothing at all. This relies on Online leaving the
    // new connection's queue empty.
    EXPECT_TRUE(h.Take(b).empty());

    h.service.Handle(a, Unsubscribe{{TOPIC_ALL}});
    // Publishing to a topic without subscribers is no error; it reaches 0.
    EXPECT_EQ(h.service.Publish(TOPIC_ALL, "again"), 0u);
}

TEST(ChatTopics, ADevicesPushIdSignsInWithItsOwnTokenAndOnlyListens) {
    Harness h;
    const std::string device = NewPushId();
    services::rooms::TokenVerifier pushIssuer(PushTokenSecret(SECRET));
    auto connect = [&](ConnectionId id, const std::string& user, const std::string& token) {
        h.service.Handle(id, services::chat::Connect{"chat", "2.0", user, {{"token", token}}});
        return h.Take(id);
    };
    // Each kind of token opens its own kind of id only.
    struct Case {
        const char* what;
        std::string user, token;
    };
    // Each token is properly issued for some id. The first two match their user but are of the
    // wrong kind, and the third is of the right kind but belongs to another device.
    const Case refused[] = {
        {"a push id with an account's kind of token", device, h.Token(device)},
        {"an account with a push token", "a", pushIssuer.Issue("a", NOW + 60)},
        {"a push id with another's push token", NewPushId(), pushIssuer.Issue(device, NOW + 60)},
    };
    ConnectionId next = 50;
    for (const auto& c : refused) {
        auto got = connect(next, c.user, c.token);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_TRUE(std::holds_alternative<Refused>(got[0])) << c.what;
        // next++ moves on after the check, so the cases use connections 50, 51 and 52, and the
        // device signs in below on 53, an id that has not been closed.
        EXPECT_TRUE(h.transport.closed.count(next++)) << c.what;
    }

    h.friends.Befriend(device, "a");  // even a friendship the backend claimed is not used
    auto a = h.Online("a");
    const ConnectionId d = next;
    auto got = connect(d, device, pushIssuer.Issue(device, NOW + 60));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Connected>(got[0]));
    // a is online and the backend lists the friendship, so an account in this place would get a
    // status and deliver its message.
    h.service.Handle(d, AddFriends{{"a"}});
    h.service.Handle(d, SendPrivate{"a", "hello"});
    EXPECT_TRUE(h.TakeOf<StatusUpdate>(d).empty());
    EXPECT_TRUE(h.TakeOf<PrivateMessage>(a).empty());
    h.service.Handle(d, Subscribe{{TOPIC_ALL}});
    EXPECT_EQ(h.service.Publish(TOPIC_ALL, "double chips this weekend"), 1u);
    auto messages = h.TakeOf<TopicMessage>(d);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "double chips this weekend");
}

}  // namespace
}  // namespace chat_test
