// What an attacker tries: guessing passwords and addresses, odd bodies, odd texts, and reading
// secrets out of the database or the log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "api_harness.h"

using namespace backend_test;
using services::backend::PasswordLimits;

namespace {

// Drives the backend's operations through an ApiHarness and checks what callers, the storage and
// the log get to see: refusals, locks, text limits, password hashes and secrets. Each test builds
// its own harness on the engine given by the parameter, registers or signs in what it needs, and
// reads status, body or code from the Answer. Time moves for the locks only when a test adds to
// h.now, so lock lengths are checked to the second without waiting. A call may carry a ticket and
// a peer address; failures are counted both by email address and by peer, so tests of one count
// have to keep clear of the other.
class SecurityTest : public ::testing::TestWithParam<Engine> {};

Json EmailLogin(const std::string& email, const std::string& password) {
    // Braces holding only pairs that start with a string become a JSON object in nlohmann::json,
    // not an array.
    return {{"titleId", "T"}, {"email", email}, {"password", password}};
}

Json Registration(const std::string& email, const std::string& password,
                  const std::string& name = "") {
    // An omitted name is sent as an empty displayName, which registration accepts; a null one is
    // refused in MalformedBodiesGetAClearRefusal.
    return {{"titleId", "T"}, {"displayName", name}, {"email", email}, {"password", password}};
}

double Seconds(const std::function<void()>& f) {
    // The steady clock never steps back, so an adjustment of the wall clock cannot spoil a
    // measurement.
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_P(SecurityTest, UnknownEmailAndWrongPasswordLookAlike) {
    // Interactive limits are asked for here because the times compare usefully only when password
    // hashing makes up most of a call.
    ApiHarness h(GetParam(), PasswordLimits::Interactive());
    ASSERT_EQ(h.Call("register", Registration("known@x.org", "right-password")).status, 200);
    Answer unknown, wrong;
    // The start value is larger than any real run, so the first measurement replaces it. Keeping
    // the smaller of two runs drops a single slow one. If a wrong password takes 0.10 s at best,
    // the unknown address must take more than 0.03 s.
    double unknownTime = 1e9, wrongTime = 1e9;
    // Two rounds leave each address with two failures, below the five that lock it; a lock would
    // change the answers being compared.
    for (int i = 0; i < 2; ++i) {
        unknownTime = std::min(unknownTime, Seconds([&] {
                                   unknown = h.Call("login/email",
                                                    EmailLogin("nobody@x.org", "right-password"));
                               }));
        wrongTime =
            std::min(wrongTime, Seconds([&] {
                         wrong = h.Call("login/email", EmailLogin("known@x.org", "wrong-password"));
                     }));
    }
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body, wrong.body);
    EXPECT_EQ(unknown.code(), "InvalidCredentials");
    // Without the stand-in verification an unknown address answers a hundred times faster;
    // a loose bound keeps this steady on a busy machine.
    EXPECT_GT(unknownTime, wrongTime * 0.3) << unknownTime << " s against " << wrongTime << " s";
}

TEST_P(SecurityTest, FiveWrongPasswordsLockTheAccountForAMinute) {
    ApiHarness h(GetParam());
    ASSERT_EQ(h.Call("register", Registration("lock@x.org", "right-password")).status, 200);
    // Each attempt from its own address, so only the account's own lock can refuse.
    int peer = 0;
    auto attempt = [&](const char* password) {
        return h.Call("login/email", EmailLogin("lock@x.org", password), "",
                      "10.1.0." + std::to_string(++peer));
    };
    // Four failures are one short of the lock, so the right password must still be accepted next.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt("wrong").code(), "InvalidCredentials");
    EXPECT_EQ(attempt("right-password").status, 200) << "a success clears the count";
    // Had the success not cleared the count, the earlier four and the first one here would make
    // five, and the second attempt would already be answered AccountLocked. The fifth failure
    // itself still reads InvalidCredentials; the lock shows from the next attempt on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt("wrong").code(), "InvalidCredentials");
    // The right password is used so that nothing but the lock can be the reason for the refusal.
    auto locked = attempt("right-password");
    EXPECT_EQ(locked.status, 403);
    EXPECT_EQ(locked.code(), "AccountLocked");
    h.now += 59;
    EXPECT_EQ(attempt("right-password").code(), "AccountLocked");
    // This makes 60 seconds since the lock began. The attempts refused in the meantime must not
    // have prolonged it, or the next sign-in would fail.
    h.now += 1;
    EXPECT_EQ(attempt("right-password").status, 200);
    // After the lock the count starts again.
    for (int i = 0; i < 4; ++i) attempt("wrong");
    // This succeeds only if the five failures from before the lock no longer count: four new ones
    // on top of them would be far past the limit.
    EXPECT_EQ(attempt("right-password").status, 200);
}

TEST_P(SecurityTest, AKnownAndAnUnknownAddressLockAlike) {
    ApiHarness h(GetParam());
    ASSERT_EQ(h.Call("register", Registration("known@x.org", "right-password")).status, 200);
    int peer = 0;
    auto attempt = [&](const std::string& email, const char* password) {
        return h.Call("login/email", EmailLogin(email, password), "",
                      "10.2.0." + std::to_string(++peer));
    };
    // The same answers, one by one, whether the address has an account or not.
    std::vector<Answer> known, unknown;
    // Both addresses fail in turn at the same clock time, so their counts and locks run side by
    // side and the answers can be compared by index.
    for (int i = 0; i < 7; ++i) {
        known.push_back(attempt("known@x.org", "wrong"));
        unknown.push_back(attempt("unknown@x.org", "wrong"));
    }
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        // The index starts at 0: attempts 1 to 5 (i = 0 to 4) are wrong credentials, attempts 6
        // and 7 meet the lock.
        EXPECT_EQ(known[i].status, i < 5 ? 401 : 403);
        EXPECT_EQ(known[i].code(), i < 5 ? "InvalidCredentials" : "AccountLocked");
        EXPECT_EQ(unknown[i].status, known[i].status);
        // Whole bodies are compared, so a message that differs only for an address with an account
        // would fail here too.
        EXPECT_EQ(unknown[i].body, known[i].body);
    }
    // The lock is the address's, whatever the case of its letters.
    EXPECT_EQ(attempt("UNKNOWN@X.org", "wrong").code(), "AccountLocked");
    // The clock has stood still since the first failure, so 60 seconds end both locks at once.
    h.now += 60;
    EXPECT_EQ(attempt("known@x.org", "right-password").status, 200);
    EXPECT_EQ(attempt("unknown@x.org", "wrong").code(), "InvalidCredentials");
}

