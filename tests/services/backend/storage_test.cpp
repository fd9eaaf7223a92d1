// One suite, both engines: whatever the backend relies on must hold on SQLite and PostgreSQL.
#include "services/backend/storage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <thread>

#include "engines.h"
#include "services/backend/backend.h"

using namespace services::backend;
using backend_test::Engine;

namespace {

// Typed tests select by type, not by value, so each engine's enum value is wrapped in a type of
// its own. The fixture and the name generator read it back as T::engine.
struct SqliteEngine {
    static constexpr Engine engine = Engine::Sqlite;
};
struct PostgresEngine {
    static constexpr Engine engine = Engine::Postgres;
};

// GoogleTest calls GetName once for each type in the list and puts the result in the test's name,
// so a failure shows its engine instead of the type's index. The int is that index and is not
// needed.
struct EngineNames {
    template <class T>
    static std::string GetName(int) {
        return backend_test::EngineName(T::engine);
    }
};

// SQL metacharacters and a long run of multi-byte UTF-8: stored and read back byte for byte.
std::string Awkward(std::size_t bytes) {
    // This prefix is 40 bytes long. A smaller request still returns the whole prefix, so ask for
    // at least 40 to get the exact length.
    std::string s = "'; DROP TABLE accounts; -- \" \\ % _ $1 ? ";
    const std::string pieces[] = {"é", "漢", "🂡", "\t", "\n", "'"};
    // Adds whole characters in turn and stops before one that would not fit, so no UTF-8 sequence
    // is cut in half. The rest is filled with x: for 43 bytes, the 40-byte prefix takes the 2-byte
    // é, the 3-byte 漢 no longer fits, and one x completes it.
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        const auto& p = pieces[i % 6];
        if (s.size() + p.size() > bytes) break;
        s += p;
    }
    while (s.size() < bytes) s += 'x';
    return s;
}

// The fixture is built anew for every test, so each test has its own database and no rows pass
// from one to the next. Tests reach members through this-> because the base class depends on the
// template parameter.
template <class T>
class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _database = backend_test::FreshDatabase(T::engine);
        _storage = OpenStorage(_database);
    }

    Storage& S() { return *_storage; }
    // Signs in a guest device at time 100 and returns its account id, "acct-" plus the device
    // name. A device name used twice in one test gives back the first account, so tests pass
    // distinct names to get distinct accounts.
    std::string NewAccount(const std::string& device) {
        return S().DeviceAccount(device, true, "acct-" + device, 100)->accountId;
    }

    // Runs SQL on the database directly, past the Storage interface. The caller closes _storage
    // first, so that no open storage sees its tables change underneath it.
    void ExecRaw(const std::string& sql) { backend_test::ExecSql(T::engine, _database, sql); }
    void ForceVersion(int version) {
        backend_test::SetSchemaVersion(T::engine, _database, version);
    }

    // Kept beside the open storage so that a test can drop _storage and open the same database
    // again.
    std::string _database;
    std::unique_ptr<Storage> _storage;
};

using Engines = ::testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(StorageTest, Engines, EngineNames);

TYPED_TEST(StorageTest, NewDatabaseGetsTheCurrentSchemaAndKeepsDataWhenReopened) {
    EXPECT_EQ(this->S().SchemaVersion(), SCHEMA_VERSION);
    auto id = this->NewAccount("device-1");
    this->S().SetDisplayName(id, std::string("Ann"));
    // The first storage is destroyed before the second opens, so the name read below can only come
    // from the database, not from the state of the old object.
    this->_storage.reset();
    this->_storage = OpenStorage(this->_database);
    EXPECT_EQ(this->S().SchemaVersion(), SCHEMA_VERSION);
    EXPECT_EQ(this->S().Account(id)->displayName, "Ann");
}

