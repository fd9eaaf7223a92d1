/*
 * Calls the backend's operations by name through a harness and checks the status, error code and
 * JSON body of the answers; the fixture's tests run once on SQLite and once on PostgreSQL. A
 * typical test signs in a guest, passes the returned ticket to later calls, and reads the effect
 * back through player/info, the storage or the api object. Time is the harness's `now`, which
 * tests move by hand, so expiry and timestamps can be compared exactly. The outage test stands
 * outside the fixture because it cuts PostgreSQL connections.
 */
#include <algorithm>
// The operations as the game uses them, on both storage engines.
#include <gtest/gtest.h>

#include <atomic>
#include <pqxx/pqxx>
#include <thread>
#include <tuple>

#include "api_harness.h"
#include "services/rooms/token_verifier.h"

using namespace backend_test;

namespace {

class ApiTest : public ::testing::TestWithParam<Engine> {
  protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() is valid in
    // this initializer. Each test gets a new fixture object and with it a new harness.
    ApiHarness h{GetParam()};

    // Uses EXPECT because ASSERT macros cannot be used in a function that returns a value. After a
    // failed call the error body is still returned, so the caller's field checks may fail as well.
    Json Info(const std::string& ticket) {
        auto a = h.Call("player/info", Json::object(), ticket);
        EXPECT_EQ(a.status, 200) << a.body;
        return a.body;
    }

    std::string SocialToken(const std::string& who) { return *h.social->IssueToken(who); }
};

// Sends the same body three times with just createAccount changed, so the flag and the stored
// account alone explain the different answers: refused, created, recognised.
TEST_P(ApiTest, GuestSignInCreatesOnceAndKnowsTheDeviceAfter) {
    Json body{{"titleId", "T"}, {"deviceId", "phone-1"}, {"createAccount", false}};
    auto unknown = h.Call("login/device", body);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), "NotFound");

    body["createAccount"] = true;
    auto first = h.Call("login/device", body);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_TRUE(first.body["newlyCreated"].get<bool>());
    // A ticket lasts 24 hours from the sign-in: 24 * 3600 = 86400 seconds after h.now.
    EXPECT_EQ(first.body["ticketExpiresAt"].get<std::int64_t>(), h.now + 24 * 3600);
    EXPECT_GE(first.body["ticket"].get<std::string>().size(), 43u);

    // Moves the clock so that the second sign-in has a time of its own; the check on lastLoginTime
    // below then shows that signing in again updates it.
    h.now += 10;
    body["createAccount"] = false;
    auto second = h.Call("login/device", body);
    ASSERT_EQ(second.status, 200);
    EXPECT_FALSE(second.body["newlyCreated"].get<bool>());
    EXPECT_EQ(second.body["playerId"], first.body["playerId"]);
    EXPECT_NE(second.body["ticket"], first.body["ticket"]);

    Json info = Info(second.body["ticket"]);
    EXPECT_EQ(info["playerId"], first.body["playerId"]);
    // A name or picture that was never set reads as JSON null here, whereas PlayerProfile gives it
    // as an empty string.
    EXPECT_TRUE(info["profile"]["displayName"].is_null());
    EXPECT_TRUE(info["profile"]["avatarUrl"].is_null());
    EXPECT_EQ(info["profile"]["lastLoginTime"].get<std::int64_t>(), h.now);
    EXPECT_EQ(info["statistics"], Json::array());
    EXPECT_EQ(info["userData"], Json::object());
    // The first ticket still works: a second device session does not end the first.
    EXPECT_EQ(Info(first.body["ticket"])["playerId"], first.body["playerId"]);
}

TEST_P(ApiTest, RegistrationAndEmailSignInWithAddressesAlikeWhateverTheirCase) {
    auto reg = h.Call("register", Json{{"titleId", "T"},
                                       {"displayName", "Ann"},
                                       {"email", "Ann@Example.org"},
                                       {"password", "secret-1"}});
    ASSERT_EQ(reg.status, 200) << reg.body;
    EXPECT_TRUE(reg.body["newlyCreated"].get<bool>());
    EXPECT_EQ(Info(reg.body["ticket"])["profile"]["displayName"], "Ann");

    // Title and address are all this registration shares with the first, and the address differs
    // in letter case, so the conflict must come from comparing addresses without regard to case.
    auto taken = h.Call("register", Json{{"titleId", "T"},
                                         {"displayName", ""},
                                         {"email", "ann@EXAMPLE.org"},
                                         {"password", "other-pw"}});
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.code(), "EmailTaken");

    auto login =
        h.Call("login/email",
               Json{{"titleId", "T"}, {"email", "aNN@example.ORG"}, {"password", "secret-1"}});
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(login.body["playerId"], reg.body["playerId"]);
    EXPECT_FALSE(login.body["newlyCreated"].get<bool>());

    // Registration accepts an empty display name and stores no name, while player/displayname
    // refuses an empty one with 400.
    auto noName = h.Call("register", Json{{"titleId", "T"},
                                          {"displayName", ""},
                                          {"email", "bob@example.org"},
                                          {"password", "secret-2"}});
    ASSERT_EQ(noName.status, 200);
    EXPECT_TRUE(Info(noName.body["ticket"])["profile"]["displayName"].is_null());
}