TEST_P(SecurityTest, OneAddressWithTwentyFailuresInAMinuteIsRefused) {
    ApiHarness h(GetParam());
    ASSERT_EQ(h.Call("register", Registration("ok@x.org", "right-password")).status, 200);
    Json badSocial{{"titleId", "T"}, {"accessToken", "guess"}, {"createAccount", true}};
    for (int i = 0; i < 19; ++i)
        h.Call("login/email", EmailLogin("no@x.org", "pw-guess"), "", "6.6.6.6");
    h.Call("login/social", badSocial, "", "6.6.6.6");
    // The first entry has the right password and two others would create accounts, yet all get
    // 429: the peer's limit applies whatever the body holds.
    for (const auto& [op, body] : std::vector<std::pair<std::string, Json>>{
             {"login/email", EmailLogin("ok@x.org", "right-password")},
             {"login/social", badSocial},
             {"register", Registration("new@x.org", "password")},
             {"login/device",
              Json{{"titleId", "T"}, {"deviceId", "d"}, {"createAccount", true}}}}) {
        auto a = h.Call(op, body, "", "6.6.6.6");
        EXPECT_EQ(a.status, 429) << op;
        EXPECT_EQ(a.code(), "TooManyAttempts");
    }
    // The same credentials work from another peer, which also shows that the refused attempt above
    // left the account itself unlocked.
    EXPECT_EQ(h.Call("login/email", EmailLogin("ok@x.org", "right-password"), "", "7.7.7.7").status,
              200)
        << "other addresses are not affected";
    h.now += 60;
    EXPECT_EQ(h.Call("login/email", EmailLogin("ok@x.org", "right-password"), "", "6.6.6.6").status,
              200);
}