TYPED_TEST(StorageTest, DatabaseFromANewerServerIsRefused) {
    this->_storage.reset();
    // One above the current version is the smallest step that must be refused. The message must
    // contain "newer", so that a failure for another reason does not pass as this refusal.
    this->ForceVersion(SCHEMA_VERSION + 1);
    try {
        OpenStorage(this->_database);
        FAIL() << "opened a database of a newer schema";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TYPED_TEST(StorageTest, DeviceAccountIsCreatedOnceAndFoundAfter) {
    auto& s = this->S();
    // With false as the second argument the call only looks up: an unknown device gives an empty
    // result and no account is made.
    EXPECT_FALSE(s.DeviceAccount("d", false, "unused", 1));
    auto made = s.DeviceAccount("d", true, "a1", 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->accountId, "a1");
    EXPECT_TRUE(made->created);
    // The offered id a2 counts only when an account has to be made. The device is known, so a1
    // comes back, created is false, and a2 must not exist afterwards.
    auto again = s.DeviceAccount("d", true, "a2", 2);
    EXPECT_EQ(again->accountId, "a1");
    EXPECT_FALSE(again->created);
    EXPECT_FALSE(s.Account("a2"));
    auto account = s.Account("a1");
    ASSERT_TRUE(account);
    // A guest account starts with these fields empty rather than blank or zero. The login time is
    // set by StartSession, not by making the account.
    EXPECT_FALSE(account->displayName);
    EXPECT_FALSE(account->avatarUrl);
    EXPECT_FALSE(account->lastLoginTime);
}

TYPED_TEST(StorageTest, RacingGuestSignInsOfOneDeviceMakeOneAccount) {
    std::vector<std::thread> threads;
    std::vector<std::string> ids(8);
    // Each thread takes its own copy of i, since the loop goes on changing the original, and
    // writes only its own slot of ids, so the vector needs no lock. Each offers a different
    // account id.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            ids[i] =
                this->S().DeviceAccount("shared", true, "racer" + std::to_string(i), 1)->accountId;
        });
    for (auto& t : threads) t.join();
    // Which thread wins is open, so the test only asks that all eight got the same id. A lookup
    // and insert that were not atomic could give two ids or throw in a thread.
    for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
}

TYPED_TEST(StorageTest, EmailAccountsAreUniqueByKey) {
    auto& s = this->S();
    // The first argument is the key that must be unique, the second the address as typed. The
    // caller does the folding to lower case; the storage compares the keys it is given.
    ASSERT_TRUE(s.CreateEmailAccount("ann@x.org", "Ann@X.org", "$argon2id$h1", "e1",
                                     std::string("Ann"), 5));
    // Same key, but another hash and account id. The refusal must undo everything: neither account
    // e2 nor the new hash may remain, and the login still leads to e1 with its first hash.
    EXPECT_FALSE(
        s.CreateEmailAccount("ann@x.org", "ann@x.org", "$argon2id$h2", "e2", std::nullopt, 6));
    EXPECT_FALSE(s.Account("e2")) << "a refused registration left an account behind";
    auto login = s.EmailAccount("ann@x.org");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->accountId, "e1");
    EXPECT_EQ(login->passwordHash, "$argon2id$h1");
    s.SetPasswordHash("e1", "$argon2id$h3");
    login = s.EmailAccount("ann@x.org");
    EXPECT_EQ(login->passwordHash, "$argon2id$h3");
    EXPECT_EQ(s.Account("e1")->displayName, "Ann");
    EXPECT_FALSE(s.EmailAccount("bob@x.org"));
}