TEST_P(ApiTest, RegistrationRefusesShortPasswordsAndAddressesWithoutAt) {
    // Each case breaks one rule and keeps the other field acceptable: a password of five
    // characters with a well-formed address, then an address with no @, with nothing before it,
    // and with nothing after it.
    struct Case {
        const char* email;
        const char* password;
    } cases[] = {{"a@b.c", "12345"},
                 {"nobody", "long-enough"},
                 {"@b.c", "long-enough"},
                 {"a@", "long-enough"}};
    for (const auto& c : cases) {
        auto a = h.Call("register", Json{{"titleId", "T"},
                                         {"displayName", "x"},
                                         {"email", c.email},
                                         {"password", c.password}});
        EXPECT_EQ(a.status, 400) << c.email << " " << c.password;
    }
}

TEST_P(ApiTest, ProfileStatisticsAndUserDataRoundTrip) {
    auto [ticket, id] = h.Guest("p");
    // A guest has no name or picture until it picks them.
    EXPECT_EQ(h.api->PlayerProfile(id), (services::backend::PublicProfile{"", ""}));
    // An unknown id gives nullopt, which keeps it apart from an existing account with nothing set,
    // whose profile is two empty strings.
    EXPECT_EQ(h.api->PlayerProfile("no such account"), std::nullopt);
    EXPECT_EQ(h.Call("player/displayname", Json{{"displayName", "Zed"}}, ticket).body,
              (Json{{"displayName", "Zed"}}));
    EXPECT_EQ(h.Call("player/avatar", Json{{"avatarUrl", "local/3"}}, ticket).status, 200);
    // This balance comes back below as the statistic Coins with 12500, while the user data key of
    // the same name keeps its own text "4000". The two are stored apart.
    EXPECT_EQ(h.Call("player/deviceBalance", Json{{"coins", 12500}}, ticket).status, 200);
    EXPECT_EQ(
        h.Call("player/data", Json{{"data", {{"token", "push-1"}, {"Coins", "4000"}}}}, ticket)
            .status,
        200);
    Json info = Info(ticket);
    EXPECT_EQ(info["profile"]["displayName"], "Zed");
    // What a dealt table seats the account under.
    EXPECT_EQ(h.api->PlayerProfile(id), (services::backend::PublicProfile{"Zed", "local/3"}));
    EXPECT_EQ(info["profile"]["avatarUrl"], "local/3");
    EXPECT_EQ(info["statistics"],
              (Json::array({{{"name", "Coins"}, {"value", 12500}, {"version", 0}}})));
    EXPECT_EQ(info["userData"], (Json{{"Coins", "4000"}, {"token", "push-1"}}));

    // An empty avatar address clears it; an empty name is refused (the game would ask forever).
    EXPECT_EQ(h.Call("player/avatar", Json{{"avatarUrl", ""}}, ticket).status, 200);
    EXPECT_TRUE(Info(ticket)["profile"]["avatarUrl"].is_null());
    EXPECT_EQ(h.Call("player/displayname", Json{{"displayName", ""}}, ticket).status, 400);
    // The refused write must leave the earlier name in place.
    EXPECT_EQ(Info(ticket)["profile"]["displayName"], "Zed");
}

// Writes 3, 3 and 5 and expects two records: nothing to 3, then 3 to 5. The repeated 3 answers 200
// but leaves no record.
TEST_P(ApiTest, UnchangedStatisticSucceedsAndEveryChangeIsRecorded) {
    auto [ticket, id] = h.Guest("audit");
    auto write = [&](int value) {
        return h.Call("player/statistics",
                      Json{{"statistics", {{{"name", "Wins"}, {"value", value}}}}}, ticket);
    };
    EXPECT_EQ(write(3).status, 200);
    // Separates the first write from the later ones in time, so the records must show h.now - 5
    // for the change to 3 and h.now for the change to 5.
    h.now += 5;
    EXPECT_EQ(write(3).status, 200) << "an unchanged value must succeed at once";
    EXPECT_EQ(write(5).status, 200);
    auto changes = h.storage->StatisticChanges(id);
    ASSERT_EQ(changes.size(), 2u);
    // Compares three fields at once through tuples. The empty optional as old value says that the
    // statistic did not exist before this write.
    EXPECT_EQ(std::tie(changes[0].oldValue, changes[0].newValue, changes[0].time),
              std::make_tuple(std::optional<std::int64_t>(), 3, h.now - 5));
    EXPECT_EQ(std::tie(changes[1].oldValue, changes[1].newValue, changes[1].time),
              std::make_tuple(std::optional<std::int64_t>(3), 5, h.now));
    EXPECT_TRUE(h.storage->Ledger(id).empty()) << "other statistics are not chips";
}