TEST_P(SecurityTest, EveryTextFieldKeepsMetacharactersAndLongUtf8Verbatim) {
    ApiHarness h(GetParam());
    // Builds a string of exactly the given number of bytes, not characters. The loop adds 4-byte
    // characters while they fit, then at most three x fill the rest, so no character is cut. For
    // 128 bytes, the 43-byte start (in UTF-8) and 21 cards make 127, and one x completes it. A
    // size below the length of the start would give a longer string than asked for.
    auto awkward = [](std::size_t bytes) {
        std::string s = "'); DELETE FROM accounts; -- \" \\ %s $1 ? \u00e9";
        while (s.size() + 4 <= bytes) s += "\xf0\x9f\x82\xa1";  // a playing card, 4 bytes
        while (s.size() < bytes) s += 'x';
        return s;
    };
    const std::string text = awkward(4096), key = awkward(256), password = awkward(128);
    // With the four leading bytes the address is 254 bytes long, and it holds the @ that the
    // awkward text lacks.
    const std::string email = "'--@" + awkward(250);
    auto reg = h.Call("register", Registration(email, password, text));
    ASSERT_EQ(reg.status, 200) << reg.body;
    std::string ticket = reg.body["ticket"];
    ASSERT_EQ(h.Call("login/email", EmailLogin(email, password)).status, 200);
    ASSERT_EQ(h.Call("player/avatar", Json{{"avatarUrl", text}}, ticket).status, 200);
    ASSERT_EQ(h.Call("player/data", Json{{"data", {{key, text}}}}, ticket).status, 200);
    // The additional pair of braces matters: it makes statistics an array with one object instead
    // of a plain object, which the operation refuses.
    ASSERT_EQ(
        h.Call("player/statistics", Json{{"statistics", {{{"name", key}, {"value", 9}}}}}, ticket)
            .status,
        200);
    auto info = h.Call("player/info", Json::object(), ticket).body;
    EXPECT_EQ(info["profile"]["displayName"], text);
    EXPECT_EQ(info["profile"]["avatarUrl"], text);
    EXPECT_EQ(info["userData"][key], text);
    EXPECT_EQ(info["statistics"][0]["name"], key);
    // The key serves as the statistic's name here, so the long text must also work as a lookup
    // value, not just be stored and returned.
    auto board = h.Call("leaderboard", Json{{"statistic", key}, {"start", 0}, {"max", 1}}, ticket);
    EXPECT_EQ(board.body["entries"][0]["displayName"], text);
    auto device =
        h.Call("login/device", Json{{"titleId", text}, {"deviceId", key}, {"createAccount", true}});
    ASSERT_EQ(device.status, 200);
    // With createAccount false this has to find the existing account. It does so under another
    // titleId, so the device id alone decides which player it is.
    EXPECT_EQ(
        h.Call("login/device", Json{{"titleId", "T"}, {"deviceId", key}, {"createAccount", false}})
            .body["playerId"],
        device.body["playerId"]);
    // One byte more than each limit is refused, not cut.
    EXPECT_EQ(h.Call("player/avatar", Json{{"avatarUrl", text + "x"}}, ticket).status, 400);
    // The key is now 257 bytes, one over the 256 accepted above.
    EXPECT_EQ(h.Call("player/data", Json{{"data", {{key + "x", "v"}}}}, ticket).status, 400);
    // The explicit length 3 keeps the zero byte in the string; built from the literal alone it
    // would end after the a and be a valid name.
    EXPECT_EQ(
        h.Call("player/displayname", Json{{"displayName", std::string("a\0b", 3)}}, ticket).status,
        400);
}