TYPED_TEST(StorageTest, FailedSignInsLockAnAddressOnTheFifthEvenWhenTheyRace) {
    auto& s = this->S();
    ASSERT_TRUE(s.CreateEmailAccount("k", "k", "$argon2id$h", "acc", std::nullopt, 1));
    // An address with an account and one without count alike.
    for (const std::string key : {"k", "nobody@x.org"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(s.EmailLoginFailures(key).count, 0);
        // The arguments are the key, the time, the number of failures that locks, and the length
        // of the lock. Zero as the result means that no lock was set; the first four failures
        // return it.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.RecordLoginFailure(key, 100, 5, 60), 0);
        EXPECT_EQ(s.EmailLoginFailures(key).count, 4);
        // The fifth failure locks until 100 + 60 = 160 and returns that time. The count goes back
        // to 0 at once, so after the lock has run out the address again has its full number of
        // tries.
        EXPECT_EQ(s.RecordLoginFailure(key, 100, 5, 60), 160);
        EXPECT_EQ(s.EmailLoginFailures(key).count, 0);
        EXPECT_EQ(s.EmailLoginFailures(key).lockedUntil, 160);
        // The first failure after the lock starts a fresh count and lifts the lock's mark.
        EXPECT_EQ(s.RecordLoginFailure(key, 170, 5, 60), 0);
        EXPECT_EQ(s.EmailLoginFailures(key).count, 1);
        EXPECT_EQ(s.EmailLoginFailures(key).lockedUntil, 0);
        s.ClearLoginFailures(key);
        EXPECT_EQ(s.EmailLoginFailures(key).count, 0);
    }
    EXPECT_EQ(s.EmailLoginFailures("K").count, 0) << "keys are compared as they are";

    std::vector<std::thread> threads;
    // Exactly as many threads as the limit, so a single lost update would leave the count at 4 and
    // no lock. Which thread sets the lock is open, so the return values are ignored and the stored
    // lock, 200 + 60 = 260, is checked after the joins.
    for (int i = 0; i < 5; ++i)
        threads.emplace_back([&] { s.RecordLoginFailure("racing@x.org", 200, 5, 60); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(s.EmailLoginFailures("racing@x.org").lockedUntil, 260)
        << "parallel guesses were undercounted";
}

TYPED_TEST(StorageTest, OldFailedSignInsAreForgotten) {
    auto& s = this->S();
    s.RecordLoginFailure("old@x.org", 100, 5, 60);
    s.RecordLoginFailure("new@x.org", 200, 5, 60);
    // The cutoff itself is kept: with 200, the failure at 100 goes and the one at exactly 200
    // stays.
    s.DeleteStaleLoginFailures(200);
    EXPECT_EQ(s.EmailLoginFailures("old@x.org").count, 0);
    EXPECT_EQ(s.EmailLoginFailures("new@x.org").count, 1);
}

TYPED_TEST(StorageTest, SocialIdentityBelongsToOneAccount) {
    auto& s = this->S();
    EXPECT_FALSE(s.SocialAccount("net", "alice", false, "x", 1));
    auto alice = s.SocialAccount("net", "alice", true, "s1", 1);
    EXPECT_TRUE(alice->created);
    EXPECT_EQ(s.SocialAccount("net", "alice", true, "s2", 1)->accountId, "s1");
    auto guest = this->NewAccount("g");
    // The outcomes build on each other, so the order of these calls matters. An account holds one
    // identity per network: once bob is linked, repeating bob is harmless but carol is refused.
    // The name bob on another network is a separate identity and can be linked too.
    EXPECT_EQ(s.LinkSocial(guest, "net", "alice"), LinkOutcome::TakenByOther);
    EXPECT_EQ(s.LinkSocial(guest, "net", "bob"), LinkOutcome::Linked);
    EXPECT_EQ(s.LinkSocial(guest, "net", "bob"), LinkOutcome::AlreadyLinked);
    EXPECT_EQ(s.LinkSocial(guest, "net", "carol"), LinkOutcome::AccountHasOther);
    EXPECT_EQ(s.LinkSocial(guest, "other", "bob"), LinkOutcome::Linked);
    // A lookup without creation, so the empty account id is never used. Linking alone is enough
    // for the identity to sign in to the guest's account.
    EXPECT_EQ(s.SocialAccount("net", "bob", false, "", 1)->accountId, guest);
}

TYPED_TEST(StorageTest, TicketsAnswerUntilTheyExpire) {
    auto& s = this->S();
    auto id = this->NewAccount("t");
    // The ticket runs out at 1000 and the session starts at 900. Starting it also stamps the
    // account's last login time.
    s.StartSession("hash-1", id, 1000, 900);
    EXPECT_EQ(s.Account(id)->lastLoginTime, 900);
    // The expiry time is exclusive: the ticket answers at 999 and no longer at 1000.
    EXPECT_EQ(s.TicketAccount("hash-1", 999), id);
    EXPECT_FALSE(s.TicketAccount("hash-1", 1000));
    EXPECT_FALSE(s.TicketAccount("hash-2", 0));
    // Cleanup uses the same boundary as the lookup. At 999 the ticket must stay, since it still
    // answers then; at 1000 it is removed.
    s.DeleteExpiredTickets(999);
    EXPECT_EQ(s.TicketAccount("hash-1", 999), id);
    s.DeleteExpiredTickets(1000);
    // Asked for time 0, a ticket that was merely expired would still answer, so an empty result
    // shows that the row itself is gone.
    EXPECT_FALSE(s.TicketAccount("hash-1", 0));
}

TYPED_TEST(StorageTest, AnEndedSessionIsGoneAndTheAccountsOtherSessionsStay) {
    auto& s = this->S();
    auto id = this->NewAccount("t");
    s.StartSession("hash-1", id, 1000, 900);
    s.StartSession("hash-2", id, 1000, 900);
    s.EndSession("hash-1");
    EXPECT_FALSE(s.TicketAccount("hash-1", 901));
    EXPECT_EQ(s.TicketAccount("hash-2", 901), id);
    // Ending a session twice, or one that never existed, is no error, so a repeated sign-out needs
    // no check beforehand.
    EXPECT_NO_THROW(s.EndSession("hash-1"));
    EXPECT_NO_THROW(s.EndSession("no such hash"));
    EXPECT_EQ(s.TicketAccount("hash-2", 901), id);
}

// The chips are the ledger's (ledger_test.cpp); the other statistics keep their record here.
TYPED_TEST(StorageTest, StatisticChangesAreAuditedAndUnchangedValuesAreNot) {
    auto& s = this->S();
    auto id = this->NewAccount("s");
    s.UpdateStatistics(id, {{"Wins", 5}}, 10);
    // Writes the value already stored, so it must leave no audit record. That leaves three: Wins
    // from nothing to 5, Wins from 5 to 8, and Hands from nothing to 2.
    s.UpdateStatistics(id, {{"Wins", 5}}, 11);
    s.UpdateStatistics(id, {{"Wins", 8}, {"Hands", 2}}, 12);
    auto stats = s.Statistics(id);
    ASSERT_EQ(stats.size(), 2u);
    // Statistics come back sorted by name, so Hands is before Wins. The audit records below come
    // in the order written, so there Wins is before Hands.
    EXPECT_EQ(stats[0].name, "Hands");
    EXPECT_EQ(stats[1].name, "Wins");
    EXPECT_EQ(stats[1].value, 8);
    EXPECT_EQ(stats[1].version, 0);
    auto changes = s.StatisticChanges(id);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].accountId, id);
    EXPECT_EQ(changes[0].name, "Wins");
    // The first write of a statistic has no old value, which is kept apart from an old value of 0.
    EXPECT_FALSE(changes[0].oldValue);
    EXPECT_EQ(changes[0].newValue, 5);
    EXPECT_EQ(changes[0].time, 10);
    EXPECT_EQ(changes[1].oldValue, 5);
    EXPECT_EQ(changes[1].newValue, 8);
    EXPECT_EQ(changes[1].time, 12);
    EXPECT_EQ(changes[2].name, "Hands");
    EXPECT_TRUE(s.StatisticChanges(this->NewAccount("other")).empty());
}

TYPED_TEST(StorageTest, RacingStatisticWritesChainTheirAuditRecords) {
    auto id = this->NewAccount("racing");
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // The values never repeat: thread 0 writes 1 to 5, thread 1 writes 11 to 15, up to 51
            // to 55. No write can meet its own value and be skipped as unchanged, so 6 threads of
            // 5 writes must leave exactly 30 records.
            for (int i = 1; i <= 5; ++i) this->S().UpdateStatistics(id, {{"Wins", t * 10 + i}}, i);
        });
    for (auto& t : threads) t.join();
    // Every change starts from the value the one before it left.
    auto changes = this->S().StatisticChanges(id);
    ASSERT_EQ(changes.size(), 30u);
    EXPECT_FALSE(changes[0].oldValue);
    // The order of the writes is open, but each record's old value must be the new value of the
    // record before it. Two writers that read the same old value would break the chain.
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i].oldValue, changes[i - 1].newValue) << i;
    EXPECT_EQ(this->S().Statistics(id)[0].value, changes.back().newValue);
}