TEST_P(ApiTest, StatisticValuesOutsideTheGamesRangeAreRefused) {
    auto [ticket, id] = h.Guest("range");
    // The first two values lie one past either end of a signed 32-bit integer. The others are a
    // fraction, a string and the largest unsigned 64-bit number, which would turn into -1 if it
    // were read as signed and would then pass as a valid value.
    for (Json value : {Json(2147483648LL), Json(-2147483649LL), Json(1.5), Json("7"),
                       Json(18446744073709551615ULL)}) {
        auto a = h.Call("player/statistics",
                        Json{{"statistics", {{{"name", "Wins"}, {"value", value}}}}}, ticket);
        EXPECT_EQ(a.status, 400) << value;
    }
    // Looks into the storage itself, before the valid write below, to show that none of the
    // refused values was kept.
    EXPECT_TRUE(h.storage->Statistics(id).empty());
    // Below 0 is a statistic's own business.
    EXPECT_EQ(h.Call("player/statistics", Json{{"statistics", {{{"name", "Wins"}, {"value", -1}}}}},
                     ticket)
                  .status,
              200);
}

TEST_P(ApiTest, WritesChangeOnlyTheTicketsOwnAccount) {
    auto [ann, annId] = h.Guest("ann");
    auto [bob, bobId] = h.Guest("bob");
    // Extra members naming another account are ignored: the ticket decides.
    Json body{{"playerId", bobId}, {"statistics", {{{"name", "Wins"}, {"value", 1}}}}};
    ASSERT_EQ(h.Call("player/statistics", body, ann).status, 200);
    ASSERT_EQ(
        h.Call("player/displayname", Json{{"displayName", "Ann"}, {"playerId", bobId}}, ann).status,
        200);
    // Read with bob's own ticket, to see his account as it is after both writes that named his id.
    Json bobInfo = Info(bob);
    EXPECT_EQ(bobInfo["playerId"], bobId);
    EXPECT_EQ(bobInfo["statistics"], Json::array());
    EXPECT_TRUE(bobInfo["profile"]["displayName"].is_null());
    // Reading is bound to the ticket just as writing is: asking for bob's id returns ann's own
    // account.
    Json annInfo = h.Call("player/info", Json{{"playerId", bobId}}, ann).body;
    EXPECT_EQ(annInfo["playerId"], annId);
    EXPECT_EQ(annInfo["profile"]["displayName"], "Ann");
}

TEST_P(ApiTest, TicketsThatAreMissingForgedOrExpiredAreRefused) {
    auto [ticket, id] = h.Guest("t");
    std::string forged = ticket;
    // Replaces the first character with a different one whatever it was, so the forged ticket
    // keeps its length and differs in a single place.
    forged[0] = forged[0] == 'A' ? 'B' : 'A';
    // Besides the empty, altered and overlong tickets, the account id is tried: leaderboards and
    // friend lists show it to other players, so it must not work as a ticket.
    for (const std::string& bad : {std::string(), forged, std::string(5000, 'x'), id}) {
        auto a = h.Call("player/info", Json::object(), bad);
        EXPECT_EQ(a.status, 401);
        EXPECT_EQ(a.code(), "NotAuthenticated");
    }
    // Tests both sides of the expiry moment: 86399 seconds after the sign-in the ticket still
    // works, and at exactly 86400 it is refused.
    h.now += 24 * 3600 - 1;
    EXPECT_EQ(h.Call("player/info", Json::object(), ticket).status, 200);
    h.now += 1;
    EXPECT_EQ(h.Call("player/info", Json::object(), ticket).status, 401);
}

TEST_P(ApiTest, RealtimeTokensAreTheRelaysAndOnlyForTheirOwnAccount) {
    auto [ticket, id] = h.Guest("rt");
    auto [other, otherId] = h.Guest("rt2");
    // Checks the tokens with the rooms service's own verifier rather than by their text, so the
    // test fails if issuing and verifying drift apart. Both sides must use the same secret.
    services::rooms::TokenVerifier verifier(REALTIME_SECRET);
    for (const char* app : {"rooms", "chat"}) {
        auto a = h.Call("realtime/token", Json{{"appId", app}}, ticket);
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(a.body["userId"], id);
        std::string token = a.body["token"];
        EXPECT_EQ(a.body["expiresAt"].get<std::int64_t>(), h.now + 24 * 3600);
        EXPECT_EQ(verifier.Verify(id, token, h.now), services::rooms::TokenStatus::Valid);
        // The right token with the wrong account fails as a bad signature, so the account id takes
        // part in the signature check.
        EXPECT_EQ(verifier.Verify(otherId, token, h.now),
                  services::rooms::TokenStatus::BadSignature);
        // Passes a later time instead of moving h.now, which keeps the ticket valid for the next
        // round of the loop. At exactly 24 hours the token already counts as expired.
        EXPECT_EQ(verifier.Verify(id, token, h.now + 24 * 3600),
                  services::rooms::TokenStatus::Expired);
    }
    EXPECT_EQ(h.Call("realtime/token", Json{{"appId", "lobby"}}, ticket).status, 400);
}