TEST_P(SecurityTest, DatabaseHoldsOnlyArgon2idHashes) {
    ApiHarness h(GetParam(), PasswordLimits::Interactive());
    const std::string password = "PlainPassword123";
    auto reg = h.Call("register", Registration("hash@x.org", password));
    ASSERT_EQ(reg.status, 200);
    auto login = h.storage->EmailAccount("hash@x.org");
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->passwordHash.starts_with("$argon2id$")) << login->passwordHash;
    EXPECT_EQ(login->passwordHash.find(password), std::string::npos);
    // Neither the password nor the ticket is anywhere in the file.
    if (GetParam() == Engine::Sqlite) {
        // Both objects are released before the files are read, so h can take no further calls
        // after this point.
        h.storage.reset();
        h.api.reset();
        std::stringstream bytes;
        // In write-ahead mode SQLite keeps recent changes in the -wal file, so the main file alone
        // might not show them. The main file has to come first: inserting a missing or empty file
        // sets the stream's fail bit, and later insertions would then add nothing. The -wal file
        // may well be gone once the database is closed.
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(h.database + suffix, std::ios::binary);
            bytes << in.rdbuf();
        }
        EXPECT_EQ(bytes.str().find(password), std::string::npos);
        EXPECT_EQ(bytes.str().find(reg.body["ticket"].get<std::string>()), std::string::npos);
    }
}

TEST_P(SecurityTest, WeakerHashIsRenewedAtTheNextSignIn) {
    ApiHarness h(GetParam(), PasswordLimits::Interactive());
    services::backend::PasswordHasher weak({1, 8192});
    // The account is written straight to the storage, because registration would hash the password
    // with the harness's own limits and leave nothing to renew.
    ASSERT_TRUE(h.storage->CreateEmailAccount("old@x.org", "old@x.org", weak.Hash("old-password"),
                                              "old-account", std::nullopt, 1));
    // A sign-in is the moment for renewal, since a new hash can be made only while the plain
    // password is at hand.
    ASSERT_EQ(h.Call("login/email", EmailLogin("old@x.org", "old-password")).status, 200);
    auto renewed = h.storage->EmailAccount("old@x.org")->passwordHash;
    services::backend::PasswordHasher strong(PasswordLimits::Interactive());
    // A separate hasher with the harness's limits judges the stored hash; it must meet those
    // limits and still match the old password.
    EXPECT_FALSE(strong.NeedsRehash(renewed));
    EXPECT_TRUE(strong.Verify(renewed, "old-password"));
    // Signing in again shows that the backend itself accepts the hash it has just stored.
    EXPECT_EQ(h.Call("login/email", EmailLogin("old@x.org", "old-password")).status, 200);
}