TYPED_TEST(StorageTest, LeaderboardIsHighestFirstWithTiesByEarlierWrite) {
    auto& s = this->S();
    auto a = this->NewAccount("a"), b = this->NewAccount("b"), c = this->NewAccount("c"),
         d = this->NewAccount("d");
    s.SetDisplayName(b, std::string("Bee"));
    s.SetAvatarUrl(b, std::string("local/2"));
    // Chips are moved, not set. These accounts start with none, so the first grant equals the
    // balance, and a grant of 0 leaves it as it was.
    const auto grant = [&](const std::string& id, std::int64_t chips, std::int64_t now) {
        s.MoveChips(id, chips, ChipReason::Grant, "", now);
    };
    grant(b, 300, 1);  // b reaches 300 first
    grant(a, 900, 2);
    grant(c, 300, 3);
    // Gives c a second statistic. A board row carries all statistics of its account, sorted by
    // name, so Coins is at index 0 and Wins at index 1.
    s.UpdateStatistics(c, {{"Wins", 4}}, 3);
    s.UpdateStatistics(d, {{"Wins", 1}}, 4);  // no Coins: not on the Coins board
    grant(b, 0, 5);                           // unchanged: keeps its earlier place
    auto board = s.Leaderboard("Coins", 0, 10);
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0].accountId, a);
    EXPECT_EQ(board[1].accountId, b);
    EXPECT_EQ(board[1].displayName, "Bee");
    EXPECT_EQ(board[1].avatarUrl, "local/2");
    EXPECT_EQ(board[1].value, 300);
    EXPECT_EQ(board[2].accountId, c);
    ASSERT_EQ(board[2].statistics.size(), 2u);
    EXPECT_EQ(board[2].statistics[1].name, "Wins");
    // Skips one row and takes one, which gives b. The tie with c must be broken the same way on
    // every call, or pages could repeat or miss a player.
    auto page = s.Leaderboard("Coins", 1, 1);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].accountId, b);
    EXPECT_TRUE(s.Leaderboard("Nothing", 0, 10).empty());
}