TEST_P(ApiTest, LogoutEndsTheTicketAndTheRealtimeTokensOfThatSessionOnly) {
    std::vector<std::pair<std::string, std::string>> ended;
    // Records each ended session as an (account, session) pair, so the test can check both what is
    // reported and how often.
    h.api->OnSessionEnded([&](const std::string& account, const std::string& session) {
        ended.emplace_back(account, session);
    });
    auto [ticket, id] = h.Guest("phone");
    auto [otherDevice, sameId] = h.Guest("phone");  // the same account signed in again
    auto [stranger, strangerId] = h.Guest("tablet");
    ASSERT_EQ(sameId, id);
    services::rooms::TokenVerifier verifier(REALTIME_SECRET);
    // Signature and expiry cannot tell that a session was signed out after its token was issued.
    // The verifier asks through this callback, which passes the question to the backend.
    const services::rooms::SessionCheck sessions = [&](std::string_view user,
                                                       std::string_view session) {
        return h.api->SessionActive(std::string(user), std::string(session));
    };
    // Falls back to an empty string when the answer has no token, so a refused call shows as a
    // failed check here instead of a JSON type error.
    auto token = [&](const std::string& t, const char* app) {
        auto a = h.Call("realtime/token", Json{{"appId", app}}, t);
        EXPECT_EQ(a.status, 200) << a.body;
        return a.body.value("token", "");
    };
    // Tokens are issued before the sign-out, two from the session that will end and one from the
    // session that stays, so the later checks show what happens to tokens already handed out.
    const std::string rooms = token(ticket, "rooms"), chat = token(ticket, "chat");
    const std::string kept = token(otherDevice, "rooms");
    std::string session;
    // Also fills `session` with the id carried by the token, which the checks on SessionActive and
    // on the ended callback need.
    ASSERT_EQ(verifier.Verify(id, rooms, h.now, sessions, &session),
              services::rooms::TokenStatus::Valid);
    EXPECT_EQ(session.size(), 64u);
    // A token is made to be shown to another service, so it may not contain the ticket, which
    // opens the account's other operations.
    EXPECT_EQ(rooms.find(ticket), std::string::npos) << "the ticket travels in its tokens";
    EXPECT_FALSE(h.api->SessionActive(strangerId, session)) << "a session is its account's only";

    auto out = h.Call("logout", Json::object(), ticket);
    ASSERT_EQ(out.status, 200) << out.body;
    // The callback must have run by the time logout returns, once, and with the same session id
    // that the token carried.
    EXPECT_EQ(ended, (std::vector<std::pair<std::string, std::string>>{{id, session}}));
    struct Case {
        const char* what;
        std::string ticket;
        int status;
    };
    // The account has two live tickets at this point, so the rows show that a sign-out ends one
    // session and not the whole account.
    const Case tickets[] = {
        {"the signed-out ticket", ticket, 401},
        {"the account's other session", otherDevice, 200},
        {"another account", stranger, 200},
    };
    for (const auto& c : tickets)
        EXPECT_EQ(h.Call("player/info", Json::object(), c.ticket).status, c.status) << c.what;
    // These tokens are neither expired nor altered, so SessionEnded can come from the session
    // callback alone.
    for (const auto& t : {rooms, chat})
        EXPECT_EQ(verifier.Verify(id, t, h.now, sessions),
                  services::rooms::TokenStatus::SessionEnded);
    EXPECT_EQ(verifier.Verify(id, kept, h.now, sessions), services::rooms::TokenStatus::Valid);
    // Signed out once is signed out: the ticket cannot sign out again, nor can nobody.
    EXPECT_EQ(h.Call("logout", Json::object(), ticket).code(), "NotAuthenticated");
    EXPECT_EQ(h.Call("logout", Json::object()).code(), "NotAuthenticated");
    // Still one entry: the two refused sign-outs above must not report an end of session.
    EXPECT_EQ(ended.size(), 1u);
}