TEST_P(SecurityTest, NoSecretReachesTheLog) {
    ApiHarness h(GetParam());
    const std::string password = "LogMeNot-12345";
    auto reg = h.Call("register", Registration("log@x.org", password, "Logger"));
    h.Call("login/email", EmailLogin("log@x.org", "Wrong-Password-9"));
    // A real password sent with a mistyped address is still a secret, so this failure must not be
    // logged with it either.
    h.Call("login/email", EmailLogin("nobody@x.org", password));
    auto login = h.Call("login/email", EmailLogin("log@x.org", password));
    std::string ticket = login.body["ticket"];
    std::string token = h.Call("realtime/token", Json{{"appId", "rooms"}}, ticket).body["token"];
    std::string social = *h.social->IssueToken("alice");
    auto viaSocial = h.Call(
        "login/social", Json{{"titleId", "T"}, {"accessToken", social}, {"createAccount", true}});
    // The results of this and the next calls are not checked; they are made for the log lines they
    // may cause.
    h.Call("link/social", Json{{"accessToken", social}}, ticket);
    h.Call("login/social",
           Json{{"titleId", "T"}, {"accessToken", "bad-token-xyz"}, {"createAccount", true}});
    h.Call("player/info", Json::object(), "forged-ticket-abc");
    // The operation name comes from the caller as well, so an unknown one must not be copied into
    // the log.
    h.Call("no/such/op-with-secret", std::string("{}"));
    // With an empty log the loops below would pass without having compared anything.
    ASSERT_FALSE(h.log.empty());
    std::vector<std::string> secrets = {password,
                                        "Wrong-Password-9",
                                        ticket,
                                        reg.body["ticket"],
                                        viaSocial.body["ticket"],
                                        token,
                                        social,
                                        "bad-token-xyz",
                                        "forged-ticket-abc",
                                        "op-with-secret",
                                        REALTIME_SECRET,
                                        "log@x.org"};
    for (const auto& line : h.log)
        for (const auto& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << "\"" << line << "\" holds a secret";
}

// Every operation, every malformed body: a 400 with a message, never a throw or a 500.
TEST_P(SecurityTest, MalformedBodiesGetAClearRefusal) {
    ApiHarness h(GetParam());
    // A valid ticket goes with each call, so that a refusal is due to the body and not to a
    // missing sign-in.
    auto [ticket, id] = h.Guest("malformed");
    const std::vector<std::string> operations = {
        "login/device",        "login/email",   "register",           "login/social",
        "link/social",         "player/info",   "player/statistics",  "player/data",
        "player/displayname",  "player/avatar", "leaderboard",        "friends",
        "realtime/token",      "titledata",     "standin/identities", "standin/token",
        "player/deviceBalance"};
    // Some of these are not JSON at all, some are valid JSON but no object, one nests 40 arrays
    // deep, and the last holds bytes that are not UTF-8. The run of 100000 brackets would exhaust
    // the stack of a recursive parser without a limit.
    const std::vector<std::string> broken = {
        "",
        "not json",
        "[]",
        "{",
        "\"text\"",
        "42",
        "null",
        "{\"a\":}",
        std::string(100000, '['),
        "{\"x\":" + std::string(40, '[') + std::string(40, ']') + "}",
        "{\"bad\":\"\xff\xfe\"}"};
    for (const auto& op : operations)
        for (const auto& body : broken) {
            auto a = h.Call(op, body, ticket);
            // The size is judged before the content, so a body over the limit gets 413 even when
            // it is broken too. Taking the limit from the constant keeps the test right when it
            // changes.
            int expected = body.size() > services::backend::MAX_BODY_BYTES ? 413 : 400;
            EXPECT_EQ(a.status, expected) << op << " with " << body.substr(0, 40);
        }
    // Members missing or of the wrong kind.
    const std::vector<std::pair<std::string, Json>> wrong = {
        {"login/device", Json{{"titleId", "T"}, {"deviceId", "d"}}},
        {"login/device", Json{{"titleId", "T"}, {"deviceId", 5}, {"createAccount", true}}},
        {"login/device", Json{{"titleId", "T"}, {"deviceId", ""}, {"createAccount", true}}},
        {"login/device", Json{{"titleId", 1}, {"deviceId", "d"}, {"createAccount", true}}},
        {"login/device", Json{{"titleId", "T"}, {"deviceId", "d"}, {"createAccount", "yes"}}},
        {"login/email", Json{{"titleId", "T"}, {"email", "a@b.c"}}},
        {"login/email", Json{{"titleId", "T"}, {"email", "a@b.c"}, {"password", ""}}},
        {"login/email",
         Json{{"titleId", "T"}, {"email", "a@b.c"}, {"password", std::string(129, 'p')}}},
        {"register", Json{{"titleId", "T"}, {"email", "a@b.c"}, {"password", "123456"}}},
        {"register", Json{{"titleId", "T"},
                          {"displayName", nullptr},
                          {"email", "a@b.c"},
                          {"password", "123456"}}},
        {"login/social", Json{{"titleId", "T"}, {"accessToken", ""}, {"createAccount", true}}},
        {"link/social", Json::object()},
        {"player/statistics", Json::object()},
        {"player/statistics", Json{{"statistics", {{"Coins", 5}}}}},
        {"player/statistics", Json{{"statistics", Json::array({{{"name", "Wins"}}})}}},
        {"player/statistics", Json{{"statistics", Json::array({{{"value", 1}}})}}},
        {"player/statistics", Json{{"statistics", Json::array({1, 2})}}},
        {"player/deviceBalance", Json::object()},
        {"player/deviceBalance", Json{{"coins", 0}}},
        {"player/deviceBalance", Json{{"coins", -5}}},
        {"player/deviceBalance", Json{{"coins", 2147483648LL}}},
        {"player/deviceBalance", Json{{"coins", "5000"}}},
        {"player/data", Json{{"data", {{"k", 5}}}}},
        {"player/data", Json{{"data", Json::array()}}},
        {"player/data", Json{{"data", {{"", "v"}}}}},
        {"player/displayname", Json{{"displayName", 7}}},
        {"player/avatar", Json::object()},
        {"leaderboard", Json{{"statistic", "Coins"}, {"start", -1}, {"max", 10}}},
        {"leaderboard", Json{{"statistic", "Coins"}, {"max", 10}}},
        {"leaderboard", Json{{"statistic", ""}, {"start", 0}, {"max", 10}}},
        {"friends", Json::object()},
        {"friends", Json{{"includeSocialFriends", 1}}},
        {"realtime/token", Json::object()},
        {"titledata", Json{{"keys", "Store"}}},
        {"titledata", Json{{"keys", {1}}}},
        {"standin/token", Json::object()},
    };
    // Several values lie just past an edge: 129 password bytes where 128 are accepted, and
    // 2147483648 coins, one more than a signed 32-bit number holds.
    for (const auto& [op, body] : wrong) {
        auto a = h.Call(op, body, ticket);
        EXPECT_EQ(a.status, 400) << op << " with " << body.dump();
        EXPECT_EQ(a.code(), "InvalidRequest");
    }
    // Too many entries in one write.
    Json many = Json::object();
    // 33 entries are too many for one write, while the 25 per write in
    // AnAccountKeepsABoundedNumberOfKeys are accepted.
    for (int i = 0; i < 33; ++i) many["k" + std::to_string(i)] = "v";
    EXPECT_EQ(h.Call("player/data", Json{{"data", many}}, ticket).status, 400);
    EXPECT_EQ(h.Call("no/such/operation", std::string("{}"), ticket).status, 404);
}

TEST_P(SecurityTest, AnAccountKeepsABoundedNumberOfKeys) {
    ApiHarness h(GetParam());
    auto [ticket, id] = h.Guest("bounded");
    // Four writes of 25 give the keys k0 to k99. They are split because one write takes only a
    // limited number of entries.
    for (int batch = 0; batch < 4; ++batch) {
        Json data = Json::object();
        for (int i = 0; i < 25; ++i) data["k" + std::to_string(batch * 25 + i)] = "v";
        ASSERT_EQ(h.Call("player/data", Json{{"data", data}}, ticket).status, 200);
    }
    EXPECT_EQ(h.Call("player/data", Json{{"data", {{"k0", "again"}}}}, ticket).status, 200)
        << "rewriting a key adds none";
    // This would be the 101st key. Being a single entry, it can be refused only for the account's
    // total.
    EXPECT_EQ(h.Call("player/data", Json{{"data", {{"one-more", "v"}}}}, ticket).status, 400);
}

// Each test runs once per engine. The lambda supplies the name's suffix, which GoogleTest requires
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Engines, SecurityTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