TYPED_TEST(StorageTest, FriendsAreStoredFriendshipsPlusSocialFriendsWithAccounts) {
    auto& s = this->S();
    auto me = this->NewAccount("me"), pal = this->NewAccount("pal");
    // Bob signs in through the network, so the name bob in a social friends list can be resolved
    // to an account.
    auto bob = s.SocialAccount("net", "bob", true, "bob-account", 1)->accountId;
    s.SetDisplayName(bob, std::string("Bob"));
    s.AddFriendship(me, pal, 1);
    s.AddFriendship(me, pal, 2);  // again: still one friendship
    // carol has no account; "me" naming itself never lists itself.
    s.SetSocialFriends(me, "net", {"bob", "carol"});
    ASSERT_EQ(s.LinkSocial(me, "net", "me-on-net"), LinkOutcome::Linked);
    // Pal's network list names me, and pal is already a stored friend. Pal must still appear only
    // once in the list read below.
    s.SetSocialFriends(pal, "net", {"me-on-net"});

    auto plain = s.Friends(me, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].accountId, pal);
    // With true, friends known through a network are added to the stored ones. Their order is not
    // part of the contract, so the ids are compared as a set.
    auto all = s.Friends(me, true);
    ASSERT_EQ(all.size(), 2u);
    std::set<std::string> ids{all[0].accountId, all[1].accountId};
    EXPECT_EQ(ids, (std::set<std::string>{pal, bob}));
    for (const auto& f : all) {
        if (f.accountId == bob) {
            EXPECT_EQ(f.displayName, "Bob");
        }
    }
    EXPECT_EQ(s.Friends(pal, false).size(), 1u) << "a friendship goes both ways";
    // Setting the list replaces it as a whole, so an empty list removes bob and leaves only the
    // stored friendship with pal.
    s.SetSocialFriends(me, "net", {});
    EXPECT_EQ(s.Friends(me, true).size(), 1u);
    EXPECT_TRUE(s.Friends(bob, true).empty());
}

