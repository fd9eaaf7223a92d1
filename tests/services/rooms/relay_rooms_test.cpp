// Connecting, rooms, matchmaking and properties.
#include <gtest/gtest.h>

#include <stdexcept>

#include "relay_harness.h"

namespace {

using namespace rooms_test;

// Connected comes first and JoinedLobby second, and nothing else is delivered. The size is
// asserted before the elements are read because got[0] and got[1] would run past the end of a
// shorter vector.
TEST(RelayConnect, AValidTokenConnectsIntoTheLobby) {
    Harness h;
    h.relay.Handle(7, Connect{"2.0", "Ann", AuthValues{"u1", "u1", h.Token("u1")}});
    auto got = h.Take(7);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], ServerMessage(Connected{"u1"}));
    EXPECT_EQ(got[1], ServerMessage(JoinedLobby{}));
    EXPECT_EQ(h.relay.ConnectionCount(), 1u);
    EXPECT_TRUE(h.log.empty());
}

// Each case reuses connection 1, so a refusal must leave nothing behind that changes the next
// answer. A refused Connect gives exactly one Disconnected with its reason and exactly one log
// line.
TEST(RelayConnect, AnUnverifiedConnectionIsRefusedWithAReason) {
    Harness h;
    const std::string good = h.Token("u1");
    struct Case {
        const char* what;
        Connect connect;
        const char* reason;
    };
    // The forged token has the right shape, digits, a dot and 64 hex characters, so it passes the
    // format check and fails on its signature, while "hello" is malformed. A token issued with NOW
    // as its expiry is already expired at NOW. A genuine token for u1 shown by u2 counts as
    // wrongly signed.
    const Case cases[] = {
        {"forged",
         {"2.0", "", {"u1", "u1", "1800000000." + std::string(64, 'a')}},
         "token not signed for this user"},
        {"someone else's", {"2.0", "", {"u2", "u2", good}}, "token not signed for this user"},
        {"expired", {"2.0", "", {"u1", "u1", h.Token("u1", NOW)}}, "token expired"},
        {"garbage", {"2.0", "", {"u1", "u1", "hello"}}, "token malformed"},
        {"username differs",
         {"2.0", "", {"u1", "u2", good}},
         "username does not match the user id"},
        {"no version", {"", "", {"u1", "u1", good}}, "application version missing or too long"},
        {"no user", {"2.0", "", {"", "", good}}, "user id missing or too long"},
    };
    for (const auto& c : cases) {
        // Clearing here makes the size check below count this case's line alone.
        h.log.clear();
        h.relay.Handle(1, c.connect);
        EXPECT_EQ(h.Take(1), (std::vector<ServerMessage>{Disconnected{c.reason}})) << c.what;
        ASSERT_EQ(h.log.size(), 1u) << c.what;
        EXPECT_NE(h.log[0].find("Relay refused Connect"), std::string::npos) << h.log[0];
        // Searching for an empty string succeeds at position 0 and would look like a leak, so an
        // empty token is swapped for a character that the log line is not expected to hold.
        EXPECT_EQ(h.log[0].find(c.connect.auth.token.empty() ? "\x01" : c.connect.auth.token),
                  std::string::npos)
            << "a token reached the log";
        EXPECT_EQ(h.log[0].find(SECRET), std::string::npos);
    }
    EXPECT_EQ(h.relay.ConnectionCount(), 0u);
    // Nothing but Connect is heard from a connection that has not connected.
    h.log.clear();
    // The message is dropped without an answer, but it still leaves one log line and makes no
    // room.
    h.relay.Handle(1, CreateRoom{});
    EXPECT_TRUE(h.NothingDelivered());
    EXPECT_EQ(h.log.size(), 1u);
    EXPECT_EQ(h.relay.RoomCount(), 0u);
}