TEST_P(ApiTest, LeaderboardListsHighestFirstWithPositionsAndProfiles) {
    std::vector<std::pair<std::string, std::string>> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(h.Guest("lb" + std::to_string(i)));
        h.Call("player/displayname", Json{{"displayName", "P" + std::to_string(i)}},
               players.back().first);
        // Gives P0 to P3 the amounts 0, 1001, 2 and 1003. They follow neither the order of sign-in
        // nor that of the names, so the expected order P3, P1, P2, P0 can come from sorting by
        // value alone. The grant of 0 still puts P0 on the board.
        h.Grant(players.back().second, (i % 2) * 1000 + i);
    }
    auto a = h.Call("leaderboard", Json{{"statistic", "Coins"}, {"start", 0}, {"max", 100}},
                    players[0].first);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body["version"], 0);
    const Json& e = a.body["entries"];
    ASSERT_EQ(e.size(), 4u);
    std::vector<std::string> order;
    for (const auto& entry : e) order.push_back(entry["displayName"]);
    EXPECT_EQ(order, (std::vector<std::string>{"P3", "P1", "P2", "P0"}));
    // Positions count from 0, so the second entry has position 1.
    EXPECT_EQ(e[1]["position"], 1);
    EXPECT_EQ(e[1]["playerId"], players[1].second);
    EXPECT_TRUE(e[1]["avatarUrl"].is_null());
    EXPECT_EQ(e[1]["statistics"][0]["value"], 1001);

    // A page keeps the positions of the whole board: with start 2 and max 1 the single entry has
    // position 2, not 0.
    auto page = h.Call("leaderboard", Json{{"statistic", "Coins"}, {"start", 2}, {"max", 1}},
                       players[0].first);
    ASSERT_EQ(page.body["entries"].size(), 1u);
    EXPECT_EQ(page.body["entries"][0]["position"], 2);
    EXPECT_EQ(page.body["entries"][0]["displayName"], "P2");
    // The values just outside the accepted page size; 1 and 100 were both accepted above.
    for (int max : {0, 101})
        EXPECT_EQ(h.Call("leaderboard", Json{{"statistic", "Coins"}, {"start", 0}, {"max", max}},
                         players[0].first)
                      .status,
                  400);
}

TEST_P(ApiTest, TitleDataGivesTheAskedKeysAndTheBuiltInTexts) {
    auto [ticket, id] = h.Guest("td");
    auto all = h.Call("titledata", Json::object(), ticket);
    ASSERT_EQ(all.status, 200);
    // Title data values are strings that hold JSON text, so each is parsed a second time to check
    // that it contains an object.
    for (const char* key : {"GameSettings", "RoomInfos", "Store", "FakeUsers", "RoyaltyBonus"}) {
        ASSERT_TRUE(all.body["data"].contains(key)) << key;
        EXPECT_TRUE(Json::parse(all.body["data"][key].get<std::string>()).is_object());
    }
    Json settings = Json::parse(all.body["data"]["GameSettings"].get<std::string>());
    EXPECT_EQ(settings["_playerTurnTime"], 20);
    EXPECT_EQ(settings["_dailyBonus"], 1000);
    // An unknown key is left out of the answer without an error, so two requested keys give one
    // entry.
    auto some = h.Call("titledata", Json{{"keys", {"Store", "NoSuchKey"}}}, ticket);
    ASSERT_EQ(some.status, 200);
    EXPECT_EQ(some.body["data"].size(), 1u);
    EXPECT_TRUE(some.body["data"].contains("Store"));
    // Which tables the server runs, asked for by name: dealt unless its operator said otherwise.
    auto tables = h.Call("titledata", Json{{"keys", {"ServerTables"}}}, ticket);
    ASSERT_EQ(tables.status, 200);
    EXPECT_EQ(Json::parse(tables.body["data"]["ServerTables"].get<std::string>())["tables"],
              "dealt");
}

TEST_P(ApiTest, SocialSignInCreatesLinksAndRefuses) {
    // The network knows this identity, yet the answer is 404 while no account belongs to it and
    // createAccount is false. The same sign-in succeeds below with the flag set.
    auto alice = h.Call(
        "login/social",
        Json{{"titleId", "T"}, {"accessToken", SocialToken("alice")}, {"createAccount", false}});
    EXPECT_EQ(alice.status, 404);

    alice = h.Call(
        "login/social",
        Json{{"titleId", "T"}, {"accessToken", SocialToken("alice")}, {"createAccount", true}});
    ASSERT_EQ(alice.status, 200) << alice.body;
    EXPECT_TRUE(alice.body["newlyCreated"].get<bool>());
    EXPECT_EQ(alice.body["social"]["id"], "alice");
    EXPECT_EQ(alice.body["social"]["name"], "Alice Archer");

    // createAccount is true here, so the refusal must be due to the token and not to a missing
    // account.
    auto bad = h.Call("login/social",
                      Json{{"titleId", "T"}, {"accessToken", "made-up"}, {"createAccount", true}});
    EXPECT_EQ(bad.status, 401);
    EXPECT_EQ(bad.code(), "InvalidSocialToken");

    // A guest links bob; signing in as bob then reaches the guest's account.
    auto [guest, guestId] = h.Guest("linker");
    ASSERT_EQ(h.Call("link/social", Json{{"accessToken", SocialToken("bob")}}, guest).status, 200);
    // createAccount is true, yet newlyCreated must be false: the link made just before already
    // ties this identity to the guest, so there is nothing to create.
    auto bob = h.Call(
        "login/social",
        Json{{"titleId", "T"}, {"accessToken", SocialToken("bob")}, {"createAccount", true}});
    EXPECT_EQ(bob.body["playerId"], guestId);
    EXPECT_FALSE(bob.body["newlyCreated"].get<bool>());
    // Linking again is fine; someone else's identity is not.
    EXPECT_EQ(h.Call("link/social", Json{{"accessToken", SocialToken("bob")}}, guest).status, 200);
    // This identity already belongs to the account created at the start of the test, so the guest
    // cannot take it over.
    auto taken = h.Call("link/social", Json{{"accessToken", SocialToken("alice")}}, guest);
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(taken.code(), "SocialAccountTaken");
    auto [other, otherId] = h.Guest("other");
    EXPECT_EQ(h.Call("link/social", Json{{"accessToken", SocialToken("bob")}}, other).code(),
              "SocialAccountTaken");
}

