// One account on several connections: one seat per table, and the end of a sign-in session.
#include <gtest/gtest.h>

#include "relay_harness.h"

namespace {

using namespace rooms_test;

// The account "a" sits at "mine" (k 1); "other" (k 1) and "elsewhere" (k 2) have free seats.
struct Tables {
    Harness h;
    ConnectionId a = h.Creator("a", "mine");
    ConnectionId b = h.Creator("b", "other");
    ConnectionId c = h.Creator("c", "elsewhere", {{"k", 2}});
};

TEST(RelayAccounts, TheSecondConnectionOfAnAccountGetsNoSecondSeatAtItsTable) {
    struct Case {
        const char* what;
        ClientMessage message;
        std::optional<JoinFailed> refused;  // none: it sits down
        std::string room;
    };
    const Case cases[] = {
        {"its table by name", JoinRoom{"mine"},
         JoinFailed{JoinKind::ByName, "already seated at this table"}, ""},
        {"a table of the same kind at random, although another has a seat",
         JoinRandomRoom{{{"k", 1}}, 5},
         JoinFailed{JoinKind::Random, "already seated at this table"}, ""},
        {"the same kind with any maximum", JoinRandomRoom{{{"k", 1}}, 0},
         JoinFailed{JoinKind::Random, "already seated at this table"}, ""},
        {"a table of another kind at random", JoinRandomRoom{{{"k", 2}}, 5}, std::nullopt,
         "elsewhere"},
        {"another table by name", JoinRoom{"other"}, std::nullopt, "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tables t;
        ConnectionId second = t.h.Connect("a");
        t.h.relay.Handle(second, c.message);
        auto got = t.h.Take(second);
        ASSERT_EQ(got.size(), 1u);
        if (c.refused) {
            EXPECT_EQ(got[0], ServerMessage(*c.refused));
        } else {
            ASSERT_TRUE(std::holds_alternative<JoinedRoom>(got[0]));
            EXPECT_EQ(std::get<JoinedRoom>(got[0]).room.name, c.room);
        }
        // Nobody at the account's own table heard of it.
        EXPECT_TRUE(t.h.Take(t.a).empty());
    }
}

TEST(RelayAccounts, ItsTableFullStillRefusesAndOnceTheFirstLeavesTheSecondSitsDown) {
    Tables t;
    for (int i = 0; i < 4; ++i) t.h.Joiner("p" + std::to_string(i), "mine");
    ConnectionId second = t.h.Connect("a");
    // A full table of its own is no reason to open a second one of that kind.
    t.h.relay.Handle(second, JoinRandomRoom{{{"k", 1}}, 5});
    EXPECT_EQ(
        t.h.Take(second),
        (std::vector<ServerMessage>{JoinFailed{JoinKind::Random, "already seated at this table"}}));
    // Other accounts are not held back.
    ConnectionId d = t.h.Connect("d");
    t.h.relay.Handle(d, JoinRandomRoom{{{"k", 1}}, 5});
    ASSERT_EQ(t.h.TakeOf<JoinedRoom>(d).size(), 1u);
    t.h.relay.Disconnect(t.a);
    t.h.relay.Handle(second, JoinRoom{"mine"});
    auto joined = t.h.TakeOf<JoinedRoom>(second);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].room.name, "mine");
}

TEST(RelayAccounts, AnEndedSessionsConnectionsAreToldAndLeaveTheirRooms) {
    Harness h;
    const std::string session(64, 'a'), other(64, 'b');
    ConnectionId atTable = h.Connect("a", "2.0", session);
    RoomOptions options{5, {{"k", 1}}, {"k"}, true, true};
    h.relay.Handle(atTable, CreateRoom{"t", options});
    ConnectionId inLobby = h.Connect("a", "2.0", session);
    ConnectionId friendOf = h.Connect("b", "2.0", other);
    h.relay.Handle(friendOf, JoinRoom{"t"});
    ConnectionId device = h.Connect("c");
    h.ClearAll();

    // No session, nothing ended; an empty id is no session at all.
    h.relay.EndSession("");
    EXPECT_TRUE(h.NothingDelivered());
    h.relay.EndSession(session);
    for (auto id : {atTable, inLobby})
        EXPECT_EQ(h.Take(id), (std::vector<ServerMessage>{Disconnected{"signed out"}}));
    auto seen = h.Take(friendOf);
    EXPECT_EQ(seen, (std::vector<ServerMessage>{PlayerLeft{1}, MasterChanged{2}}));
    EXPECT_TRUE(h.Take(device).empty());
    EXPECT_EQ(h.relay.ConnectionCount(), 2u);
    // The transport's own word that the connection is gone comes after; it changes nothing.
    h.relay.Disconnect(atTable);
    EXPECT_TRUE(h.NothingDelivered());

    // Its tokens let nobody in again, while the other session's still do.
    h.endedSessions.insert(session);
    h.relay.Handle(90, Connect{"2.0", "", AuthValues{"a", "a", h.Token("a", NOW + 60, session)}});
    EXPECT_EQ(h.Take(90),
              (std::vector<ServerMessage>{Disconnected{"token of a session that ended"}}));
    h.relay.Handle(91, Connect{"2.0", "", AuthValues{"b", "b", h.Token("b", NOW + 60, other)}});
    EXPECT_EQ(h.TakeOf<Connected>(91).size(), 1u);
}

}  // namespace