TYPED_TEST(StorageTest, AVersionOneDatabaseIsMigratedAndKeepsItsFriendships) {
    auto& s = this->S();
    auto me = this->NewAccount("me"), pal = this->NewAccount("pal");
    s.AddFriendship(me, pal, 1);
    this->_storage.reset();
    // Back to what a version 1 server wrote: without the kept hands, the open seats, the loyalty
    // progress, the ledger, the purchases, the new indexes, and with the failed sign-ins on the
    // account's login.
    this->ExecRaw("DROP TABLE hand_seats");
    this->ExecRaw("DROP TABLE hands");
    this->ExecRaw("DROP TABLE hand_players");
    this->ExecRaw("DROP TABLE open_seats");
    this->ExecRaw("DROP TABLE loyalty_progress");
    this->ExecRaw("DROP TABLE chip_ledger");
    this->ExecRaw("DROP TABLE login_failures");
    // SQLite adds a NOT NULL column to an existing table only when it has a default that is not
    // null.
    this->ExecRaw("ALTER TABLE email_logins ADD COLUMN failed_count INTEGER NOT NULL DEFAULT 0");
    this->ExecRaw("ALTER TABLE email_logins ADD COLUMN locked_until BIGINT NOT NULL DEFAULT 0");
    // Two logins, one with three failures and one with none, to show that the migration carries a
    // count over and gives the other address none.
    this->ExecRaw(
        "INSERT INTO email_logins (email_key, email, account_id, password_hash, failed_count, "
        "locked_until) VALUES ('me@x.org', 'me@x.org', '" +
        me + "', 'h', 3, 0), ('pal@x.org', 'pal@x.org', '" + pal + "', 'h', 0, 0)");
    this->ExecRaw("DROP TABLE purchases");
    this->ExecRaw("ALTER TABLE statistic_changes DROP COLUMN source");
    this->ExecRaw("DROP INDEX accounts_display_name");
    this->ExecRaw("DROP INDEX friendships_friend");
    // The stored version decides what OpenStorage does. Without this step it would take the
    // stripped tables for a current schema and migrate nothing.
    this->ForceVersion(1);
    this->_storage = OpenStorage(this->_database);
    EXPECT_EQ(this->S().SchemaVersion(), SCHEMA_VERSION);
    EXPECT_EQ(this->S().Friends(me, false).size(), 1u);
    EXPECT_EQ(this->S().EmailLoginFailures("me@x.org").count, 3);
    EXPECT_EQ(this->S().EmailLoginFailures("pal@x.org").count, 0);
    EXPECT_EQ(this->S().EmailAccount("me@x.org")->accountId, me);
}