TEST_P(ApiTest, FriendsIncludeSocialFriendsThatHaveAccounts) {
    // Names each account after its identity, which lets the friend list be checked by display name
    // as well as by id.
    auto signIn = [&](const std::string& who) {
        auto a = h.Call(
            "login/social",
            Json{{"titleId", "T"}, {"accessToken", SocialToken(who)}, {"createAccount", true}});
        h.Call("player/displayname", Json{{"displayName", who}}, a.body["ticket"]);
        return std::pair<std::string, std::string>{a.body["ticket"], a.body["playerId"]};
    };
    auto [alice, aliceId] = signIn("alice");
    auto [bob, bobId] = signIn("bob");
    // carol is alice's friend on the network but has no account, so she is not listed.
    auto a = h.Call("friends", Json{{"includeSocialFriends", true}}, alice);
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_EQ(a.body["friends"].size(), 1u);
    EXPECT_EQ(a.body["friends"][0]["playerId"], bobId);
    EXPECT_EQ(a.body["friends"][0]["displayName"], "bob");
    EXPECT_TRUE(a.body["friends"][0]["avatarUrl"].is_null());
    // Without social friends the list is empty, which shows that bob was found through the network
    // and not through a stored friendship.
    EXPECT_EQ(h.Call("friends", Json{{"includeSocialFriends", false}}, alice).body["friends"],
              Json::array());
    auto [guest, guestId] = h.Guest("lonely");
    // A guest with no linked identity gets an empty list, not an error, when asking for social
    // friends.
    EXPECT_EQ(h.Call("friends", Json{{"includeSocialFriends", true}}, guest).body["friends"],
              Json::array());
    // Stores the friendship once, with the guest first. Both the guest's list and FriendIds for
    // the other account must then contain it, so it counts in both directions.
    h.storage->AddFriendship(guestId, aliceId, h.now);
    EXPECT_EQ(h.Call("friends", Json{{"includeSocialFriends", true}}, guest).body["friends"].size(),
              1u);
    // The chat service's view: the same accounts, social friends included, no ticket needed.
    auto ids = h.api->FriendIds(aliceId);
    // The test relies on no order of the ids, so both lists are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    auto expected = std::vector<std::string>{bobId, guestId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(h.api->FriendIds("no such account").empty());
}

// Friend requests between guests with names; `Named` signs one in and names it.
struct Player {
    // Passed with a call to act as this player, while `id` is what other players' requests name.
    std::string ticket;
    std::string id;
};