TEST(RelayRooms, CreateThenJoinByNameShowsEveryoneTheSameRoom) {
    Harness h;
    ConnectionId a = h.Connect("a");
    // Actor number 0 stands for the sender. It is needed here because a player has no number
    // before it is in a room; the relay keeps the properties and shows them to b later.
    h.relay.Handle(a, SetPlayerProperties{0, {{"PlayFabId", "a-id"}}});
    // The fields are the maximum of players, the properties, the names that matchmaking may filter
    // on, then visible and open.
    RoomOptions options{
        5, {{"IncludeEight", true}, {"RoomInfo", "r1"}}, {"IncludeEight", "RoomInfo"}, true, true};
    h.relay.Handle(a, CreateRoom{"", options});
    auto created = h.TakeOf<JoinedRoom>(a);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(created[0].created);
    EXPECT_EQ(created[0].actorNumber, 1);
    EXPECT_EQ(created[0].room.masterActorNumber, 1);
    EXPECT_FALSE(created[0].room.name.empty()) << "the relay names a room created without one";
    EXPECT_EQ(created[0].room.properties, options.customProperties);
    // The relay chose this name, so the reply is the place to learn it before b can join by it.
    const std::string name = created[0].room.name;

    ConnectionId b = h.Connect("b");
    // The nickname and properties are sent before the join, so they must already be in the room
    // that b receives and in the PlayerEntered that a receives, with no later update needed.
    h.relay.Handle(b, SetNickname{"Bea"});
    h.relay.Handle(b, SetPlayerProperties{0, {{"ExpectedIndex", 2}}});
    h.relay.Handle(b, JoinRoom{name});
    auto joined = h.TakeOf<JoinedRoom>(b);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_FALSE(joined[0].created);
    EXPECT_EQ(joined[0].actorNumber, 2);
    ASSERT_EQ(joined[0].room.players.size(), 2u);
    EXPECT_EQ(joined[0].room.players[0], (PlayerInfo{1, "a", "a-nick", {{"PlayFabId", "a-id"}}}));
    EXPECT_EQ(joined[0].room.players[1], (PlayerInfo{2, "b", "Bea", {{"ExpectedIndex", 2}}}));
    EXPECT_EQ(h.TakeOf<PlayerEntered>(a),
              (std::vector<PlayerEntered>{{PlayerInfo{2, "b", "Bea", {{"ExpectedIndex", 2}}}}}));

    // Another application version lives in another world.
    ConnectionId old = h.Connect("old", "1.0");
    // The name is right and three of the five seats are free, so the version "1.0" is what makes
    // the room impossible to find.
    h.relay.Handle(old, JoinRoom{name});
    EXPECT_EQ(h.TakeOf<JoinFailed>(old),
              (std::vector<JoinFailed>{{JoinKind::ByName, "room not found"}}));
}

TEST(RelayRooms, JoinFailuresCarryTheirReason) {
    Harness h;
    ConnectionId master = h.Creator("m", "full");
    // The creator and four joiners make five players, which fills the room.
    for (int i = 0; i < 4; ++i) h.Joiner("p" + std::to_string(i), "full");
    ConnectionId closer = h.Connect("c");
    // The last flag opens the room closed. Its creator is the one player in it, so the refusal
    // below is for being closed and not for being full.
    h.relay.Handle(closer, CreateRoom{"closed", RoomOptions{5, {}, {}, true, false}});

    struct Case {
        const char* what;
        ClientMessage message;
        ConnectionId from;
        JoinFailed expected;
    };
    ConnectionId outsider = h.Connect("o");
    // The master asks for the closed room and is told that it is already in a room, so that reason
    // wins over "room closed". Creating a second room from inside one is refused in the same way.
    const Case cases[] = {
        {"unknown name", JoinRoom{"nowhere"}, outsider, {JoinKind::ByName, "room not found"}},
        {"full", JoinRoom{"full"}, outsider, {JoinKind::ByName, "room full"}},
        {"closed", JoinRoom{"closed"}, outsider, {JoinKind::ByName, "room closed"}},
        {"name taken",
         CreateRoom{"full", {}},
         outsider,
         {JoinKind::Create, "a room with this name exists"}},
        {"already in a room", JoinRoom{"closed"}, master, {JoinKind::ByName, "already in a room"}},
        {"create while in a room", CreateRoom{}, master, {JoinKind::Create, "already in a room"}},
        {"nothing matches",
         JoinRandomRoom{{{"k", 2}}, 0},
         outsider,
         {JoinKind::Random, "no match found"}},
    };
    for (const auto& c : cases) {
        // The setup joins have left messages waiting. Without this, Take would return those as
        // well, and NothingDelivered could not show that a failed attempt goes unheard by the
        // other connections.
        h.ClearAll();
        h.relay.Handle(c.from, c.message);
        EXPECT_EQ(h.Take(c.from), (std::vector<ServerMessage>{c.expected})) << c.what;
        EXPECT_TRUE(h.NothingDelivered()) << c.what;
    }
}