TYPED_TEST(StorageTest, FriendRequestsWaitUntilAnsweredAndCrossedRequestsMakeFriends) {
    auto& s = this->S();
    auto ann = this->NewAccount("ann"), bob = this->NewAccount("bob"), cy = this->NewAccount("cy");
    s.SetDisplayName(bob, std::string("Bob"));

    // The last two arguments are the time and the most requests the sender may have waiting.
    EXPECT_EQ(s.RequestFriendship(ann, bob, 10, 5), FriendRequestOutcome::Requested);
    EXPECT_EQ(s.RequestFriendship(ann, bob, 11, 5), FriendRequestOutcome::AlreadyRequested);
    EXPECT_EQ(s.RequestFriendship(ann, cy, 12, 5), FriendRequestOutcome::Requested);
    // A request is no friendship yet.
    EXPECT_TRUE(s.Friends(ann, false).empty());
    EXPECT_TRUE(s.Friends(bob, false).empty());

    auto annSide = s.FriendRequests(ann);
    EXPECT_TRUE(annSide.incoming.empty());
    ASSERT_EQ(annSide.outgoing.size(), 2u);
    EXPECT_EQ(annSide.outgoing[0].accountId, bob);
    EXPECT_EQ(annSide.outgoing[0].displayName, "Bob");
    // Still the time of the first request: asking again at 11 changed nothing. The list runs from
    // the earlier request, to bob, to the later one, to cy.
    EXPECT_EQ(annSide.outgoing[0].time, 10);
    EXPECT_EQ(annSide.outgoing[1].accountId, cy);
    auto bobSide = s.FriendRequests(bob);
    ASSERT_EQ(bobSide.incoming.size(), 1u);
    EXPECT_EQ(bobSide.incoming[0].accountId, ann);
    EXPECT_TRUE(bobSide.outgoing.empty());

    // Only the receiver answers, and only a waiting request.
    EXPECT_FALSE(s.AnswerFriendRequest(ann, bob, true, 20));
    EXPECT_TRUE(s.AnswerFriendRequest(bob, ann, true, 20));
    // The first answer used up the request, so a second finds nothing waiting and returns false,
    // though the two are friends by now.
    EXPECT_FALSE(s.AnswerFriendRequest(bob, ann, true, 21));
    ASSERT_EQ(s.Friends(ann, false).size(), 1u);
    EXPECT_EQ(s.Friends(ann, false)[0].accountId, bob);
    ASSERT_EQ(s.Friends(bob, false).size(), 1u);
    EXPECT_EQ(s.Friends(bob, false)[0].accountId, ann);
    EXPECT_TRUE(s.FriendRequests(bob).incoming.empty());
    EXPECT_EQ(s.RequestFriendship(bob, ann, 22, 5), FriendRequestOutcome::AlreadyFriends);

    // Declined: the request goes, no friendship, and it may be sent again.
    EXPECT_TRUE(s.AnswerFriendRequest(cy, ann, false, 30));
    EXPECT_TRUE(s.FriendRequests(ann).outgoing.empty());
    EXPECT_TRUE(s.Friends(cy, false).empty());
    EXPECT_EQ(s.RequestFriendship(ann, cy, 31, 5), FriendRequestOutcome::Requested);
    // Asking someone who asked you already accepts their request.
    EXPECT_EQ(s.RequestFriendship(cy, ann, 32, 5), FriendRequestOutcome::Accepted);
    // Bob by answering and cy by the crossed request. Accepting that way must also clear ann's
    // waiting request, or it would stay listed between friends.
    EXPECT_EQ(s.Friends(ann, false).size(), 2u);
    EXPECT_TRUE(s.FriendRequests(cy).incoming.empty());
    EXPECT_TRUE(s.FriendRequests(ann).outgoing.empty());
}

TYPED_TEST(StorageTest, WaitingFriendRequestsAreCappedAndNamesFindTheirAccounts) {
    auto& s = this->S();
    auto me = this->NewAccount("me");
    std::vector<std::string> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(this->NewAccount("o" + std::to_string(i)));
        // Three accounts share the name Sam and the fourth is sam, so the lookups below can tell
        // an exact match from one that ignores case.
        s.SetDisplayName(others.back(), std::string(i < 3 ? "Sam" : "sam"));
    }
    EXPECT_EQ(s.RequestFriendship(me, others[0], 1, 2), FriendRequestOutcome::Requested);
    EXPECT_EQ(s.RequestFriendship(me, others[1], 1, 2), FriendRequestOutcome::Requested);
    // The limit is two here, and both places are taken. The refused request must not be stored, so
    // the outgoing list stays at two.
    EXPECT_EQ(s.RequestFriendship(me, others[2], 1, 2), FriendRequestOutcome::TooMany);
    EXPECT_EQ(s.FriendRequests(me).outgoing.size(), 2u);
    // An answered request frees its place.
    EXPECT_TRUE(s.AnswerFriendRequest(others[0], me, false, 2));
    EXPECT_EQ(s.RequestFriendship(me, others[2], 3, 2), FriendRequestOutcome::Requested);

    // Exact names only, by id, at most as many as asked.
    auto sams = s.AccountsNamed("Sam", 10);
    ASSERT_EQ(sams.size(), 3u);
    EXPECT_EQ(sams[0].id, others[0]);
    EXPECT_EQ(s.AccountsNamed("Sam", 2).size(), 2u);
    EXPECT_EQ(s.AccountsNamed("sam", 10).size(), 1u);
    EXPECT_TRUE(s.AccountsNamed("Nobody", 10).empty());
}