TEST_P(ApiTest, AFriendRequestByNameIsAcceptedByTheOtherAndBothListEachOther) {
    auto named = [&](const std::string& device, const std::string& name) {
        auto [ticket, id] = h.Guest(device);
        h.Call("player/displayname", Json{{"displayName", name}}, ticket);
        h.Call("player/avatar", Json{{"avatarUrl", "local/3"}}, ticket);
        return Player{ticket, id};
    };
    Player ann = named("ann", "Ann"), bob = named("bob", "Bob Stone");
    // Gives the receiver chips, so the exact comparison of the player object below would fail if a
    // balance appeared in it.
    h.Grant(bob.id, 77);

    auto sent = h.Call("friends/request", Json{{"to", "Bob Stone"}}, ann.ticket);
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.body["state"], "requested");
    // The answer names the player: id, name and picture, nothing of the account beyond.
    EXPECT_EQ(sent.body["player"],
              (Json{{"playerId", bob.id}, {"displayName", "Bob Stone"}, {"avatarUrl", "local/3"}}));

    auto bobSide = h.Call("friends/requests", Json::object(), bob.ticket);
    ASSERT_EQ(bobSide.status, 200) << bobSide.body;
    ASSERT_EQ(bobSide.body["incoming"].size(), 1u);
    // The clock has not moved since the request was sent, so its time equals h.now.
    EXPECT_EQ(bobSide.body["incoming"][0], (Json{{"playerId", ann.id},
                                                 {"displayName", "Ann"},
                                                 {"avatarUrl", "local/3"},
                                                 {"time", h.now}}));
    EXPECT_EQ(bobSide.body["outgoing"], Json::array());
    EXPECT_EQ(
        h.Call("friends/requests", Json::object(), ann.ticket).body["outgoing"][0]["playerId"],
        bob.id);

    // Only the receiver's own ticket answers: ann cannot accept her own request for bob.
    EXPECT_EQ(h.Call("friends/answer", Json{{"from", bob.id}, {"accept", true}}, ann.ticket).status,
              404);
    // The refused answer must not have created a friendship on the sender's side.
    EXPECT_EQ(h.Call("friends", Json{{"includeSocialFriends", false}}, ann.ticket).body["friends"],
              Json::array());
    auto accepted = h.Call("friends/answer", Json{{"from", ann.id}, {"accept", true}}, bob.ticket);
    EXPECT_EQ(accepted.status, 200) << accepted.body;
    // Accepting used up the request, so a second answer finds none and gets 404.
    EXPECT_EQ(h.Call("friends/answer", Json{{"from", ann.id}, {"accept", true}}, bob.ticket).status,
              404);

    // Repeats the checks from each side: one friend, who is the other player, and no request left
    // in either direction.
    for (const auto& [me, them] : {std::pair{ann, bob}, std::pair{bob, ann}}) {
        auto f = h.Call("friends", Json{{"includeSocialFriends", true}}, me.ticket);
        ASSERT_EQ(f.body["friends"].size(), 1u) << f.body;
        EXPECT_EQ(f.body["friends"][0]["playerId"], them.id);
        auto r = h.Call("friends/requests", Json::object(), me.ticket);
        EXPECT_EQ(r.body["incoming"], Json::array());
        EXPECT_EQ(r.body["outgoing"], Json::array());
    }
}

TEST_P(ApiTest, FriendRequestsThatCannotBeSentSayWhy) {
    auto named = [&](const std::string& device, const std::string& name) {
        auto [ticket, id] = h.Guest(device);
        if (!name.empty()) h.Call("player/displayname", Json{{"displayName", name}}, ticket);
        return Player{ticket, id};
    };
    // Prepares the states that the table below needs: a pending request to pal, a friendship with
    // cy, and two accounts that share the name Twin. The requests use ASSERT because the expected
    // codes depend on them.
    Player me = named("me", "Me"), pal = named("pal", "Pal"), cy = named("cy", "Cy");
    named("twin1", "Twin");
    named("twin2", "Twin");
    ASSERT_EQ(h.Call("friends/request", Json{{"to", pal.id}}, me.ticket).status, 200);
    ASSERT_EQ(h.Call("friends/request", Json{{"to", me.id}}, cy.ticket).status, 200);
    ASSERT_EQ(h.Call("friends/answer", Json{{"from", cy.id}, {"accept", true}}, me.ticket).status,
              200);

    // Each row is sent by `me`. A target may be an id or a name, so asking oneself appears in both
    // forms. The last three rows hold an empty target, a number and no target at all.
    const struct {
        Json body;
        int status;
        const char* code;
    } cases[] = {
        {{{"to", "Nobody"}}, 404, "NotFound"},    {{{"to", me.id}}, 400, "InvalidRequest"},
        {{{"to", "Me"}}, 400, "InvalidRequest"},  {{{"to", "Pal"}}, 409, "AlreadyRequested"},
        {{{"to", cy.id}}, 409, "AlreadyFriends"}, {{{"to", "Twin"}}, 409, "AmbiguousName"},
        {{{"to", "pal"}}, 404, "NotFound"},  // names match exactly
        {{{"to", ""}}, 400, "InvalidRequest"},    {{{"to", 5}}, 400, "InvalidRequest"},
        {Json::object(), 400, "InvalidRequest"},
    };
    for (const auto& c : cases) {
        // Adds the request body to failure messages, since the rows share the same checks.
        SCOPED_TRACE(c.body.dump());
        auto a = h.Call("friends/request", c.body, me.ticket);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(a.code(), c.code);
    }
    EXPECT_EQ(h.Call("friends/request", Json{{"to", "Pal"}}).status, 401);
    EXPECT_EQ(h.Call("friends/requests", Json::object()).status, 401);
    // A number stands where a JSON boolean is expected. The answer is 400 for a malformed request,
    // not the 404 given when no matching request exists.
    EXPECT_EQ(h.Call("friends/answer", Json{{"from", pal.id}, {"accept", 1}}, pal.ticket).status,
              400);

    // Pal asking back accepts; a declined request leaves no friendship and may come again.
    auto back = h.Call("friends/request", Json{{"to", "Me"}}, pal.ticket);
    // The request from `me` was still pending, so pal's request in the other direction completes
    // the friendship at once, without friends/answer.
    EXPECT_EQ(back.body["state"], "accepted");
    // An empty name makes the helper skip the naming call, so this player has no name and is
    // addressed by id.
    Player dee = named("dee", "");
    ASSERT_EQ(h.Call("friends/request", Json{{"to", dee.id}}, me.ticket).status, 200);
    EXPECT_EQ(h.Call("friends/answer", Json{{"from", me.id}, {"accept", false}}, dee.ticket).status,
              200);
    EXPECT_EQ(h.Call("friends", Json{{"includeSocialFriends", false}}, dee.ticket).body["friends"],
              Json::array());
    // The two friends are cy, accepted during the setup, and pal, accepted by asking back; the
    // declined request adds none.
    EXPECT_EQ(
        h.Call("friends", Json{{"includeSocialFriends", false}}, me.ticket).body["friends"].size(),
        2u);
    EXPECT_EQ(h.Call("friends/request", Json{{"to", dee.id}}, me.ticket).status, 200);
}