// Each case puts one room and one seeker in a fresh relay and looks at whether the seeker gets in.
TEST(RelayMatchmaking, JoinRandomMatchesExactlyOnListedPropertiesAndAFreeSeat) {
    struct Case {
        const char* what;
        RoomOptions room;
        // The filter holds the properties to match and the wanted maximum of players, where 0
        // accepts any maximum.
        JoinRandomRoom filter;
        bool joins;
    };
    const PropertyMap stake{{"IncludeEight", true}, {"RoomInfo", "r1"}};
    const std::vector<std::string> listed{"IncludeEight", "RoomInfo"};
    // The type is part of a value: int 1 matches neither float 1.0 nor bool true. A filter key
    // must be listed by the room, so IncludeEight fails against a room that lists RoomInfo alone,
    // even with equal values. The full room has a maximum of 1, which its creator uses up.
    const Case cases[] = {
        {"same values", {5, stake, listed, true, true}, {stake, 5}, true},
        {"any maximum", {5, stake, listed, true, true}, {stake, 0}, true},
        {"no filter at all", {5, stake, listed, true, true}, {{}, 0}, true},
        {"other stake", {5, stake, listed, true, true}, {{{"RoomInfo", "r2"}}, 5}, false},
        {"other eights", {5, stake, listed, true, true}, {{{"IncludeEight", false}}, 5}, false},
        {"same value, other type", {5, {{"n", 1}}, {"n"}, true, true}, {{{"n", 1.0f}}, 5}, false},
        {"bool is not int", {5, {{"n", true}}, {"n"}, true, true}, {{{"n", 1}}, 5}, false},
        {"not listed", {5, stake, {"RoomInfo"}, true, true}, {stake, 5}, false},
        {"missing key", {5, {}, listed, true, true}, {{{"RoomInfo", "r1"}}, 5}, false},
        {"other maximum", {4, stake, listed, true, true}, {stake, 5}, false},
        {"invisible", {5, stake, listed, false, true}, {stake, 5}, false},
        {"closed", {5, stake, listed, true, false}, {stake, 5}, false},
        {"full", {1, stake, listed, true, true}, {stake, 1}, false},
    };
    for (const auto& c : cases) {
        // A new relay for each case keeps a room from an earlier case from being the match.
        Harness h;
        ConnectionId creator = h.Connect("creator");
        h.relay.Handle(creator, CreateRoom{"room", c.room});
        ConnectionId seeker = h.Connect("seeker");
        h.relay.Handle(seeker, c.filter);
        auto got = h.Take(seeker);
        ASSERT_EQ(got.size(), 1u) << c.what;
        // A miss is checked just as not being a JoinedRoom; its reason is covered by the test of
        // join failures.
        EXPECT_EQ(std::holds_alternative<JoinedRoom>(got[0]), c.joins) << c.what;
    }
}

// Both rooms match the filter and hold one player each, so the order of creation is what decides.
TEST(RelayMatchmaking, TheOldestMatchingRoomFillsFirst) {
    Harness h;
    h.Creator("a", "first");
    h.Creator("b", "second");
    ConnectionId seeker = h.Connect("s");
    h.relay.Handle(seeker, JoinRandomRoom{{{"k", 1}}, 5});
    auto joined = h.TakeOf<JoinedRoom>(seeker);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].room.name, "first");
}

TEST(RelayRooms, ActorNumbersAreNeverReusedAndTheLowestBecomesMaster) {
    Harness h;
    ConnectionId a = h.Creator("a", "t");
    ConnectionId b = h.Joiner("b", "t");
    ConnectionId c = h.Joiner("c", "t");
    h.relay.Handle(b, LeaveRoom{});
    // The messages from b's earlier join are still waiting, so the answer to LeaveRoom is the last
    // one.
    EXPECT_EQ(h.Take(b).back(), ServerMessage(LeftRoom{}));
    h.relay.Handle(b, JoinRoom{"t"});
    auto rejoined = h.TakeOf<JoinedRoom>(b);
    ASSERT_EQ(rejoined.size(), 1u);
    // Number 2 is free again, but c took 3, so the count goes on to 4.
    EXPECT_EQ(rejoined[0].actorNumber, 4);

    h.ClearAll();
    h.relay.Handle(a, LeaveRoom{});  // the master, actor 1; c (3) and b (4) stay
    for (ConnectionId id : {b, c}) {
        // The new master is the lowest number left, 3 and not 4, although b is first in this loop.
        // The departure is told before the change of master.
        EXPECT_EQ(h.Take(id), (std::vector<ServerMessage>{PlayerLeft{1}, MasterChanged{3}}));
    }
    h.relay.Handle(b, LeaveRoom{});  // not the master: no change of master
    EXPECT_EQ(h.Take(c), (std::vector<ServerMessage>{PlayerLeft{4}}));
    // Dropping the connection gives up the seat as LeaveRoom does, and c was the last one in the
    // room.
    h.relay.Disconnect(c);
    EXPECT_EQ(h.relay.RoomCount(), 0u) << "an empty room goes away";
    // a and b left the room but not the relay, so two of the three connections remain.
    EXPECT_EQ(h.relay.ConnectionCount(), 2u);
}