TYPED_TEST(StorageTest, PlayersAskingEachOtherAtOnceBecomeFriendsOnce) {
    // One run may happen not to overlap, so the race is repeated, each time with two new accounts
    // that have no earlier requests between them.
    for (int round = 0; round < 6; ++round) {
        auto a = this->NewAccount("a" + std::to_string(round)),
             b = this->NewAccount("b" + std::to_string(round));
        FriendRequestOutcome results[2];
        std::thread one([&] { results[0] = this->S().RequestFriendship(a, b, 1, 10); });
        std::thread two([&] { results[1] = this->S().RequestFriendship(b, a, 1, 10); });
        one.join();
        two.join();
        // Either side may come first, so the results are compared without order. Two Requested
        // would mean that neither call saw the other, leaving two crossed requests and no
        // friendship.
        std::multiset<FriendRequestOutcome> got{results[0], results[1]};
        EXPECT_EQ(got, (std::multiset<FriendRequestOutcome>{FriendRequestOutcome::Requested,
                                                            FriendRequestOutcome::Accepted}));
        EXPECT_EQ(this->S().Friends(a, false).size(), 1u);
        EXPECT_TRUE(this->S().FriendRequests(a).incoming.empty());
        EXPECT_TRUE(this->S().FriendRequests(b).incoming.empty());
    }
}

TYPED_TEST(StorageTest, AwkwardTextsAreStoredVerbatim) {
    auto& s = this->S();
    // The same awkward text of MAX_KEY_BYTES bytes serves as device id, statistic name, user data
    // key and email key, so each of these columns must take the full length on both engines.
    const std::string key = Awkward(MAX_KEY_BYTES);
    const std::string text = Awkward(4096);
    auto made = s.DeviceAccount(key, true, "awk", 1);
    EXPECT_EQ(s.DeviceAccount(key, false, "", 1)->accountId, made->accountId);
    s.SetDisplayName("awk", text);
    s.SetAvatarUrl("awk", text);
    s.UpdateStatistics("awk", {{key, 7}}, 1);
    s.SetUserData("awk", {{key, text}, {"token", ""}});
    auto account = s.Account("awk");
    EXPECT_EQ(account->displayName, text);
    EXPECT_EQ(account->avatarUrl, text);
    EXPECT_EQ(s.Statistics("awk")[0].name, key);
    EXPECT_EQ(s.Leaderboard(key, 0, 1)[0].accountId, "awk");
    auto data = s.UserData("awk");
    EXPECT_EQ(data[key], text);
    EXPECT_EQ(data["token"], "");
    ASSERT_TRUE(s.CreateEmailAccount(key, text, "$argon2id$x", "awk2", text, 1));
    EXPECT_EQ(s.EmailAccount(key)->accountId, "awk2");
    s.SetUserData("awk", {{key, "replaced"}});
    EXPECT_EQ(s.UserData("awk")[key], "replaced");
    // A fresh read has two entries: the empty value under token was stored as a real entry, and
    // replacing one key left the other alone.
    EXPECT_EQ(s.UserData("awk").size(), 2u);
}

// An acknowledged write is on disk: a process killed right after it loses nothing.
TYPED_TEST(StorageTest, WriteSurvivesAKilledProcess) {
    auto id = this->NewAccount("durable");
    // The storage is closed before the fork, because neither a SQLite connection nor a PostgreSQL
    // client connection may be carried into a child process. Each process opens its own.
    this->_storage.reset();
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto storage = OpenStorage(this->_database);
        storage->UpdateStatistics(id, {{"Wins", 4242}}, 1);
        // SIGKILL cannot be caught, so no destructor or exit handler gets to finish the write.
        // Only what was committed when UpdateStatistics returned can be found later.
        raise(SIGKILL);
        // Reached only if the signal could not be raised. It leaves without running the test
        // program's own exit handlers in the child.
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Waiting ensures that the child is gone before the database is opened again. Death by a
    // signal shows that it got as far as the kill; a normal exit would mean that the test proved
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    this->_storage = OpenStorage(this->_database);
    auto stats = this->S().Statistics(id);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].value, 4242);
}

// For SQLite only, where the database is a file of this process. No permission bit for group or
// others may be set; the owner's bits are not checked.
TEST(SqliteStorageTest, FileIsReadableByItsOwnerOnly) {
    auto path = backend_test::FreshDatabase(Engine::Sqlite);
    auto storage = OpenStorage(path);
    auto mode = std::filesystem::status(path).permissions();
    EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

}  // namespace