TEST_P(ApiTest, StandInNetworkListsItsPeopleAndIssuesTokens) {
    auto list = h.Call("standin/identities", Json::object());
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.body["identities"].size(), 4u);
    EXPECT_EQ(list.body["identities"][0]["id"], "alice");
    // Gets the token through the operation instead of SocialToken, which covers the path a client
    // takes from choosing an identity to signing in with it.
    auto token = h.Call("standin/token", Json{{"identityId", "dave"}});
    ASSERT_EQ(token.status, 200);
    auto dave = h.Call("login/social", Json{{"titleId", "T"},
                                            {"accessToken", token.body["accessToken"]},
                                            {"createAccount", true}});
    EXPECT_EQ(dave.status, 200);
    EXPECT_EQ(dave.body["social"]["id"], "dave");
    EXPECT_EQ(h.Call("standin/token", Json{{"identityId", "mallory"}}).status, 404);
}

TEST_P(ApiTest, ManyThreadsAtOnceEachSeeTheirOwnAccount) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Eight threads sign in, write and read ten times each, on a device of their own. The value t
    // * 100 + i is different for each thread and round because i stays below 10, so another
    // thread's value or a stale one shows as a mismatch.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                std::string device = "thread-" + std::to_string(t);
                // createAccount stays true throughout: the first round creates the thread's
                // account and the other nine must find it again.
                auto reply = h.api->Handle(
                    {"login/device",
                     Json{{"titleId", "T"}, {"deviceId", device}, {"createAccount", true}}.dump(),
                     "", "10.0.0." + std::to_string(t)});
                auto signIn = Json::parse(reply.body);
                std::string ticket = signIn["ticket"];
                Json write{{"statistics", {{{"name", "Wins"}, {"value", t * 100 + i}}}}};
                h.api->Handle({"player/statistics", write.dump(), ticket, "x"});
                auto info = Json::parse(h.api->Handle({"player/info", "{}", ticket, "x"}).body);
                if (info["playerId"] != signIn["playerId"] ||
                    info["statistics"][0]["value"] != t * 100 + i)
                    ++failures;
            }
        });
    // Joining first ends the writes, so the counter and the board below have their final values. A
    // std::thread destroyed while still joinable would also terminate the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Eighty sign-ins must leave eight accounts with a Wins value; an account created twice for
    // one device would make the board longer.
    auto board = h.storage->Leaderboard("Wins", 0, 100);
    EXPECT_EQ(board.size(), 8u) << "one account per device";
}

// The database going away is "try again later", and the backend finds it again after.
TEST(PostgresOutageTest, LostConnectionsAnswerUnavailableThenRecover) {
    ApiHarness h(Engine::Postgres);
    auto [ticket, id] = h.Guest("outage");
    std::string url = h.database;
    // Takes the text after the last '=' in the url. The query below compares it with
    // application_name, so the url has to end with that value.
    std::string schema = url.substr(url.rfind('=') + 1);
    {
        // Connects with the url cut off before '?', without the parameters that mark the harness's
        // connections, so the query does not select this connection itself.
        pqxx::connection admin(url.substr(0, url.find('?')));
        // Runs the statement without a surrounding transaction, so there is nothing to commit.
        pqxx::nontransaction w(admin);
        w.exec_params(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
            schema);
    }
    bool sawUnavailable = false;
    int status = 0;
    // Allows several 503 answers in a row and stops at the first 200, or after eight calls.
    // Another status is reported as a failure.
    for (int i = 0; i < 8 && status != 200; ++i) {
        auto a = h.Call("player/info", Json::object(), ticket);
        status = a.status;
        if (status == 503) {
            sawUnavailable = true;
            EXPECT_EQ(a.code(), "Unavailable");
        } else {
            EXPECT_EQ(status, 200) << a.body;
        }
    }
    // Without this check the test would also pass if no connection had been cut.
    EXPECT_TRUE(sawUnavailable);
    EXPECT_EQ(status, 200) << "the backend did not reconnect";
}

// Names the instances after their engine instead of a number. GoogleTest needs these names to be
// non-empty, unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Engines, ApiTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