TEST(RelayProperties, WritesMergeAndReachEveryoneElseAndLaterJoiners) {
    Harness h;
    ConnectionId m = h.Creator("m", "t", {{"k", 1}, {"GameCount", 0}});
    ConnectionId p = h.Joiner("p", "t");
    h.ClearAll();

    // The write replaces GameCount, adds TimeLeftToRestart and leaves k as it was.
    h.relay.Handle(m, SetRoomProperties{{{"GameCount", 3}, {"TimeLeftToRestart", 4.5f}}});
    // p is actor 2, so this number and the 0 on the next line both name p itself. The others hear
    // actor 2 in both cases.
    h.relay.Handle(p, SetPlayerProperties{2, {{"ExpectedIndex", 1}}});
    h.relay.Handle(p, SetPlayerProperties{0, {{"PlayFabId", "p-id"}}});
    // A writer gets no echo: m hears p's two writes in the order sent, and p hears m's one write,
    // marked with actor number 1.
    EXPECT_EQ(h.Take(m),
              (std::vector<ServerMessage>{PlayerPropertiesChanged{2, {{"ExpectedIndex", 1}}},
                                          PlayerPropertiesChanged{2, {{"PlayFabId", "p-id"}}}}));
    EXPECT_EQ(h.Take(p), (std::vector<ServerMessage>{RoomPropertiesChanged{
                             1, {{"GameCount", 3}, {"TimeLeftToRestart", 4.5f}}}}));

    // A later joiner gets the merged state inside JoinedRoom and needs no replay of the writes.
    ConnectionId late = h.Joiner("late", "t");
    auto joined = h.TakeOf<JoinedRoom>(late);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].room.properties,
              (PropertyMap{{"k", 1}, {"GameCount", 3}, {"TimeLeftToRestart", 4.5f}}));
    EXPECT_EQ(joined[0].room.players[1].properties,
              (PropertyMap{{"ExpectedIndex", 1}, {"PlayFabId", "p-id"}}));
    EXPECT_TRUE(h.log.empty());

    // The player's properties go with it into its next room.
    h.relay.Handle(p, LeaveRoom{});
    h.relay.Handle(p, CreateRoom{"next", {}});
    auto next = h.TakeOf<JoinedRoom>(p);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].room.players[0].properties,
              (PropertyMap{{"ExpectedIndex", 1}, {"PlayFabId", "p-id"}}));
}

// The relay is built by hand because its deliver callback has to call back into it. Such a call
// must throw std::logic_error.
TEST(Relay, DeliverMustNotComeBackIntoTheRelay) {
    RelayConfig config;
    config.tokenSecret = SECRET;
    config.now = [] { return NOW; };
    config.log = [](std::string_view) {};
    // The callback is made before the relay exists, so it reaches the relay through this pointer.
    // It must be set before the first Handle, or the first delivery would go through null.
    Relay* self = nullptr;
    bool threw = false;
    Relay relay(config, [&](ConnectionId to, const auto&) {
        // The exception is caught inside the callback, so Handle can finish its own work.
        try {
            self->Disconnect(to);
        } catch (const std::logic_error&) {
            threw = true;
        }
    });
    self = &relay;
    TokenVerifier issuer(SECRET);
    relay.Handle(1, Connect{"2.0", "", AuthValues{"u", "u", issuer.Issue("u", NOW + 60)}});
    EXPECT_TRUE(threw);
    // The rejected Disconnect changed nothing, so the connection still counts.
    EXPECT_EQ(relay.ConnectionCount(), 1u);
}

}  // namespace
